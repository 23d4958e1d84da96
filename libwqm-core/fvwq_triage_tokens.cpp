// Value readers of the constituent commands: the model gate, the list read into parameter slots,
// the read-failure message and the bound check.
#include <vector>

#include "foundation/fortran_io.hpp"
#include "libwqm-core/fvwq_process_util.hpp"

namespace ravlenfv_wq::fvwq_process_control_file {
namespace {

bool gate_open(parse_context& pc, int k, int m) {
  if (pc.ctrl.wq_model_ids.pelagic(k) >= m) return true;
  warn_ignored(pc);
  return false;
}

void read_reals(parse_context& pc, std::string_view text, std::span<float> dest, const bound_check* check) {
  const auto r = fortran_io::read_list_finite(text, {fortran_io::target(dest)});
  pc.read_status = r.iostat;
  if (!r.ok()) {
    report_read_error(pc, r.iostat,
                      "ERROR: reading " + gen_string::int2str_s(static_cast<int64_t>(dest.size())) +
                          " numeric values specified for " + gen_string::trim_right(pc.command));
    return;
  }
  if (check) run_bound_check(pc, dest, *check);
}

}  // namespace

void run_bound_check(parse_context& pc, std::span<const float> values, const bound_check& check) {
  check_bounds(pc, values, check.bounds, check.factors, check.labels, check.label_lengths);
}

void triage_token_pelagic_r(parse_context& pc, int k, int m, std::span<float> dest,
                            const bound_check* check) {
  if (!gate_open(pc, k, m)) return;
  read_reals(pc, pc.value, dest, check);
}

void triage_token_pelagic_i(parse_context& pc, int /*k*/, int /*m*/, int32_t& dest) {
  // The carbon block is the only user; the gate is the carbon model whatever the caller names.
  if (!gate_open(pc, 2, 0)) return;
  const auto r = fortran_io::read_list_finite(pc.value, {fortran_io::target(dest)});
  pc.read_status = r.iostat;
  if (!r.ok())
    report_read_error(pc, r.iostat,
                      "ERROR: reading 1 numeric values specified for " + gen_string::trim_right(pc.command));
}

void triage_token_pelagic_comb(parse_context& pc, int /*k*/, int /*m*/, std::span<float> dest,
                               std::string& name, const bound_check* check) {
  // The nitrogen block is the only user; the gate is the nitrogen model whatever the caller names.
  if (!gate_open(pc, 4, 0)) return;
  const std::string v = gen_string::trim_right(pc.value);
  const size_t comma = v.find(',');
  name = comma == std::string::npos ? std::string() : gen_string::trim_right(v.substr(0, comma));
  const std::string_view numbers =
      comma == std::string::npos ? std::string_view(v) : std::string_view(v).substr(comma + 1);
  read_reals(pc, numbers, dest, check);
}

}  // namespace ravlenfv_wq::fvwq_process_control_file
