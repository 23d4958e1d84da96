// The state the full parse of the water-quality control file shares with its line processors,
// and the processors of the root lines, the constituent blocks and the material blocks.
//
// The parse loop reads a line, splits it into command (blanks removed, upper case) and value,
// and hands it to the root processor while no block is open, otherwise to the processor of the
// open block.  A processor that fails sets `err` and `errmsg` (and writes the message); one whose
// value read fails also leaves a non-zero `read_status`, which stops the parse at once.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "libwqm-core/fvwq_type_mod.hpp"

namespace ravlenfv_wq {
class fvwq_ctrl_ravlen;
}

namespace ravlenfv_wq::fvwq_process_control_file {

/// Context of one full parse; the driver owns it for the duration of the pass.
struct parse_context {
  parse_context(fvwq_ctrl_ravlen& c, int32_t n_ptm_groups, int32_t& status, std::string& message)
      : ctrl(c), nptm_gps(n_ptm_groups), err(status), errmsg(message) {}

  fvwq_ctrl_ravlen& ctrl;  ///< the control object being filled
  int32_t nptm_gps = 0;    ///< number of the host's particle groups
  int32_t& err;            ///< status: 0 good, -3 read or value error, -4 name not allowed
  std::string& errmsg;     ///< the last message composed

  int32_t line = 0;         ///< lines read so far
  std::string command;      ///< command of the current line: blanks removed, upper case
  std::string value;        ///< value of the current line; processors normalise it in place
  int32_t read_status = 0;  ///< status of the last value read; non-zero stops the parse at once

  // Block-open flags; at most one is set.
  bool mat_flag = false;
  bool oxy_flag = false;
  bool car_flag = false;
  bool sil_flag = false;
  bool nit_flag = false;
  bool phs_flag = false;
  bool org_flag = false;
  bool phy_flag = false;

  int32_t mat_index = 0;  ///< material blocks opened so far; the open block is mat(mat_index)
  int32_t phy_index = 0;  ///< phytoplankton groups opened so far; the open group is phytos(phy_index)

  /// Whether any block is open.
  bool in_block() const {
    return mat_flag || oxy_flag || car_flag || sil_flag || nit_flag || phs_flag || org_flag || phy_flag;
  }
};

// Line processors, called by the parse loop with the current command and value in the context.
void process_root_specs(parse_context& pc);
void process_bed_specs(parse_context& pc, fvwq_type_mod::fvwq_material_ctrl& mat);
void process_oxy_specs(parse_context& pc);
void process_car_specs(parse_context& pc);
void process_sil_specs(parse_context& pc);
void process_nit_specs(parse_context& pc);
void process_phs_specs(parse_context& pc);
void process_org_specs(parse_context& pc);

/// Optional bound check of a value reader: catalogue minima then maxima (2n, model units), the
/// factors to model units (n), the unit labels then the constituent label (n + 1) and how many
/// characters of each label the messages show (n + 1).
struct bound_check {
  std::span<const float> bounds;
  std::span<const float> factors;
  std::span<const std::string> labels;
  std::span<const int32_t> label_lengths;
};

/// Reads dest.size() reals from the value into dest when pelagic(k) >= m; otherwise warns that
/// the command is ignored.  A read failure sets err -3 and the read status.
void triage_token_pelagic_r(parse_context& pc, int k, int m, std::span<float> dest,
                            const bound_check* check = nullptr);
/// One integer, gated on the carbon model whatever k and m are.
void triage_token_pelagic_i(parse_context& pc, int k, int m, int32_t& dest);
/// A name (the value before its first comma, returned) and three reals after it, gated on the
/// nitrogen model whatever k and m are.
void triage_token_pelagic_comb(parse_context& pc, int k, int m, std::span<float> dest, std::string& name,
                               const bound_check* check = nullptr);

}  // namespace ravlenfv_wq::fvwq_process_control_file
