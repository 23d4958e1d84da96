// The cell record: which arrays a run carries, the construction values, the external-mode copy,
// rebuilding, and the index lookups.
#include <cmath>

#include "solver/tests/fvcell_fixture.hpp"

namespace {

using celltest::CellTest;

// The two pairs give real and ghost counts, each as columns then layer cells. Equal counts in a
// pair mean one cell per column, which makes the record depth-averaged.
TEST_F(CellTest, DepthAveragedFirstOrderRecordCarriesNoReconstructionLayerOrSedimentArrays) {
  fvcell_type::fvcell c;
  fvcell_mod::fvcell_construct(c, {5, 5}, {2, 2}, 3, 1, ctrl);
  // ASSERT ends the test here, because the checks below index arrays that a failed construction
  // may not have allocated.
  ASSERT_FALSE(fverror_mod::errstat) << fverror_mod::errstr();
  EXPECT_FALSE(c.layered);
  EXPECT_FALSE(c.is_ext);
  EXPECT_TRUE(c.zero_dry_mass);
  // Each column has one more vertical face than it has cells, and ghosts are not counted: 5 cells
  // + 5 columns = 10.
  EXPECT_EQ(c.zface.NF, 10);
  for (bool absent :
       {c.r.allocated(), c.Uk.allocated(), c.reconstruct_stat.allocated(), c.gradU.allocated(),
        c.Wprim.allocated(), c.Ukz.allocated(), c.zface.FiV.allocated(), c.zface.Nu.allocated(),
        c.zface.cfl_dt.allocated(), c.sigma.allocated(), c.sed.Mb.allocated(), c.gradZb.allocated(),
        c.fcor.allocated(), c.wave.allocated(), c.Uprim_relax.allocated(), c.vert.allocated(),
        c.vert_visc_limits.allocated(), c.vert_diff_limits.allocated()}) {
    // A failure here reports only this line, not which array of the list was allocated.
    EXPECT_FALSE(absent);
  }
  // Real and ghost entries where the table says C2 / C3, real entries only for NC2 / NC3.
  EXPECT_EQ(c.U.extent(2), 7);
  EXPECT_EQ(c.F.extent(2), 5);
  EXPECT_EQ(c.stat.extent(1), 7);
  // Ghosts continue the numbering of the real columns, so with 5 real and 2 ghost columns they are
  // entries 6 and 7.
  EXPECT_EQ(c.ghost.lbound(1), 6);
  EXPECT_EQ(c.ghost.ubound(1), 7);
  for (int32_t k = 1; k <= 7; ++k) {
    EXPECT_TRUE(fv::is_true(c.active(k)));
    EXPECT_TRUE(fv::is_true(c.stat(k)));
  }
  for (int32_t k = 1; k <= 5; ++k) EXPECT_EQ(c.rt(k), 1.0f);
  EXPECT_EQ(c.ghost(6).NBC, 0);
  EXPECT_FALSE(c.ghost(6).ns.has_value());
  EXPECT_FALSE(c.ghost(6).dh_obc.has_value());
}

TEST_F(CellTest, SecondOrderLayeredRecordHasItsArraysWithTheirBoundsAndStartingValues) {
  fvglobal_mod::spat_order = {2, 1};
  fvglobal_mod::vert_mix_mod = 2;
  fvglobal_mod::incl_uprim_relax = true;
  fvglobal_mod::incl_sed = {true, false};
  fvglobal_mod::jsed1 = 4;
  fvglobal_mod::nsed = 2;
  fvcell_type::fvcell c;
  fvcell_mod::fvcell_construct(c, {2, 6}, {1, 3}, 5, 1, ctrl);
  ASSERT_FALSE(fverror_mod::errstat) << fverror_mod::errstr();
  EXPECT_TRUE(c.layered);
  // 6 layer cells + 2 columns = 8 faces, so index 8 below is the last face.
  EXPECT_EQ(c.zface.NF, 8);
  // These arrays start at variable 2 and run to the variable count, 5, so an index is the same
  // variable number as in U.
  EXPECT_EQ(c.Ukz.lbound(1), 2);
  EXPECT_EQ(c.Ukz.ubound(1), 5);
  EXPECT_EQ(c.zface.FvV.lbound(1), 2);
  // The sediment bounds follow jsed1 and nsed: 4 to 4 + 2 - 1 = 5.
  EXPECT_EQ(c.sed.Sb.lbound(1), 4);
  EXPECT_EQ(c.sed.Sb.ubound(1), 5);
  EXPECT_TRUE(c.sigma.allocated());
  EXPECT_TRUE(c.gradZb.allocated());
  EXPECT_TRUE(c.reconstruct_stat.allocated());
  EXPECT_TRUE(fv::is_true(c.reconstruct_stat(2)));
  EXPECT_FALSE(fv::is_true(c.reconstruct_stat(3)));  // the ghost
  EXPECT_EQ(c.zface.Nu(2, 1), fvglobal_mod::nuw);
  EXPECT_EQ(c.zface.ext_turb1(8), 1e-8f);
  EXPECT_EQ(c.zface.ext_turb2(8), 1e-12f);
  EXPECT_EQ(c.zface.ext_turb3(8), 0.01f);
  EXPECT_EQ(c.zface.cfl_dt(3), 9999.0f);
  // NaN compares unequal even to itself, so the starting value needs isnan rather than EXPECT_EQ.
  EXPECT_TRUE(std::isnan(c.Uprim_relax(5, 6)));
  fvglobal_mod::spat_order = {1, 1};
}

TEST_F(CellTest, ExternalModeCopyIsDepthAveragedWithoutMainOnlyArrays) {
  fvglobal_mod::external_mode_2d = true;
  fvglobal_mod::spherical = true;
  fvcell_type::fvcell c;
  // The counts passed are those of a layered mesh; the final true collapses them to one cell per
  // column, so 6 and 3 layer cells become 2 and 1.
  fvcell_mod::fvcell_construct(c, {2, 6}, {1, 3}, 3, 1, ctrl, true);
  ASSERT_FALSE(fverror_mod::errstat);
  EXPECT_TRUE(c.is_ext);
  EXPECT_FALSE(c.layered);
  EXPECT_EQ(c.NC3, 2);
  EXPECT_EQ(c.NG3, 1);
  EXPECT_FALSE(c.zface.FiV.allocated());
  EXPECT_FALSE(c.fcor.allocated());
  EXPECT_FALSE(c.vert_visc_limits.allocated());
  fvglobal_mod::external_mode_2d = false;
}

TEST_F(CellTest, SecondConstructionGivesTheSameRecordAsAFreshOne) {
  fvcell_type::fvcell a, b;
  fvcell_mod::fvcell_construct(a, {3, 3}, {1, 1}, 4, 2, ctrl);
  // Old contents and a larger first size make any leftover visible after the rebuild.
  a.U.fill(7.0f);
  a.ghost(4).NBC = 3;
  fvcell_mod::fvcell_construct(a, {2, 2}, {0, 0}, 3, 1, ctrl);
  fvcell_mod::fvcell_construct(b, {2, 2}, {0, 0}, 3, 1, ctrl);
  EXPECT_EQ(a.U.size(), b.U.size());
  EXPECT_EQ(a.U(1, 2), 0.0f);
  EXPECT_EQ(a.ghost.size(), 0);
  EXPECT_EQ(a.material.extent(1), 1);
  fvcell_mod::fvcell_destruct(a);
  EXPECT_FALSE(a.U.allocated());
  EXPECT_EQ(a.NC2, 0);
}

TEST_F(CellTest, IndexLookupsGiveZeroForZeroAndFollowTheArraysOwnLowerBound) {
  fvcell_type::fvcell c;
  EXPECT_EQ(fvcell_type::fvcell_idx2(c, 0), 0);  // the empty arrays are not read
  EXPECT_EQ(fvcell_type::fvcell_idx3(c, 0), 0);
  c.idx2.allocate_bounds({fv::bounds{-2, 2}});
  // The values run from -19 to 21, so a lookup that assumed a lower bound of 1 would not return
  // the expected entry.
  for (int32_t i = -2; i <= 2; ++i) c.idx2(i) = 10 * i + 1;
  c.idx3.allocate(3);
  c.idx3(3) = 9;
  EXPECT_EQ(fvcell_type::fvcell_idx2(c, -2), -19);
  EXPECT_EQ(fvcell_type::fvcell_idx2(c, 2), 21);
  EXPECT_EQ(fvcell_type::fvcell_idx3(c, 3), 9);
}

}  // namespace
