// Initial-condition files: per 2D cell and per layer cell, the ice file and the scalar profile,
// with their row rules (any order, repeated IDs, NaN water levels), imperial units, and the
// errors for bad IDs, NaN values and columns given two water levels.
#include <cmath>
#include <limits>

#include "foundation/tests/test_util.hpp"
#include "solver/fvicsubs_mod.hpp"
#include "solver/tests/fvcell_fixture.hpp"

namespace {

using celltest::CellTest;

/// Three columns of two layers (bed -4 m, 4 m deep, layers of 2 m), salinity simulated.
class InitialFiles : public CellTest {
 protected:
  void SetUp() override {
    CellTest::SetUp();
    ctrl.incl_sal = {true, false};
    fvglobal_mod::fvinitparams(ctrl);  // NU 4, salinity at 4
    fvcell_mod::fvcell_construct(cell, {3, 6}, {0, 0}, fvglobal_mod::nu, 1, ctrl);
    for (int32_t i = 1; i <= 3; ++i) {
      cell.id(i) = i;  // element ids in file order; a test renumbers them
      cell.idx3(i) = 2 * i - 1;
      cell.NL(i) = 2;
      cell.Zb(i) = -4.0f;
      for (int32_t c = 2 * i - 1; c <= 2 * i; ++c) {
        cell.idx2(c) = i;
        cell.U(1, c) = 4.0f;
        cell.dZ(c) = 2.0f;
      }
    }
  }
  void TearDown() override {
    fvglobal_mod::is_imperial = false;
    CellTest::TearDown();
  }
  std::string csv(const std::string& name, const std::string& text) { return dir.file(write(name, text)); }
  void csv2d(const std::string& f) {
    fvicsubs_mod::csv_2d_ic(cell.U, f, cell.Zb, cell.NC2, cell.idx3, cell.NL, cell.id);
  }
  void csv3d(const std::string& f) {
    fvicsubs_mod::csv_3d_ic(cell.U, f, cell.Zb, cell.NC2, cell.idx2, cell.idx3, cell.NL);
  }
};

TEST_F(InitialFiles, TwoDimensionalRowsSetWholeColumnsInAnyOrder) {
  const std::string f = csv("ic2d.csv",
                            "ID,WL,U,V,SAL\n"
                            "3,-5,0.5,0,30\n"  // level below the bed
                            "1,1,0.25,-0.5,35\n"
                            ",2,0.1,0.2,36\n"   // an empty ID repeats cell 1
                            "2,NaN,1,0,20\n");  // a NaN level keeps the depth
  csv2d(f);
  ASSERT_FALSE(fverror_mod::errstat) << err();
  for (int32_t c = 1; c <= 2; ++c) {  // both layers of column 1: the last row for it
    EXPECT_EQ(cell.U(1, c), 6.0f);
    EXPECT_EQ(cell.U(2, c), 6.0f * 0.1f);
    EXPECT_EQ(cell.U(4, c), 6.0f * 36.0f);
  }
  EXPECT_EQ(cell.U(1, 3), 4.0f);
  EXPECT_EQ(cell.U(2, 4), 4.0f);
  EXPECT_EQ(cell.U(1, 5), 1.1920929e-7f);
  EXPECT_EQ(cell.U(4, 6), 1.1920929e-7f * 30.0f);
}

TEST_F(InitialFiles, TwoDimensionalRowsAreKeyedByTheMeshsElementIds) {
  // A mesh file whose elements carry the ids 30, 10, 20 in that order (ids of a mesh cut from a
  // larger one, or renumbered by a mesh tool): a row names its cell by that id.
  cell.id(1) = 30;
  cell.id(2) = 10;
  cell.id(3) = 20;
  const std::string f = csv("ids.csv", "ID,WL,U,V,SAL\n10,0,0,0,1\n20,0,0,0,2\n30,0,0,0,3\n");
  csv2d(f);
  ASSERT_FALSE(fverror_mod::errstat) << err();
  EXPECT_EQ(cell.U(4, 1), 4.0f * 3.0f) << "element 30 is the first cell";
  EXPECT_EQ(cell.U(4, 3), 4.0f * 1.0f) << "element 10 the second";
  EXPECT_EQ(cell.U(4, 5), 4.0f * 2.0f) << "element 20 the third";
  // The position of a cell in the file is no id of it.
  csv2d(csv("pos.csv", "ID,WL,U,V,SAL\n1,0,0,0,1\n"));
  EXPECT_EQ(fverror_mod::errstack(), "csv_2d_ic:Incorrect 2D cell ID specified, 1. It is not an element id of the "
                                     "mesh: file " + dir.file("pos.csv") + ", line 2");
  fverror_mod::reset_for_tests();
  fv::farray<float> a[5];
  for (auto& x : a) {
    x.allocate(3);
    x.fill(-1.0f);
  }
  fvicsubs_mod::csv_2d_ice_ic(a[0], a[1], a[2], a[3], a[4], csv("ice.csv", "ID,T_o,RHO_S,H_S,H_E,H_I\n10,1,2,3,4,5\n"),
                              3, cell.id);
  EXPECT_EQ(a[4](2), 5.0f) << "the ice file is keyed alike";
}

TEST_F(InitialFiles, ImperialLevelsAndVelocitiesAreConvertedFromFeet) {
  fvglobal_mod::is_imperial = true;
  cell.Zb(1) = 0.0f;
  csv2d(csv("ft.csv", "ID,WL,U,V,SAL\n1,10,1,0,5\n"));
  ASSERT_FALSE(fverror_mod::errstat) << err();
  EXPECT_FLOAT_EQ(cell.U(1, 1), 3.048f);
  EXPECT_FLOAT_EQ(cell.U(2, 1) / cell.U(1, 1), 0.3048f);
  EXPECT_FLOAT_EQ(cell.U(4, 1) / cell.U(1, 1), 5.0f);  // concentrations are not converted
}

TEST_F(InitialFiles, BadRowsAreErrorsNamingTheIdOrTheFileAndLine) {
  struct bad {
    std::string text, message;
  };
  const std::string head = "ID,WL,U,V,SAL\n";
  const std::string f = dir.file("bad.csv");
  const std::string not_id = " It is not an element id of the mesh: file " + f + ", line 2";
  for (const bad& b : {bad{head + "0,1,0,0,0\n", "csv_2d_ic:Incorrect 2D cell ID specified, 0." + not_id},
                       bad{head + "4,1,0,0,0\n", "csv_2d_ic:Incorrect 2D cell ID specified, 4." + not_id},
                       bad{head + ",1,0,0,0\n", "csv_2d_ic:Incorrect 2D cell ID specified, NaN. The row has no ID and no row before it to "
                           "repeat: file " + f + ", line 2"},
                       bad{head + "1,1,0,0,0\n2,1,0,NaN,0\n",
                           "csv_2d_ic:NaN detected in initial conditions: file " + f + ", line 3"},
                       bad{head + "2,1,0,0,nan\n",
                           "csv_2d_ic:NaN detected in initial conditions: file " + f + ", line 2"}}) {
    fverror_mod::reset_for_tests();
    testutil::write_file(f, b.text);
    csv2d(f);
    EXPECT_EQ(fverror_mod::errstack(), b.message) << b.text;
  }
  // rows before the bad one have been applied, none after it
  fverror_mod::reset_for_tests();
  testutil::write_file(f, head + "1,2,0,0,7\n0,2,0,0,0\n2,2,0,0,9\n");
  csv2d(f);
  EXPECT_EQ(cell.U(4, 1), 6.0f * 7.0f);
  EXPECT_NE(cell.U(4, 3), 6.0f * 9.0f);
}

TEST_F(InitialFiles, LayerRowsSetEachLayerAndOneColumnMayNotHaveTwoLevels) {
  csv3d(csv("ic3d.csv",
            "ID,WL,U,V,SAL\n"
            "2,0.5,0,0,20\n"    // bottom layer of column 1: the level sets the column's depth
            "1,NaN,0.3,0,10\n"  // top layer, level left to the first row
            "4,1,0,0,5\n"));    // bottom of column 2 only: its top layer keeps its concentrations
  ASSERT_FALSE(fverror_mod::errstat) << err();
  EXPECT_EQ(cell.U(1, 1), 4.5f);
  EXPECT_EQ(cell.U(1, 2), 4.5f);
  EXPECT_EQ(cell.U(4, 1), 4.5f * 10.0f);
  EXPECT_EQ(cell.U(4, 2), 4.5f * 20.0f);
  EXPECT_EQ(cell.U(2, 1), 4.5f * 0.3f);
  EXPECT_EQ(cell.U(1, 3), 5.0f);
  EXPECT_EQ(cell.U(4, 4), 5.0f * 5.0f);
  csv3d(csv("two.csv", "ID,WL,U,V,SAL\n5,1,0,0,0\n6,1.5,0,0,0\n"));
  EXPECT_EQ(fverror_mod::errstack(),
            "csv_3d_ic:Different water levels for the layer cells of column 3: file " + dir.file("two.csv") +
                ", line 3");
  fverror_mod::reset_for_tests();
  csv3d(csv("range.csv", "ID,WL,U,V,SAL\n7,1,0,0,0\n"));
  EXPECT_EQ(fverror_mod::errstack(), "csv_3d_ic:Incorrect 3D cell ID specified, 7. Layer cells are numbered 1 to 6: "
                                     "file " + dir.file("range.csv") + ", line 2");
}

TEST_F(InitialFiles, ScalarProfileIsInterpolatedAtTheLayerMidDepths) {
  // DEPTH 0 and 10 with SAL 30 and 34: layers centred at 1 m and 3 m give 30.4 and 31.2
  const std::string f = csv("profile.csv", "DEPTH,SAL\n0,30\n10,34\n");
  fvicsubs_mod::global_scalar_profile_ic(cell.U, f, cell.NC2, cell.idx3, cell.NL, cell.dZ);
  ASSERT_FALSE(fverror_mod::errstat) << err();
  EXPECT_FLOAT_EQ(cell.U(4, 1), 30.4f * 4.0f);
  EXPECT_FLOAT_EQ(cell.U(4, 2), 31.2f * 4.0f);
  EXPECT_EQ(cell.U(1, 1), 4.0f);
  // listed deepest first, and a table shallower than the column: its deepest value holds
  fvicsubs_mod::global_scalar_profile_ic(cell.U, csv("short.csv", "DEPTH,SAL\n2,12\n0,10\n"), cell.NC2,
                                         cell.idx3, cell.NL, cell.dZ);
  EXPECT_FLOAT_EQ(cell.U(4, 1), 11.0f * 4.0f);
  EXPECT_FLOAT_EQ(cell.U(4, 2), 12.0f * 4.0f);
  // a blank name changes nothing; a missing scalar column is refused before any cell changes
  fvicsubs_mod::global_scalar_profile_ic(cell.U, "", cell.NC2, cell.idx3, cell.NL, cell.dZ);
  EXPECT_FLOAT_EQ(cell.U(4, 2), 12.0f * 4.0f);
  fvicsubs_mod::global_scalar_profile_ic(cell.U, csv("nosal.csv", "DEPTH,TEMP\n0,1\n"), cell.NC2, cell.idx3,
                                         cell.NL, cell.dZ);
  EXPECT_EQ(fverror_mod::errstack(),
            "global_scalar_profile_ic:NaN detected in global scalar profile initial "
            "conditions: file " +
                dir.file("nosal.csv") + ", line 2");
  EXPECT_FLOAT_EQ(cell.U(4, 2), 12.0f * 4.0f);
}

TEST_F(InitialFiles, IceRowsSetTheFiveArraysAndANaNLeavesAValue) {
  fv::farray<float> a[5];
  for (auto& x : a) {
    x.allocate(3);
    x.fill(-1.0f);
  }
  fvicsubs_mod::csv_2d_ice_ic(a[0], a[1], a[2], a[3], a[4],
                              csv("ice.csv", "ID,T_o,RHO_S,H_S,H_E,H_I\n2,-1.5,300,0.1,0.2,NaN\n"), 3, cell.id);
  ASSERT_FALSE(fverror_mod::errstat) << err();
  EXPECT_EQ(a[0](2), -1.5f);
  EXPECT_EQ(a[1](2), 300.0f);
  EXPECT_EQ(a[3](2), 0.2f);
  EXPECT_EQ(a[4](2), -1.0f);
  EXPECT_EQ(a[0](1), -1.0f);
}

TEST_F(InitialFiles, TheInitialConditionEntriesReachTheReaders) {
  ctrl.initcond.allocate(1);
  ctrl.initcond(1).kind = "CSV2D";
  ctrl.initcond(1).file = csv("entry.csv", "ID,WL,U,V,SAL\n2,0,0,0,3\n");
  fvcell_mod::fvcell_setic(cell, ctrl, {});
  ASSERT_FALSE(fverror_mod::errstat) << err();
  EXPECT_EQ(cell.U(4, 3), 4.0f * 3.0f);
  ctrl.initcond(1).kind = "CSV3D";
  ctrl.initcond(1).file = dir.file("missing.csv");
  fvcell_mod::fvcell_setic(cell, ctrl, {});
  EXPECT_EQ(fverror_mod::errstack().rfind("fvcell_setic:csv_3d_ic:", 0), 0u) << fverror_mod::errstack();
}

}  // namespace
