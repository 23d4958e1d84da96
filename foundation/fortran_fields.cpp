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
  const char* end = std::to_chars(b, b + sizeof b, m, std::chars_format::fixed, d).ptr;
  const char* ip = b;  // integer digits, without leading zeros
  const char* ie = d > 0 ? end - d - 1 : end;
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
  if (d > 0) std::memcpy(p, ie + 1, static_cast<size_t>(d));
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
  // d significant digits: "d.ddd" then "e+xx"; the value is 0.dddd * 10**(x + 1).
  char b[96];
  const char* end = std::to_chars(b, b + sizeof b, m, std::chars_format::scientific, d - 1).ptr;
  const char* ep = end;
  while (*(ep - 1) != 'e') --ep;
  int ex = 0;
  std::from_chars(ep + 1, end, ex);
  if (*ep == '-') ex = -ex;
  const int e = m == 0 ? 0 : ex + 1;
  std::memset(p, ' ', static_cast<size_t>(nblank));
  p += nblank;
  if (neg) *p++ = '-';
  if (lead) *p++ = '0';
  *p++ = '.';
  *p++ = b[0];
  if (d > 1) std::memcpy(p, b + 2, static_cast<size_t>(d - 1));
  p += d - 1;
  const int ae = e < 0 ? -e : e;
  if (ae <= 99) *p++ = 'E';
  *p++ = e < 0 ? '-' : '+';
  if (ae > 99) *p++ = static_cast<char>('0' + ae / 100);
  *p++ = static_cast<char>('0' + ae / 10 % 10);
  *p = static_cast<char>('0' + ae % 10);
}

}  // namespace fortran_io::fields
