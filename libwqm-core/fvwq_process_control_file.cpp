// The full parse of the water-quality control file: a block state machine that hands each line
// to the processor owning it, then rescales the phytoplankton unit factors to each group's
// carbon-to-chlorophyll ratio.  Also the value checks shared by the processors.
#include "libwqm-core/fvwq_process_control_file.hpp"

#include <cmath>
#include <fstream>
#include <string>

#include "foundation/gen_string.hpp"
#include "libwqm-core/fvwq_control_file.hpp"
#include "libwqm-core/ravlenfv_wq.hpp"
#include "libwqm-core/ravlenfv_wq_log.hpp"

namespace ravlenfv_wq::fvwq_process_control_file {

namespace {

// A number of a check's message: the default form of real2str_s without its trailing blanks.
std::string num(float v) { return gen_string::trim_right(gen_string::real2str_s(v)); }

// The first n characters of a label, without trailing blanks.
std::string shown(std::string_view label, int32_t n) {
  return gen_string::trim_right(label.substr(0, std::min<size_t>(label.size(), n < 0 ? 0 : static_cast<size_t>(n))));
}

void message(parse_context& pc, std::string text) {
  pc.errmsg = std::move(text);
  write_msg(pc.errmsg);
}

// Per-group factors follow the group's carbon-to-chlorophyll ratio: the catalogue's factors are
// those of the basic variant's default ratio.
void rescale_groups(fvwq_ctrl_ravlen& ctrl) {
  auto& lib = ctrl.model_library;
  auto& phytos = ctrl.model->phytos;
  const float d = lib.pelagic_phyto_model(1).default_params(26);
  for (int64_t g = 1; g <= phytos.size() - 1; ++g) {
    const auto& r = phytos(g).phyto_realparams;
    if (r.size() < 26 || g > lib.ordered_phy_var_conv_ug_to_mm.extent(1)) continue;
    const float x = r(26);
    if (std::isnan(x)) continue;
    const float ratio = x / d;
    lib.ordered_phy_var_conv_ug_to_mm(g, 1) = ratio * lib.ordered_phy_var_conv_ug_to_mm(g, 1);
    lib.ordered_phy_var_conv_mm_to_ug(g, 1) = 1.0f / lib.ordered_phy_var_conv_ug_to_mm(g, 1);
    const float inverse = d / x;
    for (int c = 8; c <= 12; ++c) {
      lib.ordered_phy_diag_conv_mm_to_ug(g, c) = inverse * lib.ordered_phy_diag_conv_mm_to_ug(g, c);
    }
  }
}

}  // namespace

void run(fvwq_ctrl_ravlen& ctrl, std::string_view fvwqf, int32_t nptm_gps, int32_t& err, std::string& errmsg) {
  open_log();
  std::ifstream in{gen_string::trim_right(fvwqf)};
  write_msg(" ");
  write_msg("Reading WQ Module control file...");

  err = 0;
  errmsg.clear();
  ctrl.num_bio_ptm_grps = 0;
  parse_context pc(ctrl, nptm_gps, err, errmsg);
  // The lines of a phytoplankton block of a class without phytoplankton have no group record.
  fvwq_type_mod::fvwq_phyto_model_type no_group;
  auto leave_at_once = [&] {
    in.close();
    close_log();
  };

  std::string record;
  while (err == 0) {
    pc.read_status = read_record(in, record);
    if (pc.read_status == 1) break;
    if (pc.read_status != 0) {
      message(pc, "ERROR: Reading WQ Module control file on line " + gen_string::int2str_s(pc.line + 1));
      ctrl.error_place = unreadable_place(fvwqf);
      err = -3;
      return leave_at_once();
    }
    ++pc.line;
    const control_line cl = prepare_line(record);
    if (cl.skip) continue;
    pc.command = cl.command;
    pc.value = cl.value;

    const int32_t was = err;
    if (!pc.in_block()) {
      process_root_specs(pc);
    } else if (pc.mat_flag) {
      if (pc.mat_index < 1 || pc.mat_index > ctrl.mat.size()) {
        // The first pass counted the MATERIAL blocks; a block it did not see has no record.
        message(pc, "ERROR: MATERIAL block on line " + gen_string::int2str_s(pc.line) +
                        " was not counted by the first pass over the WQ Module control file");
        err = -3;
        break;
      }
      process_bed_specs(pc, ctrl.mat(pc.mat_index));
    } else if (pc.oxy_flag) {
      process_oxy_specs(pc);
    } else if (pc.car_flag) {
      process_car_specs(pc);
    } else if (pc.sil_flag) {
      process_sil_specs(pc);
    } else if (pc.nit_flag) {
      process_nit_specs(pc);
    } else if (pc.phs_flag) {
      process_phs_specs(pc);
    } else if (pc.org_flag) {
      process_org_specs(pc);
    } else if (ctrl.ravlen_wq_model_id <= 1) {
      process_phy_specs(pc, no_group);
    } else {
      auto& phytos = ctrl.model->phytos;
      if (pc.phy_index < 1 || pc.phy_index > phytos.size() - 1) {
        message(pc, "ERROR: phytoplankton block on line " + gen_string::int2str_s(pc.line) +
                        " was not counted by the first pass over the WQ Module control file");
        err = -3;
        break;
      }
      process_phy_specs(pc, phytos(pc.phy_index));
    }
    // An error of this line names it, its file and what it holds.
    if (err != was) ctrl.error_place = line_place(pc.line, fvwqf, record);
    if (pc.read_status != 0) return leave_at_once();
  }

  if (ctrl.ravlen_wq_model_id >= 2) rescale_groups(ctrl);
  write_msg("Finished reading WQ Module control file");
  write_msg(" ");
  write_msg(stars);
  write_msg(err != 0 ? "ERROR: UNSUCCESSFULLY PERFORMED INITIAL CHECK OF WQ MODULE CONTROL FILE"
                     : "SUCCESSFULLY PERFORMED INITIAL CHECK OF WQ MODULE CONTROL FILE");
  write_msg(stars);
  close_log();
}

void check_bounds(parse_context& pc, std::span<const float> values, std::span<const float> bounds,
                  std::span<const float> factors, std::span<const std::string> labels,
                  std::span<const int32_t> label_lengths) {
  const size_t n = values.size();
  if (bounds.size() < 2 * n || factors.size() < n || labels.size() < n + 1 || label_lengths.size() < n + 1) return;
  const std::string cmd = gen_string::trim_right(pc.command);
  const std::string block = shown(labels[n], label_lengths[n]);
  // The catalogue holds its bounds in the model's units rounded to three or four digits (3.23
  // mmol/m3 for 0.1 mg P/L): a value within that rounding of a bound is at the bound.
  constexpr float rounding = 5e-3f;  // half a unit of the third digit
  for (size_t d = 0; d < n; ++d) {
    const float p = values[d] * factors[d];
    const std::string unit = shown(labels[d], label_lengths[d]);
    const std::string head = "WARNING: value " + num(values[d]) + " " + unit + " specified in command " + cmd;
    // Both comparisons are strict, and false for NaN: a value not given draws no warning.
    if (bounds[d] - p > rounding * std::fabs(bounds[d])) {
      message(pc, head + " in the constituent model block or material block for " + block +
                      " is less than the expected minimum of " + num(bounds[d] / factors[d]) + " " + unit);
    }
    if (p - bounds[n + d] > rounding * std::fabs(bounds[n + d])) {
      message(pc, head + " in the constituent model block for " + block + " is greater than the expected maximum of " +
                      num(bounds[n + d] / factors[d]) + " " + unit);
    }
  }
}

void check_bounds(parse_context& pc, std::span<const float> values, const bound_check& check) {
  check_bounds(pc, values, check.bounds, check.factors, check.labels, check.label_lengths);
}

void check_minmax(parse_context& pc, float minimum, float maximum, std::string_view label, int32_t label_len) {
  if (!(minimum >= maximum)) return;
  pc.err = -3;
  message(pc, "ERROR: specified minimum value " + num(minimum) + " greater than or equal to specified maximum value " +
                  num(maximum) + " in constituent model block for " + shown(label, label_len));
}

void check_minmidmax(parse_context& pc, float minimum, float intermediate, float maximum, std::string_view label,
                     int32_t label_len) {
  if (minimum <= intermediate && minimum <= maximum && intermediate <= maximum) return;
  pc.err = -3;
  message(pc, "ERROR: specified minimum " + num(minimum) + ", intermediate " + num(intermediate) + "  and maximum " +
                  num(maximum) + " must be increasing in value in constituent model block " +
                  shown(label, label_len));
}

}  // namespace ravlenfv_wq::fvwq_process_control_file
