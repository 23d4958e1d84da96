// Name matching shared by the output vocabulary and the data gathering (internal to output/).
//
// Numbered families are written as patterns with '#' standing for a decimal index without
// leading zeros, signs or blanks ("SED_#", "BED_MASS_LAYER_#_SED_#").
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace fvout_mod::detail {

/// The decimal index of a text of digits only, without leading zeros; empty otherwise.
inline std::optional<int32_t> parse_index(std::string_view s) {
  if (s.empty() || s.size() > 9 || s[0] == '0') return std::nullopt;
  int32_t v = 0;
  for (char c : s) {
    if (c < '0' || c > '9') return std::nullopt;
    v = v * 10 + (c - '0');
  }
  return v;
}

/// Whether name matches pattern exactly, each '#' taking one index; the indices land in n.
inline bool match_pattern(std::string_view name, std::string_view pattern, std::array<int32_t, 2>& n) {
  size_t ip = 0, in = 0;
  int slot = 0;
  while (ip < pattern.size()) {
    if (pattern[ip] == '#') {
      const size_t start = in;
      while (in < name.size() && name[in] >= '0' && name[in] <= '9') ++in;
      const auto v = parse_index(name.substr(start, in - start));
      if (!v || slot > 1) return false;
      n[slot++] = *v;
      ++ip;
    } else {
      if (in >= name.size() || name[in] != pattern[ip]) return false;
      ++in;
      ++ip;
    }
  }
  return in == name.size();
}

/// The refusal of an output parameter name (the spelling of "ouput" is the message users match).
inline std::string unknown_parameter(std::string_view name, int32_t request) {
  std::string n(name);
  while (!n.empty() && n.back() == ' ') n.pop_back();
  return "Unknown ouput parameter type '" + n + "' encountered in output request " + std::to_string(request);
}

/// The pattern with its '#' replaced by the indices in order.
inline std::string fill_pattern(std::string_view pattern, const std::array<int32_t, 2>& n) {
  std::string out;
  int slot = 0;
  for (char c : pattern) {
    if (c == '#' && slot < 2) {
      out += std::to_string(n[slot++]);
    } else {
      out += c;
    }
  }
  return out;
}

/// Byte order of two texts compared blank-padded to the same length (-1, 0, 1).
inline int compare_padded(std::string_view a, std::string_view b) {
  const size_t n = a.size() > b.size() ? a.size() : b.size();
  for (size_t i = 0; i < n; ++i) {
    const unsigned char ca = i < a.size() ? static_cast<unsigned char>(a[i]) : ' ';
    const unsigned char cb = i < b.size() ? static_cast<unsigned char>(b[i]) : ' ';
    if (ca != cb) return ca < cb ? -1 : 1;
  }
  return 0;
}

/// lo <= name <= hi in blank-padded byte order.
inline bool in_padded_range(std::string_view name, std::string_view lo, std::string_view hi) {
  return compare_padded(name, lo) >= 0 && compare_padded(name, hi) <= 0;
}

}  // namespace fvout_mod::detail
