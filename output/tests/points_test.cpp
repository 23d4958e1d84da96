// Output points: reading a points CSV (labels, numbers, vertical limits), locating the points in
// the mesh with their offsets, the plot objects of a POINTS request, the spatial echo, the point
// profiles evaluated at the point, and the points CSV written from them.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "foundation/fortran_io.hpp"
#include "foundation/fverror_mod.hpp"
#include "foundation/fvglobal_mod.hpp"
#include "foundation/gen_string.hpp"
#include "output/fvout_mod.hpp"
#include "output/tests/output_fixture.hpp"

namespace {

using outtest::is_nan;

// Checks output points from the CSV row to the written file. A points file is written into the
// test's temporary folder and named by an output block; construction then reads it, finds the cell
// and centroid offset of each point and builds the output objects. The tests either inspect those
// objects, or evaluate profiles directly from a cell number and an offset, or open, write and
// destruct the outputs and read the CSV back. All of them use the two-cell domain of the base
// fixture, whose cell record the set-up extends with wet flags and gradients that the point values
// depend on.
class Points : public outtest::OutputTest {
 protected:
  // The order matters: make_cell starts by clearing the whole cell record, so the flags and
  // gradients have to be allocated after it. A test that calls make_cell again must allocate anew
  // whatever it needs of them.
  void SetUp() override {
    OutputTest::SetUp();
    ASSERT_TRUE(make_node_quietly()) << err();
    make_cell();
    cell.stat.allocate(2);
    cell.stat.fill(fv::ftrue);
    // Depth gradients of the square: the point values move with the offset (order 2).
    cell.gradU.allocate(2, fvglobal_mod::nu, cell.NC3);
    cell.gradU.fill(0.0f);
    // Variable 1 is the depth, so only the square's depth varies in space. At the offset (-0.25,
    // 0.25) of the first point it is 2 - 0.25 * 0.4 - 0.25 * 0.2 = 1.85, while the triangle keeps
    // its depth of 1 at every offset.
    cell.gradU(1, 1, 1) = 0.4f;
    cell.gradU(2, 1, 1) = -0.2f;
  }
  /// A POINTS (or PROFILES) block reading pts.csv.
  fvctrl_type::output points_block(std::vector<std::string> params, int32_t type = fvout_type::POINTS) {
    auto b = block(type, params, type == fvout_type::POINTS ? "run_POINTS.csv" : "run_PROFILES.nc");
    b.output_points_files[0] = "pts.csv";
    return b;
  }
  // Must run before construction, which reads the file. The rows cover three cases: a point in the
  // square with a fractional ID and two zero limits, a point in the triangle with neither ID nor
  // upper limit, and a point outside the mesh without a lower limit.
  void write_points() {
    write("pts.csv",
          "X,Y,ID,VERT_MIN,VERT_MAX\n"
          "0.25,0.75,12.9,0,0\n"
          "1.5,0.2,,1.0,\n"
          "5,5,3,,0\n");
  }
  // Returns what construction printed to stdout and drops stderr. It asserts nothing about the
  // error state, because one test expects construction to fail; the others check errstat
  // themselves. GoogleTest allows one capture per stream at a time, so don't call this inside
  // another capture.
  std::string constructed() {
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    construct();
    const std::string log = testing::internal::GetCapturedStdout();
    testing::internal::GetCapturedStderr();
    return log;
  }
};

TEST_F(Points, APointsFileGivesLabelsNumbersLimitsCellsAndOffsets) {
  write_points();
  auto b = points_block({"H"});
  // Both values differ from every limit in the file, so the checks below can tell a block limit
  // from a point's own.
  b.vertical_averaging_limits = {0.5f, 7.0f};
  set_blocks({b});
  // With the plot objects disabled the request yields the POINTS output alone, hence the extent of
  // 1.
  ctrl.disable_vpc_output = true;
  const std::string log = constructed();
  ASSERT_FALSE(fverror_mod::errstat) << err();
  ASSERT_EQ(outputs.extent(), 1);
  const auto& o = outputs(1);
  ASSERT_EQ(o.lists(1).ids.extent(), 3);
  // An ID is truncated for the label; a missing one takes the row number.
  EXPECT_EQ(o.lists(1).names(1), "PT_12");
  EXPECT_EQ(o.lists(1).names(2), "PT_2");
  EXPECT_EQ(o.lists(2).ids(1), 12);
  EXPECT_EQ(o.lists(2).ids(2), 2);
  // Both limits 0: the block's; a missing one: the block's; a given 0 with a missing partner stays.
  EXPECT_EQ(o.data2d(3).dat(1, 1), 0.5);
  EXPECT_EQ(o.data2d(3).dat(2, 1), 7.0);
  EXPECT_EQ(o.data2d(3).dat(1, 2), 1.0);
  EXPECT_EQ(o.data2d(3).dat(2, 2), 7.0);
  EXPECT_EQ(o.data2d(3).dat(1, 3), 0.5);
  EXPECT_EQ(o.data2d(3).dat(2, 3), 0.0);
  EXPECT_EQ(log.find("Overwriting depth-averaging lower limit for PT_12"), std::string::npos) << log;
  // The line end in the search text makes sure the label stops at PT_2. The message is expected
  // for a point that brings its own lower limit, not for one that falls back on the block's.
  EXPECT_NE(log.find("Overwriting depth-averaging lower limit for PT_2\n"), std::string::npos) << log;
  // the limits as gfortran's G15.7 writes them, each in its 15 characters
  EXPECT_NE(log.find("Depth-Averaging for PT_2" + std::string(26, ' ') + " :    1.000000     to    7.000000"),
            std::string::npos)
      << log;
  // The square holds point 1, the triangle point 2; point 3 lies outside.
  EXPECT_EQ(o.lists(1).ids(1), 1);
  EXPECT_EQ(o.lists(1).ids(2), 2);
  EXPECT_EQ(o.lists(1).ids(3), 0);
  EXPECT_NE(log.find("Output point 2 is inside cell 2."), std::string::npos) << log;
  // Offsets are point minus centroid: 0.25 - 0.5 = -0.25 and 0.75 - 0.5 = 0.25. A point without a
  // cell has offset 0.
  EXPECT_DOUBLE_EQ(o.data2d(2).dat(1, 1), -0.25);
  EXPECT_DOUBLE_EQ(o.data2d(2).dat(2, 1), 0.25);
  EXPECT_DOUBLE_EQ(o.data2d(2).dat(1, 2), 1.5 - 4.0 / 3.0);
  EXPECT_EQ(o.data2d(2).dat(1, 3), 0.0);
}

TEST_F(Points, APointsRequestMakesOnePlotObjectPerQuantityAndComponent) {
  write_points();
  auto b = points_block({"H", "V"});
  b.suffix = "S1";
  set_blocks({b});
  ctrl.disable_vpc_output = false;
  constructed();
  ASSERT_FALSE(fverror_mod::errstat) << err();
  // One object for the points CSV itself, one for H and two for the components of V.
  ASSERT_EQ(outputs.extent(), 4);
  const char* files[] = {"run_POINTS.csv", "run_2D_H_S1.csv", "run_2D_VX_S1.csv", "run_2D_VY_S1.csv"};
  const char comps[] = {' ', ' ', 'X', 'Y'};
  for (int32_t i = 1; i <= 4; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(outputs(i).file, files[i - 1]);
    EXPECT_EQ(outputs(i).component, comps[i - 1]);
    EXPECT_EQ(outputs(i).plot_output, i > 1);
    // The plot objects refer back to the request's own output by its 1-based position; that output
    // carries 0.
    EXPECT_EQ(outputs(i).points_request, i > 1 ? 1 : 0);
    EXPECT_EQ(outputs(i).lists(1).ids(2), 2);  // every object locates its points
  }
  EXPECT_EQ(outputs(1).nparam, 2);
  // Both component objects keep the plain name V; the direction is held in `component` and in the
  // file name.
  EXPECT_EQ(outputs(3).params(1).name, "V");
}

TEST_F(Points, AQuantityThePointsCannotGiveIsRefusedAtConstruction) {
  write_points();
  // VMAG is an unsuitable quantity here, and the message must name it together with the output
  // type and the 1-based request number.
  set_blocks({points_block({"VMAG"}, fvout_type::PROFILES)});
  constructed();
  EXPECT_EQ(err(), "Output parameter 'VMAG' cannot be written to a PROFILES output (output request 1)");
}

TEST_F(Points, TheSpatialEchoListsEveryPointWithItsCell) {
  write_points();
  set_blocks({points_block({"H"})});
  ctrl.disable_vpc_output = true;
  ctrl.echo_geometry_csv = true;
  // A fixed time stamp makes the title line comparable as a whole.
  fvglobal_mod::execution_timestamp = "15/12/2024 10:00:00";
  constructed();
  ASSERT_FALSE(fverror_mod::errstat) << err();
  const auto lines = outtest::read_lines(dir.file("run_geo_out.csv"));
  // A title, a header and one line per point, including the point outside the mesh.
  ASSERT_EQ(lines.size(), 5u);
  EXPECT_EQ(lines[0], "FVC file = run.fvc, Simulation Execution: 15/12/2024 10:00:00");
  EXPECT_EQ(lines[1], "Points file pts.csv writing results to run_POINTS.csv,X,Y,ID,CellID,CellX,CellY");
  EXPECT_EQ(lines[2], ", 0.25000000000000E+00, 0.75000000000000E+00,          12,           1,"
                      " 0.50000000000000E+00, 0.50000000000000E+00");
  // Outside the mesh: cell 0 and no centroid.
  EXPECT_EQ(lines[4], ", 0.50000000000000E+01, 0.50000000000000E+01,           3,           0," +
                          std::string(21, ' ') + "," + std::string(21, ' '));
}

// Profiles -----------------------------------------------------------------------------------------

class Profiles : public Points {
 protected:
  // Resolves a quantity name through the same routine that construction relies on for its
  // parameters, against the current cell layout. The parameter array has to be allocated
  // beforehand, with room for eight entries for TURBZ.
  fvout_type::param_typ param(const std::string& name) {
    fvout_type::fvout o;
    o.type = fvout_type::POINTS;
    o.params.allocate(name == "TURBZ" ? 8 : 1);
    const std::string names[1] = {name};
    fvout_mod::process_output_parameters(o, names, 1, cell, wq);
    // EXPECT, not ASSERT: a fatal assertion needs a function returning void.
    EXPECT_FALSE(fverror_mod::errstat) << err();
    return o.params(1);
  }
  // Evaluates a quantity in cell c, at the offset (dx, dy) from its centroid; c = 0 stands for a
  // point outside the mesh. The result is indexed by component, then by layer or layer face.
  fv::farray<float, 2> at(const std::string& name, int32_t c, float dx, float dy, bool imperial = false) {
    fv::farray<float, 2> r;
    fvout_mod::fvout_get_profile(r, param(name), state(), c, dx, dy, imperial);
    return r;
  }
};

TEST_F(Profiles, DepthLevelAndVelocityAreCarriedToThePoint) {
  // Gives 1.85. The comparisons are exact, so regrouping this single-precision sum could change
  // the last bit and fail the test.
  const float h = (2.0f + -0.25f * 0.4f) + 0.25f * -0.2f;  // depth reconstructed at the offset
  auto r = at("D", 1, -0.25f, 0.25f);
  ASSERT_EQ(r.extent(1), 1);
  ASSERT_EQ(r.extent(2), 1);
  EXPECT_EQ(r(1, 1), h);
  r = at("H", 1, -0.25f, 0.25f);
  // Here 1.85 + (0.5 - 2) = 0.35.
  EXPECT_EQ(r(1, 1), h + cell.Zb(1));  // the bed is not reconstructed
  r = at("V", 1, -0.25f, 0.25f);
  ASSERT_EQ(r.extent(1), 2);
  // The momentum is taken at the centre and only the depth moves: 0.1 * 2 / 1.85, about 0.108,
  // instead of the centre's 0.1.
  EXPECT_EQ(r(1, 1), cell.U(2, 1) / h);
  EXPECT_EQ(r(2, 1), cell.U(3, 1) / h);
  // First order reads the centre.
  fvglobal_mod::spat_order = {1, 1};
  EXPECT_EQ(at("D", 1, -0.25f, 0.25f)(1, 1), 2.0f);
}

TEST_F(Profiles, DryCellsOutsidePointsAndAbsentQuantitiesHaveTheirFillValues) {
  // Marks the triangle dry; its velocity must then be 0 although its momentum is not.
  cell.stat(2) = fv::ffalse;
  auto r = at("V", 2, 0.0f, 0.0f);
  EXPECT_EQ(r(1, 1), 0.0f);
  EXPECT_EQ(r(2, 1), 0.0f);
  r = at("V", 0, 0.0f, 0.0f, true);  // outside: NaN, never converted
  ASSERT_EQ(r.extent(1), 2);
  ASSERT_EQ(r.extent(2), 1);
  EXPECT_TRUE(is_nan(r(1, 1)) && is_nan(r(2, 1)));
  EXPECT_TRUE(is_nan(at("TSS", 1, 0.0f, 0.0f)(1, 1)));  // no sediment: NaN here, 0 in the maps
  EXPECT_TRUE(is_nan(at("SAL", 1, 0.0f, 0.0f)(1, 1)));
  EXPECT_TRUE(is_nan(at("TAUB", 1, 0.0f, 0.0f)(1, 1)));
}

TEST_F(Profiles, LayeredColumnsGiveOneValuePerLayerOrLayerFace) {
  // The layout comes first because make_cell sizes U and Uprim by the number of variables. The new
  // cell record has no gradients, so the order is set to 1 below to read centre values.
  outtest::layout_with_scalars();
  make_cell({3, 1});
  cell.stat.allocate(2);
  cell.stat.fill(fv::ftrue);
  fvglobal_mod::spat_order = {1, 1};
  auto r = at("SAL", 1, 0.0f, 0.0f);
  ASSERT_EQ(r.extent(2), 3);
  // Salinity is the conserved value over the depth: layer k holds (40 + k) * 2, and dividing by 2
  // gives 41, 42 and 43.
  for (int32_t k = 1; k <= 3; ++k) EXPECT_FLOAT_EQ(r(1, k), cell.U(4, k) / cell.U(1, 1)) << k;
  cell.zface.ext_turb1.allocate(cell.zface.NF);
  // Each face holds ten times its position, so a value read back shows which face it came from.
  // There are 2 + 4 = 6 faces: 1 to 4 for the three-layer square, 5 and 6 for the triangle.
  for (int32_t f = 1; f <= cell.zface.NF; ++f) cell.zface.ext_turb1(f) = 10.0f * static_cast<float>(f);
  fvout_type::fvout o;
  o.type = fvout_type::POINTS;
  o.params.allocate(8);
  const std::string names[1] = {"TURBZ"};
  fvout_mod::process_output_parameters(o, names, 1, cell, wq);
  fvout_mod::fvout_get_profile(r, o.params(1), state(), 2, 0.0f, 0.0f, false);  // TURBZ_TKE
  ASSERT_EQ(r.extent(2), 2);  // one layer: two faces, at positions idx3 + 2 - 1 = 5 and 6
  EXPECT_EQ(r(1, 1), 50.0f);
  EXPECT_EQ(r(1, 2), 60.0f);
}

TEST_F(Profiles, TheImperialFactorAppliesToEveryElement) {
  const float h = (2.0f + -0.25f * 0.4f) + 0.25f * -0.2f;
  const auto p = param("D");
  EXPECT_EQ(at("D", 1, -0.25f, 0.25f, true)(1, 1), h * p.imperial_factor);
}

// The points CSV ----------------------------------------------------------------------------------

TEST_F(Points, ThePointsCsvHasOneColumnPerPointAndComponent) {
  write_points();
  set_blocks({points_block({"D", "V"})});
  // Leaves the plot objects on, so the same write also produces the per-component files, one of
  // which is read below.
  ctrl.disable_vpc_output = false;
  constructed();
  ASSERT_FALSE(fverror_mod::errstat) << err();
  testing::internal::CaptureStdout();
  testing::internal::CaptureStderr();
  fvout_mod::fvout_openout(outputs, mesh);
  fvout_mod::fvout_wrtout(outputs, state());
  fvout_mod::fvout_destruct(outputs);
  testing::internal::GetCapturedStdout();
  testing::internal::GetCapturedStderr();
  ASSERT_FALSE(fverror_mod::errstat) << err();

  const auto e = [](float v) { return fortran_io::edit_e(v, 15, 7); };
  const float h1 = (2.0f + -0.25f * 0.4f) + 0.25f * -0.2f;
  // The triangle has no depth gradient, so its offset changes nothing.
  const float h2 = 1.0f;
  const auto main = outtest::read_lines(dir.file("run_POINTS.csv"));
  // A header and the row of the single write at time 0.
  ASSERT_EQ(main.size(), 2u);
  EXPECT_EQ(main[0],
            "TIME,PT_12_D [m],PT_12_VX [m s^-1],PT_12_VY [m s^-1],PT_2_D [m],PT_2_VX [m s^-1],PT_2_VY [m s^-1],"
            "PT_3_D [m],PT_3_VX [m s^-1],PT_3_VY [m s^-1]");
  EXPECT_EQ(main[1], "       0.000000," + e(h1) + "," + e(cell.U(2, 1) / h1) + "," + e(cell.U(3, 1) / h1) + "," +
                         e(h2) + "," + e(cell.U(2, 2) / h2) + "," + e(cell.U(3, 2) / h2) + "," + e(NAN) + "," +
                         e(NAN) + "," + e(NAN));
  const auto vy = outtest::read_lines(dir.file("run_2D_VY.csv"));
  ASSERT_EQ(vy.size(), 2u);
  EXPECT_EQ(vy[0], "run,TIME,VY PT_12 [run],VY PT_2 [run],VY PT_3 [run]");
  // The plot file carries one component for all points, with the same numbers as the VY columns of
  // the points CSV, NaN for the outside point included.
  EXPECT_EQ(vy[1], "1,       0.000000," + e(cell.U(3, 1) / h1) + "," + e(cell.U(3, 2) / h2) + "," + e(NAN));
}

}  // namespace
