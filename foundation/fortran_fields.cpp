#include "foundation/fortran_fields.hpp"

#include <charconv>
#include <cmath>
#include <cstring>

namespace fortran_io::fields {
namespace {

void stars(char* p, int w) { std::memset(p, '*', static_cast<size_t>(w)); }

// Right-justified "NaN", "Inf" or "Infinity"; a negative infinity needs its sign, so in three
// characters it is asterisks.
void put_infnan(char* p, int w, bool nan, bool neg) {
  if (w < 3) {
    stars(p, w);
    return;
  }
  std::memset(p, ' ', static_cast<size_t>(w));
  if (nan) {
    std::memcpy(p + w - 3, "NaN", 3);
    return;
  }
  if (neg && w == 3) {
    stars(p, 3);
    return;
  }
  if (w > (neg ? 8 : 7)) {
    std::memcpy(p + w - 8, "Infinity", 8);
    if (neg) p[w - 9] = '-';
  } else {
    std::memcpy(p + w - 3, "Inf", 3);
    if (neg) p[w - 4] = '-';
  }
}

// m * 10**d correctly rounded (ties to even) into q, from the exact binary value, for the common
// case of a value below 2**52 with d <= 19 and a result that fits 64 bits; false otherwise.
bool fixed_digits(double m, int d, uint64_t& q) {
  if (d > 19 || !(m < 4503599627370496.0)) return false;
  uint64_t bits;
  std::memcpy(&bits, &m, sizeof bits);
  const int be = static_cast<int>(bits >> 52);
  uint64_t mant = bits & ((uint64_t{1} << 52) - 1);
  if (be != 0) mant |= uint64_t{1} << 52;
  const int s = 1075 - (be != 0 ? be : 1);  // m = mant * 2**-s, s >= 1 below 2**52
  uint64_t p10 = 1;
  for (int k = 0; k < d; ++k) p10 *= 10;
  const unsigned __int128 x = static_cast<unsigned __int128>(mant) * p10;  // < 2**117
  if (s >= 118) {  // below half a unit of the last decimal
    q = 0;
    return true;
  }
  const unsigned __int128 r = s > 0 ? x >> s : x;
  if ((r >> 64) != 0 || static_cast<uint64_t>(r) == ~uint64_t{0}) return false;
  q = static_cast<uint64_t>(r);
  if (s > 0) {
    const unsigned __int128 rest = x - (r << s), half = static_cast<unsigned __int128>(1) << (s - 1);
    if (rest > half || (rest == half && (q & 1) != 0)) ++q;
  }
  return true;
}

// The first n (<= 15) significant digits of m > 0 correctly rounded (ties to even) into q, and
// the decimal exponent x of the first (m ~ q * 10**(x - n + 1)), from the exact binary value by
// integer arithmetic; false outside 1e-12 <= m < 2**52, left to the library.
bool leading_digits(double m, int n, uint64_t& q, int& x) {
  if (n > 15 || !(m >= 1e-12 && m < 4503599627370496.0)) return false;
  uint64_t bits;
  std::memcpy(&bits, &m, sizeof bits);
  const int be = static_cast<int>(bits >> 52);  // normal here
  const uint64_t mant = (bits & ((uint64_t{1} << 52) - 1)) | (uint64_t{1} << 52);
  const int s = 1075 - be;  // m = mant * 2**-s, 1 <= s <= 93
  uint64_t lo = 1;          // 10**(n - 1)
  for (int k = 1; k < n; ++k) lo *= 10;
  x = static_cast<int>(std::floor(static_cast<double>(be - 1023) * 0.30102999566398120));
  for (int tries = 0; tries < 3; ++tries) {
    const int k = n - 1 - x;  // m * 10**k has n digits before the point when x is right
    unsigned __int128 num, den;
    if (k >= 0) {
      if (k > 19) return false;
      uint64_t p10 = 1;
      for (int i = 0; i < k; ++i) p10 *= 10;
      num = static_cast<unsigned __int128>(mant) * p10;
      den = static_cast<unsigned __int128>(1) << s;
    } else {
      if (-k > 19 || s > 60) return false;
      uint64_t p10 = 1;
      for (int i = 0; i < -k; ++i) p10 *= 10;
      num = mant;
      den = static_cast<unsigned __int128>(p10) << s;
    }
    const unsigned __int128 fl = num / den, rest = num - fl * den;
    if (fl < lo) {
      --x;
      continue;
    }
    if (fl >= lo * 10) {
      ++x;
      continue;
    }
    q = static_cast<uint64_t>(fl);
    const unsigned __int128 twice = rest << 1;  // rest < den < 2**127
    if (twice > den || (twice == den && (q & 1) != 0)) ++q;
    if (q == lo * 10) {  // carried into the next power of ten
      q = lo;
      ++x;
    }
    return true;
  }
  return false;
}

}  // namespace

void put_i(char* p, int64_t v, int w) {
  const uint64_t u = v < 0 ? uint64_t{0} - static_cast<uint64_t>(v) : static_cast<uint64_t>(v);
  char b[24];
  const char* end = std::to_chars(b, b + sizeof b, u).ptr;
  const int nd = static_cast<int>(end - b);
  const int nblank = w - nd - (v < 0 ? 1 : 0);
  if (nblank < 0) {
    stars(p, w);
    return;
  }
  std::memset(p, ' ', static_cast<size_t>(nblank));
  p += nblank;
  if (v < 0) *p++ = '-';
  std::memcpy(p, b, static_cast<size_t>(nd));
}

void put_f(char* p, double v, int w, int d) {
  const bool neg = std::signbit(v);
  if (!std::isfinite(v)) {
    put_infnan(p, w, std::isnan(v), neg);
    return;
  }
  // 23 or more integer digits do not fit a narrower field: no need to expand them.
  const double m = std::fabs(v);
  if (m >= 1e22 && w <= 22) {
    stars(p, w);
    return;
  }
  char b[384];  // 309 integer digits at most, the point and d <= 60 decimals
  const char* ie;   // end of the integer digits
  const char* dp;   // the d decimals
  const char* ip = b;  // integer digits, without leading zeros
  uint64_t q = 0;
  if (fixed_digits(m, d, q)) {
    // q is m * 10**d rounded: at least d + 1 digits, the last d of them the decimals
    char* e = std::to_chars(b + 32, b + sizeof b, q).ptr;
    char* s = b + 32;
    while (e - s < d + 1) *--s = '0';
    ip = s;
    ie = e - d;
    dp = ie;
  } else {
    const char* end = std::to_chars(b, b + sizeof b, m, std::chars_format::fixed, d).ptr;
    ie = d > 0 ? end - d - 1 : end;
    dp = ie + 1;
  }
  while (ip < ie && *ip == '0') ++ip;
  const int nbefore = static_cast<int>(ie - ip);
  int nblank = w - (nbefore + d + 1) - (neg ? 1 : 0);
  const bool lead = nbefore == 0 && nblank > 0;
  if (lead) --nblank;
  if (nblank < 0 || w == 1 || (w == 2 && neg)) {
    stars(p, w);
    return;
  }
  std::memset(p, ' ', static_cast<size_t>(nblank));
  p += nblank;
  if (neg) *p++ = '-';
  if (lead) *p++ = '0';
  std::memcpy(p, ip, static_cast<size_t>(nbefore));
  p += nbefore;
  *p++ = '.';
  if (d > 0) std::memcpy(p, dp, static_cast<size_t>(d));
}

void put_e(char* p, double v, int w, int d) {
  const bool neg = std::signbit(v);
  if (!std::isfinite(v)) {
    put_infnan(p, w, std::isnan(v), neg);
    return;
  }
  int nblank = w - (d + 5) - (neg ? 1 : 0);
  const bool lead = nblank > 0;
  if (lead) --nblank;
  if (d == 0 || nblank < 0 || w == 1 || (w == 2 && neg)) {
    stars(p, w);
    return;
  }
  const double m = std::fabs(v);
  // d significant digits g and the exponent x of the first; the value is 0.g * 10**(x + 1).
  char g[96];
  int ex = 0;
  uint64_t q = 0;
  if (m == 0) {
    std::memset(g, '0', static_cast<size_t>(d));
  } else if (leading_digits(m, d, q, ex)) {
    for (int k = d - 1; k >= 0; --k, q /= 10) g[k] = static_cast<char>('0' + q % 10);
  } else {
    char b[96];
    const char* end = std::to_chars(b, b + sizeof b, m, std::chars_format::scientific, d - 1).ptr;
    const char* ep = end;
    while (*(ep - 1) != 'e') --ep;
    std::from_chars(ep + 1, end, ex);
    if (*ep == '-') ex = -ex;
    g[0] = b[0];
    if (d > 1) std::memcpy(g + 1, b + 2, static_cast<size_t>(d - 1));
  }
  const int e = m == 0 ? 0 : ex + 1;
  std::memset(p, ' ', static_cast<size_t>(nblank));
  p += nblank;
  if (neg) *p++ = '-';
  if (lead) *p++ = '0';
  *p++ = '.';
  std::memcpy(p, g, static_cast<size_t>(d));
  p += d;
  const int ae = e < 0 ? -e : e;
  if (ae <= 99) *p++ = 'E';
  *p++ = e < 0 ? '-' : '+';
  if (ae > 99) *p++ = static_cast<char>('0' + ae / 100);
  *p++ = static_cast<char>('0' + ae / 10 % 10);
  *p = static_cast<char>('0' + ae % 10);
}

}  // namespace fortran_io::fields
