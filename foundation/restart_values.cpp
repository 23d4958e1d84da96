// The refusals of damaged restart files.
#include "foundation/restart_values.hpp"

#include <charconv>
#include <cmath>

namespace restart_values {

// Zero is named apart because it fails the 1e-4 test, yet belongs with the plain digits: 0 prints
// as "0".
std::string text(double v) {
  if (std::isnan(v)) return "NaN";
  // The buffer is no limit: fixed digits serve only zero and magnitudes from 1e-4 up to 1e10, and
  // the shortest scientific form is far shorter than 400 characters. That is why to_chars's error
  // code is not looked at.
  char buf[400];
  // a value read as a float is shown as the float it is; plain digits where they are few
  const auto fmt = v == 0.0 || (std::fabs(v) >= 1e-4 && std::fabs(v) < 1e10) ? std::chars_format::fixed
                                                                             : std::chars_format::scientific;
  // A double widened from a float survives the trip back to float, so the float 0.1 prints as
  // "0.1" and not as "0.10000000149011612".
  const float f = static_cast<float>(v);
  const auto r = static_cast<double>(f) == v ? std::to_chars(buf, buf + sizeof buf, f, fmt)
                                             : std::to_chars(buf, buf + sizeof buf, v, fmt);
  return std::string(buf, r.ptr);
}

std::string outside(double v, double lo, double hi, std::string_view unit) {
  // This must come before the range test, since +inf would pass v <= hi when hi is infinite.
  if (!std::isfinite(v)) return "not a finite number";
  if (v >= lo && v <= hi) return {};
  const std::string u = unit.empty() ? std::string() : " " + std::string(unit);
  // With one bound infinite, v can only have crossed the other one, so the message names that one
  // alone.
  if (std::isinf(hi)) return "below " + text(lo) + u;
  if (std::isinf(lo)) return "above " + text(hi) + u;
  return "beyond " + text(lo) + " to " + text(hi) + u;
}

std::string damaged(std::string_view kind, std::string_view file, std::string_view what, double v,
                    std::string_view unit, std::string_view why) {
  // NaN and infinities carry no unit, so the text reads "is NaN, ..." with nothing between.
  const std::string u = unit.empty() || !std::isfinite(v) ? std::string() : " " + std::string(unit);
  return std::string(kind) + " " + std::string(file) + " is damaged: " + std::string(what) + " is " +
         text(v) + u + ", " + std::string(why);
}

std::string wrong_size(std::string_view kind, std::string_view file, uint64_t have, uint64_t want,
                       std::string_view header) {
  const std::string k(kind), f(file), h(header), n = std::to_string(have), w = std::to_string(want);
  // Equal sizes would get the "more than" wording, so callers come here only after finding a
  // mismatch.
  if (have < want)
    return k + " " + f + " is cut short: it holds " + n + " bytes, where its header (" + h + ") asks for " +
           w;
  return k + " " + f + " is damaged: it holds " + n + " bytes, more than the " + w + " its header (" + h +
         ") asks for";
}

std::string cut_short(std::string_view kind, std::string_view file, uint64_t have, uint64_t need,
                      std::string_view what) {
  return std::string(kind) + " " + std::string(file) + " is cut short: it holds " + std::to_string(have) +
         " bytes, where its " + std::string(what) + " ask for at least " + std::to_string(need);
}

}  // namespace restart_values
