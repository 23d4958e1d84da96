// Fortran edit descriptors, format interpretation and list-directed input/output.
//
// The layout rules follow gfortran's run-time library, which is the reference the tests compare
// against byte for byte.  Digits come from std::to_chars with an explicit precision: that is the
// correctly rounded decimal expansion of the exact binary value (ties to even), which is what
// gfortran gets from the C library in its default rounding mode.  Everything else here is the
// placement of those digits.
#include "foundation/fortran_io.hpp"

#include <algorithm>
#include <array>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <locale.h>
#include <stdlib.h>
#include <string>
#include <type_traits>
#include <unordered_map>

#include "foundation/fverror_mod.hpp"

namespace fortran_io {
namespace {

// ---------------------------------------------------------------------------------------------
// Signs and the edit state a format carries from item to item.

enum class sign_mode { processor, plus, suppress };  // S, SP, SS
enum class sign_t { none, minus, plus };

sign_t calc_sign(sign_mode mode, bool negative) {
  if (negative) return sign_t::minus;
  return mode == sign_mode::plus ? sign_t::plus : sign_t::none;
}

struct edit_state {
  int scale = 0;  ///< kP scale factor
  sign_mode sign = sign_mode::processor;
};

void put_stars(std::string& out, int n) {
  if (n > 0) out.append(static_cast<size_t>(n), '*');
}

int floor_mod3(int e) { return ((e % 3) + 3) % 3; }

// ---------------------------------------------------------------------------------------------
// Infinity and NaN: right-justified "Infinity", "Inf" or "NaN"; the minus sign is mandatory, so a
// negative infinity in three characters is asterisks.  A minimal width (w = 0, G0) gives 3 or 4.

void put_infnan(std::string& out, int w, bool is_nan, bool negative, sign_mode mode,
                bool no_blanks) {
  const sign_t sign = calc_sign(mode, negative);
  const int mark = sign != sign_t::none ? 8 : 7;
  int nb = w;
  if (nb == 0 || no_blanks) nb = is_nan ? 3 : (sign != sign_t::none ? 4 : 3);
  if (nb < 3) {
    put_stars(out, nb);
    return;
  }
  const size_t start = out.size();
  out.append(static_cast<size_t>(nb), ' ');
  char* p = out.data() + start;
  if (is_nan) {
    std::memcpy(p + nb - 3, "NaN", 3);
    return;
  }
  if (negative && nb == 3) {
    std::memset(p, '*', 3);
    return;
  }
  if (nb > mark)
    std::memcpy(p + nb - 8, "Infinity", 8);
  else
    std::memcpy(p + nb - 3, "Inf", 3);
  if (sign != sign_t::none) {
    const char fin = negative ? '-' : '+';
    if (nb > 3 && nb < 9)
      p[nb - 4] = fin;
    else if (nb > 8)
      p[nb - 9] = fin;
  }
}

// ---------------------------------------------------------------------------------------------
// Correctly rounded decimal digits of a finite value m >= 0.

class decimal_digits {
 public:
  /// prec digits after the point; point() is the number of digits before it.
  void fixed(double m, int prec) {
    const size_t cap = 320 + static_cast<size_t>(prec);  // a double has at most 309 integer digits
    char* b = buffer(cap);
    char* end = std::to_chars(b, b + cap, m, std::chars_format::fixed, prec).ptr;
    char* dot = std::find(b, end, '.');
    point_ = static_cast<int>(dot - b);
    if (dot != end) {
      std::memmove(dot, dot + 1, static_cast<size_t>(end - dot - 1));
      --end;
    }
    digits_ = b;
    ndigits_ = static_cast<int>(end - b);
  }
  /// prec + 1 significant digits; point() is the decimal exponent of the first digit plus one
  /// (the value is 0.d1d2... * 10**point()).
  void scientific(double m, int prec) {
    const size_t cap = 24 + static_cast<size_t>(prec);
    char* b = buffer(cap);
    char* end = std::to_chars(b, b + cap, m, std::chars_format::scientific, prec).ptr;
    char* ech = std::find(b, end, 'e');
    const char* ep = ech + 1;
    const bool eneg = *ep == '-';
    if (*ep == '+' || *ep == '-') ++ep;
    int ex = 0;
    std::from_chars(ep, end, ex);
    if (prec > 0) std::memmove(b + 1, b + 2, static_cast<size_t>(prec));
    digits_ = b;
    ndigits_ = prec + 1;
    point_ = (eneg ? -ex : ex) + 1;
  }
  /// Make room for n leading zeros (a negative scale factor moving the point left).
  void prepend_zeros(int n) {
    std::string s(static_cast<size_t>(n), '0');
    s.append(digits_, static_cast<size_t>(ndigits_));
    heap_.assign(s.begin(), s.end());
    digits_ = heap_.data();
    ndigits_ += n;
  }
  const char* digits() const { return digits_; }
  int ndigits() const { return ndigits_; }
  int point() const { return point_; }

