// The solver's views of the boundaries: what a ghost cell reads of its condition, the faces'
// boundary marking, and the cell terms fed from refreshed boundaries, whose added volume is the
// boundary's flow.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "bc/tests/bc_fixture.hpp"
#include "solver/fvcell_bc.hpp"

namespace {

using bctest::BcTest;
using bctest::channel;

class Links : public BcTest {
 protected:
  void refresh(channel& ch, double t = 0.0) {
    fvglobal_mod::t = t;
    bool changed = false;
    fvbc_mod::fvbc_update(bc, ch.cell, ch.node, changed);
    ASSERT_FALSE(fverror_mod::errstat.load()) << err();
  }
};

TEST_F(Links, AGhostCellReadsTheFlowLevelSlopeAndFlagsOfItsFacePosition) {
  set_scalars(true, false, 0, 0);
  channel ch({0.0, 10.0}, {0.0, 30.0, 100.0}, 2, 4);
  auto zg = block("ZG", "EAST");
  zg.bc_flag[1] = false;
  auto qn = block("QN", "EAST");
  qn.parameters[0] = 0.001f;
  construct(ch, {block("Q", "WEST", write("q.csv", "TIME,Q,SAL\n0,100,35\n")),
                 block("WL", "EAST", write("wl.csv", "TIME,WL,SAL\n0,1.5,20\n"), 3), zg, qn});
  ASSERT_FALSE(fverror_mod::errstat.load()) << err();
  refresh(ch);
  const fvbc_mod::ghost_list g(bc);
  ASSERT_EQ(g.size(), 4);
  EXPECT_EQ(g.nparts(1), 1);
  EXPECT_EQ(g.part_id(2, 1), "EAST");
  EXPECT_EQ(g.part_ns_idx(2, 1), 2);

  fvghostbc_mod::bc_values v;
  g.values(1, 1, 2, v);
  EXPECT_EQ(v.code, 101);
  EXPECT_FLOAT_EQ(v.width, 70.0f);
  ASSERT_NE(v.qcol, nullptr);
  EXPECT_EQ(v.qrow, 2);
  EXPECT_FLOAT_EQ(v.qcol[0], 70.0f);
  EXPECT_FLOAT_EQ(v.qcol[1], 35.0f);

  g.values(2, 1, 2, v);
  EXPECT_EQ(v.subtype, 3);
  EXPECT_EQ(v.nl, 2);
  EXPECT_EQ(v.nrow, 4);
  ASSERT_NE(v.cols, nullptr);
  EXPECT_FLOAT_EQ(v.cols[0], 1.5f);               // layer 1 of face 2: the level
  EXPECT_FLOAT_EQ(v.cols[v.ld + 3], 20.0f);       // layer 2: the salinity
  EXPECT_EQ(v.cols, bc(2).dat2d(1).x.ptr(1, 3));  // face 2 starts at column 3 of the (face, layer) list

  g.values(3, 1, 1, v);
  ASSERT_EQ(v.bc_flag.size(), 4u);
  EXPECT_TRUE(fv::is_true(v.bc_flag[0]));
  EXPECT_FALSE(fv::is_true(v.bc_flag[1]));
  g.values(4, 1, 2, v);
  EXPECT_FLOAT_EQ(v.slope, 0.001f);
  EXPECT_FLOAT_EQ(v.roughness, 0.03f);

  const auto faces = fvbc_mod::face_bc_inputs(bc);
  EXPECT_EQ(faces[0].type, 101);
  EXPECT_FALSE(faces[0].diffusion);
  EXPECT_TRUE(faces[1].diffusion);
  EXPECT_EQ(faces[1].ns, std::vector<int32_t>{2});
}

TEST_F(Links, CellTermsOfRefreshedSourcesAddTheBoundaryFlowAsVolume) {
  // Q subtype 2 (a nodestring source) and a QC point source into a 2 x 2 channel of 2 layers.
  channel ch({0.0, 10.0, 30.0}, {0.0, 10.0, 20.0}, 2, 3);
  ch.set_column(ch.cell_at(0, 1), 3.0f, 0.0f);
  auto qc = block("QC", "", write("qc.csv", "TIME,Q\n0,4\n1,8\n"));
  qc.coordinates = {20.0, 15.0};
  construct(ch, {block("Q", "WEST", write("q.csv", "TIME,Q\n0,6\n"), 2), qc});
  ASSERT_FALSE(fverror_mod::errstat.load()) << err();
  refresh(ch, 1800.0);
  const auto items = fvbc_mod::cellbc_items(bc);
  fvcell_mod::fvcell_cellbc(ch.cell, items, 1.0f);
  double west = 0.0, point = 0.0;
  for (int32_t c = 1; c <= ch.cell.NC2; ++c) {
    for (int32_t k = 0; k < ch.nl; ++k) {
      const double v = static_cast<double>(ch.cell.S(1, ch.cell.idx3(c) + k)) * ch.cell.A(c);
      (c == ch.cell_at(1, 1) ? point : west) += v;
    }
  }
  EXPECT_REL(west, 6.0, 1e-6);
  EXPECT_REL(point, 6.0, 1e-6);  // half-way between 4 and 8
  EXPECT_TRUE(fv::is_true(ch.cell.stat(ch.cell_at(1, 1))));
}

TEST_F(Links, EachCellOfATurbulencePolygonFeedsOnlyItsOwnLayerFaces) {
  channel ch({0.0, 10.0, 20.0}, {0.0, 10.0}, 2, 3);
  auto tke = block("TKE_POLY", "p", write("t.csv", "TIME,TKE_RATE\n0,1000\n"));
  tke.polygon_file = write("p.csv", "X,Y,ID\n0,0,p\n20,0,p\n20,10,p\n0,10,p\n");
  fvglobal_mod::vert_mix_mod = 2;
  construct(ch, {tke});
  ASSERT_FALSE(fverror_mod::errstat.load()) << err();
  refresh(ch);
  ch.cell.zface.ext_turb1.allocate(ch.cell.NC2 + ch.cell.NC3);
  fvcell_mod::fvcell_cellbc(ch.cell, fvbc_mod::cellbc_items(bc), 2.0f);
  // Each cell has half the area and two equal layers: 250 per layer, over its 100 m2 and rho0,
  // times dt, at its two upper layer faces; its bed face gets nothing.
  const auto& t = ch.cell.zface.ext_turb1;
  for (int32_t c = 1; c <= 2; ++c) {
    const int32_t f0 = ch.cell.idx3(c) + c - 1;
    EXPECT_FLOAT_EQ(t(f0), 250.0f / 100.0f / 1000.0f * 2.0f) << "cell " << c;
    EXPECT_FLOAT_EQ(t(f0 + 1), 250.0f / 100.0f / 1000.0f * 2.0f) << "cell " << c;
    EXPECT_FLOAT_EQ(t(f0 + 2), 0.0f) << "cell " << c;
  }
}

}  // namespace
