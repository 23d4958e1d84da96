// DBF records as read, .prj projection records, and the project files of a run.
#include <cstring>

#include "foundation/gen_string.hpp"
#include "gis/tests/gis_test_support.hpp"

namespace {

using gistest::GisTest;
namespace gl = gis_link_mod;
namespace gb = gis_base_mod;

// A DBF table of the fields C(10), N(7), N(5), L(1) with the given records, built byte by byte.
std::string dbf_file(const std::vector<std::string>& records, int32_t stated, size_t extra_header = 0) {
  // Widths add up to 23, and with the leading deletion flag a record is 24 bytes. Every string in
  // records must have exactly that length, because nothing here pads or cuts it.
  struct f {
    const char* name;
    char type;
    int w;
  } fields[] = {{"NAME", 'C', 10}, {"VAL", 'N', 7}, {"BLANK", 'N', 5}, {"FLAG", 'L', 1}};
  std::string h(32, '\0');
  h[0] = 3;
  // The count is the caller's and is not taken from records.size(), so a test can state more rows
  // than it supplies. The copy keeps the host's byte order, which matches the little-endian DBF
  // layout only on a little-endian machine.
  std::memcpy(&h[4], &stated, 4);
  // 33 is the 32-byte file header plus the one terminator byte; with four descriptors of 32 the
  // length is 161 before any extra bytes.
  const uint16_t hl = static_cast<uint16_t>(32 * 4 + 33 + extra_header), rl = 1 + 10 + 7 + 5 + 1;
  std::memcpy(&h[8], &hl, 2);
  std::memcpy(&h[10], &rl, 2);
  for (const f& d : fields) {
    // Zero filling ends the name with a null; the type goes to byte 11 and the width to byte 16 of
    // the descriptor.
    std::string desc(32, '\0');
    std::memcpy(&desc[0], d.name, std::strlen(d.name));
    desc[11] = d.type;
    desc[16] = static_cast<char>(d.w);
    h += desc;
  }
  h += '\x0D';
  // The padding lies behind the terminator but is counted in the header length, so only a reader
  // that uses that length finds the first record.
  h += std::string(extra_header, '\0');
  for (const std::string& r : records) h += r;
  h += '\x1A';
  return h;
}

class RecordTest : public GisTest {
 protected:
  // Runs the DBF reader directly on a file, without opening a layer. The unit has to be open
  // before dbfreadheader, which fills the table description that dbfreadrecord then works from.
  std::vector<std::string> records_of(const std::string& bytes, std::string* out = nullptr) {
    testutil::write_file(dir_.file("t.dbf"), bytes);
    std::vector<std::string> rows;
    const std::string o = output_of([&] {
      gl::dbf_table d;
      d.unit = 0;
      opname(d.unit, "BI", dir_.file("t.dbf"), 1);
      gl::dbfreadheader(d);
      bool finished = false;
      std::string text;
      while (!finished) {
        // A false result has two meanings, told apart by finished: a deleted row, kept as a
        // placeholder so that row positions still match the input, or the end of the table.
        if (gl::dbfreadrecord(d, finished, text)) rows.push_back(text);
        else if (!finished) rows.push_back("(deleted)");
      }
      closer(d.unit);
    });
    if (out) *out = o;
    return rows;
  }
};

TEST_F(RecordTest, DbfRowsBecomeCommaSeparatedTextWithQuotedCharacterValues) {
  // Each string is flag, NAME, VAL, BLANK and FLAG without separators. The rows cover a quote
  // inside a name, a numeric field of asterisks, a deleted row and an empty name with an exponent
  // number.
  const std::vector<std::string> recs = {" AB          12.50     T", " a\"b       *******  1.5?", "*deleted   0000000     F",
                                         "            -3.0e2     F"};
  std::string out;
  const std::vector<std::string> rows = records_of(dbf_file(recs, 4), &out);
  EXPECT_NE(out.find("4 DBF Fields (Name [#/Type/Length]): NAME [1/C/10]  VAL [2/N/7]  BLANK [3/N/5]  FLAG [4/L/1]"),
            std::string::npos)
      << out;
  ASSERT_EQ(rows.size(), 4u);
  // Numbers keep the leading blanks of their field (7 wide, so two before 12.50), a blank number
  // becomes 0, and the logical field gives 0 whether it holds T, F or ?.
  EXPECT_EQ(rows[0], "\"AB\",  12.50,0,0");
  // The inner quote turns into a blank, as it would otherwise end the quoted value early; the
  // asterisks become 0.
  EXPECT_EQ(rows[1], "\"a b\",0,  1.5,0");
  EXPECT_EQ(rows[2], "(deleted)");
  EXPECT_EQ(rows[3], "\"\", -3.0e2,0,0");
}

TEST_F(RecordTest, RecordsStartAfterTheStatedHeaderLengthAndShortTablesWarn) {
  std::string out;
  // Five extra bytes move the first record from byte 161 to 166. The header states 2 records and
  // only one follows, which sets off the warning while the good row is still returned.
  const std::vector<std::string> rows = records_of(dbf_file({" AB          12.50     T"}, 2, 5), &out);
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0], "\"AB\",  12.50,0,0");
  EXPECT_NE(out.find("WARNING 0405 - Insufficient number of records found in .dbf file.  File maybe corrupt."),
            std::string::npos);
  EXPECT_NE(out.find("Found 1, expecting 2."), std::string::npos);
}

