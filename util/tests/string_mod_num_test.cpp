// Numbers written as short texts: checked against gfortran writing the same edit descriptors
// (I20, I0.w, F20.d), and against the hand-worked examples of the hour forms.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "util/string_mod.hpp"
#include "util/tests/util_test_support.hpp"

namespace {

using namespace string_mod;

// Passes the bits, not a decimal text, so the Fortran program works on exactly the same number:
// 0.5f becomes real(z'3F000000').
std::string fortran_real(float v) {
  char b[64];
  std::snprintf(b, sizeof b, "real(z'%08X')", [&] {
    unsigned u;
    std::memcpy(&u, &v, 4);
    return u;
  }());
  return b;
}

// The 64-bit form needs kind=8, as real() without it would give single precision.
std::string fortran_double(double v) {
  char b[64];
  unsigned long long u;
  std::memcpy(&u, &v, 8);
  std::snprintf(b, sizeof b, "real(z'%016llX', kind=8)", u);
  return b;
}

// The reference: the band rule written in Fortran around gfortran's own F20.d.
const char* const oracle_module = R"(module ref
  implicit none
contains
  function stripped(s) result(t)
    character(len=*), intent(in) :: s
    character(len=20) :: t
    integer :: k
    t = adjustl(s)
    k = len_trim(t)
    if (index(t, '.') > 0) then
      do while (k > 0)
        if (t(k:k) /= '0') exit
        t(k:k) = ' '
        k = k - 1
      end do
    end if
  end function
  function fixed(v, d) result(s)
    real(8), intent(in) :: v
    integer, intent(in) :: d
    character(len=20) :: s
    character(len=16) :: fmt
    write(fmt, '(a,i0,a)') '(f20.', d, ')'
    write(s, fmt) v
  end function
  integer function band1(a)
    real, intent(in) :: a
    real, parameter :: b(6) = [0.01, 0.1, 1.0, 10.0, 100.0, 1000.0]
    integer :: k
    band1 = 0
    do k = 1, 6
      if (a < b(k)) then
        band1 = 7 - k
        return
      end if
    end do
  end function
  ! Every bound is a power of ten that single precision holds exactly, so one double function
  ! serves both precisions.
  integer function band2(a)
    real(8), intent(in) :: a
    real(8) :: b
    integer :: d
    b = 1.0d0
    band2 = 0
    do d = 10, 1, -1
      if (a < b) then
        band2 = d
        return
      end if
      b = b * 10.0d0
    end do
  end function
end module
)";

TEST(NumberText, BandedRealsMatchGfortranFields) {
  // The values lie on and around the band bounds: 12.5 is below 100, so band1 gives 2 decimals and
  // 12.50 is stripped to 12.5. 1e30 does not fit a field 20 wide, which Fortran fills with
  // asterisks.
  const std::vector<float> singles = {12.5f,    0.004f, -0.5f,    2.0f,   100.0f,   1234.0f,  0.0f,     0.01f,
                                      999.96f,  0.1f,   0.099999f, 9.9999f, 99.995f, 1e-7f,    -1e-7f,   123456.7f,
                                      1e9f,     3.0f,   0.5f,     0.3f,   1e10f,    -2.5e-3f, 65.4321f, 7.77777f,
                                      1e30f,    -999.99f, 0.00999999f};
  const std::vector<double> doubles = {0.1, 1.0 / 3.0, 123456789.123, 1e9, 2.5e-11, 999999999.99, -42.0, 7e-3};
  std::string src = std::string(oracle_module) + "program p\n  use ref\n  implicit none\n  real :: r\n  real(8) :: d\n";
  for (float v : singles) {
    // Each single value writes three lines, for areal, areal4 and areald in that order, and the
    // loop after the run must read them in the same order. The areald line keeps its trailing
    // zeros.
    src += "  r = " + fortran_real(v) + "\n";
    src += "  write(*,'(a)') trim(stripped(fixed(real(r,8), band1(abs(r)))))\n";
    src += "  write(*,'(a)') trim(stripped(fixed(real(r,8), band2(real(abs(r),8)))))\n";
    src += "  write(*,'(a)') trim(adjustl(fixed(real(r,8), 3)))\n";
  }
  for (double v : doubles) {
    src += "  d = " + fortran_double(v) + "\n";
    src += "  write(*,'(a)') trim(stripped(fixed(d, band2(abs(d)))))\n";
  }
  src += "end program\n";
  testutil::TempDir dir;
  std::vector<std::string> lines;
  ASSERT_TRUE(utiltest::run_fortran(dir, src, lines));
  // Ends the test before the comparison if a line is missing, since lines is indexed without a
  // check.
  ASSERT_EQ(lines.size(), 3 * singles.size() + doubles.size());
  size_t k = 0;
  for (float v : singles) {
    EXPECT_EQ(areal(v), lines[k++]) << "areal " << v;
    EXPECT_EQ(areal4(v), lines[k++]) << "areal4 " << v;
    EXPECT_EQ(areald(v, 3), lines[k++]) << "areald " << v;
  }
  for (double v : doubles) EXPECT_EQ(areal8(v), lines[k++]) << "areal8 " << v;
}