 private:
  char* buffer(size_t n) {
    if (n <= local_.size()) return local_.data();
    heap_.resize(n);
    return heap_.data();
  }
  std::array<char, 400> local_;
  std::vector<char> heap_;
  const char* digits_ = nullptr;
  int ndigits_ = 0;
  int point_ = 0;
};

// ---------------------------------------------------------------------------------------------
// F, E, D, ES and EN editing of |value| = m.

enum class rfmt { F, E, D, ES, EN };

struct real_field {
  rfmt ft;
  int w;          ///< field width; 0 only for F0.d
  int d;          ///< digits after the point
  int e;          ///< exponent digits; < 0 unspecified, 0 as few as needed
  int npad = 0;   ///< trailing blanks (the G descriptor's fixed form)
  bool no_blanks = false;  ///< G0/E0: no padding, and a zero exponent is dropped
  int en_prec = -1;        ///< EN: digits printed after the first (from en_precision)
};

void build_float(std::string& out, const real_field& f, double m, bool sign_bit, int p,
                 sign_mode mode) {
  const rfmt ft = f.ft;
  int w = f.w;
  const int d = f.d;
  sign_t sign = calc_sign(mode, sign_bit);
  bool zero = (m == 0);
  decimal_digits dd;
  int e = 0;
  int nbefore = 0, nzero = 0, nafter = 0;
  char expchar = 0;
  const char* digits = nullptr;
  int ndigits = 0;

  auto bad_scale = [&] { put_stars(out, w + f.npad > 0 ? w + f.npad : 1); };

  switch (ft) {
    case rfmt::F: {
      if (d + p >= 0) {
        dd.fixed(m, d + p);
        nbefore = dd.point() + p;
      } else {
        // A scale factor below -d rounds left of the units: keep the significant digits
        // down to the last decimal shown.
        int nsig = 0;
        if (!zero) {
          dd.scientific(m, 24);
          nsig = dd.point() + p + d;
        }
        if (nsig >= 1) {
          dd.scientific(m, nsig - 1);
          nbefore = dd.point() + p;
        } else {
          // Nothing significant is left: zero, or one unit of the last place when the value
          // is above half of it (a tie goes to the even zero).
          bool up = false;
          if (nsig == 0 && !zero) {
            const char* g = dd.digits();
            up = g[0] > '5' || (g[0] == '5' && std::any_of(g + 1, g + dd.ndigits(),
                                                           [](char c) { return c != '0'; }));
          }
          dd.fixed(up ? 1.0 : 0.0, 0);
          nbefore = 1 - d;
        }
      }
      if (nbefore < 0) {
        dd.prepend_zeros(-nbefore);
        nbefore = 0;
      }
      digits = dd.digits();
      ndigits = dd.ndigits();
      nafter = d;
      while (nbefore > 0 && *digits == '0') {
        ++digits;
        --nbefore;
        --ndigits;
      }
      break;
    }
    case rfmt::E:
    case rfmt::D: {
      if (p <= -d || p >= d + 2) {  // gfortran: "Scale factor out of range"
        bad_scale();
        return;
      }
      dd.scientific(m, p <= 0 ? d + p - 1 : d);
      e = zero ? 0 : dd.point() - p;
      if (p < 0) {
        nzero = -p;
        nafter = d + p;
      } else if (p > 0) {
        nbefore = p;
        nafter = d - p + 1;
      } else {
        nafter = d;
      }
      expchar = ft == rfmt::E ? 'E' : 'D';
      break;
    }
    case rfmt::ES:
      dd.scientific(m, d);
      e = zero ? 0 : dd.point() - 1;
      nbefore = 1;
      nafter = d;
      expchar = 'E';
      break;
    case rfmt::EN: {
      dd.scientific(m, f.en_prec >= 0 ? f.en_prec : d);
      e = zero ? 0 : dd.point() - 1;
      nbefore = floor_mod3(e);
      e -= nbefore;
      ++nbefore;
      nafter = d;
      expchar = 'E';
      break;
    }
  }
  if (ft != rfmt::F) {
    digits = dd.digits();
    ndigits = dd.ndigits();
  }

  if (zero && w == 0) w = d + (sign != sign_t::none ? 2 : 1) + (d == 0 ? 1 : 0);

  // Exponent field width, letter and sign included.
  int edigits = 0;
  if (expchar && !(f.no_blanks && e == 0)) {
    const int ae = std::abs(e);
    int nd = 1;
    for (int i = ae; i >= 10; i /= 10) ++nd;
    if (f.e < 0) {
      if (ae > 999) {
        edigits = -1;
      } else {
        edigits = 4;
        if (ae > 99) expchar = ' ';  // E+ddd does not fit: the letter goes, as Fortran says
      }
    } else if (f.e == 0) {
      edigits = nd + 2;
    } else {
      edigits = nd > f.e ? -1 : f.e + 2;
    }
  }

  // A value that rounds to zero prints as zero, keeping its sign.
  if (!zero && std::all_of(digits, digits + ndigits, [](char c) { return c == '0'; })) zero = true;

  if (w <= 0) {  // F0.d
    if (zero)
      w = d + (sign != sign_t::none ? 2 : 1) + (d == 0 ? 1 : 0);
    else {
      w = nbefore + nzero + nafter + (sign != sign_t::none ? 2 : 1);
      if (w == 1) w = 2;
    }
  }

  int nblanks = w - (nbefore + nzero + nafter + edigits + 1);
  if (sign != sign_t::none) --nblanks;
  bool leadzero = false;
  if (nbefore == 0 && nblanks > 0) {
    leadzero = true;
    --nblanks;
  }
  if (f.no_blanks) {
    w -= nblanks;
    nblanks = 0;
  }
  if (nblanks < 0 || edigits == -1 || w == 1 || (w == 2 && sign != sign_t::none)) {
    put_stars(out, w + f.npad);
    return;
  }

  if (nblanks > 0) out.append(static_cast<size_t>(nblanks), ' ');
  if (sign == sign_t::plus)
    out += '+';
  else if (sign == sign_t::minus)
    out += '-';
  if (leadzero) out += '0';
  // Digits before the point, then after it; both padded with zeros past the available digits.
  auto take = [&](int n) {
    const int k = std::min(n, ndigits);
    if (k > 0) {
      out.append(digits, static_cast<size_t>(k));
      digits += k;
      ndigits -= k;
    }
    if (n > k) out.append(static_cast<size_t>(n - k), '0');
  };
  take(nbefore);
  out += '.';
  if (nzero > 0) out.append(static_cast<size_t>(nzero), '0');
  take(nafter);
  if (expchar && !(f.no_blanks && e == 0)) {
    if (expchar != ' ') {
      out += expchar;
      --edigits;
    }
    out += e < 0 ? '-' : '+';
    char eb[12];
    char* eend = std::to_chars(eb, eb + sizeof eb, std::abs(e)).ptr;
    const int nd = static_cast<int>(eend - eb);
    if (edigits - 1 > nd) out.append(static_cast<size_t>(edigits - 1 - nd), '0');
    out.append(eb, eend);
  }
  if (f.npad > 0 && !f.no_blanks) out.append(static_cast<size_t>(f.npad), ' ');
}

// ---------------------------------------------------------------------------------------------
// G editing.  The choice between the fixed and the exponent form compares the value with
// 10**k * (1 - 0.5/10**d) in the value's own precision, as gfortran does: a REAL(4) value at
// a boundary can take the other form than the same value held in double precision.

template <class T>
T power_of_ten(int n) {
  T r = 1;
  for (int i = 0; i < (n >= 0 ? n : -n); ++i) r *= 10;
  return n >= 0 ? r : T(1) / r;
}

template <class T>
void build_g(std::string& out, T v, int w, int d, int e, int p, sign_mode mode, int comp_d,
             bool no_blanks) {
  const bool sign_bit = std::signbit(v);
  if (!std::isfinite(v)) {
    put_infnan(out, w, std::isnan(v), sign_bit, mode, no_blanks);
    return;
  }
  const T m = sign_bit ? -v : v;
  const T r = T(0.5);
  const T exp_d = power_of_ten<T>(d);
  const T r_sc = T(1) - r / exp_d;
  const T low = static_cast<T>(0.1 * static_cast<double>(r_sc));
  if ((m > 0 && (m < low || r >= exp_d - m)) || d == 0) {
    real_field f{rfmt::E, w, d - comp_d, e, 0, no_blanks};
    build_float(out, f, static_cast<double>(m), sign_bit, p, mode);
    return;
  }
  // Find k with 10**(k-1) <= m < 10**k (rounded), as mid = k + 1.
  int mid = 0, lo = 0, hi = d + 1, lbound = 0, ubound = d + 1;
  while (lo <= hi) {
    mid = (lo + hi) / 2;
    const T temp = power_of_ten<T>(mid - 1) * r_sc;
    if (m < temp) {
      ubound = mid;
      if (ubound == lbound + 1) break;
      hi = mid - 1;
    } else if (m > temp) {
      lbound = mid;
      if (ubound == lbound + 1) {
        ++mid;
        break;
      }
      lo = mid + 1;
    } else {
      ++mid;
      break;
    }
  }
  int npad = e <= 0 ? 4 : e + 2;
  if (npad >= w) npad = w - 1;
  if (no_blanks) npad = 0;
  real_field f{rfmt::F, w - npad, m == 0 ? d - 1 : d + 1 - mid, e, npad, no_blanks};
  build_float(out, f, static_cast<double>(m), sign_bit, 0, mode);
}

// EN: how many digits to print, from the exponent of the value rounded to one digit, corrected
// when that rounding carried into the next power of ten.  The correction is computed in the
// value's own precision like gfortran's, which misses it for values very close below a power
// of ten (999.99994 as REAL(4)): too few digits are printed then and zeros fill the field.
template <class T>
int en_precision(T m, int d) {
  char b[32];
  char* end = std::to_chars(b, b + sizeof b, static_cast<double>(m), std::chars_format::scientific, 0).ptr;
  const char* ep = std::find(b, end, 'e') + 1;
  const bool eneg = *ep == '-';
  int ex = 0;
  std::from_chars(ep + 1, end, ex);
  if (eneg) ex = -ex;
  if (b[0] == '1' && m * power_of_ten<T>(-ex) < T(1)) --ex;
  return floor_mod3(ex) + d;
}

// Field width and digits that G0, E0.d, ES0.d, EN0.d and D0.d use: those of list-directed output.
template <class T>
struct real_defaults;
template <>
struct real_defaults<float> {
  static constexpr int w = 16, d = 9, e = 2;
};
template <>
struct real_defaults<double> {
  static constexpr int w = 25, d = 17, e = 3;
};

/// One real value under a real edit descriptor (code F, E, D, S = ES, N = EN, G).
template <class T>
void put_real(std::string& out, T v, char code, int w, int d, int e, const edit_state& st) {
  const bool neg = std::signbit(v);
  if (code == 'F') {
    if (!std::isfinite(v))
      put_infnan(out, w, std::isnan(v), neg, st.sign, false);
    else
      build_float(out, real_field{rfmt::F, w, std::max(d, 0), e}, std::fabs(static_cast<double>(v)),
                  neg, st.scale, st.sign);
    return;
  }
  const bool w0 = (w == 0);
  int comp_d = 0;
  if (w0) {
    comp_d = (st.scale > 0 && d <= 0) ? 1 : 0;
    w = real_defaults<T>::w;
    d = d > 0 ? d : real_defaults<T>::d;
    e = e < 0 ? 0 : e;
  }
  if (code == 'G') {
    build_g<T>(out, v, w, d, e, st.scale, st.sign, comp_d, w0);
    return;
  }
  if (!std::isfinite(v)) {
    put_infnan(out, w, std::isnan(v), neg, st.sign, w0);
    return;
  }
  const rfmt ft = code == 'E' ? rfmt::E : code == 'D' ? rfmt::D : code == 'S' ? rfmt::ES : rfmt::EN;
  const T m = neg ? -v : v;
  build_float(out, real_field{ft, w, d, e, 0, w0, ft == rfmt::EN ? en_precision<T>(m, d) : -1},
              static_cast<double>(m), neg, st.scale, st.sign);
}

// ---------------------------------------------------------------------------------------------
// Integers, logicals, characters.

void put_int(std::string& out, int64_t v, int w, int m, sign_mode mode) {
  if (m == 0 && v == 0) {  // Iw.0 prints zero as blanks
    out.append(static_cast<size_t>(w == 0 ? 1 : w), ' ');
    return;
  }
  const sign_t sign = calc_sign(mode, v < 0);
  const uint64_t u = v < 0 ? uint64_t{0} - static_cast<uint64_t>(v) : static_cast<uint64_t>(v);
  char buf[24];
  char* end = std::to_chars(buf, buf + sizeof buf, u).ptr;
  const int digits = static_cast<int>(end - buf);
  const int nsign = sign != sign_t::none ? 1 : 0;
  if (w == 0) w = std::max(m, digits) + nsign;
  const int nzero = m > digits ? m - digits : 0;
  const int nblank = w - (nsign + nzero + digits);
  if (nblank < 0) {
    put_stars(out, w);
    return;
  }
  out.append(static_cast<size_t>(nblank), ' ');
  if (sign == sign_t::plus) out += '+';
  if (sign == sign_t::minus) out += '-';
  out.append(static_cast<size_t>(nzero), '0');
  out.append(buf, end);
}

// Bw.m, Ow.m, Zw.m: the bit pattern of the item's own kind, unsigned.
void put_boz(std::string& out, uint64_t bits, int base, int w, int m) {
  if (m == 0 && bits == 0) {
    out.append(static_cast<size_t>(w == 0 ? 1 : w), ' ');
    return;
  }
  char buf[72];
  char* end = std::to_chars(buf, buf + sizeof buf, bits, base).ptr;
  for (char* c = buf; c != end; ++c) *c = static_cast<char>(std::toupper(static_cast<unsigned char>(*c)));
  const int digits = static_cast<int>(end - buf);
  if (w == 0) w = std::max(m, digits);
  const int nzero = m > digits ? m - digits : 0;
  const int nblank = w - nzero - digits;
  if (nblank < 0) {
    put_stars(out, w);
    return;
  }
  out.append(static_cast<size_t>(nblank), ' ');
  out.append(static_cast<size_t>(nzero), '0');
  out.append(buf, end);
}

void put_logical(std::string& out, bool v, int w) {
  if (w > 1) out.append(static_cast<size_t>(w - 1), ' ');
  out += v ? 'T' : 'F';
}

void put_text(std::string& out, std::string_view s, int w) {
  if (w < 0) {
    out.append(s);
  } else if (static_cast<size_t>(w) > s.size()) {
    out.append(static_cast<size_t>(w) - s.size(), ' ');
    out.append(s);
  } else {
    out.append(s.substr(0, static_cast<size_t>(w)));
  }
}

// ---------------------------------------------------------------------------------------------
// Format texts.

struct fnode {
  enum class op { group, data, literal, skip, tab, tab_left, tab_right, slash, colon, scale, sign };
  op o = op::literal;
  char code = 0;  ///< data: I B O Z F E D S(=ES) N(=EN) G L A
  int rep = 1;
  int w = -1, d = -1, e = -1;  ///< e is m for I, B, O, Z
  int n = 0;                   ///< count of X/T/TL/TR, k of kP, sign mode of S/SP/SS
  std::string text;
  std::vector<fnode> kids;
};

class format_parser {
 public:
  explicit format_parser(std::string_view s) : s_(s) {}

