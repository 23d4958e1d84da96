// Ghost cells at open boundaries: the rules of each boundary kind on single vectors and columns,
// the inflow solver against its cubic, linking ghosts to the conditions of their nodestrings,
// the per-step update on a small model, and the ghost field subset.
#include <bit>
#include <cmath>
#include <limits>
#include <vector>

#include "solver/fvghostbc_mod.hpp"
#include "solver/tests/fvcell_fixture.hpp"

namespace {

using celltest::CellTest;
namespace gb = fvghostbc_mod;

constexpr float nan = std::numeric_limits<float>::quiet_NaN();
const std::array<float, 2> east{1.0f, 0.0f};

class GhostRules : public CellTest {
 protected:
  void SetUp() override {
    CellTest::SetUp();
    fvglobal_mod::g = 9.81f;
    fvglobal_mod::hdry = 1e-4f;
    fvglobal_mod::hwet = 0.01f;
    fvglobal_mod::rho0 = 1000.0f;
    fvglobal_mod::mslpa = 101325.0f;
  }
  std::span<const float, 2> n() const { return std::span<const float, 2>(east); }
};

TEST_F(GhostRules, WallsReverseTheNormalOrBothMomentaAndCopyDepthAndScalars) {
  const std::array<float, 2> diag{std::sqrt(0.5f), std::sqrt(0.5f)};
  std::vector<float> u{2.0f, 1.0f, 0.0f, 3.0f}, g(4);
  gb::rsbc(g, u, std::span<const float, 2>(diag));
  // Along the diagonal normal, (1, 0) has normal part 0.5(1,1) and tangential part 0.5(1,-1).
  EXPECT_NEAR(g[1], -0.5f + 0.5f, 1e-6);
  EXPECT_NEAR(g[2], -0.5f - 0.5f, 1e-6);
  EXPECT_EQ(g[0], 2.0f);
  EXPECT_EQ(g[3], 3.0f);
  gb::rnsbc(g, u);
  EXPECT_EQ(g, (std::vector<float>{2.0f, -1.0f, -0.0f, 3.0f}));
}

TEST_F(GhostRules, WaterLevelOverADryInteriorTakesTheLevelAndTheFlooredInteriorVelocity) {
  gb::bc_values bc;
  bc.code = 102;
  bc.subtype = 1;
  bc.nl = 1;
  const float col[4] = {1.5f, nan, nan, nan};
  bc.cols = col;
  bc.nrow = 4;
  bc.ld = 4;
  std::vector<float> g(4, nan), i{1e-6f, 1e-7f, 0.0f, 2e-7f};
  gb::bc_ghost_u(g, i, 4, 1, n(), 1.0f, bc, 0.0f);
  EXPECT_EQ(g[0], 0.5f);
  EXPECT_EQ(g[1], (1e-7f / 1e-4f) * 0.5f);  // interior velocity with the depth floored at hdry
  EXPECT_EQ(g[3], 2e-7f * 0.5f / 1e-4f);
  // A level below the bed gives the dry depth.
  std::fill(g.begin(), g.end(), nan);
  const float low[4] = {0.5f, nan, nan, nan};
  bc.cols = low;
  gb::bc_ghost_u(g, i, 4, 1, n(), 1.0f, bc, 0.0f);
  EXPECT_EQ(g[0], 1e-4f);
}

TEST_F(GhostRules, PressureCorrectionLowersTheLevelButNeverBelowTheDryDepth) {
  fvglobal_mod::incl_mslp = true;
  gb::bc_values bc;
  bc.code = 104;
  bc.subtype = 1;
  bc.includes_mslp = false;
  bc.nl = 1;
  float col[3] = {1.0f, 0.0f, 0.0f};
  bc.cols = col;
  bc.nrow = bc.ld = 3;
  std::vector<float> g(3, nan), i{1.0f, 0.0f, 0.0f};
  gb::bc_ghost_u(g, i, 3, 1, n(), 0.0f, bc, 101325.0f + 1000.0f);
  EXPECT_EQ(g[0], 1.0f - 1000.0f / (9.81f * 1000.0f));
  EXPECT_NEAR(g[0], 1.0f - 0.1019f, 1e-4f);
  col[0] = 0.3f;
  std::fill(g.begin(), g.end(), nan);
  gb::bc_ghost_u(g, i, 3, 1, n(), 0.0f, bc, 101325.0f + 5000.0f);  // 0.51 m of head over 0.3 m
  EXPECT_EQ(g[0], 1e-4f);
  bc.includes_mslp = true;  // the data already hold it
  std::fill(g.begin(), g.end(), nan);
  gb::bc_ghost_u(g, i, 3, 1, n(), 0.0f, bc, 101325.0f + 5000.0f);
  EXPECT_EQ(g[0], 0.3f);
  fvglobal_mod::incl_mslp = false;
}

TEST_F(GhostRules, IncrementConditionAddsToWhatAnEarlierConditionSet) {
  gb::bc_values wl;
  wl.code = 102;
  wl.subtype = 1;
  wl.nl = 1;
  const float level[4] = {2.0f, 0.5f, nan, 10.0f};
  wl.cols = level;
  wl.nrow = wl.ld = 4;
  gb::bc_values inc = wl;
  inc.code = 104;
  inc.subtype = 5;
  const float d[4] = {0.25f, 0.125f, nan, nan};
  inc.cols = d;
  std::vector<float> g(4, nan), i{1.0f, 0.0f, 0.0f, 1.0f};
  gb::bc_ghost_u(g, i, 4, 1, n(), 0.0f, wl, 0.0f);
  gb::bc_ghost_u(g, i, 4, 1, n(), 0.0f, inc, 0.0f);
  EXPECT_EQ(g[0], 2.25f);
  EXPECT_EQ(g[1], (0.5f + 0.125f) * 2.25f);
  EXPECT_EQ(g[3], 2.25f * 20.0f / 2.0f);  // concentration kept, depth changed
}

TEST_F(GhostRules, ScalarConditionSetsConcentrationsOnTheEarlierDepthOnly) {
  gb::bc_values sc;
  sc.code = 105;
  sc.nl = 2;
  const float d[8] = {nan, nan, nan, 3.0f, nan, nan, nan, nan};
  sc.cols = d;
  sc.nrow = sc.ld = 4;
  std::vector<float> g{2.0f, 1.0f, 1.0f, nan, 2.0f, 1.0f, 1.0f, nan};
  const std::vector<float> i{4.0f, 0, 0, 8.0f, 4.0f, 0, 0, -1.0f};
  gb::bc_ghost_u(g, i, 4, 2, n(), 0.0f, sc, 0.0f);
  EXPECT_EQ(g[3], 6.0f);
  EXPECT_EQ(g[7], 0.0f);  // no data: the interior concentration, not below 0
  EXPECT_EQ(g[0], 2.0f);
  EXPECT_EQ(g[1], 1.0f);
}

TEST_F(GhostRules, ZeroGradientCopiesOnlyTheFlaggedVariables) {
  gb::bc_values zg;
  zg.code = 3;
  const std::vector<fv::flogical> flags{fv::ftrue, fv::ffalse, fv::ftrue};
  zg.bc_flag = flags;
  std::vector<float> g{0, 0, 0}, i{1, 2, 3};
  float dh = 0;
  gb::bc_ghost_u_barotropic(g, dh, i, n(), zg);
  EXPECT_EQ(g, (std::vector<float>{1, 0, 3}));
}

TEST_F(GhostRules, InflowSolverKeepsTheOutgoingInvariantAndCarriesTheFlow) {
  // Interior at rest, 1 m deep; inflow of 0.5 m2/s through a face whose normal points inward.
  for (int32_t method : {1, 2}) {
    std::vector<float> g{1.0f, 0.0f, 0.0f}, i{1.0f, 0.0f, 0.0f};
    gb::qbc(g, 0.5f, i, n(), 1, method);
    const float R = -2.0f * std::sqrt(9.81f);
    const float h = g[0], un = g[1] / h;
    EXPECT_NEAR(h * un, 0.5f, 2e-5) << "method " << method;
    EXPECT_NEAR(un - 2.0f * std::sqrt(9.81f * h), R, 1e-4) << "method " << method;
    EXPECT_GT(h, 1.0f);  // inflow raises the level against a subcritical interior
  }
}

TEST_F(GhostRules, InflowSolverEdgeCases) {
  // Supercritical interior: no solve; the ghost depth floored at hwet carries q.
  std::vector<float> g{0.001f, 0, 0}, i{0.1f, 0.1f * 5.0f, 0.0f};
  gb::qbc(g, 0.2f, i, n(), 1, 2);
  EXPECT_EQ(g[0], 0.01f);
  EXPECT_EQ(g[1], 0.01f * (0.2f / 0.01f));
  // Method 1, an outflow that the interior cannot feed (f > 0 at the cubic's minimum -R/3):
  // the dry celerity, so the ghost holds the dry depth.
  std::vector<float> g2{1.0f, 0, 0}, i2{1.0f, 0.0f, 0.0f};
  gb::qbc(g2, -1.0f, i2, n(), 1, 1);
  EXPECT_REL(g2[0], 1e-4, 1e-6);
  std::vector<float> i4{0.01f, 0.0f, 0.0f};
  // Unknown method: an internal error, the ghost unchanged.
  std::vector<float> g5{1, 2, 3};
  gb::qbc(g5, 0.1f, i4, n(), 7, 3);
  EXPECT_EQ(g5, (std::vector<float>{1, 2, 3}));
  EXPECT_EQ(fverror_mod::errstack(), "qbc:Should not be here [qbc]. Contact support@ravlenfv.org");
}

TEST_F(GhostRules, NormalDepthOfAShallowSubtypeOneInteriorCarriesNoFlow) {
  gb::bc_values qn;
  qn.code = 4;
  qn.subtype = 1;
  qn.slope = 1e-5f;
  qn.roughness = 0.03f;
  std::vector<float> g{0.0005f, 0, 0}, i{0.0005f, 0, 0};
  float dh = 0;
  gb::bc_ghost_u_barotropic(g, dh, i, n(), qn);
  EXPECT_NEAR(g[1], 0.0f, 1e-6);
  // A deep interior drains at the Manning flow per unit width, leaving the domain (the normal
  // of a boundary face points inward); both solver methods find it.
  for (int32_t sub : {1, 2}) {
    qn.subtype = sub;
    std::vector<float> g2{2.0f, 0, 0}, i2{2.0f, 0, 0};
    gb::bc_ghost_u_barotropic(g2, dh, i2, n(), qn);
    EXPECT_NEAR(g2[1], -std::pow(2.0f, 1.6666667f) * std::sqrt(1e-5f) / 0.03f, 1e-4) << "subtype " << sub;
  }
}

TEST_F(GhostRules, CharacteristicRuleKeepsTheIncomingDepthOrComputesTheDepthDifference) {
  std::vector<float> i{1.0f, 0.0f, 0.0f};
  // Subtype 1: ghost depth kept, normal velocity from the outgoing invariant.
  std::vector<float> g{1.21f, 0.0f, 0.5f};
  float dh = 0;
  gb::obc(g, dh, i, n(), 1);
  const float R = -2.0f * std::sqrt(9.81f);
  EXPECT_EQ(g[0], 1.21f);
  EXPECT_NEAR(g[1] / g[0], R + 2.0f * std::sqrt(9.81f * 1.21f), 1e-6);
  EXPECT_NEAR(g[2] / g[0], 0.5f / 1.21f, 1e-6);  // inflow: tangential from the ghost
  // Subtype 3 writes the depth difference.
  std::vector<float> g3{1.21f, 0.0f, 0.0f};
  gb::obc(g3, dh, i, n(), 3);
  const float c = (0.0f - R) / 2.0f;
  EXPECT_NEAR(g3[0], c * c / 9.81f, 1e-6);
  EXPECT_NEAR(dh, 1.21f - c * c / 9.81f, 1e-6);
  // Subtype 0 does nothing.
  std::vector<float> g0{5, 6, 7};
  gb::obc(g0, dh, i, n(), 0);
  EXPECT_EQ(g0, (std::vector<float>{5, 6, 7}));
}

// Linking and the per-step update on a model ------------------------------------------------------

/// Conditions given as (code, subtype, nodestring ids), with a water level of 0.5 m and a
/// salinity of 30 in every column.
class list : public gb::bc_list {
 public:
  struct cond {
    int32_t code, subtype;
    std::vector<std::string> ids;
    std::vector<int32_t> ns;
  };
  std::vector<cond> conds;
  std::array<float, 4> column{0.5f, nan, nan, 30.0f};
  int32_t size() const override { return static_cast<int32_t>(conds.size()); }
  int32_t code(int32_t b) const override { return conds[static_cast<size_t>(b - 1)].code; }
  int32_t nparts(int32_t b) const override {
    return static_cast<int32_t>(conds[static_cast<size_t>(b - 1)].ids.size());
  }
  std::string part_id(int32_t b, int32_t k) const override { return conds[size_t(b - 1)].ids[size_t(k - 1)]; }
  int32_t part_ns_idx(int32_t b, int32_t k) const override { return conds[size_t(b - 1)].ns[size_t(k - 1)]; }
  void values(int32_t b, int32_t, int32_t, gb::bc_values& v) const override {
    v.code = code(b);
    v.subtype = conds[size_t(b - 1)].subtype;
    v.index = b;
    v.cols = column.data();
    v.nrow = v.ld = 4;
    v.nl = 1;
  }
};

TEST_F(GhostRules, AnInflowTheSolverCannotMatchIsWarnedWithItsBoundaryNodestringCellAndReason) {
  // A flow of 1e9 m2/s needs a ghost some 1e5 m deep, where single precision cannot settle.
  list l;
  l.conds = {{101, 1, {"upstream"}, {1}}, {101, 1, {"lower", "upper"}, {2, 3}}};
  gb::bc_values where;
  where.index = 2, where.list = &l, where.part = 2, where.cell = 57;
  std::vector<float> g{1.0f, 0.0f, 0.0f}, i{1.0f, 0.0f, 0.0f};
  testing::internal::CaptureStderr();
  gb::qbc(g, 1e9f, i, n(), 2, 2, &where);
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_EQ(err.rfind("WARNING: Unable to solve for specified inflow conditions at bc 2, nodestring 'upper', cell 57: "
                      "no ghost depth carries the inflow of 0.1000000E+10 m^2 s^-1 per metre against the interior's "
                      "outflowing characteristic (depth 1.000000 m, normal velocity 0.000000 m s^-1); the nearest "
                      "state is used",
                      0),
            0u)
      << err;
  EXPECT_TRUE(std::isfinite(g[0]) && g[0] > 1.0f);
}

class CellGhosts : public CellTest {
 protected:
  bool make() {
    ctrl.incl_sal = {true, false};
    fvglobal_mod::fvinitparams(ctrl);
    fvglobal_mod::spat_order = {2, 1};
    const meshtest::rect r(3, 1, 1.0, 0.0, 0.0, true);
    return build_model(meshtest::make_2dm(r.nodes, r.elems, "NS 1 2 3 -4 0 South\nNS 4 -8 0 East\n"));
  }
  void TearDown() override {
    fvglobal_mod::spat_order = {1, 1};
    CellTest::TearDown();
  }
  int32_t ghost_on(int32_t ns) const {
    for (int32_t k = cell.NC2 + 1; k <= cell.NC2 + cell.NG2; ++k)
      if (cell.ghost(k).ns.value_or(0) == ns) return k;
    return 0;
  }
  int32_t inner(int32_t k) const { return cell.idx2(cell.adj_cells(1, cell.idx3(k))); }
};

TEST_F(CellGhosts, LinkingMatchesIdsWithoutRegardToCaseAndSkipsOtherKinds) {
  ASSERT_TRUE(make()) << err();
  ASSERT_EQ(mesh.ns[0].id, "South");
  list bcs;
  bcs.conds = {{102, 1, {"EAST"}, {2}}, {202, 0, {"east"}, {2}}, {105, 0, {"south", "East"}, {1, 2}}};
  fvcell_mod::fvcell_set_ghost_bc(cell, &bcs, mesh);
  ASSERT_FALSE(fverror_mod::errstat) << err();
  const int32_t ke = ghost_on(2);
  ASSERT_NE(ke, 0);
  EXPECT_EQ(cell.ghost(ke).bc, (std::vector<int32_t>{1, 3}));
  EXPECT_EQ(cell.ghost(ke).NBC, 2);
  EXPECT_EQ(cell.ghost(ke).dh_obc, 0.0f);
  EXPECT_TRUE(fv::is_true(cell.reconstruct_stat(inner(ke))));
  const int32_t ks = ghost_on(1);
  EXPECT_EQ(cell.ghost(ks).bc, (std::vector<int32_t>{3}));
  fvcell_mod::fvcell_set_ghost_bc(cell, nullptr, mesh);
  EXPECT_EQ(fverror_mod::errstack(), "fvcell_set_ghost_bc:one or more subroutine arguments not constructed");
}

TEST_F(CellGhosts, GhostWithoutConditionsIsAWallAndItsInteriorGoesToFirstOrder) {
  ASSERT_TRUE(make()) << err();
  list bcs;
  fvcell_mod::fvcell_set_ghost_bc(cell, &bcs, mesh);
  for (int32_t k = cell.NC2 + 1; k <= cell.NC2 + cell.NG2; ++k) {
    EXPECT_EQ(cell.ghost(k).NBC, 0);
    EXPECT_FALSE(fv::is_true(cell.reconstruct_stat(inner(k))));
  }
  for (int32_t c = 1; c <= cell.NC3; ++c) {
    cell.U(1, c) = 2.0f;
    cell.U(2, c) = 0.3f;
    cell.U(3, c) = -0.2f;
    cell.U(4, c) = 60.0f;
  }
  fvcell_mod::fvcell_ghostbc(cell, &bcs, face, mesh, {});
  ASSERT_FALSE(fverror_mod::errstat) << err();
  const int32_t ke = ghost_on(2);
  const int32_t f = cell.faces(1, ke);
  const float nx = face.n(1, f), ny = face.n(2, f);
  const float un_i = 0.3f * nx - 0.2f * ny, un_g = cell.U(2, ke) * nx + cell.U(3, ke) * ny;
  EXPECT_NEAR(un_g, -un_i, 1e-6);
  EXPECT_EQ(cell.U(1, ke), 2.0f);
  EXPECT_EQ(cell.U(4, ke), 60.0f);
  EXPECT_EQ(cell.dZ(ke), 2.0f);  // thicknesses follow the new ghost depths
}

TEST_F(CellGhosts, LinkedConditionsApplyInListOrderOverTheNanFill) {
  ASSERT_TRUE(make()) << err();
  list bcs;
  bcs.conds = {{102, 1, {"East"}, {2}}, {105, 0, {"East"}, {2}}};
  fvcell_mod::fvcell_set_ghost_bc(cell, &bcs, mesh);
  for (int32_t c = 1; c <= cell.NC3; ++c) {
    cell.Zb(c) = -1.0f;
    cell.U(1, c) = 1.0f;
    cell.U(4, c) = 10.0f;
  }
  const int32_t ke = ghost_on(2);
  cell.Zb(ke) = -1.0f;
  fvcell_mod::fvcell_ghostbc(cell, &bcs, face, mesh, {});
  ASSERT_FALSE(fverror_mod::errstat) << err();
  EXPECT_EQ(cell.U(1, ke), 1.5f);          // level 0.5 over a bed at -1
  EXPECT_EQ(cell.U(4, ke), 30.0f * 1.5f);  // salinity of the second condition
  // The characteristic rule of a depth-averaged run then acted on the top cell: at rest it keeps
  // the ghost depth and gives the normal velocity of the outgoing invariant.
  EXPECT_TRUE(std::isfinite(cell.U(2, ke)));
}

TEST_F(CellGhosts, SubsetListsEachGhostThenItsInteriorColumn) {
  ASSERT_TRUE(make()) << err();
  fvcell_mod::ghost_subset s;
  fvcell_mod::construct_fvfs_ghostbc(cell, s);
  ASSERT_EQ(s.idx2.size(), 2 * cell.NG2);
  ASSERT_EQ(s.idx3.size(), 2 * cell.NG2);
  for (int32_t g = 1; g <= cell.NG2; ++g) {
    const int32_t k = cell.NC2 + g;
    EXPECT_EQ(s.idx2(2 * g - 1), k);
    EXPECT_EQ(s.idx2(2 * g), inner(k));
    EXPECT_EQ(s.idx3(2 * g - 1), cell.idx3(k));
    EXPECT_EQ(s.idx3(2 * g), cell.adj_cells(1, cell.idx3(k)));
  }
}

TEST_F(CellGhosts, ColumnAverageWeighsByThickness) {
  const float u[6] = {2.0f, 1.0f, 0.0f, 2.0f, 3.0f, 9.0f};
  const float dz[2] = {0.5f, 1.5f};
  std::array<float, 2> r{};
  fvcell_mod::depth_average_2(r, u, 3, dz);
  EXPECT_EQ(r[0], 2.0f);
  EXPECT_EQ(r[1], (1.0f * 0.5f + 3.0f * 1.5f) / 2.0f);
}

TEST_F(CellGhosts, BoundaryFacesWhoseGhostsCopyTheLayerVelocitiesKnowTheirGhostSide) {
  // the East nodestring's one face
  ASSERT_TRUE(make()) << err();
  fvface_mod::fvface_getnodestr(face, mesh, node.idx2);
  ASSERT_FALSE(fverror_mod::errstat) << err();
  const int32_t nc3 = cell.NC3;
  struct mark_case {
    const char* name;
    std::vector<int32_t> types;
    int32_t nc3;
    bool marked;
  };
  const mark_case cases[] = {
      {"WL", {102}, nc3, true},
      {"Q", {101}, nc3, true},
      {"QN", {4}, nc3, true},
      {"WL and SCALAR", {102, 105}, nc3, true},
      {"OBC sets velocities", {104}, nc3, false},
      {"WL and OBC_PROF", {102, 106}, nc3, false},
      {"OBC_GRID", {110}, nc3, false},
      {"wall", {1}, nc3, false},
      {"SCALAR alone", {105}, nc3, false},
      {"cells not given", {102}, 0, false},
  };
  for (const mark_case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<fvface_mod::bc_input> bcs;
    for (const int32_t t : c.types) bcs.push_back({t, {2}, true});
    fvface_mod::fvface_setbc(face, &bcs, nullptr, nullptr, c.nc3);
    ASSERT_FALSE(fverror_mod::errstat) << err();
    int checked = 0;
    for (int32_t j = 1; j <= face.NF2; ++j) {
      if (!face.ns(j).p || face.ns(j).p->nsid != 2) continue;
      ASSERT_TRUE(face.bc(j).p.has_value());
      const int32_t side = face.bc(j).p->uniform_inflow_side;
      ++checked;
      if (!c.marked) {
        EXPECT_EQ(side, 0) << "face " << j;
        continue;
      }
      ASSERT_TRUE(side == 1 || side == 2) << "face " << j;
      EXPECT_GT(face.cell(side, face.idx3(j)), nc3) << "face " << j;  // the ghost
      EXPECT_LE(face.cell(3 - side, face.idx3(j)), nc3) << "face " << j;
    }
    EXPECT_EQ(checked, 1);
  }
}

}  // namespace
