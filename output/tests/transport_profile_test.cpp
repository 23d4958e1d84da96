// The transport file (time-weighted mean face fluxes, cell states) and the profile file (one
// group per point inside the mesh), both read back with ncdump.
#include <gtest/gtest.h>

#include <string>

#include "foundation/fverror_mod.hpp"
#include "foundation/fvglobal_mod.hpp"
#include "foundation/tests/test_util.hpp"
#include "output/fvout_mod.hpp"
#include "output/tests/output_fixture.hpp"

namespace {

// Takes outputs from construction to a closed file and checks the text ncdump prints of it. Both
// tests work on the fixture's shared two-cell mesh, whose cell and face arrays must be sized
// before the outputs are constructed. The transport test then calls open, accumulate, write and
// destruct itself, while the profile test leaves those steps to a fixture helper. Fragments are
// searched one by one, so their order in the dump does not matter.
class NetcdfFiles : public outtest::OutputTest {
 protected:
  void SetUp() override {
    OutputTest::SetUp();
    ASSERT_TRUE(make_node_quietly()) << err();
    make_cell();
    cell.stat.allocate(2);
    cell.stat.fill(fv::ftrue);
  }
  std::string ncdump(const std::string& file, const std::string& opts = "") {
    std::string out;
    EXPECT_EQ(testutil::run("ncdump " + opts + " '" + dir.file(file) + "'", &out), 0) << out;
    return out;
  }
  static void expect_all(const std::string& text, std::initializer_list<const char*> wants) {
    for (const char* w : wants) EXPECT_NE(text.find(w), std::string::npos) << w << "\n" << text;
  }
};

TEST_F(NetcdfFiles, TheTransportFileHoldsTheMeanFluxOfTheIntervalAndTheCellStates) {
  face.NF3 = 3;
  // The second index is the face, so its extent has to match NF3.
  face.FiL.allocate(3, 3);
  set_blocks({block(fvout_type::TRANSPORT, {}, "run_trans.nc")});
  ASSERT_TRUE(construct_quietly()) << err();
  testing::internal::CaptureStdout();
  fvout_mod::fvout_openout(outputs, mesh);
  // Steps of 1 s and 3 s with fluxes 4 and 8: the interval's mean is 7.
  face.FiL.fill(4.0f);
  fvout_mod::update_transport(outputs(1), 1.0f, face);
  face.FiL.fill(8.0f);
  // The sum is 4 x 1 + 8 x 3 = 28 over 4 s, giving 7; an unweighted mean would give 6.
  fvout_mod::update_transport(outputs(1), 3.0f, face);
  // 5400 s / 3600 = 1.5 h, the time both records carry since t does not change between the writes.
  fvglobal_mod::t = 5400.0;
  fvout_mod::fvout_wrt_transport(outputs(1), cell, face);
  fvout_mod::fvout_wrt_transport(outputs(1), cell, face);  // no step since: zero, undivided
  fvout_mod::fvout_destruct(outputs);
  testing::internal::GetCapturedStdout();
  ASSERT_FALSE(fverror_mod::errstat) << err();
  const std::string d = ncdump("run_trans.nc");
  // Each U row is depth and two velocity components; only the depth differs between the cells.
  expect_all(d, {"NumCells3D = 2 ;", "NumFaces3D = 3 ;", "NU = 3 ;", "NumZface3D = 4 ;",
                 "Time = UNLIMITED ; // (2 currently)", "double Time(Time) ;", "Time:units = \"hours\" ;",
                 "float U(Time, NumCells3D, NU) ;", "float F(Time, NumFaces3D) ;",
                 ":Type = \"RAVLEN-FV transport output\" ;", "Time = 1.5, 1.5 ;", "F =\n  7, 7, 7,\n  0, 0, 0 ;",
                 "U =\n  2, 0.2, -0.4,\n  1, 0.2, -0.4,"});
  EXPECT_EQ(d.find("Diffusivity"), std::string::npos);  // a depth-averaged model has none
  // ncdump lists _DeflateLevel under -s for compressed variables, so its absence shows plain
  // storage.
  EXPECT_EQ(ncdump("run_trans.nc", "-hs").find("_DeflateLevel"), std::string::npos);
}

TEST_F(NetcdfFiles, TheProfileFileHasOneGroupPerPointInsideTheMesh) {
  write("pts.csv", "X,Y,ID\n0.25,0.75,1\n1.5,0.2,2\n5,5,3\n");
  auto b = block(fvout_type::PROFILES, {"H", "V"}, "run_PROFILES.nc");
  b.output_points_files[0] = "pts.csv";
  set_blocks({b});
  fvglobal_mod::spat_order = {1, 1};
  ASSERT_TRUE(construct_quietly()) << err();
  ASSERT_TRUE(write_at({0.0})) << err();
  const std::string d = ncdump("run_PROFILES.nc");
  // X and Y are not the requested 0.25 and 0.75. One layer has two faces: the level 0.5 and, 2 m
  // lower, the bed at -1.5.
  expect_all(d, {"group: PT_1 {", "group: PT_2 {", "NumLayers = 1 ;", "NumLayerFaces = 2 ;",
                 "float layerface_Z(Time, NumLayerFaces) ;", "float V_x(Time, NumLayers) ;",
                 "float H(Time, N1) ;", "X = 0.5 ;", "Y = 0.5 ;", ":Type = \"RAVLENFV profile output\" ;",
                 "layerface_Z =\n  0.5, -1.5 ;", "ResTime = 0 ;"});
  EXPECT_EQ(d.find("group: PT_3"), std::string::npos);  // outside the mesh
}

}  // namespace