  bool parse(std::vector<fnode>& top) {
    if (peek() != '(') return fail("format must start with '('");
    ++i_;
    if (!parse_list(top)) return false;
    if (peek() != 0) return fail("text after the closing ')'");
    return true;
  }
  const std::string& error() const { return err_; }

 private:
  char peek() {
    while (i_ < s_.size() && (s_[i_] == ' ' || s_[i_] == '\t')) ++i_;
    return i_ < s_.size() ? static_cast<char>(std::toupper(static_cast<unsigned char>(s_[i_]))) : 0;
  }
  bool fail(const std::string& why) {
    if (err_.empty()) err_ = why + " at position " + std::to_string(i_ + 1);
    return false;
  }
  // Unsigned number, blanks allowed between digits; -1 when there is none.
  int number() {
    if (!std::isdigit(static_cast<unsigned char>(peek()))) return -1;
    int64_t v = 0;
    while (std::isdigit(static_cast<unsigned char>(peek()))) {
      v = v * 10 + (s_[i_++] - '0');
      if (v > 100000000) v = 100000000;
    }
    return static_cast<int>(v);
  }
  bool parse_literal(fnode& n) {
    const char q = s_[i_++];
    n.o = fnode::op::literal;
    while (true) {
      if (i_ >= s_.size()) return fail("unterminated literal");
      if (s_[i_] == q) {
        if (i_ + 1 < s_.size() && s_[i_ + 1] == q) {
          n.text += q;
          i_ += 2;
          continue;
        }
        ++i_;
        return true;
      }
      n.text += s_[i_++];
    }
  }
  bool parse_list(std::vector<fnode>& list) {
    while (true) {
      const char c = peek();
      if (c == 0) return fail("missing ')'");
      if (c == ')') {
        ++i_;
        return true;
      }
      if (c == ',' || c == '$' || c == '\\') {  // $ and \ (no advance) mean nothing in a text
        ++i_;
        continue;
      }
      fnode n;
      if (c == '\'' || c == '"') {
        if (!parse_literal(n)) return false;
      } else if (c == '/') {
        ++i_;
        n.o = fnode::op::slash;
      } else if (c == ':') {
        ++i_;
        n.o = fnode::op::colon;
      } else if (!parse_item(n)) {
        return false;
      }
      list.push_back(std::move(n));
    }
  }
  bool parse_item(fnode& n) {
    char c = peek();
    if (c == '+' || c == '-') {  // only a scale factor has a sign
      ++i_;
      const int k = number();
      if (k < 0 || peek() != 'P') return fail("a signed number must be a scale factor kP");
      ++i_;
      n.o = fnode::op::scale;
      n.n = c == '-' ? -k : k;
      return true;
    }
    const int count = number();
    c = peek();
    if (c == 'P') {  // kP: the scale factor, kept until the next P
      ++i_;
      if (count < 0) return fail("P needs a scale factor");
      n.o = fnode::op::scale;
      n.n = count;
      return true;
    }
    if (count == 0 && c != 'H') return fail("zero repeat count");
    if (count > 0) n.rep = count;
    if (c == '(') {
      ++i_;
      n.o = fnode::op::group;
      return parse_list(n.kids);
    }
    if (c == '/') {
      ++i_;
      n.o = fnode::op::slash;
      return true;
    }
    if (c == 'X') {
      ++i_;
      n.o = fnode::op::skip;
      n.n = n.rep;
      n.rep = 1;
      return true;
    }
    if (c == 'H') {  // Hollerith nHtext: the next n characters, blanks included
      ++i_;
      if (count <= 0) return fail("H needs a count");
      if (i_ + static_cast<size_t>(count) > s_.size()) return fail("short Hollerith text");
      n.o = fnode::op::literal;
      n.text = std::string(s_.substr(i_, static_cast<size_t>(count)));
      n.rep = 1;
      i_ += static_cast<size_t>(count);
      return true;
    }
    ++i_;
    switch (c) {
      case 'T': {
        const char c2 = peek();
        n.o = fnode::op::tab;
        if (c2 == 'L' || c2 == 'R') {
          ++i_;
          n.o = c2 == 'L' ? fnode::op::tab_left : fnode::op::tab_right;
        }
        n.n = number();
        if (n.n < 0) return fail("T, TL and TR need a position");
        return count < 0 || fail("T cannot be repeated");
      }
      case 'S': {
        const char c2 = peek();
        n.o = fnode::op::sign;
        n.n = static_cast<int>(sign_mode::processor);
        if (c2 == 'P' || c2 == 'S') {
          ++i_;
          n.n = static_cast<int>(c2 == 'P' ? sign_mode::plus : sign_mode::suppress);
        }
        return true;
      }
      case 'B': {
        const char c2 = peek();
        if (c2 == 'N' || c2 == 'Z') {  // blank interpretation: input only
          ++i_;
          n.o = fnode::op::literal;
          return true;
        }
        return parse_data(n, 'B');
      }
      case 'E': {
        const char c2 = peek();
        if (c2 == 'S' || c2 == 'N') {
          ++i_;
          return parse_data(n, c2 == 'S' ? 'S' : 'N');
        }
        return parse_data(n, 'E');
      }
      case 'I':
      case 'O':
      case 'Z':
      case 'F':
      case 'D':
      case 'G':
      case 'L':
      case 'A':
        return parse_data(n, c);
      default:
        --i_;
        return fail(std::string("unknown edit descriptor '") + s_[i_] + "'");
    }
  }
  bool parse_data(fnode& n, char code) {
    n.o = fnode::op::data;
    n.code = code;
    n.w = number();
    if (code == 'A') return true;
    if (n.w < 0) return fail(std::string("width required after ") + code);
    if (code == 'L') return true;
    const bool is_int = code == 'I' || code == 'B' || code == 'O' || code == 'Z';
    if (peek() == '.') {
      ++i_;
      const int v = number();
      if (v < 0) return fail("digits required after '.'");
      if (is_int) {
        n.e = v;
        return true;
      }
      n.d = v;
    } else if (!is_int && code != 'G') {
      return fail(std::string("'.' required after ") + code + std::to_string(n.w));
    }
    if (!is_int && code != 'F' && n.d >= 0 && peek() == 'E') {
      ++i_;
      n.e = number();
      if (n.e < 0) return fail("exponent width required after E");
    }
    return true;
  }

