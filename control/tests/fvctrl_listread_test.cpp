// Values that gfortran's list-directed read takes or refuses are taken or refused by the reader
// alike: each text is read by a small gfortran program and, as the value of a key line, by the
// reader, and the two must agree on acceptance and on the values stored.
#include <cmath>
#include <fstream>

#include "control/tests/ctrl_fixture.hpp"

namespace {

using ctrltest::CtrlFile;
using ctrltest::times;

const std::vector<std::string> texts = {
    "9.81",  "1e1",   "1.0d0", "1.5E+2",  ".5",     "5.",    "+2",     "-2",   "1,2",     "1 2",   "2*3.5",
    "3*",    ",",     ", 4",   "/",       "abc",    "1.2.3", "'1.5'",  "1.5x", "T",       "",      "100 200",
    "100,200", "1.0 2", "1 2.5", "2*7",   "5",      "5,,",   ",6",     "1/",   "+3 -4",   "3e2 1", "1,2,3",
    "0.5, 30", "0.5 30", "0.5 , 30", "2*0.5", "0.5/", ",30",  "0.5,,",  "1;2",  "1 , , 2", "7 /  8", "0x10 1",
};

// Per text: whether each read succeeded and what it stored (targets start at G's default, the
// default kernel limits and the default bed elevation limits, a pair of reals that may take any
// finite values).
struct oracle_row {
  bool real_ok, ints_ok, pair_ok;
  float g;
  int32_t k1, k2;
  float p1, p2;
};

bool run_gfortran(const std::string& dir, std::vector<oracle_row>& rows) {
  std::ofstream(dir + "/texts.txt") << [] {
    std::string s;
    for (const auto& t : texts) s += t + "\n";
    return s;
  }();
  std::ofstream(dir + "/oracle.f90") << R"(program oracle
  character(len=1000) :: line
  integer :: u, ios, k(2), ios1, ios2, ios3
  real :: g, p(2)
  open(newunit=u, file='texts.txt', status='old', action='read')
  do
    read(u, '(a)', iostat=ios) line
    if (ios /= 0) exit
    g = 9.81
    k = [1, 1000]
    p = [-9.99e9, 9.99e9]
    read(line, *, iostat=ios1) g
    read(line, *, iostat=ios2) k
    read(line, *, iostat=ios3) p
    write(*, '(3(i0,1x),es16.8e3,1x,i0,1x,i0,2(1x,es16.8e3))') ios1, ios2, ios3, g, k(1), k(2), p(1), p(2)
  end do
end program
)";
  std::string out;
  if (testutil::run("cd " + dir + " && gfortran -o oracle oracle.f90 && ./oracle", &out) != 0) return false;
  std::istringstream in(out);
  for (size_t i = 0; i < texts.size(); ++i) {
    int i1, i2, i3;
    oracle_row r{};
    std::string g, p1, p2;
    in >> i1 >> i2 >> i3 >> g >> r.k1 >> r.k2 >> p1 >> p2;
    if (!in) return false;
    r.real_ok = i1 == 0;
    r.ints_ok = i2 == 0;
    r.pair_ok = i3 == 0;
    r.g = std::strtof(g.c_str(), nullptr);
    r.p1 = std::strtof(p1.c_str(), nullptr);
    r.p2 = std::strtof(p2.c_str(), nullptr);
    rows.push_back(r);
  }
  return true;
}

TEST_F(CtrlFile, ValuesAreTakenOrRefusedAsGfortranReadsThem) {
  std::vector<oracle_row> rows;
  if (testutil::run("command -v gfortran") != 0) GTEST_SKIP() << "gfortran is not installed";
  ASSERT_TRUE(run_gfortran(dir.path(), rows));
  for (size_t i = 0; i < texts.size(); ++i) {
    const std::string& t = texts[i];
    const oracle_row& o = rows[i];

    SetUp();
    // A gravity of 0 or less is refused as no setting, however well it reads.
    const bool g_ok = o.real_ok && o.g > 0.0f;
    EXPECT_EQ(read(times + "G == " + t + "\n"), g_ok) << "real from [" << t << "]";
    EXPECT_EQ(c.g, g_ok ? o.g : 9.81f) << "real from [" << t << "]";

    SetUp();
    EXPECT_EQ(read(times + "Kernel Limits == " + t + "\n"), o.ints_ok) << "integers from [" << t << "]";
    if (o.ints_ok) {
      EXPECT_EQ(c.kernel_limits[0], o.k1) << "integers from [" << t << "]";
      EXPECT_EQ(c.kernel_limits[1], o.k2) << "integers from [" << t << "]";
    }

    SetUp();
    EXPECT_EQ(read(times + "Global Bed Elevation Limits == " + t + "\n"), o.pair_ok) << "pair from [" << t << "]";
    if (o.pair_ok) {
      EXPECT_EQ(c.global_bed_elevation_limits[0], o.p1) << "pair from [" << t << "]";
      EXPECT_EQ(c.global_bed_elevation_limits[1], o.p2) << "pair from [" << t << "]";
    }
  }
}

}  // namespace
