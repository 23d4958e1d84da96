// XMDF output read back with h5dump: the mesh and temporal groups, one dataset per parameter and
// a magnitude dataset per vector, vertex values with cell activity at every output time, the
// reference time under dates, the statistics groups, and the super file.
#include <gtest/gtest.h>

#include <string>

#include "foundation/fverror_mod.hpp"
#include "foundation/fvglobal_mod.hpp"
#include "foundation/tests/test_util.hpp"
#include "output/fvout_mod.hpp"
#include "output/tests/output_fixture.hpp"
#include "output/xmdf_kit.hpp"

namespace {

class Xmdf : public outtest::OutputTest {
 protected:
  void SetUp() override {
    OutputTest::SetUp();
    ASSERT_TRUE(make_node_quietly()) << err();
    make_cell({1, 1}, {2.0f, 0.005f});  // column 2 dry
    ctrl.geometry_2d = "mesh.2dm";
  }
  std::string h5dump(const std::string& args) {
    std::string out;
    EXPECT_EQ(testutil::run("h5dump " + args + " '" + dir.file("run.xmdf") + "'", &out), 0) << out;
    return out;
  }
  static void expect_all(const std::string& text, std::initializer_list<const char*> wants) {
    for (const char* w : wants) EXPECT_NE(text.find(w), std::string::npos) << w << "\n" << text;
  }
};

TEST_F(Xmdf, EveryParameterGetsATimeVaryingDatasetAtTheVertices) {
  auto b = block(fvout_type::XMDF, {"H", "V", "ZB"}, "run.xmdf");
  b.output_interval = 60.0f;
  b.output_statistics[0] = "MAX";
  set_blocks({b});
  ASSERT_TRUE(construct_quietly()) << err();
  ASSERT_TRUE(write_at({0.0, 60.0}, true)) << err();

  expect_all(h5dump("-H"), {"GROUP \"run\"", "GROUP \"temporal\"", "GROUP \"H\"", "GROUP \"V\"",
                            "GROUP \"V_magnitude\"", "GROUP \"ZB\"", "GROUP \"maximums\"", "GROUP \"max_H\"",
                            "GROUP \"max_time_H\"", "GROUP \"max_V\"", "GROUP \"max_V_magnitude\"",
                            "GROUP \"PROPERTIES\""});
  expect_all(h5dump("-d /PROPERTIES/Origin"), {"\"Created by RAVLEN FV\""});
  expect_all(h5dump("-d '/File Type' -d '/File Version'"), {"\"Xmdf\"", "(0): 1\n"});
  expect_all(h5dump("-a /run/temporal/H/DatasetUnits"), {"\"m\""});
  expect_all(h5dump("-a /run/temporal/V/Grouptype"), {"\"DATASET VECTOR\""});
  expect_all(h5dump("-a /run/temporal/H/TimeUnits"), {"\"Seconds\""});
  expect_all(h5dump("-d /run/temporal/H/Times"), {"( 2 ) / ( H5S_UNLIMITED )", "(0): 0, 60"});
  // One value per vertex, one flag per cell; the dry cell is inactive, the bed active everywhere.
  // Vertex 5 lies on the dry triangle alone: 0.
  expect_all(h5dump("-d /run/temporal/H/Values"), {"( 2, 5 )", "(0,0): 0.5, 0.5, 0.5, 0.5, 0,"});
  expect_all(h5dump("-d /run/temporal/H/Active"), {"( 2, 2 )", "(0,0): 255, 0,"});
  expect_all(h5dump("-d /run/temporal/ZB/Active"), {"(0,0): 255, 255,"});
  expect_all(h5dump("-d /run/temporal/V/Values"), {"( 2, 5, 2 )"});
  expect_all(h5dump("-d /run/maximums/max_H/Times"), {"(0): 99999"});
  expect_all(h5dump("-d /run/maximums/max_time_H/Values"), {"( 1, 5 )"});
  EXPECT_EQ(h5dump("-H").find("Reftime"), std::string::npos);  // hours: no reference time
  EXPECT_EQ(testutil::read_file(dir.file("run.xmdf.sup")), "SUPER\nMESH2D \"mesh.2dm\"\nDATA \"run.xmdf\"\n");
}

TEST_F(Xmdf, UnderDatesEveryDatasetCarriesTheReferenceJulianDate) {
  fvglobal_mod::tform = 1;
  fvglobal_mod::tzero = 2451545.0 * 86400.0;
  set_blocks({block(fvout_type::XMDF, {"V"}, "run.xmdf")});
  ASSERT_TRUE(construct_quietly()) << err();
  ASSERT_TRUE(write_at({0.0})) << err();
  expect_all(h5dump("-a /run/temporal/V/Reftime"), {"2.45154e+06"});
  expect_all(h5dump("-a /run/temporal/V_magnitude/Reftime"), {"2.45154e+06"});
}

TEST_F(Xmdf, TheKitRefusesStepsOfAnotherShapeAndUnknownIds) {
  using namespace xmdf_kit;
  int32_t f = 0, g = 0, d = 0;
  ASSERT_EQ(xf_create_file(dir.file("k.h5"), true, f), 0);
  ASSERT_EQ(xf_create_generic_group(f, "mesh", g), 0);
  ASSERT_EQ(xf_create_scalar_dataset(g, "s", "m", "Seconds", 0, d), 0);
  const float v[3] = {1.0f, 2.0f, 3.0f};
  EXPECT_EQ(xf_write_scalar_timestep(d, 0.0, 3, v), 0);
  EXPECT_LT(xf_write_scalar_timestep(d, 1.0, 2, v), 0);
  EXPECT_LT(xf_close_group(9999), 0);
  EXPECT_EQ(xf_close_file(f), 0);
  EXPECT_LT(xf_close_group(d), 0);  // closed with its file
}

}  // namespace
