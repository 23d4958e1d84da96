// The plot-control output: its folders, the ".vpc" file with one line per plot series, the list of
// plotted objects with their quantity codes, and the refusal when no GIS layer writer exists.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "foundation/fverror_mod.hpp"
#include "foundation/fvglobal_mod.hpp"
#include "foundation/fvlog_mod.hpp"
#include "foundation/tests/test_util.hpp"
#include "output/fvout_mod.hpp"
#include "output/fvvpc_mod.hpp"
#include "output/tests/output_fixture.hpp"

namespace {

// Drives the output module with plot control switched on and compares the files it leaves under
// "out/plot" with exact text. Each test starts from the same small model, one flux block and one
// points block, then constructs the outputs and writes them at time 0. The GIS layer writer is a
// replaceable hook shared through the namespace, so whether a test installs one decides between a
// full set of files and an error. Globals changed here are put back after every test.
class PlotControl : public outtest::OutputTest {
 protected:
  void SetUp() override {
    OutputTest::SetUp();
    ASSERT_TRUE(make_node_quietly()) << err();
    make_cell();
    cell.stat.allocate(2);
    cell.stat.fill(fv::ftrue);
    write("pts.csv", "X,Y,ID\n0.25,0.75,12\n1.5,0.2,2\n5,5,3\n");
    auto pts = block(fvout_type::POINTS, {"H", "V"}, "out/run_POINTS.csv");
    // The file name must be set before set_blocks, because the braced list there copies pts.
    pts.output_points_files[0] = "pts.csv";
    set_blocks({block(fvout_type::FLUX, {}, "out/run_FLUX.csv"), pts});
    ctrl.output_dir = "out";
    ctrl.vpc_output = true;
    ctrl.disable_vpc_output = false;
    // These globals outlive the fixture, so their values are kept for TearDown before being
    // overwritten.
    saved_gisf = fvglobal_mod::gisf;
    fvglobal_mod::gisf = 2;
    saved_makedir = fvlog_mod::makedir;
    fvlog_mod::makedir = true;
  }
  void TearDown() override {
    fvglobal_mod::gisf = saved_gisf;
    fvlog_mod::makedir = saved_makedir;
    // The installed lambda refers to a local of the test body, so it must not outlive that test;
    // the refusal test also relies on finding no writer.
    fvvpc_mod::plot_points_writer = nullptr;
    fvvpc_mod::plot_lines_writer = nullptr;
    fvvpc_mod::vpc = {};
    OutputTest::TearDown();
  }
  int32_t saved_gisf = 0;
  bool saved_makedir = true;
};

TEST_F(PlotControl, TheVpcFileListsEveryPlotSeriesAndTheObjectListTheirCodes) {
  int32_t layers = 0;
  // Only the points hook is installed; the write is still expected to succeed, calling it once
  // with all three rows of pts.csv.
  fvvpc_mod::plot_points_writer = [&](const auto&, const auto&, const auto& r) {
    ++layers;
    EXPECT_EQ(r.points.size(), 3u);
  };
  ASSERT_TRUE(construct_quietly()) << err();
  ASSERT_TRUE(write_at({0.0})) << err();
  EXPECT_EQ(layers, 1);
  const auto vpc = outtest::read_lines(dir.file("out/plot/run.vpc"));
  // Stops the test before the fixed indices and the end() - 4 below could run outside a short
  // file.
  ASSERT_GE(vpc.size(), 42u);
  const std::vector<std::string> head = {"Format Version == 2",
                                         "Units == METRIC",
                                         "Simulation ID == run",
                                         "Time Series Output Format == CSV ",
                                         "Reference Time == 01/01/1990 00:00:00",
                                         "",
                                         "GIS Plot Layer Points == ./gis/run_PLOT_P.shp",
                                         "GIS Plot Layer Lines == ./gis/run_PLOT_L.shp",
                                         "GIS Plot Layer Regions == ./gis/run_PLOT_R.shp",
                                         "GIS Plot Objects == ./gis/run_PLOT.csv",
                                         "",
                                         "NetCDF Time Series == NONE"};
  for (size_t k = 0; k < head.size(); ++k) EXPECT_EQ(vpc[k], head[k]) << k;
  EXPECT_EQ(vpc[14], "Number 1D Nodes == 0");
  EXPECT_EQ(vpc[33], "Number Reporting Location Points == 0");
  // One flux series and three point series: H gives one, V splits into X and Y. The bracketed 3
  // matches the three points.
  const std::vector<std::string> tail(vpc.end() - 4, vpc.end());
  EXPECT_EQ(tail, (std::vector<std::string>{"2D Line Flow [0] == ./csv/run_2D_Q.csv",
                                            "2D Point Water Level [3] == ./csv/run_2D_H.csv",
                                            "2D Point X-Vel [3] == ./csv/run_2D_VX.csv",
                                            "2D Point Y-Vel [3] == ./csv/run_2D_VY.csv"}));
  // Labels come from the ID column and keep the file's order 12, 2, 3, unsorted.
  EXPECT_EQ(outtest::read_lines(dir.file("out/plot/gis/run_PLOT.csv")),
            (std::vector<std::string>{"\"PT_12\",2D,\"H_VXVY\"", "\"PT_2\",2D,\"H_VXVY\"", "\"PT_3\",2D,\"H_VXVY\""}));
  // The plot series themselves lie in the plot CSV folder.
  EXPECT_EQ(outtest::read_lines(dir.file("out/plot/csv/run_2D_Q.csv")).at(0), "run,TIME");
}

// Construction still succeeds without a writer; the error appears only at the first write.
TEST_F(PlotControl, WithoutAGisLayerWriterThePlotControlIsRefused) {
  ASSERT_TRUE(construct_quietly()) << err();
  EXPECT_FALSE(write_at({0.0}));
  EXPECT_EQ(err(), "GIS plot layers are not available in this build (plot points layer)");
}

}  // namespace
