// Initial conditions: the default scalar state, the water level, uniform scalars, the quiescent
// state, inactive columns, the order and errors of the entries, and the ghost copy.
#include <cmath>
#include <limits>

#include "foundation/gen_string.hpp"
#include "solver/fvicsubs_mod.hpp"
#include "solver/tests/fvcell_fixture.hpp"

namespace {

using celltest::CellTest;

constexpr float nan = std::numeric_limits<float>::quiet_NaN();

/// Three columns and one ghost, salinity and two sediment fractions simulated.
class CellInitial : public CellTest {
 protected:
  // Gives each test the same small record: columns 1 to 3 are interior and column 4 is the ghost.
  // Tests fill in their own depths.
  void SetUp() override {
    CellTest::SetUp();
    ctrl.incl_sal = {true, false};
    ctrl.incl_sed = {true, false};
    ctrl.nsed = 2;
    // Sets the variable indices and nu from ctrl, so it must follow the switches above and precede
    // the construction, which sizes the record with nu.
    fvglobal_mod::fvinitparams(ctrl);  // jsal 4, jsed1 5, nu 6
    fvglobal_mod::g = 9.81f;
    fvglobal_mod::rho0 = 1000.0f;
    fvglobal_mod::mslpa = 101325.0f;
    fvcell_mod::fvcell_construct(cell, {3, 3}, {1, 1}, fvglobal_mod::nu, 1, ctrl);
    // One layer per column makes the layer index equal the column index, so the tests can address
    // U(v, c) by column.
    for (int32_t c = 1; c <= 4; ++c) {
      cell.idx3(c) = cell.idx2(c) = c;
      cell.NL(c) = 1;
      // With the bed at -2, a depth of 2 puts the water level at 0.
      cell.Zb(c) = -2.0f;
    }
    // Ghost 4 lies behind interior column 2, the source from which the ghost copy test expects its
    // values.
    cell.adj_cells(1, 4) = 2;
  }
  // Appends one entry to the list. Call order is list order, which the unknown-kind test relies
  // on.
  void entry(const char* kind, const char* var = "", std::initializer_list<float> values = {}) {
    // A list reset with `= {}` counts as empty, so the next entry becomes number 1.
    const int64_t n = ctrl.initcond.allocated() ? ctrl.initcond.size() : 0;
    ctrl.initcond.resize_last(n + 1);
    auto& e = ctrl.initcond(n + 1);
    e.kind = kind;
    e.variable = var;
    size_t k = 0;
    for (float v : values) e.values[k++] = v;
  }
};

TEST_F(CellInitial, DefaultStateHoldsTheReferenceSalinityTimesTheDepth) {
  ASSERT_EQ(fvglobal_mod::jsal, 4);
  fvglobal_mod::sal0 = 35.0f;
  // Scalars are stored multiplied by the depth in U(1, c), so salinity 35 at depth 2 is expected
  // as 70.
  for (int32_t c = 1; c <= 4; ++c) cell.U(1, c) = 2.0f;
  fvcell_mod::fvcell_initialise(cell, ctrl);
  ASSERT_FALSE(fverror_mod::errstat) << err();
  for (int32_t c = 1; c <= 4; ++c) EXPECT_EQ(cell.U(4, c), 70.0f);  // ghosts too
  EXPECT_EQ(cell.U(5, 1), 0.0f);
}

TEST_F(CellInitial, NamedRestartFileThatDoesNotExistIsAnError) {
  ctrl.restart_file = "old.rst";
  fvcell_mod::fvcell_initialise(cell, ctrl);
  EXPECT_NE(err().find("Unable to open file: "), std::string::npos) << err();
  EXPECT_NE(err().find("old.rst"), std::string::npos) << err();
}

TEST_F(CellInitial, WaterLevelBelowTheBedEmptiesADryColumnAndScalesAWetOne) {
  cell.U(1, 1) = 1e-6f;  // nearly dry
  // Scaling with the depth alone would give 1e-7 * 1 / 1e-6 = 0.1 here, so the expected 0 tells
  // the two treatments apart.
  cell.U(2, 1) = 1e-7f;
  cell.U(1, 2) = 1.0f;  // wet, with momentum and salinity
  cell.U(2, 2) = 0.5f;
  cell.U(4, 2) = 30.0f;
  cell.U(1, 3) = 1.0f;
  cell.Zb(3) = 0.0f;
  cell.U(1, 4) = 8.0f;  // ghost: not touched
  // Level -1 over a bed at -2 gives depth 1. Column 2 already has that depth, so its scale factor
  // is 1 and its contents stay.
  entry("GLOBAL_WL_IC", "", {-1.0f});
  fvcell_mod::fvcell_setic(cell, ctrl, {});
  ASSERT_FALSE(fverror_mod::errstat) << err();
  EXPECT_EQ(cell.U(1, 1), 1.0f);
  EXPECT_EQ(cell.U(2, 1), 0.0f);  // the old depth was at most 1.1920929e-5: at rest
  EXPECT_EQ(cell.U(1, 2), 1.0f);
  EXPECT_EQ(cell.U(2, 2), 0.5f);
  EXPECT_EQ(cell.U(4, 2), 30.0f);
  EXPECT_EQ(cell.U(1, 3), 1.1920929e-7f);  // bed above the level
  EXPECT_EQ(cell.U(2, 3), 0.0f);
  EXPECT_EQ(cell.U(1, 4), 8.0f);
}

TEST_F(CellInitial, HighPressureStartsTheLevelLowerByTheInverseBarometer) {
  for (int32_t c = 1; c <= 3; ++c) cell.U(1, c) = 2.0f;
  fv::farray<float> mslp(3);
  mslp.fill(101325.0f);
  // Only column 2 departs from the reference pressure: 1000 / (1000 * 9.81) = 0.1019 m of water.
  mslp(2) = 101325.0f + 1000.0f;
  fvcell_mod::atmos_view atmos;
  atmos.mslp = &mslp;
  entry("GLOBAL_WL_IC", "", {0.0f});
  fvcell_mod::fvcell_setic(cell, ctrl, atmos);
  EXPECT_EQ(cell.U(1, 1), 2.0f);
  EXPECT_NEAR(cell.U(1, 2), 2.0f - 0.1019f, 1e-4);
}

TEST_F(CellInitial, GlobalScalarsSetTheirFamilyOrRefuseANanWithoutWriting) {
  for (int32_t c = 1; c <= 4; ++c) cell.U(1, c) = 2.0f;
  entry("GLOBAL_SCALAR", "SALINITY", {30.0f});
  entry("GLOBAL_SCALAR", "TEMPERATURE", {20.0f});  // not simulated: nothing
  entry("GLOBAL_SCALAR", "SEDIMENT", {0.1f, 0.2f});
  fvcell_mod::fvcell_setic(cell, ctrl, {});
  ASSERT_FALSE(fverror_mod::errstat) << err();
  // 30 times depth 2, in the ghost as well.
  EXPECT_EQ(cell.U(4, 4), 60.0f);
  EXPECT_EQ(cell.U(5, 1), 0.2f);
  EXPECT_EQ(cell.U(6, 1), 0.4f);

  // Drops the earlier entries so that only the NaN one runs.
  ctrl.initcond = {};
  entry("GLOBAL_SCALAR", "SEDIMENT", {0.5f, nan});
  fvcell_mod::fvcell_setic(cell, ctrl, {});
  EXPECT_EQ(fverror_mod::errstack(),
            "fvcell_setic:global_scalar_ic:NaN detected in global sediment concentration initial conditions");
  // The valid first value would have given 0.5 * 2 = 1; the old 0.2 shows that nothing is written
  // once any fraction is NaN.
  EXPECT_EQ(cell.U(5, 1), 0.2f);
}

TEST_F(CellInitial, QuiescentStateAndInactiveColumns) {
  for (int32_t c = 1; c <= 4; ++c) {
    for (int32_t v = 1; v <= 6; ++v) cell.U(v, c) = 1.0f;
  }
  cell.active(3) = fv::ffalse;
  entry("QUIESCENT");
  fvcell_mod::fvcell_setic(cell, ctrl, {});
  EXPECT_EQ(cell.U(2, 4), 0.0f);  // ghosts too
  EXPECT_EQ(cell.U(3, 1), 0.0f);
  // The quiescent state clears momentum but keeps the depth.
  EXPECT_EQ(cell.U(1, 1), 1.0f);
  for (int32_t v = 1; v <= 6; ++v) EXPECT_EQ(cell.U(v, 3), 0.0f);
  // An empty list still zeroes the inactive column.
  ctrl.initcond = {};
  // Restores a depth, since the previous call already zeroed this column.
  cell.U(1, 3) = 5.0f;
  fvcell_mod::fvcell_setic(cell, ctrl, {});
  EXPECT_EQ(cell.U(1, 3), 0.0f);
}

TEST_F(CellInitial, UnknownKindStopsTheListAfterTheEntriesBeforeIt) {
  for (int32_t c = 1; c <= 4; ++c) cell.U(1, c) = 1.0f;
  entry("GLOBAL_WL_IC", "", {1.0f});
  entry("CSV2D_ICE");  // the atmosphere's
  entry("GLOBAL_WL");
  entry("QUIESCENT");
  cell.U(2, 1) = 0.5f;
  fvcell_mod::fvcell_setic(cell, ctrl, {});
  // The error comes from GLOBAL_WL; CSV2D_ICE is passed over silently.
  EXPECT_EQ(fverror_mod::errstack(), "fvcell_setic:Unknown initial condition specification");
  // Level 1 over the bed at -2 gives depth 3, so the momentum below becomes 0.5 * 3 / 1 = 1.5.
  EXPECT_EQ(cell.U(1, 1), 3.0f);
  EXPECT_EQ(cell.U(2, 1), 1.5f);  // scaled with the depth, not zeroed: QUIESCENT never ran
}

TEST_F(CellInitial, WaterQualityConcentrationsAreLogged) {
  ctrl.nwq = 2;
  fvglobal_mod::fvinitparams(ctrl);
  // The two constituents raise nu, so the record is built again with room for them.
  fvcell_mod::fvcell_construct(cell, {1, 1}, {0, 0}, fvglobal_mod::nu, 1, ctrl);
  cell.U(1, 1) = 2.0f;
  testing::internal::CaptureStdout();
  std::array<float, 100> v{};
  v[0] = 1.5f;
  v[1] = 8.0f;
  fvicsubs_mod::global_scalar_ic(cell.U, "WQ", v);
  const std::string out = testing::internal::GetCapturedStdout();
  // The run log drops trailing blanks from every line.
  EXPECT_NE(out.find("Correct number of WQ initial conditions has been provided.\n"), std::string::npos)
      << out;
  // The expected text is trimmed too, so blanks at the end of the formatted number cannot break
  // the match.
  const std::string line = gen_string::trim_right("      WQ initial condition for constituent 2 = " +
                                                  gen_string::real2str_s(8.0f));
  EXPECT_NE(out.find(line + "\n"), std::string::npos) << out;
  // Constituent 2 sits one past jwq1: 8 * depth 2 = 16.
  EXPECT_EQ(cell.U(fvglobal_mod::jwq1 + 1, 1), 16.0f);
}

TEST_F(CellInitial, GhostColumnsCopyTheInteriorBehindTheirFace) {
  // A different value per variable exposes a copy that mixes up or skips variables, depth
  // included.
  for (int32_t v = 1; v <= 6; ++v) cell.U(v, 2) = static_cast<float>(v);
  fvicsubs_mod::fill_ghost_cells(cell.U, cell);
  for (int32_t v = 1; v <= 6; ++v) EXPECT_EQ(cell.U(v, 4), static_cast<float>(v));
}

}  // namespace
