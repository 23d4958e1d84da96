// The full parse of the water-quality control file: the block state machine that hands every
// line to the processor that owns it, the value checks the processors share, and the processor
// of the phytoplankton group blocks.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "libwqm-core/fvwq_parse_context.hpp"
#include "libwqm-core/fvwq_type_mod.hpp"

namespace ravlenfv_wq {
class fvwq_ctrl_ravlen;
}

namespace ravlenfv_wq::fvwq_process_control_file {

/// Read the control file fvwqf a second time into the parsed configuration of ctrl; nptm_gps is
/// the host's number of particle groups.  err 0 on success, -3 on a read or value error, -4 when
/// a processor refuses a name; errmsg holds the last message.  The phytoplankton factors of the
/// catalogue are rescaled to each group's carbon-to-chlorophyll ratio after the last line.
void run(fvwq_ctrl_ravlen& ctrl, std::string_view fvwqf, int32_t nptm_gps, int32_t& err, std::string& errmsg);

/// Warn for each value whose converted value (value × factor) lies outside its catalogue bounds
/// (minima then maxima, model units).  labels: one unit label per value, then the block label;
/// label_lengths: characters of each label shown.  Never fails.
void check_bounds(parse_context& pc, std::span<const float> values, std::span<const float> bounds,
                  std::span<const float> factors, std::span<const std::string> labels,
                  std::span<const int32_t> label_lengths);
/// check_bounds with the bound-check arguments of a value reader.
void check_bounds(parse_context& pc, std::span<const float> values, const bound_check& check);
/// Refuse (err -3) a minimum that is not below its maximum; NaN passes.
void check_minmax(parse_context& pc, float minimum, float maximum, std::string_view label, int32_t label_len);
/// Refuse (err -3) three values that are not in non-decreasing order; NaN is refused.
void check_minmidmax(parse_context& pc, float minimum, float intermediate, float maximum, std::string_view label,
                     int32_t label_len);

/// One line of an open phytoplankton group block, into the group record phy.
void process_phy_specs(parse_context& pc, fvwq_type_mod::fvwq_phyto_model_type& phy);

}  // namespace ravlenfv_wq::fvwq_process_control_file
