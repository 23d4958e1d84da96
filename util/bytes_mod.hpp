// Numbers to and from raw bytes in a chosen byte order, byte reversal, and integers to and from
// arrays of bits.  The shapefile writers use it for the big-endian words of otherwise
// little-endian files.
//
// Byte-order code: 1 little-endian (the machine's order), 0 big-endian.  A routine reverses the
// bytes whenever the requested code differs from the machine's, so any code other than 1 means
// big-endian.  Where the order is optional it defaults to the machine's (no reversal).  Unsigned
// 16- and 32-bit values are held in the next wider signed integer.  Bit arrays hold one 0 or 1
// per element.  No state; callable from any thread.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace bytes_mod {

constexpr int32_t little_endian = 1;
constexpr int32_t big_endian = 0;

/// The machine's byte-order code: always 1.
int32_t system_endianness();
/// dst receives the first n bytes of src, reversed when order differs from the machine's; nothing
/// for n of 0 or less.  src and dst may be the same bytes.
void byte_swap(const unsigned char* src, unsigned char* dst, int64_t n, int32_t order);

int16_t bytes_to_integer2(std::span<const unsigned char, 2> b);
int32_t bytes_to_uinteger2(std::span<const unsigned char, 2> b);
void integer2_to_bytes(std::span<unsigned char, 2> dst, int16_t v);
/// The low 16 bits of v.
void uinteger2_to_bytes(std::span<unsigned char, 2> dst, int32_t v);

int32_t bytes_to_integer4(std::span<const unsigned char, 4> b, int32_t order = little_endian);
int64_t bytes_to_uinteger4(std::span<const unsigned char, 4> b, int32_t order = little_endian);
void integer4_to_bytes(std::span<unsigned char, 4> dst, int32_t v, int32_t order = little_endian);
/// The low 32 bits of v.
void uinteger4_to_bytes(std::span<unsigned char, 4> dst, int64_t v, int32_t order = little_endian);
int64_t bytes_to_integer8(std::span<const unsigned char, 8> b, int32_t order = little_endian);
void integer8_to_bytes(std::span<unsigned char, 8> dst, int64_t v, int32_t order = little_endian);
float bytes_to_real4(std::span<const unsigned char, 4> b, int32_t order = little_endian);
void real4_to_bytes(std::span<unsigned char, 4> dst, float v, int32_t order = little_endian);
double bytes_to_real8(std::span<const unsigned char, 8> b, int32_t order = little_endian);
void real8_to_bytes(std::span<unsigned char, 8> dst, double v, int32_t order = little_endian);

/// Integer from the first 4 characters of the text (after reversing the whole text when order
/// differs from the machine's); missing characters count as zero bytes.
int32_t character_to_integer(std::string_view text, int32_t order = little_endian);
char byte_to_character(int8_t b);
/// The character's byte as a signed value (128..255 give negative values).
int8_t character_to_byte(char c);

/// Element 1 is the most significant bit; powers above 31 add nothing.
int32_t bits_to_uinteger4(std::span<const int8_t> bits, int32_t n);
/// Byte j gathers bits 8(j-1)+1 .. 8j, the first the least significant; bits beyond n are 0.
void bits_to_bytes(std::span<const int8_t> bits, int32_t n, std::span<unsigned char> dst);
/// Each byte as 8 bits, two's complement, most significant first: dst needs 8n elements.
void bytes_to_bits(std::span<const unsigned char> b, int64_t n, std::span<int8_t> dst);
/// Two's complement of v in n bits, most significant first; a value that does not fit is
/// reported on standard output and only its lowest digits are kept.
void integer4_to_bits(int32_t v, std::span<int8_t> bits, int32_t n);
/// Binary digits of v (0 or more; a negative v is taken as its unsigned 32-bit pattern).
void uinteger4_to_bits(int64_t v, std::span<int8_t> bits, int32_t n);

int32_t signed_to_unsiged_byte_4(int32_t v, int32_t nbits);
int32_t unsigned_to_siged_byte_4(int32_t v, int32_t nbits);
int64_t signed_to_unsiged_byte_8(int64_t v, int32_t nbits);
int64_t unsigned_to_siged_byte_8(int64_t v, int32_t nbits);

}  // namespace bytes_mod