  std::string_view s_;
  size_t i_ = 0;
  std::string err_;
};

// ---------------------------------------------------------------------------------------------
// Records under construction: a position that X, T, TL and TR move, fields that overwrite.
// Positions skipped but never written are not blanks at the end of a record.

class record_writer {
 public:
  void put(std::string_view s) {
    if (pos_ > rec_.size()) rec_.resize(pos_, ' ');
    const size_t over = std::min(s.size(), rec_.size() - pos_);
    rec_.replace(pos_, over, s.data(), over);
    if (s.size() > over) rec_.append(s.substr(over));
    pos_ += s.size();
  }
  void right(int n) { pos_ += static_cast<size_t>(n); }
  void left(int n) { pos_ = static_cast<size_t>(n) > pos_ ? 0 : pos_ - static_cast<size_t>(n); }
  void tab(int n) { pos_ = n >= 1 ? static_cast<size_t>(n - 1) : 0; }
  void end_record() {
    out_ += rec_;
    out_ += '\n';
    rec_.clear();
    pos_ = 0;
  }
  std::string finish() {
    out_ += rec_;
    return std::move(out_);
  }

 private:
  std::string out_;
  std::string rec_;
  size_t pos_ = 0;
};

// Text of an item under A or G0 when it is no character item.
std::string minimal_text(const item& it) {
  std::string s;
  edit_state st;
  std::visit(
      [&](const auto& v) {
        using V = std::decay_t<decltype(v)>;
        if constexpr (std::is_same_v<V, std::string>)
          s = v;
        else if constexpr (std::is_same_v<V, bool>)
          s = v ? "T" : "F";
        else if constexpr (std::is_floating_point_v<V>)
          put_real<V>(s, v, 'G', 0, -1, -1, st);
        else
          put_int(s, v, 0, -1, sign_mode::processor);
      },
      it);
  return s;
}

// Integers under I (and B, O, Z) from a real item: rounded to the nearest integer.
bool to_integer(double v, int64_t& out) {
  if (!std::isfinite(v) || std::fabs(v) >= 9.2e18) return false;
  out = std::llround(v);
  return true;
}

// One data item under one data edit descriptor.  An item of another type than the descriptor
// expects is converted rather than refused: a number under A or L, a real under I, an integer
// under F, E or G (as a real), text under a numeric descriptor (as Aw).
void edit_item(std::string& out, const fnode& n, const item& it, const edit_state& st) {
  const char code = n.code;
  std::visit(
      [&](const auto& v) {
        using V = std::decay_t<decltype(v)>;
        constexpr bool is_text = std::is_same_v<V, std::string>;
        constexpr bool is_bool = std::is_same_v<V, bool>;
        constexpr bool is_real = std::is_floating_point_v<V>;
        if (code == 'A') {
          if constexpr (is_text)
            put_text(out, v, n.w);
          else
            put_text(out, minimal_text(it), n.w);
          return;
        }
        if constexpr (is_text) {  // text under any other descriptor
          put_text(out, v, code == 'G' && n.w == 0 ? -1 : n.w);
          return;
        } else {
          if (code == 'L' || (is_bool && code == 'G')) {
            put_logical(out, v != V{}, n.w == 0 ? 1 : n.w);
            return;
          }
          if (code == 'I' || code == 'B' || code == 'O' || code == 'Z' ||
              (code == 'G' && !is_real)) {
            int64_t iv = 0;
            if constexpr (is_real) {
              if (!to_integer(static_cast<double>(v), iv)) {
                put_stars(out, n.w == 0 ? 1 : n.w);
                return;
              }
            } else {
              iv = static_cast<int64_t>(v);
            }
            const int m = code == 'G' ? -1 : n.e;
            if (code == 'I' || code == 'G') {
              put_int(out, iv, n.w, m, st.sign);
            } else {
              uint64_t bits = static_cast<uint64_t>(iv);
              if constexpr (std::is_same_v<V, int32_t>) bits &= 0xffffffffu;
              put_boz(out, bits, code == 'B' ? 2 : code == 'O' ? 8 : 16, n.w, m);
            }
            return;
          }
          // A real descriptor; the item keeps its own kind (it matters for G).
          auto put = [&](auto x) {
            using T = decltype(x);
            if (code == 'G' && n.d < 0 && n.w > 0) {  // Gw without d: G0, right-justified
              std::string s;
              put_real<T>(s, x, 'G', 0, -1, -1, st);
              s.size() > static_cast<size_t>(n.w) ? put_stars(out, n.w) : put_text(out, s, n.w);
            } else {
              put_real<T>(out, x, code, n.w, n.d, n.e, st);
            }
          };
          if constexpr (std::is_same_v<V, float>)
            put(v);
          else
            put(static_cast<double>(v));
        }
      },
      it);
}

class format_runner {
 public:
  explicit format_runner(const std::vector<item>& items) : items_(items) {}

