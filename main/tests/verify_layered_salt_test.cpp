// Layered runs without mode splitting keep their salt and its range: a closed basin with a salt
// front, an hour on sigma and z layers under each vertical mixing model, and the lock exchange
// with the default vertical mixing, at both orders on quadrilaterals and triangles.  The single
// mode's steps are the surface wave's, a hundred times shorter than a split run's internal steps,
// and the layered update lost or gained an ulp or so of each column in every one of them.
#include <algorithm>
#include <cstdlib>
#include <sstream>
#include <string>

#include "main/tests/e2e_fixture.hpp"

namespace {

using e2e::basin;
using e2e::model;

/// Salt of each row of <run>_MASS.csv (its third column).
std::vector<double> salt_rows(const model& m, const std::string& run) {
  std::vector<double> salt;
  const std::vector<std::string> rows = e2e::lines_of(m.read(run + "_MASS.csv"));
  for (size_t k = 1; k < rows.size(); ++k) {
    std::stringstream in(rows[k]);
    std::string f;
    for (int col = 0; col < 3 && std::getline(in, f, ','); ++col) {
      if (col == 2) salt.push_back(std::strtod(f.c_str(), nullptr));
    }
  }
  return salt;
}

struct salt_case {
  const char* name;
  bool z_layers;
  const char* mixing;  ///< the mixing keys; EXTERNAL runs the user's turbulence model of the tests
  bool triangles;
  int order;
};
void PrintTo(const salt_case& c, std::ostream* os) { *os << c.name; }

class ClosedLayeredBasin : public ::testing::TestWithParam<salt_case> {};

// A basin 80 m by 30 m, 2 to 2.8 m deep, with water of 30 psu beside water of 5 psu: the fronts
// run and the layers mix for an hour in the single mode's steps of about 2 s.  Measured before the
// layered update kept each column's content: 7e-7 to 4.7e-5 of the salt gained or lost.
TEST_P(ClosedLayeredBasin, KeepsItsSaltForAnHour) {
  const salt_case& c = GetParam();
  model m;
  basin b;
  b.nx = 8;
  b.ny = 3;
  b.triangles = c.triangles;
  b.zb = [](int i) { return -2.0 - 0.1 * i; };
  m.write("mesh.2dm", b.text());
  std::string ic = "ID,WL,U,V,SAL\n";
  const std::vector<basin::cell> cells = b.cells();
  for (size_t k = 0; k < cells.size(); ++k)
    ic += std::to_string(k + 1) + ",0,0,0," + (cells[k].x < b.x0 + 40.0 ? "30" : "5") + "\n";
  m.write("ic.csv", ic);
  m.write("layers.csv", c.z_layers ? "Z\n-0.4\n-0.9\n-1.5\n-2.2\n" : "SIGMA\n0.8\n0.6\n0.4\n0.2\n");
  if (std::string(c.mixing).find("EXTERNAL") != std::string::npos) m.env = "LD_LIBRARY_PATH='" REPLACEMENT_TURB_DIR "'";
  m.write("run.fvc", e2e::control(e2e::default_cfl + "TIMESTEP LIMITS == 0.01, 10.0\nSPATIAL ORDER == " +
                                      std::to_string(c.order) + "\nINITIAL CONDITION 2D == ic.csv\n" +
                                      "INCLUDE SALINITY == 1, 1\nVERTICAL MESH TYPE == " +
                                      (c.z_layers ? "Z" : "SIGMA") + "\nLAYER FACES == layers.csv\n" + c.mixing +
                                      "OUTPUT == MASS\nOUTPUT INTERVAL == 900\nEND OUTPUT\n",
                                  1.0));
  const e2e::result r = m.run("run.fvc", 2);
  ASSERT_EQ(r.status, 0) << r.out << r.err;
  const std::vector<double> salt = salt_rows(m, "run");
  ASSERT_EQ(salt.size(), 5u);
  for (size_t k = 1; k < salt.size(); ++k) EXPECT_NEAR(salt[k], salt[0], 1e-6 * salt[0]) << "row " << k;
}

constexpr const char* constant = "VERTICAL MIXING MODEL == CONSTANT\nVERTICAL MIXING PARAMETERS == 0.001\n";
constexpr const char* parametric = "";  // a layered model's default
constexpr const char* external = "VERTICAL MIXING MODEL == EXTERNAL\n";
INSTANTIATE_TEST_SUITE_P(
    Cases, ClosedLayeredBasin,
    ::testing::Values(salt_case{"SigmaConstantQuadsFirst", false, constant, false, 1},
                      salt_case{"SigmaConstantTrianglesSecond", false, constant, true, 2},
                      salt_case{"SigmaParametricQuadsSecond", false, parametric, false, 2},
                      salt_case{"SigmaParametricTrianglesFirst", false, parametric, true, 1},
                      salt_case{"SigmaExternalTrianglesSecond", false, external, true, 2},
                      salt_case{"ZConstantQuadsSecond", true, constant, false, 2},
                      salt_case{"ZConstantTrianglesFirst", true, constant, true, 1},
                      salt_case{"ZParametricQuadsFirst", true, parametric, false, 1},
                      salt_case{"ZParametricTrianglesSecond", true, parametric, true, 2},
                      salt_case{"ZExternalQuadsFirst", true, external, false, 1}),
    [](const auto& info) { return std::string(info.param.name); });

struct lock_case {
  const char* name;
  bool triangles;
  int order;
};
void PrintTo(const lock_case& c, std::ostream* os) { *os << c.name; }

class LockExchangeWithMixing : public ::testing::TestWithParam<lock_case> {};

// Fresh and salt water (0 and 5 psu) side by side in a channel 30 m long and 0.5 m deep on 5 sigma
// layers, the gate opened at t = 0, a minute in steps of 0.1 s.  Measured before the layered
// update kept each column's content: salinity up to 5.0006 and 3e-5 of the salt gained or lost.
TEST_P(LockExchangeWithMixing, KeepsItsSaltWithinItsInitialRange) {
  const lock_case& c = GetParam();
  model m;
  basin b;
  b.nx = 150;
  b.ny = 1;
  b.h = 0.2;
  b.triangles = c.triangles;
  b.zb = [](int) { return -0.5; };
  m.write("mesh.2dm", b.text());
  std::string ic = "ID,WL,U,V,SAL\n";
  const std::vector<basin::cell> cells = b.cells();
  for (size_t k = 0; k < cells.size(); ++k)
    ic += std::to_string(k + 1) + ",0,0,0," + (cells[k].x < b.x0 + 15.0 ? "5" : "0") + "\n";
  m.write("ic.csv", ic);
  m.write("sigma.csv", "SIGMA\n0.8\n0.6\n0.4\n0.2\n");
  m.write("lock.fvc", e2e::control(e2e::default_cfl + "TIMESTEP LIMITS == 0.01, 10.0\nSPATIAL ORDER == " +
                                       std::to_string(c.order) +
                                       "\nINITIAL CONDITION 2D == ic.csv\nINCLUDE SALINITY == 1, 1\n"
                                       "VERTICAL MESH TYPE == SIGMA\nLAYER FACES == sigma.csv\n"
                                       "OUTPUT == NETCDF\nOUTPUT PARAMETERS == D, SAL\nOUTPUT INTERVAL == 20\n"
                                       "END OUTPUT\nOUTPUT == MASS\nOUTPUT INTERVAL == 20\nEND OUTPUT\n",
                                   60.0 / 3600.0));
  const e2e::result r = m.run("lock.fvc", 2);
  ASSERT_EQ(r.status, 0) << r.out << r.err;
  const e2e::nc_data S = e2e::nc_read(m.file("lock.nc"), "SAL");
  ASSERT_EQ(S.records(), 4u);
  EXPECT_GE(*std::min_element(S.v.begin(), S.v.end()), -1e-5);
  EXPECT_LE(*std::max_element(S.v.begin(), S.v.end()), 5.0 + 1e-5);
  const std::vector<double> salt = salt_rows(m, "lock");
  ASSERT_EQ(salt.size(), 4u);
  for (size_t k = 1; k < salt.size(); ++k) EXPECT_NEAR(salt[k], salt[0], 1e-6 * salt[0]) << "row " << k;
}

INSTANTIATE_TEST_SUITE_P(Cases, LockExchangeWithMixing,
                         ::testing::Values(lock_case{"QuadsFirstOrder", false, 1},
                                           lock_case{"QuadsSecondOrder", false, 2},
                                           lock_case{"TrianglesFirstOrder", true, 1},
                                           lock_case{"TrianglesSecondOrder", true, 2}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