TEST(NumberText, BandedRealsFollowTheExamples) {
  EXPECT_EQ(areal(12.5f), "12.5");
  EXPECT_EQ(areal(0.004f), "0.004");
  EXPECT_EQ(areal(2.0f), "2.");
  EXPECT_EQ(areal(0.0f), "0.");
  // 0.01 is not below the bound 0.01, so it falls in the next band with 5 decimals: 0.01000,
  // stripped to 0.01.
  EXPECT_EQ(areal(0.01f), "0.01");
  // The band is chosen before rounding: 999.96 is below 1000, gets 1 decimal, rounds to 1000.0 and
  // loses the zero but not the point.
  EXPECT_EQ(areal(999.96f), "1000.");
  EXPECT_EQ(areal4(0.5f), "0.5");
  EXPECT_EQ(areal4(1.0e9f), "1000000000.");
  EXPECT_EQ(areald(7.6f, 0), "8.");
  EXPECT_EQ(areald(2.5f, 3), "2.500");
}

TEST(NumberText, WholeNumbersAndZeroFillMatchGfortran) {
  const std::vector<int32_t> values = {0, 7, 251, 12345, 2147483647, 99, 1000};
  // These are minimum digit counts, not limits: 7 with 3 gives 007, while 12345 with 3 keeps its
  // five digits.
  const std::vector<int> widths = {1, 3, 4, 8, 20};
  std::string src = "program p\n  implicit none\n  character(len=32) :: s, f\n";
  for (int32_t v : values)
    for (int w : widths)
      src += "  write(f,'(a,i0,a)') '(i0.', " + std::to_string(w) + ", ')'\n  write(s,f) " + std::to_string(v) +
             "\n  write(*,'(a)') trim(s)\n";
  // The lowest 64-bit value is built as -huge - 1 because its positive counterpart is too large
  // for a literal. Its 19 digits and sign exactly fill i20. The 32-bit one is written as plain
  // text.
  src += "  write(*,'(a)') '-2147483648'\n  write(s,'(i20)') -huge(0_8)-1_8\n  write(*,'(a)') trim(adjustl(s))\n";
  src += "end program\n";
  testutil::TempDir dir;
  std::vector<std::string> lines;
  ASSERT_TRUE(utiltest::run_fortran(dir, src, lines));
  size_t k = 0;
  for (int32_t v : values)
    for (int w : widths) EXPECT_EQ(aintegerprec0(v, w), lines[k++]) << v << " width " << w;
  EXPECT_EQ(ainteger(INT32_MIN), lines[k++]);
  EXPECT_EQ(ainteger8(INT64_MIN), lines[k++]);
  // A negative value is never zero-filled.
  EXPECT_EQ(aintegerprec0(-5, 4), "-5");
  EXPECT_EQ(ainteger8prec0(-5, 4), "-5");
  EXPECT_EQ(arealdprec0(5.5f, 2, 8), "00005.50");
  EXPECT_EQ(arealdprec0(-5.5f, 2, 8), "-5.50");
  // A width shorter than the number does not cut it.
  EXPECT_EQ(arealdprec0(0.25f, 2, 1), "0.25");
}

TEST(NumberText, HoursInDecimalForm) {
  struct row {
    float h;
    const char* text;
  };
  // Texts are filled with zeros to 7 characters, and the zeros go before a minus sign: -5.5 is
  // -5.50, then 00-5.50. Larger values give up decimals to stay within 7, as 12345.6 does; 2000000
  // exceeds it and comes with leading blanks.
  const std::vector<row> rows = {{5.5f, "0005.50"},    {12.25f, "0012.25"}, {123.456f, "0123.46"},
                                 {12345.6f, "12345.6"}, {-5.5f, "00-5.50"},  {-12.3f, "0-12.30"},
                                 {-0.5f, "00-0.50"},    {0.0f, "0000.00"},   {9.99f, "0009.99"},
                                 {1000.0f, "1000.00"},  {99999.7f, "100000."}, {2000000.0f, "  2000000."},
                                 {-123.45f, "-123.45"}};
  for (const row& r : rows) {
    std::string t;
    ahour2(r.h, t, "DECIMAL", ':');
    EXPECT_EQ(t, r.text) << r.h;
  }
}

TEST(NumberText, HoursMinutesAndSeconds) {
  struct row {
    float h;
    const char* mode;
    char sep;
    const char* text;
  };
  // Time is rounded to whole seconds with carry: 1.999999 hours is 7199.9964 seconds, taken as
  // 7200, so the text shows 2 hours and not 59 minutes and 60 seconds. The sign is kept even when
  // the hour is 0, as for -0.5. HOURS cuts the fraction, so 3.75 gives 3.
  const std::vector<row> rows = {{12.5f, "HHHH:MM:SS", ':', "000012:30:00"}, {1.999999f, "HHHH:MM:SS", ':', "000002:00:00"},
                                 {-1.5f, "HHHH:MM:SS", ':', "0000-1:30:00"}, {-0.5f, "HHHH:MM:SS", ':', "0000-0:30:00"},
                                 {2.25f, "HHHH:MM", 'h', "000002h15"},       {0.0f, "HHHH:MM:SS", ':', "000000:00:00"},
                                 {1.0f + 5.0f / 3600.0f, "HHHH:MM:SS", ':', "000001:00:05"},
                                 {3.75f, "HOURS", ':', "000003"}};
  for (const row& r : rows) {
    std::string t;
    ahour2(r.h, t, r.mode, r.sep);
    EXPECT_EQ(t, r.text) << r.h << " " << r.mode;
  }
}

}  // namespace