  std::string run(const std::vector<fnode>& top) {
    // Reversion restarts at the last group of the outermost level, with its repeat count.
    size_t rev = 0;
    for (size_t k = 0; k < top.size(); ++k)
      if (top[k].o == fnode::op::group) rev = k;
    size_t from = 0;
    while (true) {
      const size_t before = next_;
      if (!run_list(top, from)) break;
      if (next_ >= items_.size()) break;
      if (next_ == before) break;  // no data descriptor to take the remaining items
      rec_.end_record();
      from = rev;
    }
    return rec_.finish();
  }

 private:
  // False once output has ended: a data descriptor or ':' found no item left.
  bool run_list(const std::vector<fnode>& list, size_t from) {
    for (size_t k = from; k < list.size(); ++k)
      if (!run_node(list[k])) return false;
    return true;
  }
  bool run_node(const fnode& n) {
    switch (n.o) {
      case fnode::op::group:
        for (int r = 0; r < n.rep; ++r)
          if (!run_list(n.kids, 0)) return false;
        return true;
      case fnode::op::data:
        for (int r = 0; r < n.rep; ++r) {
          if (next_ >= items_.size()) return false;
          field_.clear();
          edit_item(field_, n, items_[next_++], st_);
          rec_.put(field_);
        }
        return true;
      case fnode::op::literal:
        rec_.put(n.text);
        return true;
      case fnode::op::skip:
      case fnode::op::tab_right:
        rec_.right(n.n);
        return true;
      case fnode::op::tab_left:
        rec_.left(n.n);
        return true;
      case fnode::op::tab:
        rec_.tab(n.n);
        return true;
      case fnode::op::slash:
        for (int r = 0; r < n.rep; ++r) rec_.end_record();
        return true;
      case fnode::op::colon:
        return next_ < items_.size();
      case fnode::op::scale:
        st_.scale = n.n;
        return true;
      case fnode::op::sign:
        st_.sign = static_cast<sign_mode>(n.n);
        return true;
    }
    return true;
  }

