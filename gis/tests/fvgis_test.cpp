// The model's GIS layers: templates, projection settings, readers of nodestring, SA/ZN, PO and
// material layers, the message layer, and the check and plot layers.
#include <cmath>
#include <filesystem>

#include "foundation/fvlog_mod.hpp"
#include "foundation/gen_string.hpp"
#include "gis/fvcheck_mod.hpp"
#include "gis/fvgis_mod.hpp"
#include "gis/tests/gis_test_support.hpp"

namespace {

using gistest::GisTest;
namespace gl = gis_link_mod;
namespace fg = fvgis_mod;

// Drives the GIS readers and writers on small layers the tests make themselves, then compares the
// returned arrays, the error state, the text of the files or ogrinfo's view of them. Calls run
// inside output_of, and settings travel through module globals, so a test sets them before the
// call that reads them. Errors stay in fverror_mod until reset_for_tests, which is why a test that
// provokes one error resets before it checks for a clean run or an exact text. Layers must be
// closed before their files are read back. Checks that need GDAL's programs are skipped when these
// are not on PATH.
class FvgisTest : public GisTest {
 protected:
  // The base set-up runs first. The name "run" becomes the prefix of the files a test looks for,
  // and logdir puts the message layer in the test's own directory, so it is found there as
  // run_messages_P.shp or run_messages.mif.
  void SetUp() override {
    GisTest::SetUp();
    fvglobal_mod::fvc = "run";
    fvglobal_mod::gisf = 2;
    fvlog_mod::logdir = dir_.path();
    fg::gisidmsg = fg::gisidzln = 0;
  }
  // The layer ids are globals that outlive a test, so they go back to 0 here too; otherwise the
  // next test could start with the id of a layer that belonged to this one.
  void TearDown() override {
    fg::gisidmsg = fg::gisidzln = 0;
    GisTest::TearDown();
  }
  // A layer of the given objects written through the layer system ({geometry letter, vertices, record}).
  struct obj {
    // 'P', 'L' or 'R' for point, line or region; layer() compares it with these capitals only, so
    // another letter leaves all three shape flags false.
    char kind;
    std::vector<std::pair<double, double>> xy;
    // The attribute record as it goes into att_data, unchanged: values parted by commas in column
    // order, with strings bringing their own double quotes.
    std::string record;
  };
  // The columns are defined before the layer is opened, the header precedes the objects, and each
  // object is followed by its record. A Shapefile layer is split by geometry, so "ns.shp" is read
  // back as ns_L.shp, while a .mif keeps its name and holds points, lines and regions together.
  void layer(const std::string& file, const std::vector<std::tuple<std::string, std::string, int>>& cols,
             const std::vector<obj>& objs) {
    output_of([&] {
      define(cols);
      int32_t id = gl::gisopenlayer(file, "PLR", "O ", false);
      gl::giswriteheader(id);
      for (const obj& o : objs) {
        object(o.xy);
        // The flags are set for each object after its vertices, all three each time, because giso_
        // is shared and would otherwise keep the shape of the object before.
        gl::giso_.ispoint = o.kind == 'P';
        gl::giso_.ispline = o.kind == 'L';
        gl::giso_.isregion = o.kind == 'R';
        gl::att_data = o.record;
        gl::giswriteobject(id, gl::giso_);
        gl::giswriterecord(id, gl::giso_);
      }
      gl::giscloselayer(id);
    });
  }
};

TEST_F(FvgisTest, TheStandardTemplateSetIsWrittenWithFullColumnListsAndOneNullShape) {
  if (!gistest::have("ogrinfo")) GTEST_SKIP() << "ogrinfo is not on PATH";
  output_of([&] { fg::fvgis_write_empty(dir_.path() + "/", ".SHP"); });
  // Each template holds one feature without a usable shape, so the file exists with its full
  // column list; ogrinfo counts that feature as 1.
  for (const char* f : {"3d_po_empty_P", "2d_ns_empty_L", "2d_mat_empty_R", "2d_sa_empty_P", "2d_sa_empty_R",
                        "2d_zn_empty_R", "2d_zln_empty_P", "2d_zln_empty_L", "2d_zln_empty_R"}) {
    const std::string info = gistest::ogrinfo(dir_.file(std::string(f) + ".shp"));
    EXPECT_NE(info.find("Feature Count: 1"), std::string::npos) << f << "\n" << info;
  }
  const std::string po = gistest::ogrinfo(dir_.file("3d_po_empty_P.shp"));
  for (const char* c : {"Type: String (20.0)", "Label: String (30.0)", "Comment: String (250.0)", "Vert_min: Real (16.5)",
                        "Vert_max: Real (16.5)"})
    EXPECT_NE(po.find(c), std::string::npos) << c << "\n" << po;
  // The folder comes without a closing slash here and with one above; both must put the files
  // inside it. The MIF form has no _L suffix, and its header ends at Data with no object after it.
  output_of([&] { fg::fvgis_write_empty(dir_.file("m"), ".MIF"); });
  EXPECT_EQ(testutil::read_file(dir_.file("m/2d_ns_empty.mif")),
            "Version 300\nCharset \"WindowsLatin1\"\nDelimiter \",\"\n\nColumns 2\n  ID Char(100)\n  Flags Char(3)\nData\n\n");
  int32_t id = 0;
  // "Messages" is not accepted as a template name: the id stays 0, so there is no layer to close,
  // and the error flag is raised.
  output_of([&] { fg::tdwr_empty_gis_file("Messages", dir_.file("x_"), "_e", "P", ".SHP", id); });
  EXPECT_EQ(id, 0);
  EXPECT_TRUE(fverror_mod::errstat);
}

TEST_F(FvgisTest, TemplateNamesFollowTheNameWordAndTheZeroDPrefixOfRl) {
  int32_t id = 0;
  output_of([&] {
    // With the word RL the "2d_" at the end of the path turns into "0d_", giving 0d_rl_empty.mif;
    // LFCSH_PTS below keeps the prefix but loses its ending, giving 2d_lfcsh_empty.mif. The layer
    // is handed back open, so the caller has to close it before the file can be read.
    fg::tdwr_empty_gis_file("RL", dir_.path() + "/2d_", "_empty", "L", ".MIF", id);
    gl::giscloselayer(id);
    fg::tdwr_empty_gis_file("LFCSH_PTS", dir_.path() + "/2d_", "_empty", "P", ".MIF", id);
    gl::giscloselayer(id);
  });
  EXPECT_TRUE(testutil::read_file(dir_.file("0d_rl_empty.mif")).find("  Name Char(32)") != std::string::npos);
  EXPECT_TRUE(testutil::read_file(dir_.file("2d_lfcsh_empty.mif")).find("Columns 4") != std::string::npos);
}

TEST_F(FvgisTest, NodestringLayersReadIntoModelUnitsWithTheirBoundaryFlag) {
  const std::string file = dir_.file("ns.shp");
  layer(file, {{"ID", "Char", 30}, {"Type", "Char", 4}},
        {{'L', {{180, 0}, {90, 45}}, "\"ns1\",\"bd\""}, {'P', {{1, 1}}, "\"p\",\"\""},
         {'L', {{0, 0}, {1, 1}, {2, 0}}, "\"ns2\",\"BDX\""}});
  // Switched on only after the layer is written, so the file holds degrees and the reader turns
  // them into radians: 180 becomes pi and 45 becomes pi / 4.
  fvglobal_mod::spherical = true;
  std::vector<fg::fvgis_poly> ns;
  output_of([&] {
    // The scan gives the count by which the caller sizes the array before the read. It is 2
    // because the point went to ns_P.shp, not to the line layer.
    const int32_t n = fg::fvgis_scan_nsfile(dir_.file("ns_L.shp"));
    ASSERT_EQ(n, 2);
    ns.resize(static_cast<size_t>(n));
    fg::fvgis_read_nsfile(dir_.file("ns_L.shp"), n, ns);
  });
  ASSERT_FALSE(fverror_mod::errstat) << fverror_mod::errstr();
  EXPECT_EQ(ns[0].id, "ns1");
  // "bd" marks a boundary whatever its case, but the whole value must match: "BDX" on the second
  // line does not count.
  EXPECT_TRUE(ns[0].boundary);
  EXPECT_FALSE(ns[1].boundary);
  // The vertex array counts from 1, with x or y as the first index and the vertex as the second,
  // so xy(2, 2) is the y of the second vertex.
  EXPECT_DOUBLE_EQ(ns[0].xy(1, 1), 3.141592653589793);
  EXPECT_DOUBLE_EQ(ns[0].xy(2, 2), 3.141592653589793 / 4);
  EXPECT_EQ(ns[1].xy.ubound(2), 3);
}

TEST_F(FvgisTest, ADuplicatedNodestringIdIsAnErrorWithAPointInTheMessageLayer) {
  layer(dir_.file("d.shp"), {{"ID", "Char", 30}, {"Type", "Char", 4}},
        {{'L', {{0, 0}, {2, 0}}, "\"a\",\"\""}, {'L', {{0, 0}, {0, 4}}, "\"a\",\"\""}});
  std::vector<fg::fvgis_poly> ns(2);
  output_of([&] {
    // The message layer has to exist before the read for the error to get its point, and has to be
    // closed before ogrinfo looks at it. The argument picks the format: 2 gives a Shapefile here,
    // 1 gives a MIF in the units test below.
    fg::fvgis_create_messages(2);
    fg::fvgis_read_nsfile(dir_.file("d_L.shp"), 2, ns);
    fg::fvgis_close_all();
  });
  EXPECT_TRUE(fverror_mod::errstat);
  EXPECT_NE(fverror_mod::errstr().find("Duplicated nodestring id a, in layer"), std::string::npos);
  // The duplicate is recorded as an error but the read returns, and the first nodestring keeps its
  // id.
  EXPECT_EQ(ns[0].id, "a");
  if (!gistest::have("ogrinfo")) GTEST_SKIP() << "ogrinfo is not on PATH";
  const std::string info = gistest::ogrinfo(dir_.file("run_messages_P.shp"));
  EXPECT_NE(info.find("Message (String) = Duplicated nodestring id a"), std::string::npos) << info;
  // The point lies on the second, repeated line, halfway between (0, 0) and (0, 4); the middle of
  // the first line would be (1, 0).
  EXPECT_NE(info.find("POINT (0 2)"), std::string::npos) << info;
}

TEST_F(FvgisTest, SaZnAndPoLayersKeepFileOrderCaseRulesAndVerticalRanges) {
  layer(dir_.file("sa.mif"), {{"Name", "Char", 30}},
        {{'R', {{0, 0}, {0, 1}, {1, 1}, {0, 0}}, "\"Zone1\""}, {'P', {{5, 5}}, "\"pt\""}, {'L', {{0, 0}, {1, 1}}, "\"l\""}});
  std::array<int32_t, 2> counts{};
  output_of([&] { fg::fvgis_scan_safile(counts, dir_.file("sa.mif")); });
  // One region and one point are counted; the line in the same .mif is passed over, so two entries
  // are enough for the read.
  EXPECT_EQ(counts, (std::array<int32_t, 2>{1, 1}));
  std::vector<fg::fvgis_poly> sa(2);
  output_of([&] { fg::fvgis_read_gis_sazn(dir_.file("sa.mif"), sa); });
  EXPECT_EQ(sa[0].id, "Zone1");
  // The closed ring has 4 vertices, the last equal to the first, and one more is appended, which
  // makes 5.
  EXPECT_EQ(sa[0].xy.ubound(2), 5);  // the ring and the copy of its second vertex
  EXPECT_EQ(sa[1].id, "pt");
  EXPECT_EQ(sa[1].xy(1, 1), 5.0);

  layer(dir_.file("dup.mif"), {{"Name", "Char", 30}},
        {{'P', {{0, 0}}, "\"Zone1\""}, {'P', {{1, 0}}, "\"ZONE1\""}});
  std::vector<fg::fvgis_poly> d(2);
  output_of([&] { fg::fvgis_read_gis_sazn(dir_.file("dup.mif"), d); });
  // Ids are compared without regard to case, so ZONE1 repeats Zone1. The message quotes the later
  // spelling, and a stored id keeps the case of the file, as sa[0] shows.
  EXPECT_NE(fverror_mod::errstr().find("Duplicated GIS point id ZONE1"), std::string::npos) << fverror_mod::errstr();
  // The recorded error has to go, or the clean-run check after the PO read would fail on it.
  fverror_mod::reset_for_tests();

  layer(dir_.file("po.mif"), {{"Type", "Char", 20}, {"Label", "Char", 30}, {"Comment", "Char", 50}},
        {{'P', {{1, 2}}, "\"x\",\"pa\",\"\""}, {'P', {{3, 4}}, "\"x\",\"PA\",\"\""}, {'R', {{0, 0}, {1, 0}, {0, 1}, {0, 0}}, "\"r\",\"r\",\"\""}});
  fvglobal_mod::is_imperial = true;
  fv::farray<double, 2> v(5, 2);
  std::vector<std::string> names(2);
  output_of([&] { fg::fvgis_read_gis_po(dir_.file("po.mif"), v, names); });
  ASSERT_FALSE(fverror_mod::errstat) << fverror_mod::errstr();
  // Labels are put in capitals, so "pa" and "PA" are the same name: it appears once and the second
  // entry is empty. The region in the layer takes no entry.
  EXPECT_EQ(names, (std::vector<std::string>{"PA", ""}));
  // Imperial input is scaled to metres by the single-precision 0.3048f, so the expected value has
  // to use the same float; the double 0.3048 differs from about the ninth digit on.
  EXPECT_DOUBLE_EQ(v(1, 1), 1.0 * static_cast<double>(0.3048f));
  // A layer with three attributes has no vertical limits, so rows 4 and 5 hold the open range from
  // 0 to 99999.
  EXPECT_EQ(v(4, 2), 0.0);
  EXPECT_EQ(v(5, 2), 99999.0);

  // Four attributes fit neither form, the one with three columns or the one that adds the two
  // vertical limits, so the layer is refused.
  layer(dir_.file("po4.shp"), {{"a", "Char", 2}, {"b", "Char", 2}, {"c", "Char", 2}, {"d", "Char", 2}},
        {{'P', {{1, 2}}, "1,2,3,4"}});
  output_of([&] { fg::fvgis_read_gis_po(dir_.file("po4_P.shp"), v, names); });
  EXPECT_EQ(fverror_mod::errstr(), "GIS PO points should have either 3 or 5 attributes");
}

TEST_F(FvgisTest, MaterialInputsApplyInOrderAndRefuseUnknownIds) {
  layer(dir_.file("mat.shp"), {{"Material", "Integer", 0}},
        {{'R', {{0, 0}, {0, 2}, {2, 2}, {2, 0}, {0, 0}}, "3"}, {'R', {{1, 1}, {1, 3}, {3, 3}, {3, 1}, {1, 1}}, "4"}});
  const std::vector<double> x = {0.5, 1.5, 2.5, 5.0}, y = {0.5, 1.5, 2.5, 5.0};
  std::vector<int32_t> mat(4, 1);
  fg::material_settings s;
  // The inputs work in this order, each over the result of the one before. SETMAT first gives
  // every point 2, then the polygons overwrite the points they contain.
  s.inputs = {"SETMAT", dir_.file("mat_R.shp")};
  s.set_mat_id = 2;
  s.block_ids = {{2, 0}, {3, 4}};
  output_of([&] { fg::fvgis_material(s, {x, y, mat}); });
  ASSERT_FALSE(fverror_mod::errstat) << fverror_mod::errstr();
  // Point (0.5, 0.5) lies in the first square only and gets 3. Point (1.5, 1.5) lies in both and
  // takes 4 from the later one, (2.5, 2.5) lies in the second only, and (5, 5) lies in neither and
  // keeps the 2 of SETMAT.
  EXPECT_EQ(mat, (std::vector<int32_t>{3, 4, 4, 2}));

  s.inputs = {"SETMAT"};
  // SET MAT accepts an id only as the first of its block, so 4 in {3, 4} is refused, although a
  // polygon with material 4 was accepted above.
  s.set_mat_id = 4;  // only the second id of its block
  output_of([&] { fg::fvgis_material(s, {x, y, mat}); });
  EXPECT_EQ(fverror_mod::errstr(), "Material ID 4 using SET MAT == not specified in control file.");
  fverror_mod::reset_for_tests();
  s.inputs = {dir_.file("mat_R.shp")};
  // Naming a material block inactive cannot be combined with a GIS layer as input, even when the
  // id itself belongs to a known block.
  s.inactive = {4};
  output_of([&] { fg::fvgis_material(s, {x, y, mat}); });
  EXPECT_EQ(fverror_mod::errstr(),
            "Inactive material block specification, ID 4 is not supported with external GIS material layers.");
  fverror_mod::reset_for_tests();
  // A .csv name is handled as a polygon file instead of a GIS layer, and its error names MATERIAL
  // POLYGON FILE.
  s.inputs = {"polys.csv"};
  output_of([&] { fg::fvgis_material(s, {x, y, mat}); });
  EXPECT_NE(fverror_mod::errstr().find("MATERIAL POLYGON FILE"), std::string::npos);
}

TEST_F(FvgisTest, MessagesAndProjectionsFollowTheModelUnits) {
  fvglobal_mod::spherical = true;
  output_of([&] {
    fg::fvgis_create_messages(1);
    // A repeated call must do no harm: the .mid compared below holds exactly one record, the
    // message added after it.
    fg::fvgis_create_messages(1);
    double x = 3.141592653589793 / 2, y = 0.0;
    // x and y are changed in place: they go in as radians and come back in the layer's degrees, pi
    // / 2 as 90. The caller's variables no longer hold model units after the call.
    fg::fvgis_add_message(x, y, "said \"hi\"");
    EXPECT_DOUBLE_EQ(x, 90.0);
    fg::fvgis_close_all();
  });
  // A double quote inside the text is doubled in the .mid, and the whole value is put in quotes.
  EXPECT_EQ(testutil::read_file(dir_.file("run_messages.mid")), "\"said \"\"hi\"\"\"\n");
  EXPECT_NE(testutil::read_file(dir_.file("run_messages.mif")).find("Point        90.000000        0.000000"),
            std::string::npos);

  // The first CoordSys line wins, even when indented; the later "CoordSys x" must not replace it.
  testutil::write_file(dir_.file("proj.mif"), "Version 300\n  CoordSys Earth Projection 1, 104\nCoordSys x\n");
  fg::fvgis_set_mi_projection(dir_.file("proj.mif"));
  EXPECT_EQ(gl::gis_miprojection, "COORDSYS EARTH PROJECTION 1, 104");
  // The second form is for comparing: capitals without blanks and, as the next case shows, without
  // the quotes round the unit, so 'm' becomes M.
  EXPECT_EQ(gl::gis_miprojectioncheck, "COORDSYSEARTHPROJECTION1,104");
  // Text that starts with CoordSys is taken as the projection itself instead of as a file name.
  fg::fvgis_set_mi_projection("CoordSys Earth Projection 8, 33, 'm', 147, 0");
  EXPECT_EQ(gl::gis_miprojectioncheck, "COORDSYSEARTHPROJECTION8,33,M,147,0");
  testutil::write_file(dir_.file("empty.prj"), "");
  // Given a .shp name, the function looks for the .prj of the same name beside it; that file
  // exists but is empty, so no projection is found.
  fg::fvgis_set_shp_projection(dir_.file("empty.shp"));
  EXPECT_EQ(fverror_mod::errstr(), "ERROR 2104 - CoordSys line could not be found in \"SHP Projection\" .prj file.");
}

TEST_F(FvgisTest, AnInputWhoseProjectionDiffersWarnsOrEndsTheRun) {
  layer(dir_.file("a.shp"), {{"ID", "Char", 4}}, {{'P', {{0, 0}}, "\"a\""}});
  // Written after the layer, so that this text is the projection found beside a_P.shp whatever the
  // layer writer left there.
  testutil::write_file(dir_.file("a_P.prj"), "GEOGCS[\"GCS_WGS_1984\",UNIT[\"Degree\",0.0174532925199433]]\n");
  gl::prjcompare_method = 2;
  fg::fvgis_set_shp_projection("GEOGCS[\"GCS_WGS_1984\",UNIT[\"Degree\",0.0174532925199433]]");
  std::string out = output_of([&] { (void)read_all(dir_.file("a_P.shp")); });
  EXPECT_EQ(out.find("0305"), std::string::npos) << out;
  // Only the last digit of the degree factor differs, 434 against 433, and comparison method 2
  // already reports it.
  fg::fvgis_set_shp_projection("GEOGCS[\"GCS_WGS_1984\",UNIT[\"Degree\",0.0174532925199434]]");
  out = output_of([&] { (void)read_all(dir_.file("a_P.shp")); });
  EXPECT_NE(out.find("WARNING 0305 - Projection of .shp file is different"), std::string::npos) << out;
  // This flag turns the warning into an error that ends the program with code 1. The exit is
  // watched in a child process whose stderr is matched, so the child sends its stdout there first.
  gis_base_mod::gispc_error = true;
  EXPECT_EXIT((gistest::stdout_to_stderr(), read_all(dir_.file("a_P.shp"))), ::testing::ExitedWithCode(1),
              "ERROR 0305 - Projection of .shp file is different");
}

// The projection as GDAL's tools write it: gdalsrsinfo prints the WKT for people, an empty line
// first and then one element per indented line; ogr2ogr writes a layer's .prj on one line.
TEST_F(FvgisTest, AProjectionSpreadOverLinesIsReadWholeAndMatchesTheLayersOfItsSystem) {
  if (!gistest::have("gdalsrsinfo") || !gistest::have("ogr2ogr")) GTEST_SKIP() << "GDAL's tools are not on PATH";
  const std::string prj = dir_.file("model.prj"), one_line = dir_.file("one.prj");
  ASSERT_EQ(testutil::run("gdalsrsinfo -o wkt_esri EPSG:28355 > '" + prj + "'"), 0);
  ASSERT_EQ(testutil::run("gdalsrsinfo --single-line -o wkt_esri EPSG:28355 > '" + one_line + "'"), 0);
  // Guards the premise of the test: if the tool no longer began with an empty line, the checks
  // below would pass without trying that layout.
  ASSERT_EQ(testutil::read_file(prj).substr(0, 1), "\n") << "the tool's layout has changed";
  std::string single = testutil::read_file(one_line);
  while (!single.empty() && (single.back() == '\n' || single.back() == ' ')) single.pop_back();

  output_of([&] { fg::fvgis_set_shp_projection(prj); });
  ASSERT_FALSE(fverror_mod::errstat) << fverror_mod::errstr();
  // The lines are joined without the indentation and put in capitals, so the result equals the
  // tool's one-line form.
  EXPECT_EQ(gl::gis_shpprojection, gen_string::upper_s(single));
  EXPECT_EQ(gl::gis_shpprojection_params.projcs, "\"GDA_1994_MGA_ZONE_55\"");
  EXPECT_EQ(gl::gis_shpprojection_params.nparameters, 5);

  // A layer made by ogr2ogr in the same system opens without a projection warning, by either
  // comparison, and so does one whose .prj is the tool's multi-line text.
  testutil::write_file(dir_.file("l.csv"), "WKT,ID\n\"LINESTRING (0 0, 10 0)\",a\n");
  // -a_srs only labels the layer with the system and leaves the coordinates as they are; ogr2ogr
  // writes l.prj along with l.shp.
  ASSERT_EQ(testutil::run("cd '" + dir_.path() + "' && ogr2ogr -f 'ESRI Shapefile' -a_srs EPSG:28355 -nlt LINESTRING l.shp l.csv"), 0);
  for (int method : {1, 2}) {
    gl::prjcompare_method = method;
    const std::string out = output_of([&] { (void)read_all(dir_.file("l.shp")); });
    EXPECT_EQ(out.find("0305"), std::string::npos) << "method " << method << ": " << out;
  }
  // ogr2ogr has already made l.prj, so the copy must be allowed to overwrite it. The comparison
  // method is still 2 from the loop.
  std::filesystem::copy_file(prj, dir_.file("l.prj"), std::filesystem::copy_options::overwrite_existing);
  const std::string out = output_of([&] { (void)read_all(dir_.file("l.shp")); });
  EXPECT_EQ(out.find("0305"), std::string::npos) << out;
}

TEST_F(FvgisTest, CheckLayersDrawTheDomainInLayerUnits) {
  fvcheck_mod::check_domain d;
  // Lengths are in metres, chosen as multiples of 30.48 so that they come out as about 100 and 200
  // feet in the layers.
  d.nodes.x = {0, 30.48, 30.48, 0, 60.96};
  d.nodes.y = {0, 0, 30.48, 30.48, 0};
  d.nodes.idx2 = {1, 2, 3, 4, 5};
  d.cells.idx2 = {1, 2};
  d.cells.nv = {4, 3};
  // Node numbers count from 1. The second cell is a triangle, so nv is 3 and its fourth place is
  // filled with 0, which is no node.
  d.cells.nodes = {{1, 2, 3, 4}, {2, 5, 3, 0}};
  d.cells.cx = {15.24, 40.0};
  d.cells.cy = {15.24, 10.0};
  d.cells.mat = {1, 2};
  d.cells.zb = {-1.5f, 2.0f};
  d.cells.rough = {0.03f, 0.02f};
  d.faces.idx2 = {1, 2};
  d.faces.node1 = {1, 2};
  d.faces.node2 = {2, 5};
  d.faces.autoweir = {false, true};
  // Q fills the first of the two lists and is looked for in the line layer, QC fills the second
  // and is looked for in the point layer, and W10 leaves both empty.
  d.boundaries = {{"Q", 1, 0, "flow.csv", "ns1", {1, 2}, {}, "ns1"}, {"QC", 301, 0, "in.csv", "", {}, {2}, "cellin"},
                  {"W10", 201, 0, "", "", {}, {}, ""}};
  d.nodestrings = {{"ns1", {1, 2, 5}}};
  d.structures = {{{{1, 2}, {2}}}};
  fg::gis_settings ctrl;
  ctrl.gis_format = 2;
  ctrl.check_dir = dir_.path();
  ctrl.write_check_files = true;
  ctrl.autoweir = true;
  fvglobal_mod::is_imperial = true;
  output_of([&] {
    fvcheck_mod::fvcheck_checkfile(d, ctrl);
    fg::fvgis_autoweir_checkfile(d.faces, d.nodes, ctrl);
  });
  ASSERT_FALSE(fverror_mod::errstat) << fverror_mod::errstr();
  if (!gistest::have("ogrinfo")) GTEST_SKIP() << "ogrinfo is not on PATH";
  const std::string mesh = gistest::ogrinfo(dir_.file("run_mesh_check_R.shp"));
  EXPECT_NE(mesh.find("Feature Count: 2"), std::string::npos) << mesh;
  EXPECT_NE(mesh.find("IDX2 (String) = 2"), std::string::npos) << mesh;
  EXPECT_NE(mesh.find("CTRDX (Real) = 50.00000"), std::string::npos) << mesh;
  // The bed level is converted like a length, -1.5 / 0.3048 = -4.92126, while the roughness 0.03
  // is written as it stands.
  EXPECT_NE(mesh.find("ZB (Real) = -4.92126"), std::string::npos) << mesh;
  EXPECT_NE(mesh.find("BRough (Real) = 0.03000"), std::string::npos) << mesh;
  // 30.48 divided by the single-precision 0.3048f gives 99.9999987641032 and not 100, so the
  // expected text carries the float's error.
  EXPECT_NE(mesh.find("POLYGON ((0 0,99.9999987641032 0.0,"), std::string::npos) << mesh;
  const std::string bcl = gistest::ogrinfo(dir_.file("run_bc_check_L.shp"));
  EXPECT_NE(bcl.find("Feature Count: 2"), std::string::npos) << bcl;
  EXPECT_NE(bcl.find("Source (String) = flow.csv"), std::string::npos) << bcl;
  const std::string bcp = gistest::ogrinfo(dir_.file("run_bc_check_P.shp"));
  EXPECT_NE(bcp.find("ID (String) = cellin"), std::string::npos) << bcp;
  EXPECT_NE(gistest::ogrinfo(dir_.file("run_ns_check_L.shp")).find("LINESTRING (0 0,99.9999987641032 0.0,199.999997528206 0.0)"),
            std::string::npos);
  // The structure lists two entries on one side and one on the other, which gives 2 + 1 = 3
  // regions.
  EXPECT_NE(gistest::ogrinfo(dir_.file("run_1d_to_2d_check_R.shp")).find("Feature Count: 3"), std::string::npos);
  // Only the second face has its autoweir flag set, so one line is drawn.
  EXPECT_NE(gistest::ogrinfo(dir_.file("run_autoweir_check_L.shp")).find("Feature Count: 1"), std::string::npos);
}

TEST_F(FvgisTest, PlotLayersWriteEachPointSetOnceAndOneLinePerListedNodestring) {
  fg::plot_control vpc;
  vpc.folder = dir_.path() + "/";
  vpc.gis_name = "gis/run_PLOT";
  // A control entry has fixed columns: the id padded with blanks to 30 characters, then the text.
  // An id longer than 30 would make the unsigned difference wrap round, so ids here must stay
  // within it.
  auto entry = [](const std::string& id, const std::string& text) { return id + std::string(30 - id.size(), ' ') + text; };
  vpc.points = {entry("a", "H_V_"), entry("b", "H_"), entry("c", "T_")};
  vpc.lines = {entry("NSone", "Q_")};
  // The second output repeats the points of the first and must add nothing, and "z" is not among
  // the listed points; a, b and c make the 3 features expected.
  std::vector<fg::plot_output> outs = {{true, 1, 1, {"a", "b"}, {0, 1}, {0, 1}}, {true, 1, 1, {"a", "b"}, {0, 1}, {0, 1}},
                                       {true, 4, 2, {"z"}, {9}, {9}}, {true, 1, 2, {"c"}, {2}, {2}}};
  fg::check_nodes nodes{{0, 1, 2}, {0, 0, 0}, {1, 2, 3}};
  std::filesystem::create_directories(dir_.file("gis"));
  output_of([&] {
    fg::fvgis_plot_points(outs, vpc);
    // A nodestring is matched with its entry through the prefix NS, so "one" answers to "NSone",
    // while "two" has no entry and gets no line.
    fg::fvgis_plot_lines({{"one", {1, 2, 3}}, {"two", {1, 2}}}, nodes, vpc);
  });
  if (!gistest::have("ogrinfo")) GTEST_SKIP() << "ogrinfo is not on PATH";
  const std::string p = gistest::ogrinfo(dir_.file("gis/run_PLOT_P.shp"));
  EXPECT_NE(p.find("Feature Count: 3"), std::string::npos) << p;
  EXPECT_NE(p.find("Source (String) = T_"), std::string::npos) << p;
  const std::string l = gistest::ogrinfo(dir_.file("gis/run_PLOT_L.shp"));
  EXPECT_NE(l.find("Feature Count: 1"), std::string::npos) << l;
  EXPECT_NE(l.find("ID (String) = NSone"), std::string::npos) << l;

  const std::vector<double> xs = {0.0, 0.005, 0.0}, ys = {0.0, 0.0, 0.0};
  const std::vector<float> zs = {1.0f, 2.0f, 3.0f};
  bool used[3] = {false, false, false};
  float z = 0.0f;
  // The nearest point is x = 0.005, exactly 0.005 away, so a distance equal to the tolerance does
  // not count as found, and z receives the given fallback of -1.
  EXPECT_FALSE(fg::fvgis_find_points(0.01, 0.0, -1.0f, xs, ys, zs, used, 3, z, 0.005));
  EXPECT_EQ(z, -1.0f);
  // All three points lie within 0.005 of x = 0.004, and the second is nearest at 0.001. The result
  // is still the first in the list, with z = 1, and that point is marked in used.
  EXPECT_TRUE(fg::fvgis_find_points(0.004, 0.0, -1.0f, xs, ys, zs, used, 3, z, 0.005));
  EXPECT_EQ(z, 1.0f);
  EXPECT_TRUE(used[0]);
}

}  // namespace
