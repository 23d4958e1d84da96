// Helpers of the line processors of the full parse: value preparation, error reporting, and the
// argument lists of the bound checks.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "libwqm-core/fvwq_cfg_util.hpp"
#include "libwqm-core/fvwq_parse_context.hpp"
#include "libwqm-core/fvwq_process_control_file.hpp"

namespace ravlenfv_wq::fvwq_process_control_file {

/// Remove every blank from the shared value text and turn it to upper case.
inline void prepare_value(parse_context& pc) {
  pc.value = gen_string::upper_s(gen_string::strrep_all(pc.value, " ", ""));
}

/// The command and the value of the current line without trailing blanks.
inline std::string cmd(const parse_context& pc) { return gen_string::trim_right(pc.command); }
inline std::string val(const parse_context& pc) { return gen_string::trim_right(pc.value); }

/// n consecutive slots of a parameter array from slot `first`, or an empty span when the array
/// lacks them (a constituent the class does not simulate has no parameter arrays).
inline std::span<float> slots(fv::farray<float>& a, int first, int n) {
  if (first < 1 || first + n - 1 > a.size()) return {};
  return std::span<float>(a.ptr(first), static_cast<size_t>(n));
}

/// An error of a processor: the status, the message in the shared message text, and the message
/// as a line of the library log and standard output.
inline void report_error(parse_context& pc, int32_t status, std::string message) {
  pc.err = status;
  pc.errmsg = std::move(message);
  fvwq_cfg_util::msg(pc.errmsg);
}

/// A failed value read: status -3, a non-zero read status (the parse stops at once), the message.
inline void report_read_error(parse_context& pc, int iostat, std::string message) {
  pc.read_status = iostat != 0 ? iostat : 1;
  report_error(pc, -3, std::move(message));
}

/// "    WARNING: command <command> will be ignored"
inline void warn_ignored(const parse_context& pc) {
  fvwq_cfg_util::msg("    WARNING: command " + gen_string::trim_right(pc.command) + " will be ignored");
}

/// The arguments of one bound check, built from the catalogue bounds of consecutive or chosen
/// parameter slots of one variant.
struct bound_args {
  std::vector<float> bounds;        ///< minima then maxima [model units]
  std::vector<float> factors;       ///< user unit to model unit
  std::vector<std::string> labels;  ///< unit labels then the constituent label
  std::vector<int32_t> lengths;     ///< characters shown of each label

  /// Bounds of the given slots of a catalogue variant, factors and unit labels per slot, and
  /// the constituent label last.
  template <typename Variant>
  bound_args(const Variant& variant, const std::vector<int>& slots, std::vector<float> f,
             const std::vector<std::string_view>& units, std::string_view constituent)
      : factors(std::move(f)) {
    for (int s : slots) bounds.push_back(variant.params_min(s));
    for (int s : slots) bounds.push_back(variant.params_max(s));
    for (auto u : units) labels.emplace_back(u);
    labels.emplace_back(constituent);
    for (const auto& l : labels) lengths.push_back(static_cast<int32_t>(gen_string::trim_right(l).size()));
  }

  bound_check view() const { return bound_check{bounds, factors, labels, lengths}; }
};

/// The real reader on consecutive slots with the bound check of a catalogue variant; false when
/// the command was ignored (constituent not simulated, variant below the gate).
template <typename Variant>
bool read_checked(parse_context& pc, int k, int m, fv::farray<float>& params, int first,
                  const Variant& variant, std::vector<float> factors,
                  const std::vector<std::string_view>& units, std::string_view label) {
  const int n = static_cast<int>(factors.size());
  auto dest = slots(params, first, n);
  if (pc.ctrl.wq_model_ids.pelagic(k) < m || dest.empty()) {
    warn_ignored(pc);
    return false;
  }
  std::vector<int> idx;
  for (int i = 0; i < n; ++i) idx.push_back(first + i);
  const bound_args b(variant, idx, std::move(factors), units, label);
  const bound_check check = b.view();
  triage_token_pelagic_r(pc, k, m, dest, &check);
  return true;
}

/// The end command of a block closes it; any other command is the block's unrecognised flag.
inline void end_or_unknown(parse_context& pc, std::string_view end_command, bool& flag,
                           std::string_view block_text) {
  const std::string c = cmd(pc);
  if (c == end_command)
    flag = false;
  else
    report_error(pc, -3, "ERROR: unrecognised flag " + c + " in " + std::string(block_text) + " ");
}

/// Run the bound check of the full parse on values read by a processor itself.
void run_bound_check(parse_context& pc, std::span<const float> values, const bound_check& check);

/// Number of commas in a value text.
inline int count_commas(std::string_view s) {
  int n = 0;
  for (char c : s) n += c == ',';
  return n;
}

}  // namespace ravlenfv_wq::fvwq_process_control_file