// The comparison test below edits this text by searching for exact pieces of it, so a change to a
// parameter or to the spheroid numbers must be repeated there; a piece not found makes replace
// throw.
const char* const mga55 =
    "PROJCS[\"GDA_1994_MGA_Zone_55\",GEOGCS[\"GCS_GDA_1994\",DATUM[\"D_GDA_1994\",SPHEROID[\"GRS_1980\",6378137.0,"
    "298.257222101]],PRIMEM[\"Greenwich\",0.0],UNIT[\"Degree\",0.0174532925199433]],PROJECTION["
    "\"Transverse_Mercator\"],PARAMETER[\"False_Easting\",500000.0],PARAMETER[\"Central_Meridian\",147.0],UNIT["
    "\"Meter\",1.0]]";

TEST(Projection, AProjectedTextParsesIntoItsElements) {
  gb::prjfile p;
  ASSERT_TRUE(gb::parseshpprojection(mga55, p));
  // The names of the two coordinate systems keep their quotes, whereas those of the spheroid,
  // unit, projection and parameters lose them.
  EXPECT_EQ(p.projcs, "\"GDA_1994_MGA_Zone_55\"");
  EXPECT_EQ(p.geogcs.name, "\"GCS_GDA_1994\"");
  EXPECT_EQ(p.geogcs.datum.spheroid.name, "GRS_1980");
  EXPECT_EQ(p.geogcs.datum.spheroid.values, (std::vector<double>{6378137.0, 298.257222101}));
  EXPECT_EQ(p.geogcs.primem.n, 1);
  EXPECT_EQ(p.geogcs.unit.name, "Degree");
  EXPECT_EQ(p.projection.name, "Transverse_Mercator");
  EXPECT_EQ(p.projection.n, 0);
  ASSERT_EQ(p.nparameters, 2);
  EXPECT_EQ(p.parameters[1].name, "Central_Meridian");
  EXPECT_EQ(p.unit.name, "Meter");
  EXPECT_EQ(p.unit.values, (std::vector<double>{1.0}));
}

TEST(Projection, ComparisonIgnoresParameterOrderAndCaseButNotTheFifteenthDigit) {
  std::string swapped = mga55, changed = mga55, lower = mga55;
  const std::string a = "PARAMETER[\"False_Easting\",500000.0]", b = "PARAMETER[\"Central_Meridian\",147.0]";
  // The swap goes through a placeholder: writing b over a directly would leave two copies of b,
  // and the next search would hit the wrong one.
  swapped.replace(swapped.find(a), a.size(), "@");
  swapped.replace(swapped.find(b), b.size(), a);
  swapped.replace(swapped.find("@"), 1, b);
  // Only the last of twelve significant digits changes, a difference of 1e-9 in about 298, and
  // that must already count as another projection.
  changed.replace(changed.find("298.257222101"), 13, "298.257222102");
  for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  gb::prjfile ref, p1, p2, p3, geo;
  ASSERT_TRUE(gb::parseshpprojection(mga55, ref));
  ASSERT_TRUE(gb::parseshpprojection(swapped, p1));
  ASSERT_TRUE(gb::parseshpprojection(changed, p2));
  // The text is put in capitals before parsing, so this shows that the comparison ignores case in
  // names, not that lower-case keywords can be parsed.
  ASSERT_TRUE(gb::parseshpprojection(gen_string::upper_s(lower), p3));
  EXPECT_TRUE(gb::issameshpprojection(ref, p1));
  EXPECT_FALSE(gb::issameshpprojection(ref, p2));
  EXPECT_TRUE(gb::issameshpprojection(ref, p3));
  // A geographic text is read in full; it differs from the projected one.
  ASSERT_TRUE(gb::parseshpprojection("GEOGCS[\"GCS_WGS_1984\",DATUM[\"D_WGS_1984\",SPHEROID[\"WGS_1984\",6378137.0,"
                                     "298.257223563]],PRIMEM[\"Greenwich\",0.0],UNIT[\"Degree\",0.0174532925199433]]",
                                     geo));
  EXPECT_EQ(geo.projcs, "NONE");
  EXPECT_EQ(geo.geogcs.datum.spheroid.n, 2);
  EXPECT_FALSE(gb::issameshpprojection(ref, geo));
  EXPECT_FALSE(gb::issameshpprojection(ref, gb::prjfile{}));
}

