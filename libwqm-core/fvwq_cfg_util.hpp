// Small helpers shared by the control-file processors, the completion and report, and the
// namelist writer: the unit mode and its single-precision factors, the not-given markers, the
// number texts of the report and the configuration files, and the library log lines.
#pragma once

#include <cmath>
#include <cstdint>
#include <initializer_list>
#include <limits>
#include <string>
#include <string_view>
#include <type_traits>

#include "foundation/farray.hpp"
#include "foundation/gen_string.hpp"
#include "libwqm-core/ravlenfv_wq.hpp"
#include "libwqm-core/ravlenfv_wq_log.hpp"

namespace fvwq_cfg_util {

// Molar masses of the elements and molecules the unit factors convert [g mol-1].
constexpr float m_oxygen = 32.0f;
constexpr float m_carbon = 12.0f;
constexpr float m_silica = 28.0f;
constexpr float m_nitrogen = 14.0f;
constexpr float m_n2o = 28.0f;
constexpr float m_phosphorus = 31.0f;

/// mg/L mode: the control file gives concentrations in mg/L and fluxes in mg/m2/d.  The test is
/// exact (case significant, trailing blanks ignored), so "mgl" selects model units.
inline bool mgl_mode(std::string_view wq_units) { return gen_string::trim_right(wq_units) == "MGL"; }

/// Concentration factor mg/L to mmol/m3 (1000/M in single precision), 1 in model-unit mode.
inline float conc_factor(bool mgl, float molar_mass) { return mgl ? 1000.0f / molar_mass : 1.0f; }
/// Mass or flux factor mg to mmol (1/M in single precision), 1 in model-unit mode.
inline float mass_factor(bool mgl, float molar_mass) { return mgl ? 1.0f / molar_mass : 1.0f; }

/// A real slot holds a value the control file (or a completion) gave: it is not NaN.
inline bool given(float v) { return !std::isnan(v); }
/// The not-given marker of a real slot.
inline float not_given() { return std::numeric_limits<float>::quiet_NaN(); }

/// Truth of a stored logical, tested on its lowest bit (a stored true has all bits set).
template <typename T>
inline bool truth(T v) {
  if constexpr (std::is_same_v<T, bool>) {
    return v;
  } else {
    return (static_cast<int64_t>(v) & 1) != 0;
  }
}

// Slot access of the parameter arrays: a slot outside the array reads as not given and is never
// written, so that a variant with fewer parameters than a line names cannot be overrun.
inline float get(const fv::farray<float>& a, int i) { return i >= 1 && i <= a.size() ? a(i) : not_given(); }
inline int32_t geti(const fv::farray<int32_t>& a, int i, int32_t none = -1) {
  return i >= 1 && i <= a.size() ? a(i) : none;
}
inline bool getb(const fv::farray<fv::flogical>& a, int i) {
  return i >= 1 && i <= a.size() && fv::is_true(a(i));
}
inline void set(fv::farray<float>& a, int i, float v) {
  if (i >= 1 && i <= a.size()) a(i) = v;
}
inline void seti(fv::farray<int32_t>& a, int i, int32_t v) {
  if (i >= 1 && i <= a.size()) a(i) = v;
}
inline void setb(fv::farray<fv::flogical>& a, int i, bool v) {
  if (i >= 1 && i <= a.size()) a(i) = fv::to_flogical(v);
}
/// Fill a slot that is not given.
inline void fill(fv::farray<float>& a, int i, float v) {
  if (i >= 1 && i <= a.size() && !given(a(i))) a(i) = v;
}
/// Whether any of the slots is not given (a slot outside the array counts as not given).
inline bool any_missing(const fv::farray<float>& a, std::initializer_list<int> slots) {
  for (int i : slots)
    if (!given(get(a, i))) return true;
  return false;
}

// Number texts.  real2str_s gives the text of a 15-character field without its trailing blanks.
/// Long number: general form, 7 significant digits, 15-character field, trailing blanks dropped.
inline std::string long_num(float v) { return gen_string::real2str_s(v); }
/// Long number of a double-precision value.
inline std::string long_num_d(double v) { return gen_string::dbl2str_s(v); }
/// Short number: general form, 4 significant digits, 10-character field, trailing blanks dropped.
inline std::string short_num(float v) { return gen_string::real2str_s(v, "(G10.4)"); }
/// Flux number: general form, 5 significant digits, 15-character field, trailing blanks dropped.
inline std::string flux_num(float v) { return gen_string::real2str_s(v, "(G15.5)"); }
/// Full number: the whole 15-character text of the general form, trailing blanks kept.
inline std::string full_num(float v) { return gen_string::pad(gen_string::real2str_s(v), 15); }
/// Left number: the 15-character text of the general form left-adjusted, trailing blanks dropped.
inline std::string left_num(float v) { return gen_string::trim_right(gen_string::adjustl(long_num(v))); }
/// Integer text: digits with a leading minus sign when negative, no blanks.
inline std::string int_txt(int64_t v) { return gen_string::int2str_s(v); }

/// A number text followed by one blank and its unit label.
inline std::string with_unit(std::string_view number, std::string_view unit) {
  return gen_string::trim_right(number) + " " + gen_string::trim_right(unit);
}

/// A line of 74 asterisks, the frame of the library log's sections.
inline const std::string& asterisks() {
  static const std::string s(74, '*');
  return s;
}

/// One line of the library log and standard output: text, one blank, value (both without
/// trailing blanks), the whole without trailing blanks.
inline void msg(std::string_view text, std::string_view value = " ") { ravlenfv_wq::write_msg(text, value); }

}  // namespace fvwq_cfg_util
