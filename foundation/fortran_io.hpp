// Text input and output with the semantics of Fortran edit descriptors and list-directed reads.
//
// Log lines, check files and CSV outputs must be byte-identical to what the established Fortran
// tools print, because users' scripts parse them; gfortran is the reference implementation
// these routines are tested against.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace fortran_io {

/// One item of a formatted or list-directed write.  float and double differ in list-directed
/// output (number of digits), as REAL and DOUBLE PRECISION do.
using item = std::variant<int32_t, int64_t, float, double, bool, std::string>;

/// Format items with a Fortran format text such as "(a,i6,2f10.3)" or "(3(1x,es12.4))":
/// repeat counts, nested groups, literals in quotes, nH, nX, Tn, TLn, TRn, /, :, kP, S, SP, SS,
/// format reversion.  Records are joined with '\n' (no newline after the last).  A value too
/// wide for its field is asterisks; NaN and infinities as gfortran prints them.  Where gfortran
/// stops with a run-time error the result is still readable: an item of another type than its
/// descriptor is converted (an integer under F/E/G as a real, a real under I rounded, a number
/// under A or L as its G0 text or its truth, text under a numeric descriptor as Aw), and a scale
/// factor out of range or Ew.0 gives asterisks.  A malformed format text raises fverr and
/// returns "".
std::string write(std::string_view fmt, const std::vector<item>& items);

/// List-directed output (WRITE(*,*)), as gfortran lays it out, without the final newline.
std::string write_list(const std::vector<item>& items);

// Single edit descriptors.  w = 0 asks for the minimal width (I0, F0.d, G0); e = 0 leaves the
// exponent width to the descriptor's default; m < 0 means no minimum number of digits.
std::string edit_i(int64_t v, int w, int m = -1);
std::string edit_f(double v, int w, int d);
std::string edit_e(double v, int w, int d, int e = 0);
std::string edit_es(double v, int w, int d, int e = 0);
std::string edit_en(double v, int w, int d, int e = 0);
std::string edit_g(double v, int w, int d, int e = 0);
/// G of a REAL(4) value: the choice of fixed or exponent form is made in single precision, as
/// gfortran does, so a value at a boundary may print differently from the same double.
std::string edit_g(float v, int w, int d, int e = 0);
std::string edit_l(bool v, int w);
std::string edit_a(std::string_view s, int w = -1);

/// A destination of a list-directed read.
class target {
 public:
  enum class kind { i32, i64, r32, r64, logical, text };
  target(int32_t& v) : k_(kind::i32), p_(&v), n_(1) {}
  target(int64_t& v) : k_(kind::i64), p_(&v), n_(1) {}
  target(float& v) : k_(kind::r32), p_(&v), n_(1) {}
  target(double& v) : k_(kind::r64), p_(&v), n_(1) {}
  target(bool& v) : k_(kind::logical), p_(&v), n_(1) {}
  target(std::string& v) : k_(kind::text), p_(&v), n_(1) {}
  target(std::span<int32_t> v) : k_(kind::i32), p_(v.data()), n_(v.size()) {}
  target(std::span<int64_t> v) : k_(kind::i64), p_(v.data()), n_(v.size()) {}
  target(std::span<float> v) : k_(kind::r32), p_(v.data()), n_(v.size()) {}
  target(std::span<double> v) : k_(kind::r64), p_(v.data()), n_(v.size()) {}
  kind k() const { return k_; }
  void* ptr() const { return p_; }
  size_t count() const { return n_; }

 private:
  kind k_;
  void* p_;
  size_t n_;
};

/// Outcome of a list-directed read.
struct read_result {
  /// 0 success, -1 end of the text before all targets were reached, 5010 a bad value (gfortran's
  /// numbers); the targets read before the failure keep their new values.
  int iostat = 0;
  int nread = 0;    ///< number of scalar elements given a value (null items and "/" excluded)
  std::string msg;  ///< what was wrong, for messages (empty on success)
  bool ok() const { return iostat == 0; }
};

/// READ(text, *) into the targets in order: blanks, commas and "/" separate values, "/" ends the
/// read leaving the rest unchanged, r*v repeats, r* and empty items leave their target unchanged,
/// quoted or bare strings (trailing blanks dropped), logicals as T/F/.TRUE./.FALSE..  "1.0" is
/// not an integer.  As in gfortran, ';' separates like a comma, and a repeated value must go to
/// targets of the type and kind of the first one ("2*5" into an integer and a real is an error).
read_result read_list(std::string_view text, std::initializer_list<target> targets);
read_result read_list(std::string_view text, const std::vector<target>& targets);

/// The message of a read that read_list_finite refused.
inline constexpr std::string_view not_finite_msg = "NaN and infinite values are not accepted";
/// read_list, refusing a real the read sets to NaN or an infinity (an item left empty keeps its
/// target's value, the NaN of a setting not given among them): iostat 5010 and not_finite_msg,
/// the targets keeping what the read gave them.  Inputs where NaN means "not given" read their
/// values through this, so that a NaN typed is never taken as a value left out.  allow_nan
/// refuses the infinities only (a key whose NaN is a value).
read_result read_list_finite(std::string_view text, std::initializer_list<target> targets, bool allow_nan = false);
read_result read_list_finite(std::string_view text, const std::vector<target>& targets, bool allow_nan = false);

}  // namespace fortran_io
