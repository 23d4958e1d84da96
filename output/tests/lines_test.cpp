// Line outputs on the square-and-triangle mesh: the signed faces of nodestring segments, the
// nodestring flux CSV, the section of a curtain polyline and the curtain file (read by ncdump).
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "foundation/fortran_io.hpp"
#include "foundation/fverror_mod.hpp"
#include "foundation/fvglobal_mod.hpp"
#include "foundation/tests/test_util.hpp"
#include "output/fvout_mod.hpp"
#include "output/tests/output_fixture.hpp"

namespace {

// The fixture gives every mesh side a model face with a known normal and a flux that encodes its
// own indices. Expected signs and sums can then be worked out from the node numbers without
// knowing how the mesh orders its faces.
class Lines : public outtest::OutputTest {
 protected:
  void SetUp() override {
    OutputTest::SetUp();
    ASSERT_TRUE(make_node_quietly()) << err();
    make_cell();
    make_faces();
  }
  /// One 2D face per mesh face, its normal pointing to the right of its first node to its second.
  void make_faces() {
    const int32_t nf = mesh.NF2;
    // With a single layer the 3D faces coincide with the 2D faces, so idx3 is simply the face's
    // own number.
    face.NF2 = face.NF3 = nf;
    face.NL.allocate(nf);
    face.idx3.allocate(nf);
    face.vert.allocate(2, nf);
    face.n.allocate(2, nf);
    face.stat.allocate(nf);
    face.FL.allocate(fvglobal_mod::nu, nf);
    for (int32_t j = 1; j <= nf; ++j) {
      face.NL(j) = 1;
      face.idx3(j) = j;
      face.stat(j) = fv::ftrue;
      const int32_t a = nd(mesh.face.nd(1, j)), b = nd(mesh.face.nd(2, j));
      face.vert(1, j) = a;
      face.vert(2, j) = b;
      const double dx = node.coord(1, b) - node.coord(1, a), dy = node.coord(2, b) - node.coord(2, a);
      const double l = std::hypot(dx, dy);
      // Turning the direction (dx, dy) clockwise gives (dy, -dx). A side running along +x has the
      // normal (0, -1), which points down, to its right.
      face.n(1, j) = static_cast<float>(dy / l);
      face.n(2, j) = static_cast<float>(-dx / l);
      // The flux names its face and variable: face 3, variable 4 holds 34. The array is sized by
      // nu, so the faces must be built again whenever the layout changes.
      for (int32_t v = 1; v <= fvglobal_mod::nu; ++v) face.FL(v, j) = static_cast<float>(10 * j + v);
    }
  }
  /// The mesh face joining node ids a and b.
  int32_t face_of(int32_t a, int32_t b) const {
    // Either order of the two nodes matches. The result carries no sign, and 0 means that no side
    // joins them.
    for (int32_t j = 1; j <= mesh.NF2; ++j) {
      const int32_t p = mesh.face.nd(1, j), q = mesh.face.nd(2, j);
      if ((p == a && q == b) || (p == b && q == a)) return j;
    }
    return 0;
  }
  void add_nodestring(const std::string& id, std::vector<int32_t> nodes) {
    fvgeo_type::nodestring s;
    s.id = id;
    s.nd.allocate(static_cast<int64_t>(nodes.size()));
    for (size_t k = 0; k < nodes.size(); ++k) s.nd(static_cast<int64_t>(k + 1)) = nodes[k];
    mesh.ns.push_back(s);
  }
  fvout_type::object_list list_of(int32_t s) {
    fvout_type::object_list l;
    // The list needs one entry per segment, one fewer than the nodes, before process_nodestring
    // fills it. Nodestring numbers start at 1, the vector at 0.
    l.ids.allocate(static_cast<int64_t>(mesh.ns[static_cast<size_t>(s - 1)].nd.extent()) - 1);
    fvout_mod::process_nodestring(l, s, mesh, node, face);
    return l;
  }
};

TEST_F(Lines, NodestringSegmentsFindTheirFacesSignedByDirection) {
  add_nodestring("bottom", {1, 2, 5});
  add_nodestring("reversed", {5, 2, 1});
  const auto fwd = list_of(1), rev = list_of(2);
  ASSERT_FALSE(fverror_mod::errstat) << err();
  // Walking 1 -> 2 -> 5 the faces' normals (pointing down) lie to the right: positive.
  EXPECT_EQ(fwd.ids(1), face_of(1, 2));
  EXPECT_EQ(fwd.ids(2), face_of(2, 5));
  // Reversing the string reverses the order of the segments as well as the signs, so the side 2-5
  // now comes first.
  EXPECT_EQ(rev.ids(1), -face_of(2, 5));
  EXPECT_EQ(rev.ids(2), -face_of(1, 2));
}

TEST_F(Lines, ASegmentWithoutAFaceIsReportedAndAOneNodeStringIsLeftAlone) {
  add_nodestring("one", {4});
  add_nodestring("diagonal", {4, 1, 3});
  fvout_type::object_list l;
  // One node makes no segment. The list is passed with its ids unallocated, and the call must
  // return without an error.
  fvout_mod::process_nodestring(l, 1, mesh, node, face);
  EXPECT_FALSE(fverror_mod::errstat);
  // Segment 4-1 is a side of the square, but 1-3 is its diagonal, so the error names segment 2.
  list_of(2);
  EXPECT_EQ(err(), "Nodestring 2, segment 2 does not correspond to any model face.");
}

TEST_F(Lines, TheFluxCsvSumsTheSignedFaceFluxesOfEveryNodestring) {
  outtest::layout_with_scalars();
  // Dropping the sediment moves the tracer up to position 6 and leaves six conserved variables.
  fvglobal_mod::nsed = 0, fvglobal_mod::jsed1 = 0, fvglobal_mod::incl_sed = {false, false};
  fvglobal_mod::nu = 6, fvglobal_mod::jtra1 = 6;  // salinity, temperature, one tracer
  // Cells and faces are rebuilt because SetUp sized them for the earlier number of variables.
  make_cell();
  make_faces();
  add_nodestring("bottom", {1, 2, 5});
  // The same side walked the other way, so its fluxes must be the exact negatives of those of the
  // first string.
  add_nodestring("1", {2, 1});
  // This has to follow make_faces, which marks every face wet. The first string then reduces to
  // the side 1-2.
  face.stat(face_of(2, 5)) = fv::ffalse;  // dry faces add nothing
  set_blocks({block(fvout_type::FLUX, {}, "run_FLUX.csv")});
  ctrl.disable_vpc_output = true;
  ASSERT_TRUE(construct_quietly()) << err();
  ASSERT_TRUE(write_at({fvglobal_mod::t})) << err();
  const auto lines = outtest::read_lines(dir.file("run_FLUX.csv"));
  ASSERT_EQ(lines.size(), 2u);
  // A one-character nodestring name is replaced by its number.
  EXPECT_EQ(lines[0],
            "TIME,bottom_FLOW [m^3 s^-1],bottom_SALT_FLUX [psu m^3 s^-1],bottom_TEMP_FLUX [degrees celsius m^3 s^-1],"
            "bottom_TRACE_1_FLUX [units m^3 s^-1],NS2_FLOW [m^3 s^-1],NS2_SALT_FLUX [psu m^3 s^-1],"
            "NS2_TEMP_FLUX [degrees celsius m^3 s^-1],NS2_TRACE_1_FLUX [units m^3 s^-1]");
  // Values are written in exponent form, 15 characters wide with 7 decimals.
  const auto e = [](float v) { return fortran_io::edit_e(v, 15, 7); };
  // Were the side face 1, the columns would be 11, 14, 15 and 16, then the same values negated.
  // Variables 2 and 3 are not written.
  const float j = static_cast<float>(face_of(1, 2));
  // Nodestring 1 counts face 1-2 positively, nodestring 2 negatively; conserved variables 1, 4, 5, 6.
  std::string want = "       0.000000";
  for (float s : {1.0f, -1.0f})
    for (float v : {1.0f, 4.0f, 5.0f, 6.0f}) want += "," + e(s * (10.0f * j + v));
  EXPECT_EQ(lines[1], want);
}

// Curtains -----------------------------------------------------------------------------------------

class Curtains : public Lines {
 protected:
  // Curtain 1 lies inside the mesh and crosses from the square to the triangle, 2 is a lone point
  // outside, and 3 starts outside. The id 1.4 still counts as curtain 1.
  void SetUp() override {
    Lines::SetUp();
    write("curtain.csv",
          "X,Y,ID\n"
          "0.25,0.5,1\n"
          "1.25,0.25,1.4\n"
          "5,5,2\n"
          "-1,0.5,3\n"
          "0.5,0.5,3\n"
          "1,-0.5,4\n"  // along the side between the square and the triangle, both ways
          "1,1.5,4\n"
          "1,1.5,5\n"
          "1,-0.5,5\n");
  }
  // process_curtain fills the first element of lists and data2d, so both are allocated before the
  // call.
  fvout_type::fvout section(int32_t id) {
    fvout_type::fvout o;
    o.lists.allocate(1);
    o.data2d.allocate(1);
    fvout_mod::process_curtain(o, "curtain.csv", id, mesh);
    return o;
  }
};

TEST_F(Curtains, ASectionRunsFromVertexToVertexThroughTheFaceCrossings) {
  const auto o = section(1);
  ASSERT_FALSE(fverror_mod::errstat) << err();
  const auto& p = o.data2d(1).dat;
  ASSERT_EQ(p.extent(2), 3);
  // The line meets the shared side x = 1 after three quarters of its length, at y = 0.5 - 0.75 x
  // 0.25 = 0.3125. Each row holds chainage, x and y.
  const double L = std::hypot(1.0, 0.25);
  const double want[3][3] = {{0.0, 0.25, 0.5}, {0.75 * L, 1.0, 0.3125}, {L, 1.25, 0.25}};
  for (int k = 0; k < 3; ++k)
    for (int r = 0; r < 3; ++r) EXPECT_NEAR(p(r + 1, k + 1), want[k][r], 1e-12) << k << " " << r;
  // There is one cell per piece, so one fewer than the vertices: piece k runs from vertex k to k +
  // 1.
  ASSERT_EQ(o.lists(1).ids.extent(), 2);
  EXPECT_EQ(o.lists(1).ids(1), 1);
  EXPECT_EQ(o.lists(1).ids(2), 2);
}

TEST_F(Curtains, ALineStartingOutsideBeginsAtItsFirstCrossing) {
  const auto o = section(3);
  ASSERT_FALSE(fverror_mod::errstat) << err();
  const auto& p = o.data2d(1).dat;
  ASSERT_EQ(p.extent(2), 3);
  EXPECT_DOUBLE_EQ(p(1, 1), 1.0);  // the crossing's chainage, not 0
  EXPECT_DOUBLE_EQ(p(2, 1), 0.0);
  // The entry point appears twice, so the first piece has no length. It still gets a cell, the
  // same one as the real piece from chainage 1.0 to 1.5.
  EXPECT_DOUBLE_EQ(p(1, 2), 1.0);
  EXPECT_DOUBLE_EQ(p(1, 3), 1.5);
  EXPECT_EQ(o.lists(1).ids(1), 1);
  EXPECT_EQ(o.lists(1).ids(2), 1);
}

// A line drawn on the mesh sides (through their nodes) takes the cells on its left.
TEST_F(Curtains, ALineAlongASideTakesTheCellsOnItsLeft) {
  // Curtain 4 runs up x = 1 with the square (cell 1) on its left; curtain 5 runs down the same
  // side and has the triangle (cell 2) there.
  for (const auto& [id, cell] : {std::pair{4, 1}, std::pair{5, 2}}) {
    fverror_mod::reset_for_tests();
    const auto o = section(id);
    ASSERT_FALSE(fverror_mod::errstat) << id << " " << err();
    const auto& p = o.data2d(1).dat;
    // Only a minimum is required, as the number of vertices along a side is not part of the rule.
    ASSERT_GE(p.extent(2), 2) << id;
    EXPECT_NEAR(p(2, 1), 1.0, 1e-5) << id;
    // The ends are cut to the mesh: the line starts at y = -0.5 or 1.5, but the section starts at
    // 0 or 1.
    EXPECT_NEAR(p(3, 1), id == 4 ? 0.0 : 1.0, 1e-5) << id;
    EXPECT_NEAR(p(3, p.extent(2)), id == 4 ? 1.0 : 0.0, 1e-5) << id;
    for (int64_t k = 1; k <= o.lists(1).ids.extent(); ++k) EXPECT_EQ(o.lists(1).ids(k), cell) << id << " " << k;
  }
}

TEST_F(Curtains, LinesThatGiveNoSectionAreReported) {
  const struct {
    int32_t id;
    const char* message;
  } cases[] = {{0, "Unexpected curtain id"},
               {9, "Curtain id 9 matches no row of curtain.csv"},
               {2, "Curtain polyline does not intersect mesh."}};
  for (const auto& c : cases) {
    // The error state is global, so without this reset the message of one case would still be
    // there for the next.
    fverror_mod::reset_for_tests();
    section(c.id);
    EXPECT_EQ(err(), c.message) << c.id;
  }
}

TEST_F(Curtains, TheCurtainFileHoldsTheSectionColumnsAndTheirValues) {
  auto b = block(fvout_type::CURTAIN, {"H", "V"}, "run_CURT1.nc");
  b.output_curtain_file = "curtain.csv";
  b.curtain_id = 1;
  set_blocks({b});
  // The time is set before the outputs are built and is written in hours: 7200 s appears as
  // ResTime = 2.
  fvglobal_mod::t = 7200.0;
  ASSERT_TRUE(construct_quietly()) << err();
  ASSERT_TRUE(write_at({fvglobal_mod::t})) << err();
  std::string dump;
  ASSERT_EQ(testutil::run("ncdump '" + dir.file("run_CURT1.nc") + "'", &dump), 0) << dump;
  // The 3 faces are the section's vertices, as many as curt_X has values, around 2 columns of one
  // layer each. Wet columns are stored as -1 in stat.
  for (const char* want : {"NumCells2D = 2 ;", "NumFaces = 3 ;", "Time = UNLIMITED ; // (1 currently)",
                           ":Type = \"RAVLENFV curtain output\" ;", "float V_x(Time, NumCells3D) ;",
                           "float H(Time, NumCells2D) ;", "NL = 1, 1 ;", "idx3 = 1, 2 ;", "stat =\n  -1, -1 ;",
                           "ResTime = 2 ;", "H =\n  0.5, 0.5 ;", "curt_X = 0.25, 1, 1.25 ;",
                           "V_y =\n  -0.2, -0.4 ;"}) {
    EXPECT_NE(dump.find(want), std::string::npos) << want << "\n" << dump;
  }
}

}  // namespace
