// NetCDF result files and the global mass CSV written from the tiny domain: the layout as
// ncdump shows it, the records as the netCDF library reads them back, and the files' closing.
#include <gtest/gtest.h>
#include <netcdf.h>

#include <cmath>
#include <string>
#include <vector>

#include "foundation/fverror_mod.hpp"
#include "foundation/fvglobal_mod.hpp"
#include "foundation/tests/test_util.hpp"
#include "foundation/util_gen_mod_time.hpp"
#include "output/fvout_mod.hpp"
#include "output/tests/output_fixture.hpp"

namespace {

// run() takes the outputs through building, opening and writing, and leaves them open. A test then
// calls fvout_destruct, which closes the files, before it looks at them through ncdump or read().
// Tests build their cells before run(), since state() passes on whatever the fixture holds at each
// write.
class ResultFiles : public outtest::OutputTest {
 protected:
  void SetUp() override {
    OutputTest::SetUp();
    outtest::layout_with_scalars();
    ASSERT_TRUE(make_node()) << err();
  }
  /// Build, open and write the outputs at the given model times [s]; the files stay open.
  void run(const std::vector<fvctrl_type::output>& blocks, const std::vector<double>& times) {
    // The clock must stand at the first output time before the outputs are built.
    fvglobal_mod::t = times.front();
    set_blocks(blocks);
    construct();
    // A failing ASSERT here leaves only run(), not the calling test, so later checks may fail as
    // well.
    ASSERT_FALSE(fverror_mod::errstat) << err();
    fvout_mod::fvout_openout(outputs, mesh);
    for (double t : times) {
      fvglobal_mod::t = t;
      fvout_mod::fvout_wrtout(outputs, state());
      ASSERT_FALSE(fverror_mod::errstat) << err();
    }
  }
  // The default type gives the cell-centred file; the node-centred test passes its own. The hourly
  // interval makes 0 and 3600 s both due.
  static fvctrl_type::output netcdf(std::vector<std::string> params, bool compress = true, int32_t type = 7) {
    auto o = block(type, std::move(params), "run.nc");
    o.output_interval = 3600.0f;
    o.output_compression = compress;
    return o;
  }
  std::string ncdump(const std::string& options) {
    std::string out;
    const int rc = testutil::run("ncdump " + options + " " + dir.file("run.nc"), &out);
    EXPECT_EQ(rc, 0) << out;
    return out;
  }
  // A plain substring match, so a line is found wherever it stands in the dump.
  static bool has(const std::string& text, const std::string& line) {
    return text.find(line) != std::string::npos;
  }
  /// A variable of the closed file, read whole.
  template <class T>
  std::vector<T> read(const std::string& var) {
    int ncid = 0, varid = 0, ndims = 0;
    std::vector<T> v;
    EXPECT_EQ(nc_open(dir.file("run.nc").c_str(), NC_NOWRITE, &ncid), NC_NOERR);
    EXPECT_EQ(nc_inq_varid(ncid, var.c_str(), &varid), NC_NOERR) << var;
    nc_inq_varndims(ncid, varid, &ndims);
    std::vector<int> dims(static_cast<size_t>(ndims));
    nc_inq_vardimid(ncid, varid, dims.data());
    // The values come back flattened with the first dimension slowest, so time comes before cells.
    // With 3 cells, cell c of record r, both counted from 0, is at 3r + c. A variable without
    // dimensions gives one value.
    size_t n = 1;
    for (int d : dims) {
      size_t len = 0;
      nc_inq_dimlen(ncid, d, &len);
      n *= len;
    }
    v.resize(n);
    // The library converts from the stored type, so integer variables such as cell_ID or stat can
    // be read as double or float.
    if constexpr (std::is_same_v<T, double>) nc_get_var_double(ncid, varid, v.data());
    else nc_get_var_float(ncid, varid, v.data());
    nc_close(ncid);
    return v;
  }
};

TEST_F(ResultFiles, ACellCentredFileHasTheLayoutOfTheMainResultFile) {
  make_cell({2, 1}, {2.0f, 1.0f}, {0.5f, 0.25f});  // 3D cells 1, 2 in column 1 and 3 in column 2
  cell.id.allocate(2);  // the mesh file's element ids, not in order
  cell.id(1) = 17;
  cell.id(2) = 5;
  auto b = netcdf({"H", "V", "SAL", "TURBZ", "ZB"});
  run({b}, {0.0, 3600.0});
  // The file must be closed before ncdump and read() open it. Without an error the outputs are
  // freed too, which the check below relies on.
  fvout_mod::fvout_destruct(outputs);
  ASSERT_FALSE(fverror_mod::errstat) << err();
  EXPECT_FALSE(outputs.allocated());

  const std::string h = ncdump("-h");
  for (const char* line : {"NumCells2D = 2 ;", "NumCells3D = 3 ;", "NumVert2D = 5 ;", "NumVert3D = 5 ;",
                           "MaxNumCellVert = 4 ;", "NumLayerFaces3D = 5 ;", "NumSedFrac = 1 ;", "NumConserved = 7 ;",
                           "Time = UNLIMITED ; // (2 currently)", "double ResTime(Time) ;",
                           "ResTime:long_name = \"output time\" ;", "ResTime:units = \"hours\" ;",
                           "int cell_node(NumCells2D, MaxNumCellVert) ;", "int idx2(NumCells3D) ;",
                           "double cell_X(NumCells2D) ;", "double node_X(NumVert2D) ;", "int cell_ID(NumCells2D) ;",
                           "cell_ID:long_name = \"Cell element id\" ;",
                           "float layerface_Z(Time, NumLayerFaces3D) ;", "int stat(Time, NumCells2D) ;",
                           "stat:units = \"boolean\" ;", "float H(Time, NumCells2D) ;",
                           "H:long_name = \"water surface elevation\" ;", "H:units = \"m\" ;",
                           "float V_x(Time, NumCells3D) ;", "float V_y(Time, NumCells3D) ;",
                           "V_y:long_name = \"y_velocity\" ;", "float SAL(Time, NumCells3D) ;",
                           "SAL:units = \"psu\" ;", "float TURBZ_TKE(Time, NumLayerFaces3D) ;",
                           "float ZB(Time, NumCells2D) ;", ":Origin = \"Created by RAVLENFV\" ;",
                           ":Type = \"Cell-centred RAVLENFV output\" ;", ":spherical = \"false\" ;",
                           ":Dry\\ depth = 0.01f ;"}) {
    EXPECT_TRUE(has(h, line)) << "missing: " << line << "\n" << h;
  }
  // Deflate and shuffle on the parameter variables only.
  const std::string hs = ncdump("-hs");
  for (const char* v : {"H", "V_x", "V_y", "SAL", "TURBZ_TKE", "ZB"}) {
    EXPECT_TRUE(has(hs, std::string(v) + ":_DeflateLevel = 1 ;")) << v;
    EXPECT_TRUE(has(hs, std::string(v) + ":_Shuffle = \"true\" ;")) << v;
  }
  // Coordinates, times and index variables stay uncompressed even when compression is requested.
  for (const char* v : {"ResTime", "cell_X", "layerface_Z", "stat", "idx3"})
    EXPECT_FALSE(has(hs, std::string(v) + ":_DeflateLevel")) << v;

  // The records as the library reads them.
  EXPECT_EQ(read<double>("ResTime"), (std::vector<double>{0.0, 1.0}));
  const auto H = read<float>("H");
  EXPECT_EQ(H, (std::vector<float>{0.5f, 0.25f, 0.5f, 0.25f}));
  const auto vx = read<float>("V_x");
  // The offset 3 skips the first record's three cells, and 2 then selects cell 3, where the x
  // velocity is 0.3.
  EXPECT_FLOAT_EQ(vx[3 + 2], 0.3f);
  const auto sal = read<float>("SAL");
  // Index 1 is 3D cell 2, where salinity, scalar 4, holds 40 + 2.
  EXPECT_EQ(sal[1], 42.0f);
  // Layer faces of column 1 (level 0.5, layers of 1 m) then column 2 (level 0.25, 1 m).
  const auto lfz = read<float>("layerface_Z");
  EXPECT_EQ(std::vector<float>(lfz.begin(), lfz.begin() + 5), (std::vector<float>{0.5f, -0.5f, -1.5f, 0.25f, -0.75f}));
  EXPECT_TRUE(std::isnan(read<float>("TURBZ_TKE")[0]));  // no turbulence model: missing
  const auto cx = read<double>("cell_X");
  // The triangle's corners have x = 1, 1 and 2, so its centre lies at 4/3.
  EXPECT_DOUBLE_EQ(cx[1], 4.0 / 3.0);
  EXPECT_EQ(read<double>("cell_ID"), (std::vector<double>{17.0, 5.0}));
}

TEST_F(ResultFiles, AnAveragingRangeIsNamedWithBothLimitsInTheirWholeFields) {
  make_cell({2, 1}, {2.0f, 1.0f}, {0.5f, 0.25f});
  auto b = netcdf({"V"}, false);
  b.vertical_averaging = 1;
  // Limits other than the full depth are written into the attribute, so their number format is
  // part of the file's layout.
  b.vertical_averaging_limits = {0.0f, 5.0f};
  run({b}, {0.0});
  fvout_mod::fvout_destruct(outputs);
  // gfortran's G15.7 of 0 and 5, each 15 characters, only the text's own trailing blanks gone
  EXPECT_TRUE(has(ncdump("-h"), "V_x:vertical_average = \"depth-range =    0.000000     to    5.000000\" ;"))
      << ncdump("-h");
}

TEST_F(ResultFiles, UncompressedAveragedAndDatedFilesSayWhatTheyHold) {
  make_cell({2, 1}, {2.0f, 1.0f}, {0.5f, 0.25f});
  fvglobal_mod::tform = 1;
  // jtime counts in days while tzero is in seconds, hence the factor 86400.
  fvglobal_mod::tzero = util_gen_mod::jtime(2020, 1, 1, 0, 0, 0) * 86400.0;
  auto b = netcdf({"V", "SAL"}, false);
  // Averaging over depth turns a 3D quantity into one value per column, so V_x is expected on
  // NumCells2D.
  b.vertical_averaging = 1;
  // Output starts half an hour in, so the only record has the time 0.5 h.
  b.start_output = 1800.0;
  run({b}, {1800.0});
  fvout_mod::fvout_destruct(outputs);
  const std::string hs = ncdump("-hs");
  EXPECT_TRUE(has(hs, "ResTime:units = \"hours since 2020-01-01T00:00:00\" ;")) << hs;
  EXPECT_TRUE(has(hs, "ResTime:long_name = \"output time relative to 01/01/2020 00:00:00\" ;")) << hs;
  EXPECT_TRUE(has(hs, "float V_x(Time, NumCells2D) ;"));
  EXPECT_TRUE(has(hs, "V_x:vertical_average = \"depth-all\" ;"));
  // For a vector only the x component carries the averaging attribute.
  EXPECT_FALSE(has(hs, "V_y:vertical_average"));
  EXPECT_FALSE(has(hs, "_DeflateLevel"));
  EXPECT_EQ(read<double>("ResTime"), (std::vector<double>{0.5}));
  // Depth-averaged salinity of column 1: cells 1 and 2 (41, 42) of 1 m each.
  EXPECT_EQ(read<float>("SAL")[0], 41.5f);
}

TEST_F(ResultFiles, ANodeCentredFileInterpolatesWetCellsAndBedsFromAll) {
  // A depth of 0.005 is below the dry depth of 0.01. The two levels differ, so a dry cell leaking
  // into the average would change the values at the nodes.
  make_cell({1, 1}, {2.0f, 0.005f}, {0.5f, 0.25f});  // the triangle is dry
  run({netcdf({"H", "ZB"}, true, fvout_type::NETCDFV)}, {0.0});
  fvout_mod::fvout_destruct(outputs);
  const std::string h = ncdump("-h");
  // Layers are now counted at the vertices: five vertices with one layer and two faces each give
  // 10.
  for (const char* line : {"NumLayerFaces3D = 10 ;", "float H(Time, NumVert2D) ;", "int NL(NumVert2D) ;",
                           "int stat(Time, NumCells2D) ;", ":Type = \"Node-centred RAVLENFV output\" ;"})
    EXPECT_TRUE(has(h, line)) << "missing: " << line << "\n" << h;
  const auto H = read<float>("H");
  ASSERT_EQ(H.size(), 5u);
  // A node without a wet neighbour gets 0, not the missing value.
  EXPECT_EQ(H[4], 0.0f);  // node 5 touches only the dry triangle
  EXPECT_EQ(H[0], 0.5f);
  const auto zb = read<float>("ZB");
  // Bed levels use dry cells as well, so node 5 gets 0.25 - 0.005 = 0.245.
  EXPECT_FLOAT_EQ(zb[4], 0.25f - 0.005f);  // the triangle's bed
  const auto stat = read<float>("stat");
  // Wet is stored as -1 and dry as 0.
  EXPECT_EQ(stat, (std::vector<float>{-1.0f, 0.0f}));
}

TEST_F(ResultFiles, FilesAreClosedAndReadableAfterAnError) {
  make_cell({2, 1});
  run({netcdf({"H", "SAL"})}, {0.0});
  // The error is raised after a good record has been written. fvout_destruct must still close the
  // file, or the read at the end would not find a complete one.
  fverror_mod::fverr("test", "a later failure");
  fvout_mod::fvout_destruct(outputs);
  EXPECT_TRUE(outputs.allocated());  // nothing is freed after an error
  // A unit of 0 marks the file as closed.
  EXPECT_EQ(outputs(1).unit, 0);
  // The stack holds just the one error, so closing added none of its own.
  EXPECT_EQ(fverror_mod::errstack(), "test:a later failure");
  EXPECT_EQ(read<double>("ResTime"), (std::vector<double>{0.0}));
}

TEST_F(ResultFiles, TheMassFileSumsVolumeAndScalarMasses) {
  // Column 1: depth 2 m in two 1 m layers, area 1; column 2: depth 1 m, area 0.5.
  make_cell({2, 1}, {2.0f, 1.0f});
  ctrl.nsed = 1;
  ctrl.ntrace = 1;
  auto b = block(fvout_type::MASS, {}, "run_MASS.csv");
  b.output_interval = 3600.0f;
  // A copy of the block with its own file name: both files come from the same run and differ only
  // in units.
  auto imperial = b;
  imperial.imperial_units = true;
  imperial.file = "run_imperial_MASS.csv";
  // With both flags off the sediment column of the water is still written, since it follows the
  // layout of the scalars.
  fvglobal_mod::incl_sed = {false, false};  // no sediment model: the bed mass stays 0
  run({b, imperial}, {0.0});
  fvout_mod::fvout_destruct(outputs);
  ASSERT_FALSE(fverror_mod::errstat) << err();
  // Scalar p of cell k holds 10 p + k: salt (p 4) 41 + 42 over 1 m each, plus 43 x 0.5.
  const std::string want_header =
      "TIME,VOLUME [m^3],SALT_MASS [psu m^3],HEAT_CONTENT [degrees celsius m^3],SED_1_MASS [10^-3 kg],"
      "TRACE_1_MASS [units],SED_1_BED_MASS [kg]\n";
  // The volume is 1 + 1 + 0.5 = 2.5. Salt is 41 + 42 + 21.5 = 104.5, heat 51 + 52 + 26.5 = 129.5,
  // and sediment and tracer follow the same pattern.
  EXPECT_EQ(testutil::read_file(dir.file("run_MASS.csv")),
            want_header + "       0.000000,  0.2500000E+01,  0.1045000E+03,  0.1295000E+03,  0.1545000E+03,"
                          "  0.1795000E+03,  0.0000000E+00\n");
  const std::string imp = testutil::read_file(dir.file("run_imperial_MASS.csv"));
  // Only the volume is converted; the salt column keeps both its unit and its value.
  EXPECT_TRUE(has(imp, "TIME,VOLUME [ft^3],SALT_MASS [psu m^3],")) << imp;
  // 2.5 m3 are 88.2866635 ft3.
  EXPECT_TRUE(has(imp, "       0.000000,  0.8828666E+02,  0.1045000E+03,")) << imp;
}

TEST_F(ResultFiles, TheMassFileLeavesOutColumnsNoDeeperThanTheThreshold) {
  outtest::layout_bare();
  // The second depth is 2^-23, the spacing of single-precision numbers just above 1. It equals the
  // threshold and is therefore left out.
  make_cell({1, 1}, {1.0f, 1.1920929e-7f});
  run({block(fvout_type::MASS, {}, "run_MASS.csv")}, {0.0});
  fvout_mod::fvout_destruct(outputs);
  // The bare layout has no scalars, so volume is the only column after the time.
  EXPECT_EQ(testutil::read_file(dir.file("run_MASS.csv")), "TIME,VOLUME [m^3]\n       0.000000,  0.1000000E+01\n");
}

}  // namespace
