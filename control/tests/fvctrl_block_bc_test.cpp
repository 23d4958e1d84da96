// BC blocks on real control files: every header form and body key into the boundary records
// (compared as whole record dumps), the run-wide switches the headers set, the line errors, and
// the refusal of lists longer than the record holds.
#include <unistd.h>

#include <cmath>

#include "control/tests/block_fixture.hpp"

namespace {

using ctrltest::at;
using ctrltest::BlockFile;
using ctrltest::dump_of;
using ctrltest::expected;
using ctrltest::times;

// One control file opens ten blocks, and record numbers follow the order in which headers are
// read: Q is boundary 1, QN 2, the two QC forms 3 and 4, and the WL block from the included file
// comes last as 10. Inserting a block in the middle shifts the later indices used in the
// expectations.
TEST_F(BlockFile, EveryBcHeaderFormAndBodyKeyFillsItsBoundaryRecord) {
  // The included file has to exist before the read, because the main text pulls it in with its
  // last line.
  write("sub/more.fvc", "BC == WL, 1, wl.csv\nEnd BC\n");
  ASSERT_TRUE(read(times + "BC == Q, 3, flow.csv\n"
                           "  Sub-Type == 2\n"
                           "  BC Header == time, flow, salt\n"
                           "  Vertical Distribution File == vd.csv\n"
                           "  Vertical Coordinate Type == sigma\n"
                           "  BC Reference Time == 12.5\n"
                           "  BC Time Units == minutes\n"
                           "  BC Offset == 0.5, , 2\n"  // an empty item keeps the default
                           "  BC Scale == 2\n"
                           "  BC Default == 1, 2\n"
                           "  BC Flag == 1, 0\n"
                           "  BC Update DT == 60\n"
                           "  Includes MSLP == 1\n"
                           "  Add MSLP == 1\n"  // the later line wins
                           "  Bedload Transport == 1\n"
                           "  BC Nodestrings == a, b\n"
                           "  Layer == 3\n"
                           "  Polygon File == poly.shp\n"
                           "  Relaxation Timestep File == relax.csv\n"
                           "End BC\n"
                           "BC == QN, ns 2 , 0.001\nEnd BC\n"
                           "BC == QC, 100.5, 200.25, src.csv\nEnd BC\n"
                           "BC == qc, c1, src.csv, ignored\nEnd BC\n"
                           "BC == W10, wind.csv\nEnd BC\n"
                           "BC == W10_Grid, atm, met.nc\nEnd BC\n"
                           "BC == OBC_GRID, ocean, ocean.nc\n  Include Relaxation == 1, 1, 0, 0\nEnd BC\n"
                           "BC == QCM, moving.csv\nEnd BC\n"
                           "BC == Transport, trans.nc\nEnd BC\n"
                           "Include == sub/more.fvc\n"))
      << log;

  // The comparison covers whole records, so a field that is not assigned below must still hold the
  // value that expected() gives it. A body key that touched a second field by mistake would show
  // up as a difference.
  fvctrl_type::fvctrl w = expected({.nbc = 10});
  auto& q = w.boundary(1);
  q.id = "3";
  q.type = "Q";
  q.file = "flow.csv";
  q.sub_type = 2;
  // Column names keep the case they were typed in, unlike the type and the time units, which are
  // stored in capitals. Records count from 1, but the lists inside them count from 0.
  q.bc_header[0] = "time";
  q.bc_header[1] = "flow";
  q.bc_header[2] = "salt";
  q.vertical_distribution_file = "vd.csv";
  // The word sigma is stored as the number 2.
  q.vertical_coordinate_type = 2;
  // The reference time is taken in hours, 12.5 * 3600 = 45000, even though the same block sets its
  // time units to minutes on the next line.
  q.bc_reference_time = 12.5 * 3600.0;
  q.bc_time_units = "MINUTES";
  // The text "0.5, , 2" fills slots 0 and 2. Slot 1 is not assigned here because the empty item
  // must not shift the 2 down into it.
  q.bc_offset[0] = 0.5f;
  q.bc_offset[2] = 2.0f;
  // A single value sets the first slot only; it is not spread over the rest of the list.
  q.bc_scale[0] = 2.0f;
  q.bc_default[0] = 1.0f;
  q.bc_default[1] = 2.0f;
  // The line gives "1, 0", yet only slot 1 needs setting, since a flag is already true by default.
  q.bc_flag[1] = false;
  q.bc_update_dt = 60.0f;
  // Both MSLP keys write this one field, in opposite senses: Includes MSLP == 1 stores true, then
  // Add MSLP == 1 stores false over it. Swapping the two lines in the text would change the
  // expected value.
  q.includes_mslp = false;
  q.bedload_transport = true;
  q.bc_nodestrings[0] = "a";
  q.bc_nodestrings[1] = "b";
  q.layer = 3;
  q.polygon_file = "poly.shp";
  q.relaxation_timestep_file = "relax.csv";
  auto& qn = w.boundary(2);
  qn.type = "QN";
  // The blanks around the id are trimmed while the one inside it stays. The third item of a QN
  // header is a number held in parameters[0], and this form names no file.
  qn.id = "ns 2";
  qn.parameters[0] = 0.001f;
  auto& qc = w.boundary(3);
  qc.type = "QC";
  // Two leading numbers are read as a position, which moves the file name to the third item.
  qc.coordinates = {100.5, 200.25};
  qc.file = "src.csv";
  auto& qcid = w.boundary(4);
  qcid.type = "QC";
  // Here the first item is no number, so it becomes the id, the file is the second item, and the
  // extra fourth item of the line is dropped.
  qcid.id = "c1";
  qcid.file = "src.csv";
  w.boundary(5).type = "W10";
  w.boundary(5).file = "wind.csv";
  w.boundary(6).type = "W10_GRID";
  // Grid labels are stored in capitals, whereas the ids "ns 2" and "c1" above keep their case.
  w.boundary(6).id = "ATM";
  w.boundary(6).file = "met.nc";
  auto& obc = w.boundary(7);
  obc.type = "OBC_GRID";
  obc.id = "OCEAN";
  obc.file = "ocean.nc";
  obc.include_relaxation = true;
  // Include Relaxation == 1, 1, 0, 0 turns relaxation on and also rewrites the flags. The whole
  // list is cleared first, not just the four slots named, and then slots 0 and 1 are set.
  obc.bc_flag.fill(false);
  obc.bc_flag[0] = obc.bc_flag[1] = true;
  w.boundary(8).type = "QCM";
  w.boundary(8).file = "moving.csv";
  w.boundary(9).type = "TRANSPORT";
  w.boundary(9).file = "trans.nc";
  // A transport boundary has an update interval of zero without any line asking for it, so the
  // expected record must say so.
  w.boundary(9).bc_update_dt = 0.0f;
  w.boundary(10).type = "WL";
  w.boundary(10).id = "1";
  w.boundary(10).file = "sub/wl.csv";  // relative to the file that holds the line
  // The prefix limits both dumps to the boundary records; the run-wide switches are checked one by
  // one below.
  EXPECT_EQ(dump_of(c, "boundary("), dump_of(w, "boundary("));

  EXPECT_TRUE(c.incl_wind);
  EXPECT_TRUE(c.incl_uprim_relax);
  EXPECT_TRUE(c.transport_mode);
  // The MSLP keys of the Q block change only that block's record. They do not switch pressure on
  // for the run.
  EXPECT_FALSE(c.incl_mslp);
  EXPECT_FALSE(c.incl_wave);

  // Echoes show the value as understood, not as typed: switches appear as .TRUE., the empty offset
  // as 0.000000, and the ignored item of the second QC line is gone. QCM prints an empty id before
  // its file, and the transport echo leaves out the type.
  for (const char* line :
       {"BC == Q, 3, flow.csv", "  SUB-TYPE == 2", "  BC HEADER == time,flow,salt",
        "  VERTICAL COORDINATE TYPE == SIGMA", "BC REFERENCE TIME ==       12.500000",
        "  BC OFFSET ==   0.5000000,   0.000000,   2.000000", "  BC FLAG == 1,0", "  ADD MSLP == .TRUE.",
        "  BC NODESTRINGS == a,b", "END BC", "BC == QN, ns 2,   0.1000000E-02",
        "BC == QC,    100.5000,    200.2500, src.csv", "BC == QC, c1,src.csv", "BC == W10_GRID, ATM, met.nc",
        "  INCLUDE RELAXATION == 1,1,0,0", "BC == QCM, , moving.csv", "BC == trans.nc",
        "BC == WL, 1, sub/wl.csv"}) {
    EXPECT_TRUE(logged(line)) << line;
  }
  EXPECT_TRUE(
      logged("WARNING: Polygon file used for this BC/Structure, ignoring any READ GIS SA/ZN polygons"));
}

TEST_F(BlockFile, TheDefaultBcUpdateIntervalComesFromTheFirstPassWhereverItStands) {
  // The default stands on the last line, after the blocks that depend on it, so it can reach
  // boundary 1 only if it was collected before the blocks were read.
  ASSERT_TRUE(read(times + "BC == Q, 1, a.csv\nEnd BC\n"
                           "BC == Q, 2, b.csv\n  BC Update DT == 5\nEnd BC\n"
                           "BC == TRANSPORT, t.nc\nEnd BC\n"
                           "BC Default Update DT == 300\n"))
      << log;
  EXPECT_FLOAT_EQ(c.boundary(1).bc_update_dt, 300.0f);
  // A block's own interval beats the default of 300, and the transport boundary below keeps its
  // zero rather than taking the default.
  EXPECT_FLOAT_EQ(c.boundary(2).bc_update_dt, 5.0f);
  EXPECT_FLOAT_EQ(c.boundary(3).bc_update_dt, 0.0f);
  EXPECT_EQ(c.bc_default_update_dt, 300.0);
  EXPECT_TRUE(logged("  BC DEFAULT UPDATE DT ==    300.0000"));
}

TEST_F(BlockFile, HeaderTypesSwitchOnTheirRunWidePhysics) {
  // Each case pairs the rest of a header line with pointers to the switches it must turn on, so
  // one loop can test different members of the same control object.
  const std::pair<std::string, std::vector<bool fvctrl_type::fvctrl::*>> cases[] = {
      {"PRECIP, rain.csv", {&fvctrl_type::fvctrl::incl_precip}},
      {"SNOW, snow.csv", {&fvctrl_type::fvctrl::incl_snow}},
      {"SURF_TEMP, sst.csv", {&fvctrl_type::fvctrl::incl_surf_temp_relax}},
      {"CYC_HOLLAND, track.csv", {&fvctrl_type::fvctrl::incl_wind, &fvctrl_type::fvctrl::incl_mslp}},
      {"WAVE, swan, waves.nc", {&fvctrl_type::fvctrl::incl_wave, &fvctrl_type::fvctrl::incl_wvstr}},
      {"MSLP_GRID, atm, p.nc", {&fvctrl_type::fvctrl::incl_mslp}},
      {"PRECIP_GRID, atm, p.nc", {&fvctrl_type::fvctrl::incl_precip}},
      {"SNOW_GRID, atm, p.nc", {&fvctrl_type::fvctrl::incl_snow}},
      {"SURF_TEMP_GRID, atm, p.nc", {&fvctrl_type::fvctrl::incl_surf_temp_relax}},
  };
  for (const auto& [header, on] : cases) {
    // The fixture is set up again for each case. Otherwise a switch left on by an earlier header,
    // such as incl_mslp from CYC_HOLLAND, would let the later MSLP_GRID case pass without doing
    // anything.
    SetUp();
    ASSERT_TRUE(read(times + "BC == " + header + "\nEnd BC\n")) << header << "\n" << log;
    for (bool fvctrl_type::fvctrl::*s : on) EXPECT_TRUE(c.*s) << header;
    EXPECT_FALSE(c.transport_mode) << header;
  }
}

TEST_F(BlockFile, BadBcLinesAreReportedWithTheirMessages) {
  expect_reports({
      {"BC == Q\nEnd BC\n",
       {at("Error reading bc on line", 3), at("Unrecognised boundary condition type on line", 3)}},
      {"BC == QH, 1, a.csv\nEnd BC\n", {at("Unrecognised boundary condition type on line", 3)}},
      {"BC == Q, , a.csv\nEnd BC\n", {at("Error reading bc nodestring id on line", 3)}},
      {"BC == Q, 1\nEnd BC\n", {at("Expecting timeseries filename on bc line", 3)}},
      {"BC == QN, 1, steep\nEnd BC\n", {at("Error reading QN bc slope value on line", 3)}},
      {"BC == QC, , src.csv\nEnd BC\n", {at("Error reading bc id/coordinates on line", 3)}},
      {"BC == QC, 1.5, 2.5\nEnd BC\n", {at("Expecting timeseries filename on bc line", 3)}},
      {"BC == QC_POLY, , p.csv\nEnd BC\n", {at("Error reading bc polygon id on line", 3)}},
      {"BC == W10_GRID, , met.nc\nEnd BC\n", {at("Error reading bc grid id/label on line", 3)}},
      {"BC == OBC_GRID, ocean\nEnd BC\n", {at("Expecting gridded input filename on bc line", 3)}},
      {"BC == WAVE, swan\nEnd BC\n", {at("Expecting wave input filename on line", 3)}},
      {"BC == TRANSPORT,\nEnd BC\n", {at("Expecting transport filename on bc line", 3)}},
      {"BC == Q, 1, a.csv\n Vertical Coordinate Type == up\nEnd BC\n",
       {at("Unrecognised vertical distribution type on line", 4)}},
      {"BC == Q, 1, a.csv\n BC Time Units == weeks\nEnd BC\n",
       {at("Unknown bc time units specified on line", 4)}},
      {"BC == Q, 1, a.csv\n BC Reference Time == soon\nEnd BC\n",
       {at("Error reading bc reference time on line", 4)}},
      {"BC == Q, 1, a.csv\n BC Offset == 1, x\nEnd BC\n", {at("Error reading bc offsets on line", 4)}},
      {"BC == Q, 1, a.csv\n BC Scale == x\nEnd BC\n", {at("Error reading bc scale factor on line", 4)}},
      {"BC == Q, 1, a.csv\n BC Default == 1,\nEnd BC\n", {at("Error reading bc default values on line", 4)}},
      {"BC == Q, 1, a.csv\n BC Flag == 1, 2\nEnd BC\n", {at("Error reading bc flag on line", 4)}},
      {"BC == Q, 1, a.csv\n Add MSLP == 2\nEnd BC\n", {at("Error reading add mslp switch on line", 4)}},
      {"BC == Q, 1, a.csv\n Includes MSLP == x\nEnd BC\n",
       {at("Error reading includes mslp switch on line", 4)}},
      {"BC == Q, 1, a.csv\n Bedload Transport == -1\nEnd BC\n",
       {at("Error reading bedload transport switch on line", 4)}},
      {"BC == Q, 1, a.csv\n Include Relaxation == 1, 1, 0, 0\nEnd BC\n",
       {at("Relaxation not compatible with BC type on line", 4)}},
      {"BC == OBC_GRID, o, o.nc\n Include Relaxation == 1, 1\nEnd BC\n",
       {at("Error reading OBC relaxation switch on line", 4)}},
      {"BC == Q, 1, a.csv\n BC Nodestrings == , a\nEnd BC\n", {at("Error reading nodestring id on line", 4)}},
      {"BC == Q, 1, a.csv\n Polygon File ==\nEnd BC\n",
       {at("Error reading polygon specification filename on line", 4)}},
      {"BC == Q, 1, a.csv\n Bogus == 1\nEnd BC\n", {"Unrecognised BC flag encountered on line 4 or missing \"END BC\" block command"}},
      // A BC line inside the block closes it; its END BC is then a line of the main file.
      {"BC == Q, 1, a.csv\nBC == Q, 2, b.csv\nEnd BC\n",
       {at("Expecting End BC flag on line", 4), at("Unrecognised flag encountered on line", 5)}},
  });
}

TEST_F(BlockFile, ABcListLongerThanItsRecordIsRefusedAndLeavesTheRecord) {
  using ctrltest::items;
  // The expected record holds just what the header gave. A list that is too long must not leave
  // its first hundred items behind.
  fvctrl_type::fvctrl untouched = expected({.nbc = 1});
  untouched.boundary(1).type = "Q";
  untouched.boundary(1).id = "1";
  untouched.boundary(1).file = "a.csv";
  // Each list is one item over the limit of 100, the smallest length that has to be refused.
  const std::pair<std::string, std::string> cases[] = {
      {"BC Offset == " + items(101, "1.5"), "Maximum number of bc offsets is 100 on line 4"},
      {"BC Scale == " + items(101, "1.5"), "Maximum number of bc scale factors is 100 on line 4"},
      {"BC Default == " + items(101, "1.5"), "Maximum number of bc default values is 100 on line 4"},
      {"BC Flag == " + items(101, "0"), "Maximum number of bc flags is 100 on line 4"},
      {"BC Header == " + items(101, ""), "Maximum number of bc header names is 100 on line 4"},
      {"BC Nodestrings == " + items(101, ""), "Maximum number of nodestring ids is 100 on line 4"},
  };
  for (const auto& [line, msg] : cases) {
    expect_refused("BC == Q, 1, a.csv\n" + line + "\nEnd BC\n", msg, "boundary(", untouched);
  }
  // A hundred items fill the whole list.
  SetUp();
  // This is the other side of the limit: exactly 100 items are accepted, and the loop below
  // confirms that the last slot is filled too.
  ASSERT_TRUE(read(times + "BC == Q, 1, a.csv\nBC Offset == " + items(100, "1.5") + "\nEnd BC\n")) << log;
  for (float v : c.boundary(1).bc_offset) EXPECT_FLOAT_EQ(v, 1.5f);
}

TEST_F(BlockFile, ACoupledWaveBoundaryTakesItsGridFromTheWavePlugin) {
  ctrltest::with_fake_wave fake;
  ASSERT_TRUE(read(times + "BC == wave_coupled, waves.inp\nEnd BC\n")) << log;
  // The plugin is asked once for the one header, with the file name as written.
  EXPECT_EQ(ctrltest::fake_wave::asked, std::vector<std::string>{"waves.inp"});
  // One block yields two records, a boundary and a grid. They are tied together by name: the
  // boundary's id equals the grid's label, built from the grid's number.
  fvctrl_type::fvctrl w = expected({.nbc = 1, .ngrid = 1});
  w.boundary(1).type = "WAVE_COUPLED";
  w.boundary(1).id = "grid_1";
  w.boundary(1).file = "waves.inp";
  auto& g = w.grid_specs(1);
  g.label = "grid_1";
  g.grid_type = 2;
  g.nodes_to_grid_map = true;
  g.x0 = 1000.0, g.y0 = 2000.0, g.angle = 30.0, g.dx = 50.0, g.dy = 25.0, g.nx = 4, g.ny = 3;
  EXPECT_EQ(dump_of(c, "boundary("), dump_of(w, "boundary("));
  EXPECT_EQ(dump_of(c, "grid_specs("), dump_of(w, "grid_specs("));
  EXPECT_TRUE(c.incl_wave && c.wave_coupled && c.incl_wvstr);
  EXPECT_TRUE(logged("BC == WAVE_COUPLED, waves.inp"));

  // A wave model that cannot give the grid is reported on the header line.
  SetUp();
  // The file name differs from the one used above, and the failure must make the whole read return
  // false as well as being logged.
  EXPECT_FALSE(read(times + "BC == WAVE_COUPLED, other.inp\nEnd BC\n"));
  EXPECT_TRUE(logged(at("Error processing external wave geometry on line", 3))) << log;
}

TEST_F(BlockFile, TheDeliveredWavePluginEndsTheRunAtACoupledWaveHeader) {
  // In this style the child process starts the test program afresh and runs this test again up to
  // the exit check, so the control file written below is also written in the child.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  write("run.fvc", times + "BC == WAVE_COUPLED, swan.inp\nEnd BC\n");
  // The plug-in says so on the standard output, which the child sends to its standard error.
  EXPECT_EXIT(
      {
        ::dup2(2, 1);
        fvlog_mod::openlog(dir.file("run.fvc"), dir.path() + "/", "run");
        fvctrl_mod::fvctrl_construct(c, "run.fvc");
      },
      ::testing::ExitedWithCode(1), "External wave library is empty\\.");
}

}  // namespace