  const std::vector<item>& items_;
  size_t next_ = 0;
  edit_state st_;
  record_writer rec_;
  std::string field_;
};

}  // namespace

// ---------------------------------------------------------------------------------------------
// Public edit descriptors.

std::string edit_i(int64_t v, int w, int m) {
  std::string out;
  put_int(out, v, w, m, sign_mode::processor);
  return out;
}

namespace {
// e = 0 in the edit_* signatures means "not given" (Ew.d); a format text can still ask for
// E0-style minimal exponents through write().
template <class T>
std::string edit_real(T v, char code, int w, int d, int e) {
  std::string out;
  put_real<T>(out, v, code, w, d, e > 0 ? e : -1, edit_state{});
  return out;
}
}  // namespace

std::string edit_f(double v, int w, int d) { return edit_real(v, 'F', w, d, 0); }
std::string edit_e(double v, int w, int d, int e) { return edit_real(v, 'E', w, d, e); }
std::string edit_es(double v, int w, int d, int e) { return edit_real(v, 'S', w, d, e); }
std::string edit_en(double v, int w, int d, int e) { return edit_real(v, 'N', w, d, e); }
std::string edit_g(double v, int w, int d, int e) { return edit_real(v, 'G', w, d, e); }
std::string edit_g(float v, int w, int d, int e) { return edit_real(v, 'G', w, d, e); }

std::string edit_l(bool v, int w) {
  std::string out;
  put_logical(out, v, w);
  return out;
}

std::string edit_a(std::string_view s, int w) {
  std::string out;
  put_text(out, s, w);
  return out;
}

std::string write(std::string_view fmt, const std::vector<item>& items) {
  // Formats are parsed once per thread: rows of a table repeat one format millions of times.
  // The cache is bounded so that formats built at run time cannot grow it without end.
  struct text_hash {
    using is_transparent = void;
    size_t operator()(std::string_view t) const { return std::hash<std::string_view>{}(t); }
  };
  thread_local std::unordered_map<std::string, std::vector<fnode>, text_hash, std::equal_to<>> parsed;
  auto it = parsed.find(fmt);  // looked up by the view: no copy of the format per call
  if (it == parsed.end()) {
    std::vector<fnode> top;
    format_parser parser(fmt);
    if (!parser.parse(top)) {
      fverror_mod::fverr("fortran_io::write",
                         "Bad format \"" + std::string(fmt) + "\": " + parser.error());
      return std::string();
    }
    if (parsed.size() >= 512) parsed.clear();
    it = parsed.emplace(std::string(fmt), std::move(top)).first;
  }
  return format_runner(items).run(it->second);
}

std::string write_list(const std::vector<item>& items) {
  std::string out;
  bool prev_text = false;
  const edit_state list_state{1, sign_mode::processor};  // 1PG, as gfortran writes reals
  for (size_t k = 0; k < items.size(); ++k) {
    const bool is_text = std::holds_alternative<std::string>(items[k]);
    if (k == 0 || !(is_text && prev_text)) out += ' ';  // texts in a row are not separated
    prev_text = is_text;
    std::visit(
        [&](const auto& v) {
          using V = std::decay_t<decltype(v)>;
          if constexpr (std::is_same_v<V, std::string>)
            out += v;
          else if constexpr (std::is_same_v<V, bool>)
            out += v ? 'T' : 'F';
          else if constexpr (std::is_same_v<V, int32_t>)
            put_int(out, v, 11, -1, sign_mode::processor);
          else if constexpr (std::is_same_v<V, int64_t>)
            put_int(out, v, 20, -1, sign_mode::processor);
          else
            build_g<V>(out, v, real_defaults<V>::w, real_defaults<V>::d, real_defaults<V>::e,
                       list_state.scale, list_state.sign, 1, false);
        },
        items[k]);
  }
  return out;
}

// ---------------------------------------------------------------------------------------------
// List-directed input.

namespace {

constexpr int iostat_end = -1;           // gfortran's end-of-file status
constexpr int iostat_read_value = 5010;  // gfortran's status for a bad value

// Conversions must not follow the program's locale: a decimal comma would break every file.
locale_t c_locale() {
  static const locale_t loc = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(0));
  return loc;
}

bool is_digit(char c) { return c >= '0' && c <= '9'; }
bool is_blank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }
// gfortran takes ';' as a comma whatever the decimal mode; so do we, to read the same files.
bool is_comma(char c) { return c == ',' || c == ';'; }
bool is_sep(char c) { return is_blank(c) || is_comma(c) || c == '/'; }
char lower(char c) { return static_cast<char>(std::tolower(static_cast<unsigned char>(c))); }

bool starts_with_nocase(std::string_view s, size_t at, std::string_view word) {
  if (s.size() - at < word.size()) return false;
  for (size_t k = 0; k < word.size(); ++k)
    if (lower(s[at + k]) != word[k]) return false;
  return true;
}

size_t element_size(target::kind k) {
  switch (k) {
    case target::kind::i32: return sizeof(int32_t);
    case target::kind::i64: return sizeof(int64_t);
    case target::kind::r32: return sizeof(float);
    case target::kind::r64: return sizeof(double);
    case target::kind::logical: return sizeof(bool);
    case target::kind::text: return sizeof(std::string);
  }
  return 0;
}

class list_reader {
 public:
  enum class status { value, null, slash, eof, error };
  explicit list_reader(std::string_view s) : s_(s) {}

  /// The next value for one scalar of kind k, stored in *dst unless null.
  status next(target::kind k, void* dst, int item, std::string& msg) {
    if (repeat_ > 0) {  // r*v hands out the same value again, even after a slash
      --repeat_;
      if (repeat_null_) return status::null;
      if (!same_type(k, item, msg)) return status::error;
      size_t p = rep_begin_;
      return value(k, dst, p, item, msg);
    }
    if (complete_) return status::slash;
    if (!started_) {
      started_ = true;
      skip_blanks();
    }
    if (pos_ >= s_.size()) return status::eof;
    const char c = s_[pos_];
    if (is_comma(c)) {  // a separator right after the previous one: a null value
      ++pos_;
      skip_blanks();
      return status::null;
    }
    if (c == '/') {
      complete_ = true;
      return status::slash;
    }
    if (is_digit(c)) {
      size_t q = pos_;
      while (q < s_.size() && is_digit(s_[q])) ++q;
      const bool repeat = q < s_.size() && s_[q] == '*';
      if (repeat || k == target::kind::logical) {  // a logical cannot start with a digit
        int64_t r = 0;
        for (size_t j = pos_; j < q; ++j) {
          r = r * 10 + (s_[j] - '0');
          if (r > std::numeric_limits<int32_t>::max())
            return fail(msg, "Repeat count overflow in item " + std::to_string(item) +
                                 " of list input");
        }
        if (!repeat)
          return fail(msg, "Bad repeat count in item " + std::to_string(item) + " of list input");
        if (r == 0)
          return fail(msg, "Zero repeat count in item " + std::to_string(item) + " of list input");
        pos_ = q + 1;
        repeat_ = static_cast<int>(r) - 1;
        if (pos_ >= s_.size() || is_sep(s_[pos_])) {  // r* alone: r null values
          repeat_null_ = true;
          eat_separator();
          return status::null;
        }
        repeat_null_ = false;
        rep_begin_ = pos_;
        rep_kind_ = k;
      }
    }
    size_t p = pos_;
    const status st = value(k, dst, p, item, msg);
    if (st != status::value) return st;
    pos_ = p;
    eat_separator();
    return st;
  }

