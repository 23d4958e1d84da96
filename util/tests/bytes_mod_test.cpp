// Byte order and bits: the bytes we make are compared with a file gfortran writes big- and
// little-endian, and each conversion is taken round trip.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "util/bytes_mod.hpp"
#include "util/tests/util_test_support.hpp"

namespace {

using namespace bytes_mod;

// Checks the conversions between numbers, bytes and bit arrays against fixed expected values and
// by converting back. The byte-order test runs a small Fortran program, builds the same run of
// values with the converters, joins the arrays through text_of and compares them with the
// program's file, then decodes the file's own bytes. The bit tests keep one int8_t per binary
// digit, most significant first, and bits_text turns such an array into digits that a failure can
// show. The tests share no state.
std::string text_of(std::span<const unsigned char> b) { return std::string(b.begin(), b.end()); }

TEST(ByteOrder, NumbersMatchTheBytesGfortranWritesInEitherOrder) {
  const std::string src = R"(program p
  implicit none
  integer :: u
  open(newunit=u, file='big.bin', access='stream', form='unformatted', convert='big_endian', status='replace')
  write(u) 9994_4, -2_4, 1234567890123_8, 1.5_4, -0.1_8, 513_2
  close(u)
  open(newunit=u, file='little.bin', access='stream', form='unformatted', convert='little_endian', status='replace')
  write(u) 9994_4, -2_4, 1234567890123_8, 1.5_4, -0.1_8, 513_2
  close(u)
end program
)";
  testutil::TempDir dir;
  std::vector<std::string> lines;
  ASSERT_TRUE(utiltest::run_fortran(dir, src, lines));
  for (int32_t order : {big_endian, little_endian}) {
    std::array<unsigned char, 4> i4a{}, i4b{}, r4{};
    std::array<unsigned char, 8> i8{}, r8{};
    std::array<unsigned char, 2> i2{};
    integer4_to_bytes(i4a, 9994, order);
    integer4_to_bytes(i4b, -2, order);
    integer8_to_bytes(i8, 1234567890123LL, order);
    real4_to_bytes(r4, 1.5f, order);
    real8_to_bytes(r8, -0.1, order);
    // This converter is called without an order and gives 01 02 for 513 (0x0201), so the next line
    // has to swap the pair in place to 02 01 for the big-endian pass.
    integer2_to_bytes(i2, 513);
    if (order == big_endian) byte_swap(i2.data(), i2.data(), 2, big_endian);
    // The parts must be joined in the order of the Fortran write statement. Stream access adds no
    // record markers, so the file is just 4+4+8+4+8+2 = 30 bytes.
    const std::string ours = text_of(i4a) + text_of(i4b) + text_of(i8) + text_of(r4) + text_of(r8) + text_of(i2);
    const std::string file = testutil::read_file(dir.file(order == big_endian ? "big.bin" : "little.bin"));
    EXPECT_EQ(ours, file) << "order " << order;
    // ... and back.
    const auto* b = reinterpret_cast<const unsigned char*>(file.data());
    // Decoding starts from the file and not from our own bytes, so an error made alike in both
    // directions can't cancel out. The offsets 0, 4, 8, 16 and 20 are the running sums of the
    // field widths.
    EXPECT_EQ(bytes_to_integer4(std::span<const unsigned char, 4>(b, 4), order), 9994);
    EXPECT_EQ(bytes_to_integer4(std::span<const unsigned char, 4>(b + 4, 4), order), -2);
    EXPECT_EQ(bytes_to_integer8(std::span<const unsigned char, 8>(b + 8, 8), order), 1234567890123LL);
    EXPECT_EQ(bytes_to_real4(std::span<const unsigned char, 4>(b + 16, 4), order), 1.5f);
    EXPECT_EQ(bytes_to_real8(std::span<const unsigned char, 8>(b + 20, 8), order), -0.1);
  }
}