class ProjectTest : public GisTest {};

TEST_F(ProjectTest, TheQgisProjectListsInputAndOutputLayersAndIsWellFormedXml) {
  const std::string base = dir_.file("run");
  gl::gis_shpprojection = "GEOGCS[\"x\"]";
  output_of([&] {
    // The fixture initialised with empty paths; this second call supplies the base under which the
    // .wor and .qgs files are looked for below.
    gl::gisinitialise(0, "run", base, base);
    define({{"ID", "Char", 10}});
    int32_t out = gl::gisopenlayer(dir_.file("chk/run_ns_check.shp"), "L", "O ", false);
    gl::giswriteheader(out);
    object({{0, 0}, {1, 1}});
    gl::giso_.ispline = true;
    gl::att_data = "\"a\"";
    gl::giswriteobject(out, gl::giso_);
    gl::giswriterecord(out, gl::giso_);
    gl::giscloselayer(out);
    testutil::write_file(dir_.file("in.mif"), "Version 300\nColumns 1\n  a Char(2)\nData\nPoint 1 1\n");
    testutil::write_file(dir_.file("in.mid"), "\"z\"\n");
    // An empty file is enough: the workspace lists in.tab for the layer that was read from in.mif.
    testutil::write_file(dir_.file("in.tab"), "");
    (void)read_all(dir_.file("in.mif"));
    (void)read_all(dir_.file("in.mif"));
    // The input layer has been read twice and is closed out twice here, yet the exact comparison
    // of the workspace below allows a single Open Table line.
    gl::giscloseinputs(0);
    gl::giscloseinputs(0);
  });
  const std::string wor = testutil::read_file(base + ".wor");
  EXPECT_EQ(wor, "!Workspace\n!Version 600\n!Charset WindowsLatin1\n!Contains GIS input layers from RAVLEN simulation run\n"
                 "Open Table \"in.tab\"\n");
  const std::string qgs = testutil::read_file(base + ".qgs");
  // Sources are written relative to the project's folder, and the geometry letter has been added
  // to the file name.
  EXPECT_NE(qgs.find("<datasource>chk/run_ns_check_L.shp</datasource>"), std::string::npos) << qgs;
  EXPECT_NE(qgs.find("<layername>run_ns_check (L) {1}</layername>"), std::string::npos) << qgs;
  EXPECT_NE(qgs.find("<id>00000000000000001</id>"), std::string::npos);
  EXPECT_NE(qgs.find("<datasource>in.mif</datasource>"), std::string::npos) << qgs;
  // Ids follow the order of opening, output 1 and input 2, so the positions of the layerid entries
  // show which group each layer was put in.
  const size_t in_group = qgs.find("name=\"Input Layers\""), out_group = qgs.find("name=\"Output Layers\"");
  ASSERT_NE(in_group, std::string::npos);
  EXPECT_NE(qgs.find("layerid=\"00000000000000002\"", in_group), std::string::npos);
  EXPECT_GT(qgs.find("layerid=\"00000000000000001\""), out_group);
  EXPECT_EQ(qgs.find("layerid=\"00000000000000003\""), std::string::npos);  // the second opening
  // The parser raises an exception on malformed XML, which makes python3 exit with a non-zero
  // status.
  testutil::write_file(dir_.file("check.py"), "import sys, xml.dom.minidom\nxml.dom.minidom.parse(sys.argv[1])\n");
  if (!gistest::have("python3")) GTEST_SKIP() << "python3 is not on PATH";
  std::string err;
  EXPECT_EQ(testutil::run("python3 '" + dir_.file("check.py") + "' '" + base + ".qgs'", &err), 0) << err;
}

}  // namespace
