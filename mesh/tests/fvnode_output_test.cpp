// The vertex record outside the solver: cell-to-vertex interpolation for the outputs, the arrays
// registered with the compute library, the geometry echo (read back with ncdump) and the debug
// dump.
#include <netcdf.h>

#include <bit>
#include <cmath>
#include <cstring>

#include "mesh/tests/fvnode_fixture.hpp"

namespace {

using nodetest::NodeTest;

// Arguments are given in cell order, and the counter starts at 1 because the array is one-based,
// so the first flag belongs to cell 1.
fv::farray<fv::flogical> selection(std::initializer_list<bool> on) {
  fv::farray<fv::flogical> s(static_cast<int64_t>(on.size()));
  int64_t k = 1;
  for (bool b : on) s(k++) = fv::to_flogical(b);
  return s;
}

// Selects all n cells. The selection is held per 2D cell, so callers pass the mesh's NC2 even when
// the interpolated values are per 3D cell.
fv::farray<fv::flogical> all_selected(int64_t n) {
  fv::farray<fv::flogical> s(n);
  s.fill(fv::ftrue);
  return s;
}

/// One vertex between cells 1 and 2 weighted 0.75 and 0.25 (filled by hand, so exact).
fvnode_type::fvnode three_to_one() {
  fvnode_type::fvnode n;
  // One vertex in plan and one in 3D stand for a record without layers, so the 2D and 3D routines
  // must agree on it.
  n.NV2 = n.NV3 = 1;
  n.NL.allocate(1);
  n.NL(1) = 1;
  n.idx3.allocate(1);
  n.idx3(1) = 1;
  n.idx2 = n.idx3;
  // Both lists get identical entries. A vertex's run goes from ptr to ptr + NVC - 1, here entries
  // 1 and 2, naming cells 1 and 2.
  for (fvnode_type::fvnode_cell_typ* l : {&n.cell2D, &n.cell3D}) {
    l->ptr.allocate(1);
    l->ptr(1) = 1;
    l->NVC.allocate(1);
    l->NVC(1) = 2;
    l->idx.allocate(2);
    l->idx(1) = 1;
    l->idx(2) = 2;
    l->weights.allocate(2);
    // Both weights are exact binary fractions summing to 1, which is why the interpolation test
    // can compare with EXPECT_EQ instead of a tolerance.
    l->weights(1) = 0.75f;
    l->weights(2) = 0.25f;
  }
  // With a single layer a 3D cell has the same number as its column, so the index list doubles as
  // the column list.
  n.cell3D.col = n.cell3D.idx;
  return n;
}

// Runs the whole-record and single-vertex routines, in their 2D and 3D forms and for one or two
// components, on the same small record. A deselected cell must leave both the sum and the weight
// total, so the remaining weights again act as a full mean.
TEST(NodeInterpolation, SelectedCellsAreRenormalisedAroundTheVertex) {
  const fvnode_type::fvnode n = three_to_one();
  fv::farray<float, 2> v2(2, 2);
  // The first index is the component and the second the cell, so cell 1 holds (8, -2) and cell 2
  // holds (4, 6).
  v2(1, 1) = 8.0f, v2(2, 1) = -2.0f, v2(1, 2) = 4.0f, v2(2, 2) = 6.0f;
  fv::farray<float> v1(2);
  v1(1) = 8.0f, v1(2) = 4.0f;
  struct Case {
    std::initializer_list<bool> sel;
    float a, b;  // expected for components 1 and 2
  };
  // With both cells the means are 6 + 1 = 7 and -1.5 + 1.5 = 0. With cell 1 alone the first
  // component is 0.75 * 8 / 0.75 = 8, not 6. With no cell selected the weight total is zero and
  // the result must be 0, not a division by zero.
  for (const Case& k : {Case{{true, true}, 0.75f * 8 + 0.25f * 4, 0.75f * -2 + 0.25f * 6},
                        Case{{true, false}, 8, -2}, Case{{false, true}, 4, 6}, Case{{false, false}, 0, 0}}) {
    const auto sel = selection(k.sel);
    fv::farray<float, 2> o2;
    // The outputs start unallocated, so the routines have to size them before the elements are
    // read below.
    fv::farray<float> o1, one;
    fvnode_mod::fvnode_cell2vert_all_2d_r2(o2, n, v2, sel);
    EXPECT_EQ(o2(1, 1), k.a);
    EXPECT_EQ(o2(2, 1), k.b);
    fvnode_mod::fvnode_cell2vert_all_r2(o2, n, v2, sel);
    EXPECT_EQ(o2(2, 1), k.b);
    fvnode_mod::fvnode_cell2vert_all_2d_r1(o1, n, v1, sel);
    EXPECT_EQ(o1(1), k.a);
    fvnode_mod::fvnode_cell2vert_all_r1(o1, n, v1, sel);
    EXPECT_EQ(o1(1), k.a);
    EXPECT_EQ(fvnode_mod::fvnode_cell2vert_1only_2d_r1(n, 1, v1, sel), k.a);
    EXPECT_EQ(fvnode_mod::fvnode_cell2vert_1only_r1(n, 1, v1, sel), k.a);
    fvnode_mod::fvnode_cell2vert_1only_2d_r2(one, n, 1, v2, sel);
    EXPECT_EQ(one(2), k.b);
    fvnode_mod::fvnode_cell2vert_1only_r2(one, n, 1, v2, sel);
    EXPECT_EQ(one(1), k.a);
  }
  // A vertex number outside the record gives zeros rather than reading past the lists.
  EXPECT_EQ(fvnode_mod::fvnode_cell2vert_1only_2d_r1(n, 2, v1, all_selected(2)), 0.0f);
}

// Without layers the 3D entries describe the same cells and weights as the 2D ones, so the two
// routines must agree exactly, also where a deselected cell forces renormalisation.
TEST_F(NodeTest, WithoutLayersThe3DMembersMatchThe2DMembers) {
  const meshtest::rect r(3, 2, 1.0);
  ASSERT_TRUE(build_node(meshtest::make_2dm(r.nodes, r.elems))) << err();
  fv::farray<float, 2> v(3, mesh.NC2);
  for (int32_t c = 1; c <= mesh.NC2; ++c)
    for (int32_t m = 1; m <= 3; ++m) v(m, c) = std::sin(static_cast<float>(c * m));
  auto sel = all_selected(mesh.NC2);
  sel(2) = fv::ffalse;
  fv::farray<float, 2> a, b;
  fvnode_mod::fvnode_cell2vert_all_2d_r2(a, node, v, sel);
  fvnode_mod::fvnode_cell2vert_all_r2(b, node, v, sel);
  // Checked with ASSERT because the loop below runs over this size in both arrays. It walks the
  // raw storage, which is zero-based, unlike the element access.
  ASSERT_EQ(a.size(), 3 * node.NV2);
  for (int64_t k = 0; k < a.size(); ++k) EXPECT_EQ(a.data()[k], b.data()[k]) << k;
}

// Layer faces of cell column c at t(c)+c-1 .. t(c)+c-1+NL(c): here level = -(10 c + face).
fv::farray<float> zfaces(const fvgeo_type::fvmesh& m) {
  // A column of NL layers has NL + 1 faces, so all columns together need NC3 + NC2 places.
  fv::farray<float> z(m.NC3 + m.NC2);
  for (int32_t c = 1; c <= m.NC2; ++c) {
    // The extra c - 1 skips the one additional face of each earlier column. With two layers per
    // column, column 1 fills places 1 to 3; column 2 starts at 3D cell 3 and so at place 3 + 1 =
    // 4.
    const int32_t p = fvgeo_mod::fvmesh_cell_idx(m, m.cell.id(c), true) + c - 1;
    // Column and face can both be read back from the value as long as a column has fewer than ten
    // layers: -24 is face 4 of column 2.
    for (int32_t k = 0; k <= m.cell.NL(c); ++k) z(p + k) = -static_cast<float>(10 * c + k);
  }
  return z;
}

// The expected levels are rebuilt from the 2D weights, since with sigma layers each column has the
// same faces and every cell around a vertex contributes to each of them. The single listed face at
// 0.5 gives two layers, hence faces 0 to 2.
TEST_F(NodeTest, SigmaLayerFacesAreWeightedFaceByFace) {
  ASSERT_TRUE(build_node(nodetest::square_and_triangle(), 3, "SIGMA\n0.5\n", 0)) << err();
  const fv::farray<float> z = zfaces(mesh);
  fv::farray<float> out;
  fvnode_mod::fvnode_zface2vert_all_r1(out, node, z, all_selected(mesh.NC2));
  ASSERT_EQ(out.size(), node.NV3 + node.NV2);
  for (int32_t v = 1; v <= node.NV2; ++v) {
    // Vertex faces are packed like the cell faces: the first 3D entry of the vertex plus one place
    // for each earlier vertex.
    const int32_t p = node.idx3(v) + v - 1;
    for (int32_t k = 0; k <= 2; ++k) {
      float want = 0.0f, s = 0.0f;
      for (const auto& [c, w] : row(node.cell2D, v)) {
        want += w * -static_cast<float>(10 * c + k);
        s += w;
      }
      // Dividing by the sum mirrors the renormalisation. A vertex weighting cells 1 and 2 by 2/3
      // and 1/3 gets -(20 + 20) / 3 = -13.33 at face 0, and one less at each face further down.
      EXPECT_NEAR(out(p + k), want / s, 1e-5f) << "vertex " << v << " face " << k;
    }
  }
}

TEST_F(NodeTest, ZLayeredVertexBelowAShallowNeighbourTakesTheDeepColumnOnly) {
  // Cell 1 has 3 layers, cell 2 has 5; node 2 is shared.
  const std::string strip = meshtest::make_2dm(
      {{1, 0, 0, -6}, {2, 1, 0, 0}, {3, 2, 0, -20}, {4, 0, 1, -6}, {5, 1, 1, 0}, {6, 2, 1, -20}},
      {{1, {1, 2, 5, 4}}, {2, {2, 3, 6, 5}}});
  // The four listed levels cut the deep column into five layers, while the shallow column ends in
  // the third.
  ASSERT_TRUE(build_node(strip, 3, "Z\n0\n-2\n-4\n-6\n", 1)) << err();
  // Cell positions are looked up by id, so the expectations don't depend on how the mesh orders
  // its cells.
  const int32_t c1 = fvgeo_mod::fvmesh_cell_idx(mesh, 1), c2 = fvgeo_mod::fvmesh_cell_idx(mesh, 2);
  // Two origins are needed: e0 + k addresses layer k + 1 in per-layer output, p + k addresses face
  // k in per-face output.
  const int32_t v = nd(2), e0 = node.idx3(v), p = e0 + v - 1;
  // A vertex has as many layers as the deepest column around it.
  ASSERT_EQ(node.NL(v), 5);

  const fv::farray<float> z = zfaces(mesh);
  fv::farray<float> out;
  fvnode_mod::fvnode_zface2vert_all_r1(out, node, z, all_selected(mesh.NC2));
  // Both cells have a right angle at node 2, so they weigh the same. With cells numbered 1 and 2
  // this is -(11 + 21) / 2 = -16.
  EXPECT_NEAR(out(p + 1), -(10.0f * c1 + 1 + 10.0f * c2 + 1) / 2, 1e-5f);  // both columns
  // Cell 1 ends at face 3, so faces 4 and 5 have the deep column as their only source and must
  // return its levels exactly.
  for (int32_t k = 4; k <= 5; ++k) EXPECT_EQ(out(p + k), -static_cast<float>(10 * c2 + k)) << k;

  // Per 3D cell values; deselecting the deep column empties the deep entries only.
  fv::farray<float> v3(mesh.NC3);
  // Each 3D cell holds its own number, so an output fed by one cell names that cell.
  for (int32_t b = 1; b <= mesh.NC3; ++b) v3(b) = static_cast<float>(b);
  const int32_t t2 = fvgeo_mod::fvmesh_cell_idx(mesh, 2, true);
  fv::farray<float> o;
  auto sel = all_selected(mesh.NC2);
  fvnode_mod::fvnode_cell2vert_all_r1(o, node, v3, sel);
  EXPECT_EQ(o(e0 + 4), static_cast<float>(t2 + 4));
  // The flag belongs to the 2D cell, so clearing one entry removes all five layers of the deep
  // column.
  sel(c2) = fv::ffalse;
  fvnode_mod::fvnode_cell2vert_all_r1(o, node, v3, sel);
  // The fourth layer had only the deep column and falls to zero. The second layer keeps cell 1 and
  // returns the number of its second 3D cell.
  EXPECT_EQ(o(e0 + 3), 0.0f);
  EXPECT_EQ(o(e0 + 1), static_cast<float>(fvgeo_mod::fvmesh_cell_idx(mesh, 1, true) + 1));
}

// Compute-library registration -------------------------------------------------------------

TEST_F(NodeTest, RegisteredArraysFollowTheRecordKind) {
  ASSERT_TRUE(build_node(nodetest::square_and_triangle(), 4)) << err();
  std::vector<std::string> names;
  for (const auto& f : fvnode_mod::fvnode_fvcfields(node)) names.push_back(f.name);
  EXPECT_EQ(names, (std::vector<std::string>{"node%idx2", "node%Zb", "node%U", "node%Uprim",
                                             "node%cell2D%ptr", "node%cell2D%NVC", "node%cell2D%idx",
                                             "node%cell2D%weights", "node%cell3D%ptr", "node%cell3D%NVC",
                                             "node%cell3D%idx", "node%cell3D%weights"}));
  const auto fields = fvnode_mod::fvnode_fvcfields(node);
  // Entry 2 is node%U in the list of names above, so a change in registration order also moves the
  // positions checked here.
  EXPECT_EQ(fields[2].bytes, 4u * 4u * 5u);  // NU * NV3 * 4
  EXPECT_TRUE(fields[2].real);
  // The entry refers to the record's own storage, not to a copy, so reallocating the array would
  // leave the entry pointing at old memory.
  EXPECT_EQ(fields[2].host, node.U.data());
  // Seven entries: four corners of the square and three of the triangle, one 4-byte integer each.
  EXPECT_EQ(fields[6].bytes, 7u * 4u);
  EXPECT_FALSE(fields[6].real);

  struct Case {
    int32_t order;
    std::vector<std::string> names;
  };
  // The external record registers a single cell list, with no cell2D or cell3D part in the names.
  // It has U and Uprim only at order 2 in this setup, where viscosity is off.
  for (const Case& k :
       {Case{1, {"ext%node%Zb", "ext%node%ptr", "ext%node%NVC", "ext%node%idx", "ext%node%weights"}},
        Case{2,
             {"ext%node%Zb", "ext%node%U", "ext%node%Uprim", "ext%node%ptr", "ext%node%NVC", "ext%node%idx",
              "ext%node%weights"}}}) {
    // The order has to be set before the construction, which decides from it which arrays the
    // record gets.
    fvglobal_mod::spat_order = {k.order, 1};
    fvnode_type::fvnode ext;
    fvnode_mod::fvnode_construct(ext, mesh, 3, true);
    names.clear();
    for (const auto& f : fvnode_mod::fvnode_fvcfields(ext)) names.push_back(f.name);
    EXPECT_EQ(names, k.names) << k.order;
    // Without a GPU the library keeps no fields: registering is harmless and reports nothing.
    int32_t status = 0;
    fvnode_mod::fvnode_fvcregisterobject(ext, status);
    EXPECT_EQ(status, 0);
  }
}

// Geometry echo ------------------------------------------------------------------------------

/// A geometry echo file as the domain builder leaves it for the echoes: N1..N4, the spherical
/// attribute, in data mode.
int open_echo(const std::string& path) {
  int ncid = -1, d = 0;
  EXPECT_EQ(nc_create(path.c_str(), NC_CLOBBER | NC_NETCDF4, &ncid), NC_NOERR);
  const char* names[] = {"N1", "N2", "N3", "N4"};
  // Dimension Nk has length k; the vertex coordinates, for example, use N2 for their two
  // components.
  for (int k = 0; k < 4; ++k) nc_def_dim(ncid, names[k], static_cast<size_t>(k + 1), &d);
  // The attribute records the flag at the time of the call, so a test must set the flag before
  // opening the file.
  const char* sph = fvglobal_mod::spherical ? "true" : "false";
  nc_put_att_text(ncid, NC_GLOBAL, "spherical", std::strlen(sph), sph);
  EXPECT_EQ(nc_enddef(ncid), NC_NOERR);
  // The caller closes the id. Data may stay in the library's buffers until then, so ncdump is run
  // only after nc_close.
  return ncid;
}

// A failing ncdump is recorded without ending the test, and whatever it printed is still returned.
std::string ncdump(const std::string& args) {
  std::string out;
  EXPECT_EQ(testutil::run("ncdump " + args, &out), 0) << out;
  return out;
}

TEST_F(NodeTest, GeometryEchoHoldsTheVertexListsAsNcdumpShowsThem) {
  ASSERT_TRUE(build_node(nodetest::square_and_triangle())) << err();
  const std::string path = dir.file("run_geo.nc");
  const int ncid = open_echo(path);
  // The trailing blanks are deliberate input: a blank-padded format name must be accepted like the
  // bare one.
  fvnode_mod::fvnode_echo(node, ncid, "NETCDF  ");
  ASSERT_FALSE(fverror_mod::errstat) << err();
  ASSERT_EQ(nc_close(ncid), NC_NOERR);

  const std::string head = ncdump("-h " + path);
  // NV3 equals NV2 because the mesh has no layers, and both entry totals are 1 + 2 + 2 + 1 + 1 =
  // 7.
  for (const char* s : {"NV2 = 5 ;", "NV3 = 5 ;", "SUM_NVC2 = 7 ;", "SUM_NVC3 = 7 ;", "double node_NL(NV2) ;",
                        "double node_idx2(NV3) ;", "double node_coord(NV2, N2) ;", "int node_NVC2(NV2) ;",
                        "int node_cell2d_idx(SUM_NVC2) ;", "double node_cell3d_weights(SUM_NVC3) ;"}) {
    EXPECT_NE(head.find(s), std::string::npos) << s << "\n" << head;
  }
  const std::string data = ncdump("-v node_idx2,node_idx3,node_NVC2,node_coord,node_cell2d_weights " + path);
  EXPECT_NE(data.find("node_idx2 = 1, 2, 3, 4, 5 ;"), std::string::npos) << data;
  EXPECT_NE(data.find("node_idx3 = 1, 2, 3, 4, 5 ;"), std::string::npos) << data;
  EXPECT_NE(data.find("node_NVC2 = 1, 2, 2, 1, 1 ;"), std::string::npos) << data;
  // One x, y pair per vertex: the component is the array's first index in memory but the last
  // dimension in the file.
  EXPECT_NE(data.find("  0, 0,\n  1, 0,\n  1, 1,\n  0, 1,\n  2, 0 ;"), std::string::npos) << data;

  // The weights of each vertex's run sum to one, read back through the library.
  int id = 0;
  ASSERT_EQ(nc_open(path.c_str(), NC_NOWRITE, &id), NC_NOERR);
  int var = 0;
  ASSERT_EQ(nc_inq_varid(id, "node_cell2d_weights", &var), NC_NOERR);
  std::vector<double> w(7);
  ASSERT_EQ(nc_get_var_double(id, var, w.data()), NC_NOERR);
  nc_close(id);
  const std::vector<int> nvc = {1, 2, 2, 1, 1};
  size_t e = 0;
  for (int n : nvc) {
    double s = 0.0;
    // The position e runs on from vertex to vertex because the runs are stored back to back:
    // vertex 1 takes w[0], vertex 2 takes w[1] and w[2].
    for (int k = 0; k < n; ++k) s += w[e++];
    EXPECT_NEAR(s, 1.0, 1e-6);
  }
}

TEST_F(NodeTest, SphericalEchoWritesDegrees) {
  ASSERT_TRUE(build_node(nodetest::square_and_triangle())) << err();
  // Set after the mesh is built, so the plane test coordinates are not read as angles, and before
  // open_echo, which writes the flag.
  fvglobal_mod::spherical = true;
  // The values are in radians: pi/2 and -pi/4 must appear as 90 and -45 in the row of vertex 2.
  node.coord(1, 2) = nodetest::pi / 2;
  node.coord(2, 2) = -nodetest::pi / 4;
  const std::string path = dir.file("sph_geo.nc");
  const int ncid = open_echo(path);
  fvnode_mod::fvnode_echo(node, ncid, "NETCDF");
  ASSERT_FALSE(fverror_mod::errstat) << err();
  nc_close(ncid);
  const std::string data = ncdump("-v node_coord " + path);
  EXPECT_NE(data.find("  90, -45,\n"), std::string::npos) << data;
}

TEST_F(NodeTest, EchoFormatsAndNetcdfFailures) {
  ASSERT_TRUE(build_node(nodetest::square_and_triangle())) << err();
  const std::string path = dir.file("fmt_geo.nc");
  const int ncid = open_echo(path);
  // ASCII is a valid request that leaves the file untouched, whereas an unknown format raises an
  // error.
  fvnode_mod::fvnode_echo(node, ncid, "ASCII");
  EXPECT_FALSE(fverror_mod::errstat);
  int d = 0;
  EXPECT_EQ(nc_inq_dimid(ncid, "NV2", &d), NC_EBADDIM);  // nothing written

  fvnode_mod::fvnode_echo(node, ncid, "XMDF");
  EXPECT_EQ(fverror_mod::errstack(), "fvnode_echo:unexpected format request");

  // Clears the error left by the previous request, so the next checks see only what the NETCDF
  // calls raise.
  fverror_mod::reset_for_tests();
  fvnode_mod::fvnode_echo(node, ncid, "NETCDF");
  ASSERT_FALSE(fverror_mod::errstat) << err();
  fvnode_mod::fvnode_echo(node, ncid, "NETCDF");  // the dimensions exist already
  // Searching backwards from position 0 tests for a prefix, so the library's own wording after the
  // status is not compared. Status -42 is netCDF's code for a name already in use.
  EXPECT_EQ(
      fverror_mod::errstack().rfind("fvnode_echo:checkncstatus:Error invoking nf90_def_dim. Netcdf status "
                                    "value is -42.",
                                    0),
      0u)
      << fverror_mod::errstack();
  nc_close(ncid);
}

// Debug dump ----------------------------------------------------------------------------------

uint32_t u32(const std::string& b, size_t at) {
  // Copying the bytes avoids a misaligned read, and the value is taken in the machine's own byte
  // order.
  uint32_t v = 0;
  std::memcpy(&v, b.data() + at, 4);
  return v;
}

TEST_F(NodeTest, DebugDumpFillsAbsentValuesWithQuietNaN) {
  // First order leaves U out of the record and viscosity brings Uprim in, so the dump has one
  // absent and one present array.
  fvglobal_mod::spat_order = {1, 1};
  fvglobal_mod::incl_visc = true;  // Uprim only
  ASSERT_TRUE(build_node(nodetest::square_and_triangle(), 2)) << err();
  for (int32_t v = 1; v <= 5; ++v) node.Uprim(1, v) = static_cast<float>(v), node.Uprim(2, v) = -1.0f;
  int32_t unit = 0;
  // Unformatted sequential output frames each record with its byte length, 4 bytes before and 4
  // after, which the offsets below rely on.
  fvfile_mod::fvopen(unit, "debug.bin", {"REPLACE", "SEQUENTIAL", "WRITE", "UNFORMATTED"});
  ASSERT_FALSE(fverror_mod::errstat) << err();
  fvnode_mod::fvnode_wrt_debug(node, unit);
  EXPECT_FALSE(fverror_mod::errstat) << err();
  fvfile_mod::fvclose(unit);

  const std::string b = testutil::read_file(dir.file("debug.bin"));
  // One record of two integers, then one each for U and Uprim with 2 components * 5 vertices * 4
  // bytes = 40 bytes: 16 + 2 * 48 = 112 in all.
  ASSERT_EQ(b.size(), (4 + 8 + 4) + 2 * (4 + 40 + 4));
  EXPECT_EQ(u32(b, 0), 8u);
  EXPECT_EQ(u32(b, 4), 5u);
  EXPECT_EQ(u32(b, 8), 5u);
  EXPECT_EQ(u32(b, 16), 40u);
  // Bits are compared because a NaN never equals itself. The values start at 16 + 4 = 20 and end
  // before the closing marker at 60, so the next record begins at 64.
  for (size_t k = 0; k < 10; ++k) EXPECT_EQ(u32(b, 20 + 4 * k), 0xFFC00000u) << k;
  EXPECT_EQ(u32(b, 64 + 4), std::bit_cast<uint32_t>(1.0f));  // Uprim(1, 1) follows its marker
  EXPECT_EQ(u32(b, 64 + 8), std::bit_cast<uint32_t>(-1.0f));

  fvnode_mod::fvnode_wrt_debug(node, unit);  // the unit is closed now
  EXPECT_EQ(fverror_mod::errstack(), "fvnode_wrt_debug:error writing node debug info");
}

}  // namespace
