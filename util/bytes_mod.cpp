/*
 * Converts numbers to and from byte arrays and bit arrays. Typed byte conversions go through
 * from_bytes or to_bytes, which copy the value through a local buffer and let byte_swap decide on
 * the reversal. The bit routines work by arithmetic instead: bytes_to_bits hands each byte to
 * integer4_to_bits, which sets the sign element and leaves the remaining digits to
 * uinteger4_to_bits. Bit counts are clipped to the spans, and a value too large for its bits is
 * reported without stopping the conversion.
 */
#include "util/bytes_mod.hpp"

#include <algorithm>
#include <bit>
#include <cstring>
#include <iostream>

#include "util/string_mod.hpp"
#include "util/util_config.hpp"

namespace bytes_mod {

namespace {

// byte_swap compares the order code with a constant 1, so on a big-endian machine every reversal
// would be inverted; the build stops there instead.
static_assert(std::endian::native == std::endian::little, "the byte-order code 1 stands for this machine");

// Value of T from bytes in the given order.
template <typename T, size_t N>
T from_bytes(std::span<const unsigned char, N> b, int32_t order) {
  static_assert(sizeof(T) == N);
  unsigned char tmp[N];
  byte_swap(b.data(), tmp, N, order);
  T v;
  // Copying the bytes avoids the alignment and aliasing rules that a pointer cast would break.
  std::memcpy(&v, tmp, N);
  return v;
}

// Bytes of T in the given order.
template <typename T, size_t N>
void to_bytes(std::span<unsigned char, N> dst, T v, int32_t order) {
  static_assert(sizeof(T) == N);
  unsigned char tmp[N];
  std::memcpy(tmp, &v, N);
  byte_swap(tmp, dst.data(), N, order);
}

// Returns normally, so the caller goes on and writes the digits that fit.
void report_too_few_bits(int64_t v, int32_t n) {
  std::cout << "Should not be here [integer4_to_bits] nbits is too small to store integer, value="
            << string_mod::ainteger8(v) << " nbits=" << string_mod::ainteger(n) << " - please contact "
            << util_config::support_address << '\n'
            << std::flush;
}

// 2 to the power k in 32-bit unsigned arithmetic; powers above 31 count as 0.
uint32_t pow2_32(int32_t k) { return (k >= 0 && k <= 31) ? (uint32_t{1} << k) : 0u; }
// Shifting by 64 or more, or by a negative count, is undefined, hence the range test.
uint64_t pow2_64(int32_t k) { return (k >= 0 && k <= 63) ? (uint64_t{1} << k) : 0u; }

}  // namespace

int32_t system_endianness() { return little_endian; }

void byte_swap(const unsigned char* src, unsigned char* dst, int64_t n, int32_t order) {
  if (n <= 0) return;
  // memmove, because the two ranges may overlap; the reversal then works on dst alone.
  if (src != dst) std::memmove(dst, src, static_cast<size_t>(n));
  if (order != system_endianness()) std::reverse(dst, dst + n);
}

int16_t bytes_to_integer2(std::span<const unsigned char, 2> b) { return from_bytes<int16_t>(b, little_endian); }

int32_t bytes_to_uinteger2(std::span<const unsigned char, 2> b) { return from_bytes<uint16_t>(b, little_endian); }

void integer2_to_bytes(std::span<unsigned char, 2> dst, int16_t v) { to_bytes(dst, v, little_endian); }

void uinteger2_to_bytes(std::span<unsigned char, 2> dst, int32_t v) {
  // The mask keeps the low half: 65535 and -1 both give FF FF.
  to_bytes(dst, static_cast<uint16_t>(v & 0xFFFF), little_endian);
}

int32_t bytes_to_integer4(std::span<const unsigned char, 4> b, int32_t order) { return from_bytes<int32_t>(b, order); }

int64_t bytes_to_uinteger4(std::span<const unsigned char, 4> b, int32_t order) {
  return from_bytes<uint32_t>(b, order);
}

void integer4_to_bytes(std::span<unsigned char, 4> dst, int32_t v, int32_t order) { to_bytes(dst, v, order); }

void uinteger4_to_bytes(std::span<unsigned char, 4> dst, int64_t v, int32_t order) {
  to_bytes(dst, static_cast<uint32_t>(v & 0xFFFFFFFF), order);
}

int64_t bytes_to_integer8(std::span<const unsigned char, 8> b, int32_t order) { return from_bytes<int64_t>(b, order); }

void integer8_to_bytes(std::span<unsigned char, 8> dst, int64_t v, int32_t order) { to_bytes(dst, v, order); }

float bytes_to_real4(std::span<const unsigned char, 4> b, int32_t order) { return from_bytes<float>(b, order); }

void real4_to_bytes(std::span<unsigned char, 4> dst, float v, int32_t order) { to_bytes(dst, v, order); }

double bytes_to_real8(std::span<const unsigned char, 8> b, int32_t order) { return from_bytes<double>(b, order); }

void real8_to_bytes(std::span<unsigned char, 8> dst, double v, int32_t order) { to_bytes(dst, v, order); }

int32_t character_to_integer(std::string_view text, int32_t order) {
  std::string s(text);
  // Reversed before the cut to 4 characters, so a longer text contributes its last four. "AB"
  // gives 16961 in order 1 and 16706 in order 0.
  if (order != system_endianness()) std::reverse(s.begin(), s.end());
  unsigned char b[4] = {0, 0, 0, 0};
  std::memcpy(b, s.data(), std::min<size_t>(4, s.size()));
  int32_t v;
  std::memcpy(&v, b, 4);
  return v;
}

char byte_to_character(int8_t b) { return static_cast<char>(b); }

int8_t character_to_byte(char c) { return static_cast<int8_t>(c); }

int32_t bits_to_uinteger4(std::span<const int8_t> bits, int32_t n) {
  n = std::min<int32_t>(n, static_cast<int32_t>(bits.size()));
  uint32_t v = 0;
  for (int32_t i = 1; i <= n; ++i)
    if (bits[i - 1] != 0) v += pow2_32(n - i);
  // With 32 digits and the first one set, the result is negative.
  return static_cast<int32_t>(v);
}

void bits_to_bytes(std::span<const int8_t> bits, int32_t n, std::span<unsigned char> dst) {
  n = std::min<int32_t>(n, static_cast<int32_t>(bits.size()));
  const size_t nbytes = std::min<size_t>(dst.size(), static_cast<size_t>(std::max(n, 0) + 7) / 8);
  for (size_t j = 0; j < nbytes; ++j) {
    unsigned v = 0;
    for (int k = 0; k < 8; ++k) {
      const int64_t idx = static_cast<int64_t>(8 * j) + k;  // 0-based bit index
      // First bit lowest, the opposite of bits_to_uinteger4: 1,1,0 gives 3 here and 6 there.
      if (idx < n && bits[static_cast<size_t>(idx)] != 0) v |= 1u << k;
    }
    dst[j] = static_cast<unsigned char>(v);
  }
}

void bytes_to_bits(std::span<const unsigned char> b, int64_t n, std::span<int8_t> dst) {
  // Only whole groups of 8 elements in dst are filled.
  n = std::min<int64_t>({n, static_cast<int64_t>(b.size()), static_cast<int64_t>(dst.size() / 8)});
  for (int64_t i = 0; i < n; ++i)
    integer4_to_bits(static_cast<int8_t>(b[static_cast<size_t>(i)]), dst.subspan(static_cast<size_t>(8 * i), 8), 8);
}

void uinteger4_to_bits(int64_t v, std::span<int8_t> bits, int32_t n) {
  n = std::min<int32_t>(n, static_cast<int32_t>(bits.size()));
  if (n < 1) return;
  std::fill(bits.begin(), bits.begin() + n, int8_t{0});
  uint64_t u = static_cast<uint32_t>(v);
  // d counts the binary digits of u, at least 1: for 5 it ends at 3, and the loop below writes
  // 1,0,1 into the last three elements.
  int32_t d = 1;
  if (u >= 2)
    while (d < 64 && (uint64_t{1} << d) <= u) ++d;
  if (d > n) report_too_few_bits(static_cast<int64_t>(u), n);
  for (int32_t k = n; k >= 1 && k > n - d; --k) {
    bits[k - 1] = static_cast<int8_t>(u % 2);
    u /= 2;
  }
}

void integer4_to_bits(int32_t v, std::span<int8_t> bits, int32_t n) {
  n = std::min<int32_t>(n, static_cast<int32_t>(bits.size()));
  if (n < 1) return;
  std::fill(bits.begin(), bits.begin() + n, int8_t{0});
  // Widened before negation, since the lowest 32-bit value has no positive counterpart.
  const int64_t a = v < 0 ? -static_cast<int64_t>(v) : v;
  int32_t count = 1;
  if (a > 1) {
    int32_t c = 0;
    while ((int64_t{1} << c) < a) ++c;
    // Exact for negative values: -128 needs 8 bits, -129 needs 9. A positive 128 in 8 bits passes
    // here and is reported by the inner call, which has only 7.
    count = c + 1;
  }
  if (count > n) report_too_few_bits(v, n);
  if (v >= 0) {
    uinteger4_to_bits(v, bits.subspan(1), n - 1);
  } else {
    bits[0] = 1;
    // Adding 2^(n-1) gives the digits after the sign: -3 in 8 bits becomes 125, so the result is
    // 11111101.
    uinteger4_to_bits(v + static_cast<int64_t>(n - 1 > 31 ? 0 : pow2_64(n - 1)), bits.subspan(1), n - 1);
  }
}

int32_t signed_to_unsiged_byte_4(int32_t v, int32_t nbits) {
  // With 8 bits -3 becomes 253. For nbits of 32 the power is 0 and v comes back unchanged.
  return v >= 0 ? v : static_cast<int32_t>(static_cast<uint32_t>(v) + pow2_32(nbits));
}

int32_t unsigned_to_siged_byte_4(int32_t v, int32_t nbits) {
  const auto half = static_cast<int32_t>(pow2_32(nbits - 1));
  // With 8 bits the upper half wraps down: 253 becomes -3, while 127 stays. The unsigned
  // subtraction avoids signed overflow.
  return v >= half ? static_cast<int32_t>(static_cast<uint32_t>(v) - pow2_32(nbits)) : v;
}

int64_t signed_to_unsiged_byte_8(int64_t v, int32_t nbits) {
  // The wider type leaves room for 32-bit values: -1 becomes 4294967295. At 64 bits v is
  // unchanged.
  return v >= 0 ? v : static_cast<int64_t>(static_cast<uint64_t>(v) + pow2_64(nbits));
}

int64_t unsigned_to_siged_byte_8(int64_t v, int32_t nbits) {
  const auto half = static_cast<int64_t>(pow2_64(nbits - 1));
  // At 64 bits half is the lowest value, so each v takes this branch and has 0 subtracted.
  return v >= half ? static_cast<int64_t>(static_cast<uint64_t>(v) - pow2_64(nbits)) : v;
}

}  // namespace bytes_mod