 private:
  static status fail(std::string& msg, std::string text) {
    msg = std::move(text);
    return status::error;
  }
  // gfortran gives a repeated value the type of the item that read it first.
  bool same_type(target::kind k, int item, std::string& msg) const {
    if (k == rep_kind_) return true;
    const char* const names[] = {"INTEGER", "INTEGER", "REAL", "REAL", "LOGICAL", "CHARACTER"};
    const int kinds[] = {4, 8, 4, 8, 4, 1};
    const auto a = static_cast<int>(rep_kind_), b = static_cast<int>(k);
    if (std::strcmp(names[a], names[b]) != 0)
      msg = std::string("Read type ") + names[a] + " where " + names[b] +
            " was expected for item " + std::to_string(item);
    else
      msg = "Read kind " + std::to_string(kinds[a]) + " " + names[a] + " where kind " +
            std::to_string(kinds[b]) + " is required for item " + std::to_string(item);
    return false;
  }
  void skip_blanks() {
    while (pos_ < s_.size() && is_blank(s_[pos_])) ++pos_;
  }
  // Blanks, then at most one comma or slash, then blanks.
  void eat_separator() {
    skip_blanks();
    if (pos_ >= s_.size()) return;
    if (is_comma(s_[pos_])) {
      ++pos_;
      skip_blanks();
    } else if (s_[pos_] == '/') {
      complete_ = true;
      ++pos_;
    }
  }
  bool ends_value(size_t q) const { return q >= s_.size() || is_sep(s_[q]); }

  status value(target::kind k, void* dst, size_t& p, int item, std::string& msg) {
    switch (k) {
      case target::kind::i32:
      case target::kind::i64: return integer(k, dst, p, item, msg);
      case target::kind::r32:
      case target::kind::r64: return real(k, dst, p, item, msg);
      case target::kind::logical: return logical(dst, p, item, msg);
      case target::kind::text: return text(dst, p, item, msg);
    }
    return status::error;
  }

  status integer(target::kind k, void* dst, size_t& p, int item, std::string& msg) {
    size_t q = p;
    bool neg = false;
    if (q < s_.size() && (s_[q] == '+' || s_[q] == '-')) neg = s_[q++] == '-';
    const size_t d0 = q;
    while (q < s_.size() && is_digit(s_[q])) ++q;
    if (q == d0 || !ends_value(q))
      return fail(msg, "Bad integer for item " + std::to_string(item) + " in list input");
    const uint64_t max = k == target::kind::i32
                             ? uint64_t{static_cast<uint32_t>(std::numeric_limits<int32_t>::max())}
                             : uint64_t{static_cast<uint64_t>(std::numeric_limits<int64_t>::max())};
    const uint64_t limit = max + (neg ? 1 : 0);
    uint64_t v = 0;
    for (size_t j = d0; j < q; ++j) {
      const uint64_t dg = static_cast<uint64_t>(s_[j] - '0');
      if (v > (limit - dg) / 10)
        return fail(msg, "Integer overflow while reading item " + std::to_string(item));
      v = v * 10 + dg;
    }
    const int64_t iv = neg ? static_cast<int64_t>(uint64_t{0} - v) : static_cast<int64_t>(v);
    if (k == target::kind::i32)
      *static_cast<int32_t*>(dst) = static_cast<int32_t>(iv);
    else
      *static_cast<int64_t*>(dst) = iv;
    p = q;
    return status::value;
  }

  // [sign] digits [. digits] [exponent], where the exponent is a letter E, D or Q with an
  // optional sign, or a sign alone ("1+3"); or Inf, Infinity, NaN, NaN(...).  A float target is
  // rounded once from the decimal text.
  status real(target::kind k, void* dst, size_t& p, int item, std::string& msg) {
    auto bad = [&] {
      return fail(msg, "Bad real number in item " + std::to_string(item) + " of list input");
    };
    const bool r32 = k == target::kind::r32;
    size_t q = p;
    bool neg = false;
    if (q < s_.size() && (s_[q] == '+' || s_[q] == '-')) neg = s_[q++] == '-';
    if (q < s_.size() && (lower(s_[q]) == 'i' || lower(s_[q]) == 'n')) {
      size_t len = 0;
      bool nan = false;
      if (starts_with_nocase(s_, q, "infinity"))
        len = 8;
      else if (starts_with_nocase(s_, q, "inf"))
        len = 3;
      else if (starts_with_nocase(s_, q, "nan")) {
        nan = true;
        len = 3;
        if (q + 3 < s_.size() && s_[q + 3] == '(') {
          const size_t close = s_.find(')', q + 3);
          if (close == std::string_view::npos) return bad();
          len = close - q + 1;
        }
      }
      if (len == 0 || !ends_value(q + len)) return bad();
      if (r32) {
        float v = nan ? std::numeric_limits<float>::quiet_NaN() : std::numeric_limits<float>::infinity();
        *static_cast<float*>(dst) = neg ? -v : v;
      } else {
        double v = nan ? std::numeric_limits<double>::quiet_NaN() : std::numeric_limits<double>::infinity();
        *static_cast<double*>(dst) = neg ? -v : v;
      }
      p = q + len;
      return status::value;
    }
    std::string buf;
    if (neg) buf += '-';
    int ndig = 0;
    bool dot = false;
    for (; q < s_.size(); ++q) {
      if (is_digit(s_[q]))
        ++ndig;
      else if (s_[q] == '.' && !dot)
        dot = true;
      else
        break;
      buf += s_[q];
    }
    if (ndig == 0 && !dot) return bad();
    if (q < s_.size()) {
      const char c = lower(s_[q]);
      const bool letter = c == 'e' || c == 'd' || c == 'q';
      if (letter || c == '+' || c == '-') {
        buf += 'e';
        if (letter) ++q;
        if (q < s_.size() && (s_[q] == '+' || s_[q] == '-')) buf += s_[q++];
        const size_t e0 = q;
        while (q < s_.size() && is_digit(s_[q])) buf += s_[q++];
        if (q == e0) return bad();
      }
    }
    if (!ends_value(q)) return bad();
    if (ndig == 0) {  // "." or ".e5": gfortran stores zero and reports a failed conversion
      if (r32)
        *static_cast<float*>(dst) = 0.0f;
      else
        *static_cast<double*>(dst) = 0.0;
      return fail(msg, "Error during floating point read");
    }
    if (r32)
      *static_cast<float*>(dst) = strtof_l(buf.c_str(), nullptr, c_locale());
    else
      *static_cast<double*>(dst) = strtod_l(buf.c_str(), nullptr, c_locale());
    p = q;
    return status::value;
  }