TEST(ByteOrder, KnownBytesOfTheShapefileWord) {
  std::array<unsigned char, 4> b{};
  // 9994 is 0x270A, so the bytes 27 0A come last in big-endian order and appear reversed at the
  // front when the order is left out.
  integer4_to_bytes(b, 9994, 0);
  EXPECT_EQ(b, (std::array<unsigned char, 4>{0x00, 0x00, 0x27, 0x0A}));
  integer4_to_bytes(b, 9994);
  EXPECT_EQ(b, (std::array<unsigned char, 4>{0x0A, 0x27, 0x00, 0x00}));
  integer4_to_bytes(b, 9994, 7);  // any code but 1 is big-endian
  EXPECT_EQ(b[3], 0x0A);
  const std::array<unsigned char, 2> ff{0xFF, 0xFF};
  EXPECT_EQ(bytes_to_uinteger2(ff), 65535);
  EXPECT_EQ(bytes_to_integer2(ff), -1);
  // The value is 2 to the power 32 less 1, too large for int32_t, so it travels as a 64-bit
  // number. Its four bytes are all FF, which the signed reader below takes as -1.
  uinteger4_to_bytes(b, 4294967295LL, 0);
  EXPECT_EQ(bytes_to_uinteger4(b, 0), 4294967295LL);
  EXPECT_EQ(bytes_to_integer4(b, 0), -1);
  std::array<unsigned char, 2> u2{};
  // 0x12345 needs 17 bits; the two bytes keep the lowest 16, which leaves 0x2345.
  uinteger2_to_bytes(u2, 0x12345);
  EXPECT_EQ(bytes_to_uinteger2(u2), 0x2345);
  // The first character is the lowest byte: 1 + 2*256 = 513. With order 0 it becomes the highest
  // of the two: 1*256 + 2 = 258.
  EXPECT_EQ(character_to_integer(std::string("\x01\x02", 2)), 513);
  EXPECT_EQ(character_to_integer(std::string("\x01\x02", 2), 0), 258) << "the text reversed, then zero-filled";
  EXPECT_EQ(character_to_byte(static_cast<char>(200)), -56);
  EXPECT_EQ(byte_to_character(-56), static_cast<char>(200));
  EXPECT_EQ(system_endianness(), 1);
  unsigned char none[1] = {7};
  // A length of 0 must leave the buffer untouched.
  byte_swap(none, none, 0, 0);
  EXPECT_EQ(none[0], 7);
}

std::string bits_text(std::span<const int8_t> bits) {
  std::string s;
  for (int8_t b : bits) s += static_cast<char>('0' + b);
  return s;
}

TEST(Bits, IntegersToBitsAndBack) {
  std::vector<int8_t> bits(8);
  integer4_to_bits(-1, bits, 8);
  EXPECT_EQ(bits_text(bits), "11111111");
  integer4_to_bits(5, bits, 8);
  EXPECT_EQ(bits_text(bits), "00000101");
  integer4_to_bits(-128, bits, 8);
  EXPECT_EQ(bits_text(bits), "10000000");
  std::vector<int8_t> wide(32);
  uinteger4_to_bits((1 << 24) + 1, wide, 32);
  EXPECT_EQ(bits_text(wide), "00000001000000000000000000000001");
  EXPECT_EQ(bits_to_uinteger4(wide, 32), (1 << 24) + 1);
  const int8_t b101[3] = {1, 0, 1};
  EXPECT_EQ(bits_to_uinteger4(b101, 3), 5);
  unsigned char byte[1] = {0};
  // Three digits fill the low end of the byte, so 101 gives 5 and not 0xA0.
  bits_to_bytes(b101, 3, byte);
  EXPECT_EQ(byte[0], 5);
  const unsigned char in[2] = {0x81, 0x02};
  std::vector<int8_t> out(16);
  bytes_to_bits(in, 2, out);
  EXPECT_EQ(bits_text(out), "1000000100000010");
  // Round trip of every byte value through bits (most significant first) and back.
  for (int v = -128; v <= 127; ++v) {
    integer4_to_bits(v, bits, 8);
    // The bits come back as 0 to 255, so the signed step is needed to recover negatives: -56 is
    // read as 200, then 200 - 256 = -56.
    EXPECT_EQ(unsigned_to_siged_byte_4(bits_to_uinteger4(bits, 8), 8), v);
  }
}

TEST(Bits, AValueTooWideKeepsItsLowestDigitsAndSaysSo) {
  std::vector<int8_t> bits(3);
  ::testing::internal::CaptureStdout();
  // 13 is 1101 in binary and needs four digits; with room for three, the leading 1 is dropped and
  // 101 stays.
  uinteger4_to_bits(13, bits, 3);
  const std::string out = ::testing::internal::GetCapturedStdout();
  EXPECT_EQ(bits_text(bits), "101");
  EXPECT_EQ(out,
            "Should not be here [integer4_to_bits] nbits is too small to store integer, value=13 nbits=3 - please "
            "contact support@ravlenfv.org\n");
}

TEST(Bits, SignedAndUnsignedFormsOfAFewBits) {
  // With n bits, values from 2^(n-1) upward lose 2^n: 200 - 256 = -56, while 127 is below 128 and
  // stays. The opposite direction adds 2^n to negatives, so -1 in 40 bits is 2^40 - 1.
  EXPECT_EQ(unsigned_to_siged_byte_4(200, 8), -56);
  EXPECT_EQ(unsigned_to_siged_byte_4(127, 8), 127);
  EXPECT_EQ(signed_to_unsiged_byte_4(-56, 8), 200);
  EXPECT_EQ(signed_to_unsiged_byte_4(-1, 31), 2147483647);
  EXPECT_EQ(signed_to_unsiged_byte_4(-1, 32), -1) << "2 to the power 32 counts as 0";
  EXPECT_EQ(signed_to_unsiged_byte_8(-1, 40), 1099511627775LL);
  EXPECT_EQ(unsigned_to_siged_byte_8(1099511627775LL, 40), -1);
}

}  // namespace
