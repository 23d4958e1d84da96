// Mode-split coupling of the cells: loading the external-mode copy from the main record (copied
// when layered alike, columns averaged with the bed friction exchanged otherwise), and the two
// operations that carry the external depth and momentum back into a layered record.
#include <cmath>
#include <numeric>
#include <vector>

#include "foundation/ravlen_fvc.hpp"
#include "solver/fvsource_mod.hpp"
#include "solver/tests/fvcell_fixture.hpp"

namespace {

using celltest::CellTest;

class CellModeSplit : public CellTest {
 protected:
  void TearDown() override {
    ravlen_fvc::fvckernelactive.set_all(false);
    CellTest::TearDown();
  }
  /// Main record of columns with the given layer counts and its depth-averaged copy.
  void records(const std::vector<int32_t>& nl, int32_t nu = 4) {
    const int32_t nc2 = static_cast<int32_t>(nl.size());
    const int32_t nc3 = std::accumulate(nl.begin(), nl.end(), 0);
    fvcell_mod::fvcell_construct(cell, {nc2, nc3}, {0, 0}, nu, 1, ctrl);
    fvcell_mod::fvcell_construct(ext, {nc2, nc3}, {0, 0}, 3, 1, ctrl, true);
    ASSERT_FALSE(fverror_mod::errstat) << err();
    int32_t j = 1;
    for (int32_t c = 1; c <= nc2; ++c) {
      cell.NL(c) = nl[static_cast<size_t>(c - 1)];
      cell.idx3(c) = j;
      for (int32_t l = 0; l < cell.NL(c); ++l) cell.idx2(j + l) = c;
      j += cell.NL(c);
      ext.NL(c) = 1;
      ext.idx3(c) = ext.idx2(c) = c;
    }
  }
  /// Column c: depth h, thicknesses dz (top first), layer velocities u and sources s.
  void column(int32_t c, float h, const std::vector<float>& dz, const std::vector<float>& u, float s) {
    for (int32_t l = 0; l < cell.NL(c); ++l) {
      const int32_t j = cell.idx3(c) + l;
      cell.U(1, j) = h;
      cell.dZ(j) = dz[static_cast<size_t>(l)];
      cell.U(2, j) = h * u[static_cast<size_t>(l)];
      cell.U(3, j) = -0.5f * h * u[static_cast<size_t>(l)];
      for (int32_t k = 1; k <= 3; ++k) cell.S(k, j) = s * static_cast<float>(k + l);
    }
  }
  fvcell_type::fvcell ext;
};

TEST_F(CellModeSplit, LayeredColumnsBecomeDepthAveragedCellsWithTheirSourcesAdded) {
  fvglobal_mod::incl_bed_fric = false;
  records({3, 2, 2});
  column(1, 2.0f, {1.0f, 0.6f, 0.4f}, {0.5f, 0.3f, 0.1f}, 0.01f);
  column(2, 1.0f, {0.5f, 0.5f}, {0.2f, 0.2f}, 0.02f);
  cell.stat(2) = fv::ffalse;
  column(3, 4e-6f, {2e-6f, 2e-6f}, {0.1f, 0.3f}, 0.0f);  // thinner than hdry in all
  for (int32_t c = 1; c <= 3; ++c) ext.S(2, c) = ext.U(2, c) = 9.0f;
  fvcell_mod::fvcell_reset_external_mode(ext, cell);
  ASSERT_FALSE(fverror_mod::errstat) << err();
  EXPECT_EQ(ext.U(1, 1), 2.0f);
  EXPECT_EQ(ext.dZ(1), 2.0f);
  EXPECT_REL(ext.U(2, 1), 2.0 * (0.5 * 1.0 + 0.3 * 0.6 + 0.1 * 0.4) / 2.0, 1e-6);
  EXPECT_REL(ext.U(3, 1), -0.5 * 2.0 * (0.5 * 1.0 + 0.3 * 0.6 + 0.1 * 0.4) / 2.0, 1e-6);
  EXPECT_REL(ext.S(2, 1), 0.01 * (2 + 3 + 4), 1e-6);  // added, not averaged
  EXPECT_REL(ext.S(1, 1), 0.01 * (1 + 2 + 3), 1e-6);
  // dry: the depth and status carry over, nothing else
  EXPECT_EQ(ext.U(1, 2), 1.0f);
  EXPECT_FALSE(fv::is_true(ext.stat(2)));
  EXPECT_EQ(ext.U(2, 2), 0.0f);
  EXPECT_EQ(ext.S(2, 2), 0.0f);
  // almost empty: the thickness sum is floored at hdry
  const double hdry = fvglobal_mod::hdry;
  EXPECT_REL(ext.U(2, 3), 4e-6 * (0.1 * 2e-6 + 0.3 * 2e-6) / hdry, 1e-5);
}

TEST_F(CellModeSplit, DeepColumnsExchangeTheExternalFrictionForTheBedLayersAndShallowOnesDoNot) {
  fvglobal_mod::incl_bed_fric = true;
  fvglobal_mod::bot_drag_mod = 2;  // roughness heights
  records({3, 3});
  column(1, 3.0f, {1.5f, 1.0f, 0.5f}, {0.6f, 0.5f, 0.2f}, 0.0f);
  column(2, 0.05f, {0.025f, 0.0125f, 0.0125f}, {0.6f, 0.5f, 0.2f}, 0.001f);  // below h3d
  for (int32_t c = 1; c <= 2; ++c) {
    cell.bot_rough(c) = 0.05f;
    cell.Sf(c) = -0.01f * static_cast<float>(c);
    ext.bot_rough(c) = 100.0f;  // not the copy's own: the main record's roughness is used
  }
  fvcell_mod::fvcell_reset_external_mode(ext, cell);
  ASSERT_FALSE(fverror_mod::errstat) << err();
  // the copy's own friction from its depth-averaged state (log law over the whole depth)
  fv::farray<float> sf(2), ut(2);
  fvsource_mod::bot_drag_ks(sf, ut, ext.U, cell.bot_rough, 2, ext.idx3, ext.NL, ext.dZ);
  EXPECT_EQ(ext.Sf(1), sf(1));
  EXPECT_EQ(ext.utau_b(2), ut(2));
  const int32_t b = 3;  // bed layer of column 1
  const double w = 0.5 / 3.0 * -0.01;
  EXPECT_REL(ext.S(2, 1), cell.U(2, b) * w - double(ext.U(2, 1)) * ext.Sf(1), 1e-5);
  EXPECT_REL(ext.S(3, 1), cell.U(3, b) * w - double(ext.U(3, 1)) * ext.Sf(1), 1e-5);
  EXPECT_REL(ext.S(2, 2), 0.001 * (2 + 3 + 4), 1e-6);
}

TEST_F(CellModeSplit, SameLayeringCopiesTheStateAndAnEmptyCopyIsLeftAlone) {
  records({1, 1, 1});
  for (int32_t c = 1; c <= 3; ++c) {
    for (int32_t k = 1; k <= 4; ++k) {
      cell.U(k, c) = static_cast<float>(k + c);
      cell.S(k, c) = -static_cast<float>(k * c);
    }
    cell.dZ(c) = cell.U(1, c);
    cell.Sf(c) = -0.1f * static_cast<float>(c);
  }
  cell.stat(2) = fv::ffalse;
  fvcell_mod::fvcell_reset_external_mode(ext, cell);
  for (int32_t c = 1; c <= 3; ++c) {
    for (int32_t k = 1; k <= 3; ++k) {
      EXPECT_EQ(ext.U(k, c), cell.U(k, c));
      EXPECT_EQ(ext.S(k, c), cell.S(k, c));
    }
    EXPECT_EQ(ext.dZ(c), cell.dZ(c));
    EXPECT_EQ(ext.Sf(c), cell.Sf(c));
    EXPECT_EQ(ext.stat(c), cell.stat(c));
  }
  fvcell_type::fvcell empty;
  fvcell_mod::fvcell_reset_external_mode(empty, cell);
  EXPECT_FALSE(fverror_mod::errstat);
}

TEST_F(CellModeSplit, ExternalDepthAndMomentumCarryBackIntoTheLayers) {
  records({2, 2});
  column(1, 2.0f, {1.0f, 1.0f}, {0.4f, 0.2f}, 0.0f);
  column(2, 0.005f, {0.0025f, 0.0025f}, {0.4f, 0.2f}, 0.0f);  // at most hwet
  ext.U(1, 1) = 2.5f;
  ext.U(1, 2) = 0.004f;
  ext.U(2, 1) = 2.0f * 0.5f;  // depth-averaged 0.5 against the column's 0.3
  ext.U(3, 1) = 0.0f;
  fvcell_mod::fvcell_correct_internal_mode(cell, ext);
  EXPECT_EQ(cell.dh(1), 0.5f);
  EXPECT_EQ(cell.dh(2), 0.004f - 0.005f);
  fvcell_mod::fvcell_correct_velocity(cell, ext);
  EXPECT_REL(cell.U(2, 1), 0.8 + 0.4, 1e-6);
  EXPECT_REL(cell.U(2, 2), 0.4 + 0.4, 1e-6);
  EXPECT_REL(cell.U(3, 1), -0.4 + 0.3, 1e-6);
  EXPECT_EQ(cell.U(2, 3), 0.0f);  // the shallow column loses its momentum
  EXPECT_EQ(cell.U(3, 4), 0.0f);
  const std::vector<float> v = {1.0f, 3.0f}, w = {1.0f, 3.0f};
  EXPECT_FLOAT_EQ(fvcell_mod::depth_average_1(v, w), 2.5f);
  // the branches without a device version refuse the device path
  ravlen_fvc::fvckernelactive(1000) = true;
  fvcell_mod::fvcell_correct_velocity(cell, ext);
  EXPECT_EQ(fverror_mod::errstack(), "fvcell_correct_velocity:code block not yet implemented on GPU");
}

}  // namespace