  // T or F, optionally after a '.', and whatever follows up to the next separator.
  status logical(void* dst, size_t& p, int item, std::string& msg) {
    size_t q = p;
    if (q < s_.size() && s_[q] == '.') ++q;
    const char c = q < s_.size() ? lower(s_[q]) : 0;
    if (c != 't' && c != 'f')
      return fail(msg, "Bad logical value while reading item " + std::to_string(item));
    while (q < s_.size() && !is_sep(s_[q])) ++q;
    *static_cast<bool*>(dst) = c == 't';
    p = q;
    return status::value;
  }

  // '...' or "..." with the quote doubled inside, or a word up to the next separator.  An
  // unclosed quote takes the rest of the text.  Trailing blanks are dropped, as for every text.
  status text(void* dst, size_t& p, int item, std::string& msg) {
    std::string v;
    size_t q = p;
    const char quote = s_[q];
    if (quote == '\'' || quote == '"') {
      ++q;
      while (q < s_.size()) {
        if (s_[q] == quote) {
          if (q + 1 < s_.size() && s_[q + 1] == quote) {
            v += quote;
            q += 2;
            continue;
          }
          ++q;
          if (!ends_value(q))
            return fail(msg, "Invalid string input in item " + std::to_string(item));
          break;
        }
        v += s_[q++];
      }
    } else {
      while (q < s_.size() && !is_sep(s_[q])) v += s_[q++];
    }
    while (!v.empty() && v.back() == ' ') v.pop_back();
    *static_cast<std::string*>(dst) = std::move(v);
    p = q;
    return status::value;
  }

  std::string_view s_;
  size_t pos_ = 0;
  bool started_ = false;
  bool complete_ = false;     // a slash ended the input
  int repeat_ = 0;            // further uses of the current r*v or r*
  bool repeat_null_ = false;  // the current repeat is r* (nulls)
  size_t rep_begin_ = 0;      // start of the repeated value's text
  target::kind rep_kind_ = target::kind::i32;  // the kind that read it first
};

read_result read_targets(std::string_view text, const target* targets, size_t ntargets) {
  read_result res;
  list_reader rd(text);
  int item = 0;
  for (size_t a = 0; a < ntargets; ++a) {
    const target& t = targets[a];
    const size_t size = element_size(t.k());
    for (size_t j = 0; j < t.count(); ++j) {
      ++item;
      void* dst = static_cast<char*>(t.ptr()) + j * size;
      switch (rd.next(t.k(), dst, item, res.msg)) {
        case list_reader::status::value:
          ++res.nread;
          break;
        case list_reader::status::null:
          break;
        case list_reader::status::slash:
          return res;
        case list_reader::status::eof:
          res.iostat = iostat_end;
          res.msg = "End of file";
          return res;
        case list_reader::status::error:
          res.iostat = iostat_read_value;
          return res;
      }
    }
  }
  return res;
}

}  // namespace

read_result read_list(std::string_view text, std::initializer_list<target> targets) {
  return read_targets(text, targets.begin(), targets.size());
}

read_result read_list(std::string_view text, const std::vector<target>& targets) {
  return read_targets(text, targets.data(), targets.size());
}

namespace {

// Every real element of the targets, with its kind.
template <typename F>
void each_real(const target* t, size_t n, F&& f) {
  for (size_t i = 0; i < n; ++i) {
    for (size_t k = 0; k < t[i].count(); ++k) {
      if (t[i].k() == target::kind::r32) f(static_cast<float*>(t[i].ptr())[k]);
      if (t[i].k() == target::kind::r64) f(static_cast<double*>(t[i].ptr())[k]);
    }
  }
}

// NaNs that no text reads as (a read gives the quiet NaN, with its sign): an element still
// holding one after the read was not given a value.
constexpr uint32_t unset32 = 0x7fa0beefu;
constexpr uint64_t unset64 = 0x7ff4beefdeadbeefull;
bool is_unset(float v) { return std::bit_cast<uint32_t>(v) == unset32; }
bool is_unset(double v) { return std::bit_cast<uint64_t>(v) == unset64; }
void mark_unset(float& v) { v = std::bit_cast<float>(unset32); }
void mark_unset(double& v) { v = std::bit_cast<double>(unset64); }

read_result read_finite(std::string_view text, const target* t, size_t n, bool allow_nan) {
  // The elements are marked, so that only those the read sets are tested (a value not given may
  // be the NaN of a setting left out, and a NaN typed is not that).
  std::vector<uint64_t> before;  // the bits of each element
  each_real(t, n, [&](auto& v) {
    using bits = std::conditional_t<sizeof(v) == 4, uint32_t, uint64_t>;
    before.push_back(std::bit_cast<bits>(v));
    mark_unset(v);
  });
  read_result r = read_targets(text, t, n);
  size_t k = 0;
  bool bad = false;
  each_real(t, n, [&](auto& v) {
    using T = std::remove_reference_t<decltype(v)>;
    using bits = std::conditional_t<sizeof(T) == 4, uint32_t, uint64_t>;
    const uint64_t was = before[k++];
    if (is_unset(v)) {
      v = std::bit_cast<T>(static_cast<bits>(was));
    } else {
      bad = bad || std::isinf(v) || (std::isnan(v) && !allow_nan);
    }
  });
  if (r.ok() && bad) {
    r.iostat = 5010;
    r.msg = std::string(not_finite_msg);
  }
  return r;
}

}  // namespace

read_result read_list_finite(std::string_view text, std::initializer_list<target> targets, bool allow_nan) {
  return read_finite(text, targets.begin(), targets.size(), allow_nan);
}

read_result read_list_finite(std::string_view text, const std::vector<target>& targets, bool allow_nan) {
  return read_finite(text, targets.data(), targets.size(), allow_nan);
}

}  // namespace fortran_io
