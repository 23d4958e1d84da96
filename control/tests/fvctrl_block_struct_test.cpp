// STRUCTURE blocks and their CONTROL sub-blocks on real control files: the records they fill
// (compared as whole record dumps), imperial sample positions, the line errors, and the refusal
// of an eleventh control and of lists longer than the record holds.

#include "control/tests/block_fixture.hpp"

namespace {

using ctrltest::at;
using ctrltest::BlockFile;
using ctrltest::dump_of;
using ctrltest::expected;
using ctrltest::times;

// One structure with two controls sets nearly every option, and three short ones cover the other
// location types and the defaults. The expected records are then built field by field and compared
// as dumps, so an option stored in the wrong field fails as surely as one that is lost.
TEST_F(BlockFile, StructureBlocksWithControlsFillTheirRecords) {
  ASSERT_TRUE(read(times + "STRUCTURE == linked nodestrings, A, B\n"
                           "  Name == Weir 1\n"
                           "  Update DT == 30\n"
                           "  NLSWE Limit == 0\n"
                           "  Flux Function == weir_dz\n"
                           "  Scalar Function == scale_factor\n"
                           "  Scalar Sub-Type == 2\n"
                           "  Max Open Width == 12.5\n"
                           "  MIN_CONC == 0, 1\n"
                           "  MAX_CONC == 10\n"
                           "  SCAL_FACT == 0.5, 0.25\n"
                           "  Zone Inlet/Outlet Orientation == 90, 270\n"
                           "  Energy Loss Function == coefficient\n"
                           "  Form Loss Coefficient == 0.4\n"
                           "  Flux File == flux.csv\n"
                           "  Scalar File == scal.csv\n"
                           "  Blockage File == block.csv\n"
                           "  Width File == width.csv\n"
                           "  Energy Loss File == el.csv\n"
                           "  Culvert File == culv.csv, 7\n"
                           "  Polygon File == poly.csv\n"
                           "  Vertical Distribution File == v.csv\n"
                           "  Vertical Distribution File B == w.csv\n"
                           "  Vertical Coordinate Type == height\n"
                           "  Properties == 1, 2, 3\n"
                           "  Volume Limit File == vol.csv\n"
                           "  Bathy Database == bathy.csv\n"
                           "  External Loop Update == 0\n"
                           "  Bed Adjust == lowest\n"
                           "  Control == sample_rule\n"
                           "    Sub-Type == 3\n"
                           "    Sample Parameter == Wl\n"
                           "    Sample DT == 60\n"
                           "    Sample Point == 100, 200\n"
                           "    Sample Nodestring == ns1\n"
                           "    Max Opening Increment == 0.2\n"
                           "    Trigger Value == 1.5\n"
                           "    Trigger Reset == 1.0\n"
                           "    Control Parameter == gate height\n"
                           "    Control Header == time, open\n"
                           "    Response Parameters == 0.5, 0\n"
                           "    Control Update DT == 120\n"
                           "    Start Control State == 0.5\n"
                           "    Control File == ctl.csv\n"
                           "    Sample File == smp.csv\n"
                           "    Target File == tgt.csv\n"
                           "    Sample Vertical Coordinate Type == elevation\n"
                           "    Sample Vertical Limits == -5, 5\n"
                           "  End Control\n"
                           "  Control == timeseries\n"
                           "    Control File == ts.csv\n"
                           "  End Control\n"
                           "End Structure\n"
                           "STRUCTURE == ZONE, Z1, ignored text\n  Culvert File == c.csv\nEnd Structure\n"
                           "STRUCTURE == cell, 42\nEnd Structure\n"
                           "STRUCTURE == nodestring, ns 9\n  Bedload Transport == 1\nEnd Structure\n"))
      << log;

  // As the whole dump is compared, fields not assigned below must still hold what expected() gives
  // them for four structures.
  fvctrl_type::fvctrl w = expected({.nstruct = 4});
  auto& s = w.structur(1);
  // Type words lose their blanks and are put in upper case, while the node string ids after them
  // are kept as typed.
  s.location_type = "LINKEDNODESTRINGS";
  s.nodestring_ids = {"A", "B"};
  s.name = "Weir 1";
  // The id is the second value of the Culvert File line. Without such a line it is the structure's
  // own number, as records 3 and 4 show.
  s.culvert_id = 7;
  s.update_dt = 30.0f;
  s.nlswe_limit = false;
  s.flux_function = "WEIR_DZ";
  s.scalar_function = "SCALE_FACTOR";
  s.scalar_sub_type = 2;
  s.max_open_width = 12.5f;
  // The line is "0, 1", but only index 1 is assigned: the first value equals the one the record
  // starts with. MAX_CONC has a single value, so just index 0 changes there.
  s.min_conc[1] = 1.0f;
  s.max_conc[0] = 10.0f;
  s.scal_fact[0] = 0.5f;
  s.scal_fact[1] = 0.25f;
  s.zone_orientation = {90.0f, 270.0f};
  s.energy_loss_function = "COEFFICIENT";
  s.form_loss_coefficient = 0.4f;
  s.flux_file = "flux.csv";
  s.scalar_file = "scal.csv";
  s.blockage_file = "block.csv";
  s.width_file = "width.csv";
  s.energy_loss_file = "el.csv";
  s.culvert_file = "culv.csv";
  s.polygon_file = "poly.csv";
  // The plain Vertical Distribution File line fills the first of two slots; the line ending in B
  // fills the second.
  s.vertical_distribution_file_a = "v.csv";
  s.vertical_distribution_file_b = "w.csv";
  // Coordinate words are stored as numbers: height is 3 here, and elevation is 0 in the control
  // below.
  s.vertical_coordinate_type = 3;
  s.properties[0] = 1.0f;
  s.properties[1] = 2.0f;
  s.properties[2] = 3.0f;
  s.volume_limit_file = "vol.csv";
  s.bathy_database = "bathy.csv";
  s.external_loop_update = false;
  s.bed_adjust = "LOWEST";
  s.ncontrol = 2;
  // Controls sit in a list counted from 0, whereas structures are reached from 1, so controls[0]
  // is the first sub-block.
  auto& k = s.controls[0];
  k.kind = "SAMPLE_RULE";
  k.sub_type = 3;
  // The sample parameter keeps its case, "Wl", unlike the control parameter and header below,
  // which are put in upper case.
  k.sample_parameter = "Wl";
  k.sample_dt = 60.0f;
  k.sample_point = {100.0, 200.0};
  k.sample_nodestring = "ns1";
  k.max_opening_increment = 0.2f;
  k.trigger_value = 1.5f;
  k.trigger_reset = 1.0f;
  // A separate flag records that the line was present, apart from the value it gave.
  k.trigger_reset_given = true;
  k.control_parameter = "GATE HEIGHT";
  k.control_header = "TIME, OPEN";
  k.response_given = true;
  // Response times are entered in hours and held in seconds, so 0.5 becomes 1800. The second, 0,
  // is raised to 0.001 s and not stored as zero; the log shows it back in hours, 0.001 / 3600 =
  // 0.2777778E-06.
  k.response_parameters = {1800.0f, 0.001f};
  k.control_update_dt = 120.0f;
  k.start_control_state = 0.5f;
  k.control_file = "ctl.csv";
  k.sample_file = "smp.csv";
  k.target_file = "tgt.csv";
  k.sample_vertical_coordinate_type = 0;
  k.sample_vertical_limits = {-5.0f, 5.0f};
  s.controls[1].kind = "TIMESERIES";
  s.controls[1].control_file = "ts.csv";
  auto& z = w.structur(2);
  z.location_type = "ZONE";
  // Just the first id after ZONE is used. The third item, "ignored text", reaches neither the
  // record nor the echoed header line.
  z.zone_ids[0] = "Z1";
  // A structure without a Name line is named after its position in the file.
  z.name = "STRUCTURE_2";
  z.culvert_file = "c.csv";
  z.culvert_id = 0;  // a culvert file without an id
  auto& cell = w.structur(3);
  cell.location_type = "CELL";
  // A cell number goes into the same list as zone ids, and as text, not as an integer.
  cell.zone_ids[0] = "42";
  cell.name = "STRUCTURE_3";
  cell.culvert_id = 3;
  auto& ns = w.structur(4);
  ns.location_type = "NODESTRING";
  // The blank inside the id survives: "ns 9" is not squeezed, though the type word before it would
  // be.
  ns.nodestring_ids[0] = "ns 9";
  ns.name = "STRUCTURE_4";
  ns.culvert_id = 4;
  ns.bedload_transport = true;
  EXPECT_EQ(dump_of(c, "structur("), dump_of(w, "structur("));

  // These lines show what the reader understood, with defaults and conversions applied. The short
  // names must match the log's own spelling and spacing, such as CULVERTFILE without a blank.
  for (const char* line :
       {"STRUCTURE == LINKEDNODESTRINGS, A, B", "  FLUX FUNCTION == WEIR_DZ",
        "  STRUCTURE MIN SCALAR CONCENTRATION ==    0.000000,   1.000000", " SCALAR FILE == scal.csv",
        "  CULVERTFILE == culv.csv, Culvert ID, 7", "  CONTROL == SAMPLE_RULE",
        "  SAMPLE POINT ==    100.0000,    200.0000", "  RESPONSEPARAMETERS ==   0.5000000,   0.2777778E-06",
        "  SAMPLE VERTICAL COORDINATE TYPE == ELEVATION", "END CONTROL", "END STRUCTURE",
        "STRUCTURE == ZONE, Z1", "  CULVERTFILE == c.csv, Culvert ID, 0", "STRUCTURE == CELL, 42",
        "  BEDLOAD TRANSPORT == .TRUE."}) {
    EXPECT_TRUE(logged(line)) << line;
  }
}

// Sample positions and vertical limits are lengths, so under imperial units both must be held in
// metres. Positions stay in double and the limits are rounded to float, which is why the two are
// compared differently.
TEST_F(BlockFile, ImperialSamplePointsAndLimitsAreConvertedFromFeet) {
  ASSERT_TRUE(read(times + "Units == imperial\n"
                           "STRUCTURE == nodestring, 1\n"
                           "  Control == sample\n"
                           "    Sample Point == 1000, 2000\n"
                           "    Sample Vertical Limits == 0, 10\n"
                           "  End Control\n"
                           "End Structure\n"))
      << log;
  // The factor is the single-precision foot widened to double, so its rounding error is carried
  // into every product.
  const double ft = static_cast<double>(0.3048f);  // 0.30480000376701355
  const auto& k = c.structur(1).controls[0];
  EXPECT_EQ(k.sample_point[0], 1000.0 * ft);
  EXPECT_EQ(k.sample_point[1], 2000.0 * ft);
  // Guards the precision: 1000 feet must give about 304.80000377, not the 304.8 that a
  // double-precision foot would lead to. Changing the factor would shift sample points slightly
  // and fail here.
  EXPECT_NE(k.sample_point[0], 304.8);
  EXPECT_EQ(k.sample_vertical_limits[1], static_cast<float>(10.0 * ft));
  // The point is converted and logged once, although it has two coordinates.
  EXPECT_EQ(log_lines("  Sample point in metric units = ").size(), 1u);
  EXPECT_TRUE(logged("  Sample vertical limits =     0.000000    3.048000")) << log;
}

TEST_F(BlockFile, BadStructureLinesAreReportedWithTheirMessages) {
  // A switch can fail in two ways with different messages: NLSWE Limit == 3 is a number but not an
  // allowed value, while x cannot be read as a number. Lists fail as a whole if one item is bad,
  // so "1, x" is an error even though its first value is good.
  expect_reports({
      {"STRUCTURE == NODESTRING\nEnd Structure\n", {at("Error reading structure nodestring id on line", 3)}},
      {"STRUCTURE == linked nodestrings, A\nEnd Structure\n",
       {at("Error reading structure nodestring ids on line", 3)}},
      {"STRUCTURE == linked zones, , B\nEnd Structure\n",
       {at("Error reading structure zone ids on line", 3)}},
      {"STRUCTURE == pipe, a\nEnd Structure\n", {at("Unrecognised structure type on line", 3)}},
      {"STRUCTURE == zone, z\n Flux Function == sluice\nEnd Structure\n",
       {at("Unrecognised structure flux function on line", 4)}},
      {"STRUCTURE == zone, z\n Scalar Function == mix\nEnd Structure\n",
       {at("Unrecognised structure flux function on line", 4)}},
      {"STRUCTURE == zone, z\n Energy Loss Function == none\nEnd Structure\n",
       {at("Unrecognised structure energy loss type on line", 4)}},
      {"STRUCTURE == zone, z\n NLSWE Limit == 3\nEnd Structure\n",
       {at("Error reading structure nlswe limit switch on line", 4)}},
      {"STRUCTURE == zone, z\n NLSWE Limit == x\nEnd Structure\n",
       {at("Error reading nlswe limit switch on line", 4)}},
      {"STRUCTURE == zone, z\n External Loop Update == 2\nEnd Structure\n",
       {at("Error reading external loop update on line", 4)}},
      {"STRUCTURE == zone, z\n Flux File ==\nEnd Structure\n",
       {at("Expecting flux specification filename on line", 4)}},
      {"STRUCTURE == zone, z\n Culvert File == c.csv, seven\nEnd Structure\n",
       {at("Error reading culvert id on line", 4)}},
      {"STRUCTURE == zone, z\n Properties == x, 1\nEnd Structure\n",
       {at("Error reading structure properties on line", 4)}},
      {"STRUCTURE == zone, z\n MIN_CONC == 1, x\nEnd Structure\n",
       {at("Error reading scalar minimum concentration on line", 4)}},
      {"STRUCTURE == zone, z\n Vertical Coordinate Type == up\nEnd Structure\n",
       {at("Unrecognised vertical coordinate type on line", 4)}},
      {"STRUCTURE == zone, z\n Control == weird\n End Control\nEnd Structure\n",
       {at("Unrecognised Structural Logic Definition on line", 4)}},
      {"STRUCTURE == zone, z\n Control == trigger\n Sample DT == soon\n End Control\nEnd Structure\n",
       {at("Error reading sampling timestep on line", 5)}},
      {"STRUCTURE == zone, z\n Control == trigger\n Max Opening Increment == 1.5\n End Control\nEnd "
       "Structure\n",
       {at("Max Opening Increment must be between 0. and 1.", 5)}},
      {"STRUCTURE == zone, z\n Control == trigger\n Response Parameters == 1\n End Control\nEnd Structure\n",
       {at("Error reading response parameters on line", 5)}},
      // END STRUCTURE does not end an open control; the control's END CONTROL and the
      // structure's own end line come after it.
      {"STRUCTURE == zone, z\n Control == trigger\nEnd Structure\n End Control\nEnd Structure\n",
       {"Unrecognised Control flag encountered on line 5 or missing \"END CONTROL\" block command"}},
      // A STRUCTURE line inside a structure is no new structure.
      {"STRUCTURE == zone, z\nSTRUCTURE == zone, y\nEnd Structure\n", {"Unrecognised Structure flag encountered on line 4 or missing \"END STRUCTURE\" block command"}},
  });
}

// An error in or about the header does not make the reader skip the block. Its lines are still
// read into the record, which avoids a chain of follow-up messages about options outside a block;
// the read as a whole still returns false.
TEST_F(BlockFile, AHeaderErrorStillOpensTheStructureBlock) {
  EXPECT_FALSE(read(times + "STRUCTURE == AUTOWEIR\n  Flux Function == weir\nEnd Structure\n"));
  EXPECT_TRUE(
      logged(at("ERROR: For RAVLEN 2022 build and later please specify autoweirs via the Autoweir == 1 "
                "command see line",
                3)));
  // A single report means that Flux Function and End Structure were accepted as part of the open
  // block.
  EXPECT_EQ(reports(), 1);
  EXPECT_EQ(c.structur(1).flux_function, "WEIR");

  SetUp();
  EXPECT_FALSE(read(times + "STRUCTURE == zone, z\n  Bedload Transport == 1\nEnd Structure\n"));
  EXPECT_TRUE(logged(
      at("Bedload transport switch is only applicable to Nodestring structure types. Error on line", 4)));
  // The switch is stored even though it was reported as wrong for a zone, so the record alone does
  // not tell that the line was refused.
  EXPECT_TRUE(c.structur(1).bedload_transport);
}

// Unlike the line errors above, which are counted while reading goes on, this one ends the read at
// once and leaves its text in the error module.
TEST_F(BlockFile, AnUnknownSampleCoordinateTypeStopsTheReader) {
  // The unknown key at the end is a probe: it would add a report if the reader got that far.
  EXPECT_FALSE(read(times +
                    "STRUCTURE == zone, z\n Control == sample\n  Sample Vertical Coordinate Type == up\n"
                    " End Control\nEnd Structure\nBogus Key == 1\n"));
  EXPECT_EQ(fverror_mod::errstr(), "Unknown vertical coordinate type UP");
  EXPECT_EQ(reports(), 0);  // reading stopped at the line
}

// Ten controls fit in a structure. The eleventh must be reported once and skipped up to its own
// End Control, without disturbing the ten already stored or the structure's remaining lines.
TEST_F(BlockFile, AnEleventhControlIsRefusedAndItsSubBlockPassedOver) {
  std::string text = times + "STRUCTURE == zone, z\n";
  // Every control takes three lines, and the eleventh has one more, the unknown option.
  for (int i = 1; i <= 11; ++i) {
    text += " Control == timeseries\n  Control File == c" + std::to_string(i) + ".csv\n";
    if (i == 11) text += "  Bogus == 1\n";  // passed over with the rest of the refused control
    text += " End Control\n";
  }
  text += " Flux Function == weir\nEnd Structure\n";
  EXPECT_FALSE(read(text));
  EXPECT_TRUE(logged(at("Maximum number of controls of a structure is 10 on line", 3 + 10 * 3 + 1))) << log;
  // Just one report: the unknown option inside the skipped control is not reported as well.
  EXPECT_EQ(reports(), 1);
  const auto& s = c.structur(1);
  EXPECT_EQ(s.ncontrol, 10);
  // The last slot still holds the tenth control's file, so the eleventh did not overwrite it.
  EXPECT_EQ(s.controls[9].control_file, "c10.csv");
  EXPECT_EQ(s.flux_function, "WEIR");  // the structure goes on after the passed-over control
}

// Each list is given one item more than it can hold and must be refused whole, leaving the record
// as the header made it. The property list is then read at exactly ten items to show that the
// limit itself is allowed.
TEST_F(BlockFile, AStructureListLongerThanItsRecordIsRefusedAndLeavesTheRecord) {
  using ctrltest::items;
  // The state after the header line alone, including the default name and the culvert id taken
  // from the structure's number.
  fvctrl_type::fvctrl w = expected({.nstruct = 1});
  w.structur(1).location_type = "ZONE";
  w.structur(1).zone_ids[0] = "z";
  w.structur(1).name = "STRUCTURE_1";
  w.structur(1).culvert_id = 1;
  const std::pair<std::string, std::string> cases[] = {
      {"MIN_CONC == " + items(101, "1"), "Maximum number of minimum concentrations is 100 on line 4"},
      {"MAX_CONC == " + items(101, "1"), "Maximum number of maximum concentrations is 100 on line 4"},
      {"SCAL_FACT == " + items(101, "1"), "Maximum number of scalar scale factors is 100 on line 4"},
      {"Properties == " + items(11, "1"), "Maximum number of structure properties is 10 on line 4"},
  };
  for (const auto& [line, msg] : cases) {
    expect_refused("STRUCTURE == zone, z\n" + line + "\nEnd Structure\n", msg, "structur(", w);
  }
  SetUp();
  ASSERT_TRUE(read(times + "STRUCTURE == zone, z\nProperties == " + items(10, "2") + "\nEnd Structure\n"))
      << log;
  // Index 9 is the tenth and last property, so the full list was stored to its end.
  EXPECT_FLOAT_EQ(c.structur(1).properties[9], 2.0f);
}

}  // namespace
