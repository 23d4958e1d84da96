// The .2dm reader: cards, nodestrings and their ids, and refused input with its messages.
#include <algorithm>
#include <iterator>
#include <utility>

#include "mesh/tests/mesh_fixture.hpp"

namespace {

using meshtest::MeshTest;

const std::string two_tri =
    "MESH2D\nE3T 1 1 2 3 1\nE3T 2 3 2 4 1\nND 1 0 0 0\nND 2 1 0 0\nND 3 0 1 0\nND 4 1 1 0\n";

// The tests run the reader alone on a text written as m.2dm, without the later steps of mesh
// construction, then look at the raw record or the error text. The record m is kept between reads
// of one test, so a later read starts from what the earlier one left, even a refused one.
class Rd2dm : public MeshTest {
 protected:
  // extra is the number of empty nodestring places to reserve after those of the file. Success is
  // the absence of the global error flag, so tests that read again after an error reset it first.
  bool read(const std::string& text, int32_t extra = 0) {
    fvgeo_mod::fvmesh_rd2dm(m, write("m.2dm", text), extra);
    return !fverror_mod::errstat;
  }
  fvgeo_type::fvmesh m;
};

TEST_F(Rd2dm, ReadsNodesElementsAndMaterialsInFileOrder) {
  // With two materials per element the E4Q line splits into id 7, nodes 1 2 4 3 and materials 5 6.
  // The ids 7 and 9 differ from the indices 1 and 2, which shows that storage follows file order.
  // The lower-case card and the surplus text after node 5 must both be accepted.
  ASSERT_TRUE(read("MESH2D\nMESHNAME \"x\"\nNUM_MATERIALS_PER_ELEM 2\nE4Q 7 1 2 4 3 5 6\nE3T 9 3 4 5 2 8\n"
                   "nd 1 0 0 1.5\nND 2 10 0 2\nND 3 0 10 3\nND 4 10 10 4\nND 5 5 15 5 extra values\n"));
  EXPECT_EQ(m.NV2, 5);
  EXPECT_EQ(m.NC2, 2);
  EXPECT_EQ(m.Nmat, 2);
  EXPECT_EQ(m.cell.id(1), 7);
  EXPECT_EQ(m.cell.NV(1), 4);
  EXPECT_EQ(m.cell.nd(4, 1), 3);
  EXPECT_EQ(m.cell.mat(1, 1), 5);
  EXPECT_EQ(m.cell.mat(2, 1), 6);
  EXPECT_EQ(m.cell.NV(2), 3);
  // A triangle leaves the fourth node row at 0.
  EXPECT_EQ(m.cell.nd(4, 2), 0);
  EXPECT_EQ(m.cell.mat(2, 2), 8);
  EXPECT_EQ(m.node.id(1), 1);
  EXPECT_DOUBLE_EQ(m.node.x(3, 1), 1.5);
  EXPECT_DOUBLE_EQ(m.node.x(2, 5), 15.0);
}

// The number forms mesh tools and hand edits write, each read to the value the general conversion
// gives: exponents (e, E, Fortran's d), a plus sign, commas and tabs between fields, digits
// beyond a double's exact whole numbers, ids of nine and ten digits.
TEST_F(Rd2dm, ReadsEveryNumberFormToTheValueOfTheGeneralConversion) {
  ASSERT_TRUE(read("MESH2D\nE3T 123456789 1,2\t1234567890 1\nE3T 2 -0 2 3 1\n"
                   "ND 1 3.0e5 6.25E+6 -1.5d-1\nND 2,300001.125,6000000.5,+2\n"
                   "ND\t1234567890\t123456789.01234567890123 0.1234567890123456789012345 .5\n"));
  // Ids and coordinates share one table of doubles, which hold every 32-bit integer exactly. The
  // comparison is exact on purpose: a reader that is off by one unit in the last place fails.
  const std::pair<double, double> read_and_meant[] = {
      {m.cell.id(1), 123456789},    {m.cell.nd(3, 1), 1234567890},
      {m.cell.nd(1, 2), 0},         {m.node.id(3), 1234567890},
      {m.node.x(1, 1), 3.0e5},      {m.node.x(2, 1), 6.25e6},
      {m.node.x(3, 1), -0.15},      {m.node.x(1, 2), 300001.125},
      {m.node.x(3, 2), 2.0},        {m.node.x(1, 3), 123456789.01234567890123},
      {m.node.x(2, 3), 0.1234567890123456789012345}, {m.node.x(3, 3), 0.5}};
  for (size_t k = 0; k < std::size(read_and_meant); ++k)
    EXPECT_EQ(read_and_meant[k].first, read_and_meant[k].second) << "value " << k;
}

TEST_F(Rd2dm, ReadsLinesLongerThan200CharactersWhole) {
  // The third coordinate stands past column 200; a cut line would lose it.
  const std::string pad(220, ' ');
  ASSERT_TRUE(read("MESH2D\nE3T 1 1 2 3 1\nND 1 0 0" + pad + "7.25\nND 2 1 0 0\nND 3 0 1 0\n"));
  EXPECT_DOUBLE_EQ(m.node.x(3, 1), 7.25);
}

TEST_F(Rd2dm, StopsAtBegparamdefInBothPasses) {
  // Text after the card must not be looked at: node 99 and element 3 would raise the counts, and
  // the last line would be refused as unexpected.
  ASSERT_TRUE(read(two_tri + "BEGPARAMDEF\nND 99 5 5 5\nE3T 3 1 2 3 1\nanything\n"));
  EXPECT_EQ(m.NV2, 4);
  EXPECT_EQ(m.NC2, 2);
}

TEST_F(Rd2dm, ReadsAFileWithoutAFinalLineBreakAndWithWindowsOrOldMacLineEnds) {
  std::string t = two_tri;
  t.pop_back();
  ASSERT_TRUE(read(t));
  // The y of node 4 is on the last line, so this shows that the unended line was kept whole.
  EXPECT_DOUBLE_EQ(m.node.x(2, 4), 1.0);
  fverror_mod::reset_for_tests();
  std::string crlf;
  for (char c : two_tri) crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
  ASSERT_TRUE(read(crlf));
  EXPECT_EQ(m.NC2, 2);
  fverror_mod::reset_for_tests();
  std::string cr = two_tri;
  // Without any line feed, a reader that splits only on that character would see the whole file as
  // one line.
  std::replace(cr.begin(), cr.end(), '\n', '\r');
  ASSERT_TRUE(read(cr)) << err();
  EXPECT_EQ(m.NC2, 2);
  EXPECT_DOUBLE_EQ(m.node.x(2, 4), 1.0);
}

TEST_F(Rd2dm, BuildsNodestringsAcrossLinesWithTheirIds) {
  struct tcase {
    std::string lines;
    std::vector<int32_t> nodes;
    std::string id;
  };
  // A negative node id ends the string, and until then further NS lines continue it. After it come
  // a number and then a name: the name wins, blanks inside it included; a number alone is used as
  // a number, so 007 gives 7; otherwise the id is the string's position. A lone word fills the
  // number's place and is not taken as a name. An unreadable field ends the line but not the
  // string, so the 9 after x is dropped. Node 5 is not in two_tri, yet the reader accepts it.
  const std::vector<tcase> cases = {
      {"NS 1 2 3\nNS 4 -5\n", {1, 2, 3, 4, 5}, "1"},
      {"NS 1 2 -3 12 Inflow\n", {1, 2, 3}, "Inflow"},
      {"NS 1 2 -3 12\n", {1, 2, 3}, "12"},
      {"NS 1 2 -3 007\n", {1, 2, 3}, "7"},
      {"NS 1 2 -3\n", {1, 2, 3}, "1"},
      {"NS 1 2 -3 Inflow\n", {1, 2, 3}, "1"},
      {"NS 1 2 -3 Inflow Left bank  \n", {1, 2, 3}, "Left bank"},
      {"NS 1 2 x 9\nNS 3 -4\n", {1, 2, 3, 4}, "1"},
  };
  for (const auto& c : cases) {
    fverror_mod::reset_for_tests();
    ASSERT_TRUE(read(two_tri + c.lines)) << c.lines << err();
    ASSERT_EQ(m.Nns, 1) << c.lines;
    ASSERT_EQ(m.ns[0].nd.size(), static_cast<int64_t>(c.nodes.size())) << c.lines;
    for (size_t k = 0; k < c.nodes.size(); ++k) EXPECT_EQ(m.ns[0].nd(k + 1), c.nodes[k]) << c.lines;
    EXPECT_EQ(m.ns[0].id, c.id) << c.lines;
  }
}

TEST_F(Rd2dm, LeavesRoomForExtraNodestringsAfterThoseOfTheFile) {
  ASSERT_TRUE(read(two_tri + "NS 1 -2\nNS 3 -4 5 Out\n", 3));
  EXPECT_EQ(m.Nns, 5);
  EXPECT_EQ(m.ns[1].id, "Out");
  // The places kept for extra nodestrings follow the file's two and have no node list yet, so code
  // that walks all Nns entries has to check for that.
  EXPECT_FALSE(m.ns[2].nd.allocated());
  EXPECT_EQ(m.ns[4].id, "");
}

// Each refused input with its exact message.
TEST_F(Rd2dm, RefusesBadInputWithMessagesNamingTheProblem) {
  struct tcase {
    std::string text;
    std::string message;
    int32_t extra = 0;
  };
  // One string more than the limit of 500.
  std::string many;
  for (int k = 0; k < 501; ++k) many += "NS 1 -2\n";
  // Line numbers count from the file's first line, and a blank line is itself refused. A comma may
  // separate fields but may not follow the card directly. Names are compared without regard to
  // case, and two strings with different numbers still clash if their names agree. An unended
  // nodestring is reported by the line where it began. Coordinates appear in the message as the
  // file wrote them.
  const std::vector<tcase> cases = {
      {two_tri + "\nND 5 0 0 0\n", "Unexpected line encountered in file: m.2dm, Line 8"},
      {"MESH2D\nND,1 0 0 0\n", "Unexpected line encountered in file: m.2dm, Line 2"},
      {"MESH2D\nCOMMENT x\n", "Unexpected line encountered in file: m.2dm, Line 2"},
      {"MESH2D\nE6T 1 1 2 3 4 5 6 1\n", "Linear elements only expected"},
      {"MESH2D\nE8Q 1 1 2 3 4 5 6 7 8 1\n", "Linear elements only expected"},
      {two_tri + "NS 1 -2 1 inflow\nNS 3 -4 2 INFLOW\n",
       "Duplicated nodestring ID in 2dm file: INFLOW (the nodestrings ending on line 8 of file m.2dm and on line 9 "
       "of file m.2dm)"},
      // a boundary on nodestring 2 found "Unexpected nodestring id 2 in bc 3"
      {two_tri + "NS 1 -2 2\nNS 3 -4 2\n",
       "Duplicated nodestring ID in 2dm file: 2 (the nodestrings ending on line 8 of file m.2dm and on line 9 of "
       "file m.2dm)"},
      // "Cell id 0 is missing from the cell id map", "Cell 2 has no area" later
      {"MESH2D\nE3T 0 1 2 3 1\n", "Element id 0 on line 2 of file m.2dm: element ids are whole numbers from 1"},
      {"MESH2D\nE3T -1 1 2 3 1\n", "Element id -1 on line 2 of file m.2dm: element ids are whole numbers from 1"},
      {"MESH2D\nND 0 0 0 0\n", "Node id 0 on line 2 of file m.2dm: node ids are whole numbers from 1"},
      {"MESH2D\nND 1 1e300 0 0\n", "Node 1 has x 1e300, beyond +/-1.0E+09 m, on line 2 of file m.2dm"},
      {"MESH2D\nND 1 0 -2e9 0\n", "Node 1 has y -2e9, beyond +/-1.0E+09 m, on line 2 of file m.2dm"},
      {"MESH2D\nE3T 1 1 2 3\n",
       "Incomplete element on line 2 of file m.2dm: E3T needs an id, 3 node ids and 1 material id(s)"},
      {"MESH2D\nE4Q 1 1 2 3 x 1\n",
       "Incomplete element on line 2 of file m.2dm: E4Q needs an id, 4 node ids and 1 material id(s)"},
      {"MESH2D\nND 1 0 zero 0\n", "Error reading node (ND id x y z) on line 2 of file m.2dm"},
      {"MESH2D\nND 1 0 0\n", "Error reading node (ND id x y z) on line 2 of file m.2dm"},
      {"MESH2D\nNUM_MATERIALS_PER_ELEM two\n", "Error reading NUM_MATERIALS_PER_ELEM on line 2 of file m.2dm"},
      {"MESH2D\nNUM_MATERIALS_PER_ELEM 0\n",
       "NUM_MATERIALS_PER_ELEM must lie within 1 and 1000, not 0, on line 2 of file m.2dm"},
      {two_tri + "NS 1 0 2 -3\n", "Node id 0 in nodestring on line 8 of file m.2dm"},
      {two_tri + "NS 1 -2\nNS 3 4\n", "Nodestring not ended by a negative node id, from line 9 of file m.2dm", 2},
      {two_tri + many, "Number of requested nodestrings is greater than upper limit (500)."},
  };
  for (const auto& c : cases) {
    fverror_mod::reset_for_tests();
    EXPECT_FALSE(read(c.text, c.extra)) << c.message;
    EXPECT_EQ(err(), c.message);
  }
}

TEST_F(Rd2dm, ReportsAMissingFileThroughTheFileOpener) {
  // No file is written here. The opener's message gives the full path in the model folder, while
  // the error stack starts with the reader's own name.
  fvgeo_mod::fvmesh_rd2dm(m, "absent.2dm");
  ASSERT_TRUE(fverror_mod::errstat);
  EXPECT_EQ(err(), "Unable to open file: " + dir.file("absent.2dm"));
  EXPECT_EQ(fverror_mod::errstack().substr(0, 13), "fvmesh_rd2dm:");
}

TEST_F(Rd2dm, MaterialCountChangingBetweenElementsIsAppliedAsItStandsInBothPasses) {
  // Elements before the card carry one material, those after it two; the record holds two rows.
  ASSERT_TRUE(read("MESH2D\nE3T 1 1 2 3 4\nNUM_MATERIALS_PER_ELEM 2\nE3T 2 3 2 4 5 6\n"
                   "ND 1 0 0 0\nND 2 1 0 0\nND 3 0 1 0\nND 4 1 1 0\n"));
  EXPECT_EQ(m.Nmat, 2);
  EXPECT_EQ(m.cell.mat(1, 1), 4);
  // The row that the first element did not fill reads as 0.
  EXPECT_EQ(m.cell.mat(2, 1), 0);
  EXPECT_EQ(m.cell.mat(2, 2), 6);
}

TEST_F(Rd2dm, CoordinateCheckRefusesOutOfRangeSphericalNodesByPosition) {
  ASSERT_TRUE(read("MESH2D\nE3T 1 1 2 3 1\nND 1 360 0 0\nND 2 -360.5 0 0\nND 3 0 -90 0\n"));
  fvglobal_mod::spherical = true;
  fvgeo_mod::fvmesh_check_coordinates(m);
  EXPECT_EQ(err(), "Out-of-range longitude [-360.,360.] encountered at node:2");
  fverror_mod::reset_for_tests();
  // With node 2 mended the check gets as far as node 3. Node 1 at exactly 360 is never reported,
  // so the longitude limit itself is allowed.
  m.node.x(1, 2) = 10.0;
  m.node.x(2, 3) = 90.25;
  fvgeo_mod::fvmesh_check_coordinates(m);
  EXPECT_EQ(err(), "Out-of-range latitude [-90.,90.] encountered at node:3");
}

TEST_F(Rd2dm, CoordinateCheckWarnsOfACartesianMeshThatLooksLikeDegrees) {
  ASSERT_TRUE(read(two_tri));
  fvgeo_mod::fvmesh_check_coordinates(m);
  EXPECT_FALSE(fverror_mod::errstat);
  EXPECT_EQ(fverror_mod::nwarn.load(), 1);
  // A y of 91 cannot be a latitude, so the mesh no longer looks like degrees. The warning count
  // adds up over calls, and staying at 1 means that this call gave none.
  m.node.x(2, 4) = 91.0;
  fvgeo_mod::fvmesh_check_coordinates(m);
  EXPECT_EQ(fverror_mod::nwarn.load(), 1);
}

}  // namespace
