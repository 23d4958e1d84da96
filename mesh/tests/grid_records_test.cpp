// Grid records built over a mesh: which maps a definition asks for, coverage reports, nodestring
// maps, coordinates from NetCDF files (written by ncgen from CDL text), grids on scatter points,
// and TIN scatter sets with their maps to and from the mesh.
#include <limits>

#include "mesh/fvgrid_mod.hpp"
#include "mesh/tests/mesh_fixture.hpp"

namespace {

using fvgrid_type::fvgrid;
using fvgrid_type::fvgridspecs;
using meshtest::MeshTest;
using meshtest::rect;

// Builds grid and TIN records over small meshes and checks the maps in them through their entry
// counts, cell indices and weights, and through values carried across. Definitions come from
// lattice or file_grid; the fixture's construct builds a grid record over its mesh and hands back
// the error output and log of that one call. Error state in fverror_mod outlives a call, so a
// refusal that is expected comes last in its test or is followed by a reset before the next build.
fvgridspecs lattice(double x0, double y0, int32_t nx, int32_t ny, double d = 1.0) {
  fvgridspecs s;
  s.grid_type = 2;
  s.x0 = x0;
  s.y0 = y0;
  s.nx = nx;
  s.ny = ny;
  s.dx = s.dy = d;
  s.vertical_coordinate_type = 0;
  return s;
}

// 5 by 4 unit squares (cells 1..20, nodes 1..30) with a nodestring along the bottom edge.
class GridRecords : public MeshTest {
 protected:
  void SetUp() override {
    MeshTest::SetUp();
    const rect r(5, 4, 1.0, 0.0, 0.0, true);
    // The minus sign on node 4 closes the nodestring, which gives the segments 1-2, 2-3 and 3-4.
    ASSERT_TRUE(build(mesh, meshtest::make_2dm(r.nodes, r.elems, "NS 1 2 3 -4 bed\n"))) << err();
  }
  // Construct and return what went to the error output and the log.
  std::pair<std::string, std::string> construct(fvgrid& g, const fvgridspecs& s) {
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    fvgrid_mod::fvgrid_construct(g, s, mesh);
    // Both captures must end within this call so that the next one can start its own; the pair
    // holds the error output ahead of the log.
    std::string out = testing::internal::GetCapturedStdout();
    return {testing::internal::GetCapturedStderr(), out};
  }
  fvgeo_type::fvmesh mesh;
};

TEST_F(GridRecords, CoverageIsReportedAsTheDefinitionAsks) {
  struct tcase {
    const char* name;
    fvgridspecs s;
    bool compress;
    const char* warning;  // expected on the error output, or empty
    const char* logged;   // expected in the log, or empty
    int32_t entries;      // of the cell map
  };
  // The 2 by 3 lattice spans x 0.5..2.5 and y 0.5..3.5, so 3 by 4 centroids fall in it, those on
  // its edge included: 12 of 20, or 60 %. An uncompressed map keeps an entry for all 20 cells, a
  // compressed one only for the cells covered.
  const tcase cases[] = {
      {"part covered", lattice(0.5, 0.5, 2, 3), false,
       "WARNING: 12 model cells (  60.00 %) are within grid coverage.", "", 20},
      {"part covered, compressed", lattice(0.5, 0.5, 2, 3), true, "",
       "12 model cells (  60.00 %) are within grid coverage.", 12},
      {"all covered, compressed", lattice(0.0, 0.0, 5, 4), true, "",
       "20 model cells ( 100.00 %) are within grid coverage.", 20},
      {"all covered", lattice(0.0, 0.0, 5, 4), false, "", "", 20},
  };
  // Taken by value because the compression flag is written into the case's own definition.
  for (auto c : cases) {
    SCOPED_TRACE(c.name);
    c.s.gridmap_compression = c.compress;
    fvgrid g;
    const auto [e, o] = construct(g, c.s);
    ASSERT_FALSE(fverror_mod::errstat) << err();
    // This works both ways: a case that expects no warning must not mention coverage on the error
    // output at all.
    EXPECT_EQ(e.find("coverage") != std::string::npos, *c.warning != 0) << e;
    if (*c.warning) {
      EXPECT_NE(e.find(c.warning), std::string::npos) << e;
    }
    if (*c.logged) {
      EXPECT_NE(o.find(std::string(c.logged) + "\n"), std::string::npos) << o;
    }
    EXPECT_EQ(g.icell_map, 1);
    EXPECT_EQ(g.maps(1).n, c.entries);
    fvgrid_mod::fvgrid_destruct(g);
  }
  fvgrid g;
  // This lattice spans 50..52 and reaches no cell of the mesh, which is an error where partial
  // coverage is only reported.
  construct(g, lattice(50.0, 50.0, 2, 2));
  EXPECT_EQ(fverror_mod::errstack(), "fvgrid_construct:Specified grid is not coincident with model mesh.");
}

TEST_F(GridRecords, NodeAndNodestringMapsFollowTheCellMap) {
  // Half-unit cells starting at -0.25 put each mesh node at the centre of a grid cell and reach x
  // = 5.25 and y = 4.25, so all 30 nodes are covered.
  fvgridspecs s = lattice(-0.25, -0.25, 11, 9, 0.5);
  s.node_gridmap = true;
  s.boundary_gridmap = true;
  s.label = "A LABEL LONGER THAN THIRTY CHARACTERS IN ALL";
  fvgrid g;
  construct(g, s);
  ASSERT_FALSE(fverror_mod::errstat) << err();
  // Labels are cut to 30 characters.
  EXPECT_EQ(g.label, "A LABEL LONGER THAN THIRTY CHA");
  EXPECT_EQ(g.nmaps, 3);
  EXPECT_EQ(g.ins_map, 3);
  EXPECT_EQ(g.maps(2).n, 30);
  EXPECT_EQ(g.maps(3).n, 3);  // three segments of the nodestring, at x = 0.5, 1.5, 2.5
  // Segment midpoint (1.5, 0) lies at the centre of grid cell (4, 1), x 1.25..1.75, y -0.25..0.25.
  EXPECT_EQ(g.maps(3).i(2), 4);
  EXPECT_EQ(g.maps(3).j(2), 1);
  for (int c = 1; c <= 4; ++c) EXPECT_NEAR(g.maps(3).w(c, 2), 0.25f, 1e-6f);

  // Boundary maps on a mesh without nodestrings: the index is still set, no map exists.
  fvgeo_type::fvmesh plain;
  const rect r(2, 2, 1.0, 0.0, 0.0, true);
  ASSERT_TRUE(build(plain, meshtest::make_2dm(r.nodes, r.elems))) << err();
  fvgridspecs b = lattice(0.0, 0.0, 2, 2);
  b.boundary_gridmap = true;
  fvgrid h;
  fvgrid_mod::fvgrid_construct(h, b, plain);
  ASSERT_FALSE(fverror_mod::errstat) << err();
  EXPECT_EQ(h.nmaps, 1);
  // The index is one past the last map here, so a set ins_map does not show that maps(ins_map)
  // exists; it has to be compared with nmaps.
  EXPECT_EQ(h.ins_map, 2);

  fvgrid never;
  // A record that was never constructed must be accepted too.
  fvgrid_mod::fvgrid_destruct(never);
  fvgrid_mod::fvgrid_destruct(g);
  EXPECT_EQ(g.nmaps, 0);
  EXPECT_FALSE(g.maps.allocated());
}

TEST_F(GridRecords, GridsOnScatterPointsOnlyWarnAboutCoverage) {
  std::vector<std::array<double, 2>> p;
  // The first 45 points run from x = 0.5 to 0.94, inside the lattice; the other 15 start at x =
  // 65, far outside. That makes 45 of 60, or 75 %.
  for (int k = 0; k < 60; ++k) p.push_back({k < 45 ? 0.5 + 0.01 * k : 20.0 + k, 0.5});
  fv::farray<double, 2> pts(2, 60);
  for (int k = 1; k <= 60; ++k) {
    pts(1, k) = p[k - 1][0];
    pts(2, k) = p[k - 1][1];
  }
  fvgrid g;
  testing::internal::CaptureStderr();
  fvgrid_mod::fvgrid_construct_points(g, lattice(0.0, 0.0, 2, 2), pts);
  std::string e = testing::internal::GetCapturedStderr();
  ASSERT_FALSE(fverror_mod::errstat) << err();
  EXPECT_NE(e.find("WARNING: 45 of scatter points (  75.00 %) are within grid coverage."), std::string::npos) << e;
  EXPECT_EQ(g.nmaps, 1);
  // The single map belongs to the points, so no index is set for a cell map.
  EXPECT_EQ(g.icell_map, 0);
  EXPECT_FALSE(g.meshmap.has_value());

  testing::internal::CaptureStderr();
  // The points end at x = 79 and this lattice starts at 100, so none is covered. The same record
  // is built again without being destroyed first.
  fvgrid_mod::fvgrid_construct_points(g, lattice(100.0, 0.0, 2, 2), pts);
  e = testing::internal::GetCapturedStderr();
  EXPECT_FALSE(fverror_mod::errstat);
  EXPECT_NE(e.find("Specified grid is not coincident with scatter point set."), std::string::npos) << e;
  std::vector<float> out(60, 3.0f);
  // The values in v do not matter, since no point has a grid cell to read from; out must keep its
  // 3.0 throughout.
  fv::farray<float, 2> v(3, 3);
  fvgrid_mod::fvgrid_grid_to_mesh_2d(out, v, g, 1);
  EXPECT_EQ(out, std::vector<float>(60, 3.0f));
}

class NetcdfGrids : public GridRecords {
 protected:
  // Write a NetCDF file from CDL with ncgen; false when ncgen is absent.
  bool ncgen(const std::string& name, const std::string& cdl) {
    write(name + ".cdl", cdl);
    std::string out;
    if (testutil::run("command -v ncgen", &out) != 0) return false;
    // Only an absent tool returns false and lets the caller skip; CDL that ncgen rejects is
    // recorded as a test failure.
    EXPECT_EQ(testutil::run("ncgen -o " + dir.file(name) + " " + dir.file(name + ".cdl"), &out), 0) << out;
    return true;
  }
  static fvgridspecs file_grid(const std::string& name, const std::array<std::string, 3>& vars) {
    fvgridspecs s;
    s.grid_type = 0;
    s.file = name;
    s.variables = vars;
    return s;
  }
};

TEST_F(NetcdfGrids, CoordinatesComeFromAxesOrTwoDimensionalVariables) {
  if (!ncgen("axes.nc", "netcdf axes { dimensions: x = 5 ; y = 4 ; z = 3 ;\n"
                        "variables: double Lon(x) ; float lat(y) ; double DEPTH(z) ;\n"
                        "data: Lon = -1, 0.5, 1.5, 2.5, 6 ; lat = -1, 1.5, 2.5, 5 ; DEPTH = 0, 2.5, 10 ; }\n")) {
    GTEST_SKIP() << "ncgen not found";
  }
  // The file spells these Lon, lat and DEPTH, so finding them must not depend on case.
  fvgridspecs s = file_grid("axes.nc", {"LON", "LAT", "DEPTH"});
  fvgrid g;
  construct(g, s);
  ASSERT_FALSE(fverror_mod::errstat) << err();
  ASSERT_EQ(g.nx, 5);
  ASSERT_EQ(g.ny, 4);
  ASSERT_EQ(g.nz, 3);
  // One-dimensional axes are spread over the lattice: x follows i alone and y follows j alone, so
  // (4, 3) takes the fourth Lon and the third lat, both 2.5.
  EXPECT_EQ(g.x(4, 3), 2.5);
  EXPECT_EQ(g.y(4, 3), 2.5);
  EXPECT_EQ(g.x(1, 4), -1.0);
  EXPECT_EQ(g.z(2), 2.5f);
  // A file grid takes the cell scan: the centroid (0.5, 0.5) lies on grid line x = 0.5 and goes to
  // the first cell holding it, column 1.
  EXPECT_EQ(g.maps(1).i(1), 1);
  EXPECT_EQ(g.maps(1).j(1), 1);

  // Curvilinear: x(y, x) in CDL order is x(i, j) here; a sheared lattice.
  ASSERT_TRUE(ncgen("curv.nc", "netcdf curv { dimensions: nj = 2 ; ni = 3 ;\n"
                               "variables: double xc(nj, ni) ; double yc(nj, ni) ;\n"
                               "data: xc = -1, 2, 6, 0, 3, 7 ; yc = -1, -1, -1, 5, 5, 5 ; }\n"));
  s.file = "curv.nc";
  s.variables = {"XC", "YC", ""};
  construct(g, s);
  ASSERT_FALSE(fverror_mod::errstat) << err();
  ASSERT_EQ(g.nx, 3);
  ASSERT_EQ(g.ny, 2);
  // The record held three levels from axes.nc; building it again must leave none of them.
  EXPECT_EQ(g.nz, 0);
  // The last CDL dimension varies fastest and becomes i: 6 is the third value of the first row, 0
  // the first value of the second.
  EXPECT_EQ(g.x(3, 1), 6.0);
  EXPECT_EQ(g.x(1, 2), 0.0);
  EXPECT_EQ(g.y(2, 2), 5.0);

  s.variables = {"XC", "NOPE", ""};
  construct(g, s);
  EXPECT_EQ(fverror_mod::errstack(),
            "fvgrid_construct:get_netcdf_coords:Unable to find y-coordinate variable name in netcdf file");
}

TEST_F(NetcdfGrids, NanCoordinatesAndMixedShapesAreRefused) {
  if (!ncgen("bad.nc", "netcdf bad { dimensions: x = 2 ; y = 2 ;\n"
                       "variables: double a(x) ; double b(y, x) ; double c(y) ; double d(x) ; float z(x) ;\n"
                       "data: a = 0, NaN ; b = 0, 1, 2, 3 ; c = 0, 1 ; d = 0, 1 ; z = 0, NaN ; }\n")) {
    GTEST_SKIP() << "ncgen not found";
  }
  fvgridspecs s = file_grid("bad.nc", {});
  // Each case has one reason to be refused: A holds a NaN, B is two-dimensional beside the
  // one-dimensional D, and Z holds a NaN beside finite D and C.
  struct tcase {
    std::array<std::string, 3> vars;
    const char* message;
  } const cases[] = {
      {{"A", "C", ""}, "NaN detected in grid horizontal coordinates"},
      {{"D", "B", ""}, "Error processing netcdf grid coordinate variables"},
      {{"D", "C", "Z"}, "NaN detected in grid vertical coordinates"},
  };
  for (const auto& c : cases) {
    // Without this the message of the preceding case would still be in the error state.
    fverror_mod::reset_for_tests();
    s.variables = c.vars;
    fvgrid g;
    construct(g, s);
    EXPECT_EQ(fverror_mod::errstr(), c.message);
  }
  fverror_mod::reset_for_tests();
  s.file = "missing.nc";
  fvgrid g;
  construct(g, s);
  // Only the start of the message is compared, because the status number after it comes from the
  // NetCDF library.
  EXPECT_EQ(fverror_mod::errstr().rfind("Error invoking nf90_open. Netcdf status value is ", 0), 0u) << err();
}

// TIN of two triangles over the square (0..2, 0..2), split along its diagonal.
struct tin {
  fv::farray<double, 2> xy{2, 4};
  fv::farray<int32_t, 2> tri{3, 2};
  explicit tin(double x0 = 0.0, double y0 = 0.0, double side = 2.0) {
    const double c[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
    for (int k = 0; k < 4; ++k) {
      xy(1, k + 1) = x0 + side * c[k][0];
      xy(2, k + 1) = y0 + side * c[k][1];
    }
    // Point numbers count from 1. Both triangles run anticlockwise and share the diagonal 1-3; the
    // first lies below it, the second above.
    const int t[2][3] = {{1, 2, 3}, {1, 3, 4}};
    for (int e = 0; e < 2; ++e)
      for (int r = 0; r < 3; ++r) tri(r + 1, e + 1) = t[e][r];
  }
};

TEST_F(GridRecords, TinsGiveCoveredCellsThePlaneThroughTheirTriangles) {
  const auto plane = [](double x, double y) { return 2.0 + 0.5 * x - 0.25 * y; };
  const tin t;
  std::vector<float> z;
  for (int k = 1; k <= 4; ++k) z.push_back(static_cast<float>(plane(t.xy(1, k), t.xy(2, k))));
  fvgrid_type::fvscatter set;
  testing::internal::CaptureStderr();
  fvgrid_mod::fvscatter_construct(set, t.xy, t.tri, mesh, true);
  const std::string e = testing::internal::GetCapturedStderr();
  ASSERT_FALSE(fverror_mod::errstat) << err();
  // The TIN covers the centroids of cells 1, 2, 6 and 7: 4 of 20, or 20 %.
  EXPECT_NE(e.find("WARNING: 4 model cells (  20.00 %) are within TIN coverage."), std::string::npos) << e;
  // The fill value of -5 shows which cells the map leaves untouched.
  std::vector<float> cell(20, -5.0f);
  fvgrid_mod::fvgrid_scatter_to_mesh(cell, z, set);
  for (int32_t c = 1; c <= 20; ++c) {
    const double cx = mesh.cell.ctrd(1, c), cy = mesh.cell.ctrd(2, c);
    if (cx < 2 && cy < 2) {
      EXPECT_NEAR(cell[c - 1], plane(cx, cy), 1e-6) << c;
    } else {
      EXPECT_EQ(cell[c - 1], -5.0f) << c;
    }
  }
  // Centroids (0.5, 0.5) and (1.5, 1.5) lie on the shared diagonal: the first triangle has them.
  EXPECT_EQ(set.to_mesh->elem(1), 1);
  EXPECT_EQ(set.to_mesh->elem(7), 1);
  EXPECT_EQ(set.to_mesh->elem(6), 2);
  // Mesh cells onto the TIN points: corner (2, 2) is a node shared by four cells, the lowest wins.
  ASSERT_TRUE(set.to_scatter.has_value());
  EXPECT_EQ(set.to_scatter->elem(1), 1);
  EXPECT_EQ(set.to_scatter->elem(3), 7);
  // Cell 7 is a quad, so its fourth node is in use.
  EXPECT_NE(set.to_scatter->nodes(4, 3), 0);
  std::vector<float> nodez(30), pz(4, -1.0f);
  for (int n = 1; n <= 30; ++n) nodez[n - 1] = static_cast<float>(plane(mesh.node.x(1, n), mesh.node.x(2, n)));
  fvgrid_mod::fvgrid_mesh_to_scatter(pz, nodez, set);
  for (int k = 1; k <= 4; ++k) EXPECT_NEAR(pz[k - 1], z[k - 1], 1e-6) << k;

  // A missing level at a vertex of a covering triangle makes its cells missing.
  z[1] = std::numeric_limits<float>::quiet_NaN();
  // The NaN is at TIN point 2, corner (2, 0), which only the first triangle uses. Cell 2, centroid
  // (1.5, 0.5), lies in that triangle and so loses its value.
  fvgrid_mod::fvgrid_scatter_to_mesh(cell, z, set);
  EXPECT_TRUE(std::isnan(cell[1]));
  fvgrid_mod::fvscatter_destruct(set);
  EXPECT_EQ(set.np, 0);
  EXPECT_FALSE(set.to_mesh.has_value());

  const tin away(100.0, 100.0);
  fvgrid_mod::fvscatter_construct(set, away.xy, away.tri, mesh);
  EXPECT_EQ(fverror_mod::errstack(), "fvscatter_construct:Specified TIN is not coincident with model mesh.");
}

TEST_F(MeshTest, SphericalTinsAreComparedWithTheMeshInRadians) {
  // Set before the mesh and the TIN are built, because both are given in degrees and converted
  // during construction.
  fvglobal_mod::spherical = true;
  const rect r(2, 2, 0.5, 150.0, -30.0, true);
  fvgeo_type::fvmesh m;
  ASSERT_TRUE(build(m, meshtest::make_2dm(r.nodes, r.elems))) << err();
  // One degree a side matches the mesh of 2 by 2 half-degree cells from the same corner, so all
  // four centroids are covered.
  const tin t(150.0, -30.0, 1.0);
  fvgrid_type::fvscatter set;
  fvgrid_mod::fvscatter_construct(set, t.xy, t.tri, m);
  ASSERT_FALSE(fverror_mod::errstat) << err();
  // Compared for exact equality, so the expected value divides by 180 before multiplying by pi;
  // another order could round differently.
  EXPECT_EQ(set.xy(1, 2), 151.0 / 180.0 * 3.141592653589793);
  // A TIN left in degrees, near x = 150, would miss a mesh whose x is about 2.6 radians.
  for (int32_t c = 1; c <= 4; ++c) EXPECT_GT(set.to_mesh->elem(c), 0) << c;
}

}  // namespace
