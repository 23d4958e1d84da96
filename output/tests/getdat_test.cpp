// Data gathering of each parameter family on the hand-built two-column domain, and the
// flood-hazard classifiers.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "foundation/fverror_mod.hpp"
#include "foundation/fvglobal_mod.hpp"
#include "output/fvout_mod.hpp"
#include "output/tests/output_fixture.hpp"

namespace {

using outtest::is_nan;

// Each test fills the cell, face or state structures by hand and then asks for one parameter by
// name. get() turns the name into a vocabulary row through param() and gathers it into a new
// array. Optional sources start out absent, so a test can check the missing value first and the
// copied value after filling the source. get() builds a fresh state() on each call, so a test that
// attaches atmosphere arrays or model callbacks has to call fvout_getdat itself with its own
// state.
class Gathering : public outtest::OutputTest {
 protected:
  // Two layers in column 1 and one in column 2 give every family its own extent: 2 per column, 3
  // per 3D cell and 5 per layer face (3 + 2). A quantity gathered on the wrong grid therefore
  // fails the extent checks.
  void SetUp() override {
    OutputTest::SetUp();
    outtest::layout_with_scalars();
    make_cell({2, 1}, {2.0f, 1.0f}, {0.5f, 0.25f});  // 3D cells 1, 2 (column 1) and 3 (column 2)
  }
  /// The vocabulary's row of a name (the TURBZ rows through their family name).
  fvout_type::param_typ param(const std::string& name) {
    fvout_type::fvout o;
    o.type = fvout_type::NETCDF;
    const bool turbz = name.rfind("TURBZ_", 0) == 0;
    // TURBZ expands into several rows, so the array has room for 8 before the call; any other name
    // needs only one.
    o.params.allocate(turbz ? 8 : 1);
    const std::string names[1] = {turbz ? "TURBZ" : name};
    fvout_mod::process_output_parameters(o, names, 1, cell, wq);
    EXPECT_FALSE(fverror_mod::errstat) << err();
    // The search is by name because one requested family can yield several rows. If none carries
    // the name, row 1 is returned.
    for (const auto& p : o.params)
      if (p.name == name) return p;
    return o.params(1);
  }
  fv::farray<float, 2> get(const std::string& name, bool imperial = false) {
    fv::farray<float, 2> r;
    fvout_mod::fvout_getdat(r, param(name), state(), imperial);
    EXPECT_FALSE(fverror_mod::errstat) << err();
    return r;
  }
  static bool all_nan(const fv::farray<float, 2>& r) {
    // NaN compares unequal to itself, so the bits are compared instead. Only the quiet NaN with
    // its sign bit set passes, which is stricter than isnan. An empty result counts as a failure,
    // not as all missing.
    for (float v : r)
      if (std::bit_cast<uint32_t>(v) != 0xFFC00000u) return false;
    return r.size() > 0;
  }
};

TEST_F(Gathering, HydrodynamicQuantitiesComeFromTheTopCellsOrEveryCell) {
  auto r = get("H");
  ASSERT_EQ(r.extent(1), 1);
  ASSERT_EQ(r.extent(2), 2);
  EXPECT_EQ(r(1, 1), 0.5f);
  EXPECT_EQ(r(1, 2), 0.25f);
  r = get("D");
  EXPECT_EQ(r(1, 1), 2.0f);
  EXPECT_EQ(r(1, 2), 1.0f);
  // Velocity has two rows, x and y, and one column per 3D cell. Cell 3 is the only layer of column
  // 2, so this also shows that lower cells are not dropped.
  r = get("V");
  ASSERT_EQ(r.extent(1), 2);
  ASSERT_EQ(r.extent(2), 3);
  EXPECT_FLOAT_EQ(r(1, 3), 0.3f);
  EXPECT_FLOAT_EQ(r(2, 3), -0.6f);
  r = get("VMAG");
  // Cell 2 has the components 0.2 and -0.4, so the magnitude is the root of 0.04 + 0.16, about
  // 0.447.
  EXPECT_FLOAT_EQ(r(1, 2), std::sqrt(0.2f * 0.2f + 0.4f * 0.4f));
}

TEST_F(Gathering, ScalarsAreTakenOnlyWhenSimulated) {
  // Scalar p of 3D cell k holds 10 p + k.
  struct scalar_case {
    const char* name;
    float base;  // value of cell k is base + k; NaN when not simulated
  };
  // TSS has the same base as SED_1 because a single sediment fraction is simulated and the total
  // equals it. SED_2 and TRACE_2 ask for one more than exists. For SAL in cell 3 the expected
  // value is 40 + 3 = 43.
  const scalar_case cases[] = {{"SAL", 40}, {"TEMP", 50}, {"SED_1", 60}, {"TSS", 60},
                               {"TRACE_1", 70}, {"SED_2", NAN}, {"TRACE_2", NAN}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto r = get(c.name);
    ASSERT_EQ(r.extent(2), 3);
    if (std::isnan(c.base)) {
      EXPECT_TRUE(all_nan(r));
    } else {
      for (int32_t k = 1; k <= 3; ++k) EXPECT_EQ(r(1, k), c.base + static_cast<float>(k));
    }
  }
  // Without salinity or sediment: SAL is missing, TSS is zero.
  outtest::layout_bare();
  make_cell({2, 1});
  EXPECT_TRUE(all_nan(get("SAL")));
  EXPECT_TRUE(all_nan(get("SED_1")));
  for (float v : get("TSS")) EXPECT_EQ(v, 0.0f);
}

TEST_F(Gathering, OptionalCellArraysGiveTheMissingValueWhenAbsent) {
  // This loop has to run before the allocations below, since an unallocated array is what marks a
  // quantity as absent.
  for (const char* name : {"W", "RHOW", "TAUB", "TAUS", "WVHT", "WVSTR", "DZB", "TURBZ_TKE", "TURBZ_NUM", "TURB_VISC"})
    EXPECT_TRUE(all_nan(get(name))) << name;
  // From here only the elements that are checked get a value, each at a different index, so a
  // mixed-up row or column shows.
  cell.Wprim.allocate(3);
  cell.Wprim(2) = 0.01f;
  cell.sigma.allocate(3);
  cell.sigma(3) = 0.025f;
  cell.utau_b.allocate(2);
  cell.utau_b(2) = 0.05f;
  cell.wave.allocate(12, 2);
  cell.wave(1, 1) = 1.5f;
  // Wave height comes from row 1 of the wave array, the two wave stress components from rows 6 and
  // 7.
  cell.wave(6, 2) = 0.3f;
  cell.wave(7, 2) = -0.4f;
  cell.sed.dZb.allocate(2);
  cell.sed.dZb(1) = -0.125f;
  // Layer faces are numbered through the columns: 1 to 3 belong to column 1, 4 and 5 to column 2.
  // Face 4 is thus the top of column 2.
  cell.zface.ext_turb1.allocate(5);
  cell.zface.ext_turb1(4) = 1e-4f;
  // The first dimension starts at 2, not 1, so rows are addressed by variable position: row 2
  // serves TURBZ_NUM and row 5 TURBZ_NUH.
  cell.zface.Nu.allocate_bounds({fv::bounds{2, 7}, fv::bounds{1, 5}});
  cell.zface.Nu(2, 5) = 0.002f;
  cell.zface.Nu(5, 1) = 0.003f;
  EXPECT_EQ(get("W")(1, 2), 0.01f);
  // sigma is a relative excess over 1000, so 0.025 gives 1025.
  EXPECT_EQ(get("RHOW")(1, 3), 1000.0f * (0.025f + 1.0f));
  // The friction velocity is squared and multiplied by 1000: 0.05 gives 2.5.
  EXPECT_EQ(get("TAUB")(1, 2), 1000.0f * (0.05f * 0.05f));
  EXPECT_EQ(get("WVHT")(1, 1), 1.5f);
  const auto wv = get("WVSTR");
  EXPECT_EQ(wv(1, 2), 0.3f);
  EXPECT_EQ(wv(2, 2), -0.4f);
  EXPECT_EQ(get("DZB")(1, 1), -0.125f);
  const auto tke = get("TURBZ_TKE");
  ASSERT_EQ(tke.extent(2), 5);  // the layer faces
  EXPECT_EQ(tke(1, 4), 1e-4f);
  EXPECT_EQ(get("TURBZ_NUM")(1, 5), 0.002f);
  EXPECT_EQ(get("TURBZ_NUH")(1, 1), 0.003f);  // temperature sits at position 5
  // A zero position means salinity is not simulated, so its diffusivity is missing although Nu is
  // allocated.
  fvglobal_mod::jsal = 0;
  EXPECT_TRUE(all_nan(get("TURBZ_NUS")));
}

TEST_F(Gathering, HorizontalMixingSumsTheFacesWithTheGradientWeights) {
  face.NF3 = 3;
  face.Dv.allocate(3);
  // Ds has a leading scalar index and Dv has none. The scalar values are ten times the
  // viscosities, so reading the wrong array changes the sum.
  face.Ds.allocate(3, 3);
  for (int32_t f = 1; f <= 3; ++f) {
    face.Dv(f) = static_cast<float>(f);
    face.Ds(1, f) = 10.0f * static_cast<float>(f);
  }
  cell.faces.allocate(4, 3);
  cell.grad_wts.allocate(4, 3);
  // Cell 1 (a square) sees faces 1, 2, 3 and none with weights 0.5, 0.25, 0.25.
  cell.faces(1, 1) = 1, cell.faces(2, 1) = 2, cell.faces(3, 1) = 3;
  cell.grad_wts(1, 1) = 0.5f, cell.grad_wts(2, 1) = 0.25f, cell.grad_wts(3, 1) = 0.25f;
  // The switch alone decides here: the face arrays are filled, yet the result is missing while it
  // is off.
  fvglobal_mod::incl_visc = false;
  EXPECT_TRUE(all_nan(get("TURB_VISC")));
  fvglobal_mod::incl_visc = true;
  // The weighted sum is 0.5 + 0.5 + 0.75 = 1.75, and 17.5 for the diffusivity below. The fourth
  // slot, which has no face, adds nothing.
  EXPECT_EQ(get("TURB_VISC")(1, 1), 1.0f * 0.5f + 2.0f * 0.25f + 3.0f * 0.25f);
  EXPECT_EQ(get("TURB_DIFF")(1, 1), 10.0f * 0.5f + 20.0f * 0.25f + 30.0f * 0.25f);
}

TEST_F(Gathering, AtmosphereFieldsAreCopiedWithTheirUnitChanges) {
  // par holds one value per layer face, hence 5; the other arrays have one value or one pair per
  // column.
  fv::farray<float> mslp(2), evap(2), par(5);
  fv::farray<float, 2> w10(2, 2), precip(2, 2);
  mslp(1) = 101325.0f;
  evap(2) = 1.0e-8f;
  w10(2, 1) = -3.0f;
  precip(2, 2) = 12.0f;
  for (int32_t f = 1; f <= 5; ++f) par(f) = 100.0f - 10.0f * static_cast<float>(f);
  auto s = state();
  // With no pressure array attached the result is missing. The lambda gathers from s, the same
  // state that receives the arrays below.
  EXPECT_TRUE(all_nan([&] {
    fv::farray<float, 2> r;
    fvout_mod::fvout_getdat(r, param("MSLP"), s, false);
    return r;
  }()));
  // The state keeps the addresses of these local arrays, so they must outlive every gathering that
  // uses s.
  s.atmos.mslp = &mslp;
  s.atmos.evap = &evap;
  s.atmos.w10 = &w10;
  s.atmos.precip = &precip;
  s.atmos.par = &par;
  fv::farray<float, 2> r;
  fvout_mod::fvout_getdat(r, param("MSLP"), s, false);
  // Pressure is divided by 100: 101325 becomes 1013.25.
  EXPECT_FLOAT_EQ(r(1, 1), 1013.25f);
  fvout_mod::fvout_getdat(r, param("EVAP"), s, false);
  // Evaporation is multiplied by the 86400 seconds of a day: 1.0e-8 becomes 0.000864.
  EXPECT_FLOAT_EQ(r(1, 2), 0.000864f);
  fvout_mod::fvout_getdat(r, param("W10"), s, false);
  EXPECT_EQ(r(2, 1), -3.0f);
  fvout_type::param_typ pt;  // not a vocabulary name, but the gathering knows it
  // The row is filled by hand because param() looks names up in the vocabulary. The value comes
  // from the second row of the precipitation array.
  pt.name = "PRECIP_TEMP";
  pt.is_3d = false;
  fvout_mod::fvout_getdat(r, pt, s, false);
  EXPECT_EQ(r(1, 2), 12.0f);
  fvout_mod::fvout_getdat(r, param("PAR"), s, false);
  ASSERT_EQ(r.extent(2), 5);
  EXPECT_EQ(r(1, 3), 70.0f);
  // PAR_CC of 3D cell k of column i: the mean of faces k + i - 1 and k + i.
  fvout_mod::fvout_getdat(r, param("PAR_CC"), s, false);
  // Cell 3 lies in column 2, so it averages faces 4 and 5 (60 and 50). Adding the column number
  // skips the step from face 3 to face 4, which belong to different columns.
  ASSERT_EQ(r.extent(2), 3);
  EXPECT_EQ(r(1, 1), 0.5f * (90.0f + 80.0f));
  EXPECT_EQ(r(1, 2), 0.5f * (80.0f + 70.0f));
  EXPECT_EQ(r(1, 3), 0.5f * (60.0f + 50.0f));
}

TEST_F(Gathering, WaterQualityRowsReadTheirConstituentOrDiagnostic) {
  wq.model = "BGM2";
  wq.nwat = 1;
  wq.names.allocate(1);
  wq.names(1) = "OXY";
  wq.ndiag = 1;
  wq.diag_names.allocate(1);
  wq.diag_names(1) = "GPP";
  // Diagnostics are double precision, indexed by diagnostic and then by 3D cell, and are narrowed
  // to float when gathered.
  fv::farray<double, 2> diag(1, 3);
  diag(1, 2) = 0.1;  // rounds to the single-precision 0.1
  wq.diag = &diag;
  fvglobal_mod::jwq1 = 7;  // the tracer's position stands in for the constituent
  // Scalar 7 in cell 3 holds 10 x 7 + 3 = 73.
  EXPECT_EQ(get("WQ_OXY")(1, 3), 73.0f);
  EXPECT_EQ(get("WQ_DIAG_GPP")(1, 2), 0.1f);
  auto p = param("WQ_DIAG_GPP");
  // An index of 0 stands for a diagnostic without a source row, and gives the missing value
  // instead of a read outside the array.
  p.var_index = 0;
  fv::farray<float, 2> r;
  fvout_mod::fvout_getdat(r, p, state(), false);
  EXPECT_TRUE(all_nan(r));
}

TEST_F(Gathering, SedimentAndParticleModelsFillTheResultByName) {
  std::string asked;
  // The start value -1 differs from every expected group, so a callback that is never called
  // cannot pass the check for group 0.
  int32_t group = -1;
  bool on_bed = false;
  auto s = state();
  // The callback only fills the array, so fvout_getdat must have sized it before the call.
  s.sed.getdat_2d = [&](fv::farray<float, 2>& r, std::string_view name) {
    asked = name;
    r.fill(2.5f);
  };
  s.ptm.eulerian_density = [&](fv::farray<float, 2>& r, int32_t g, bool bed) {
    group = g;
    on_bed = bed;
    r.fill(4.0f);
  };
  fv::farray<float, 2> r;
  fvout_mod::fvout_getdat(r, param("BED_MASS_TOTAL"), s, false);
  // The total is requested from the model in lower case, while BED_MASS below keeps its upper
  // case.
  EXPECT_EQ(asked, "bed_mass_total");
  EXPECT_EQ(r(1, 2), 2.5f);
  fvout_mod::fvout_getdat(r, param("BED_MASS"), s, false);
  EXPECT_EQ(asked, "BED_MASS");
  EXPECT_EQ(r.extent(1), fvglobal_mod::nsed);
  fvout_mod::fvout_getdat(r, param("PTM_BED_ALL"), s, false);
  // ALL maps to group 0, a number in the name to that group, and BED sets the bed flag.
  EXPECT_EQ(group, 0);
  EXPECT_TRUE(on_bed);
  fvout_mod::fvout_getdat(r, param("PTM_12"), s, false);
  EXPECT_EQ(group, 12);
  EXPECT_FALSE(on_bed);
  EXPECT_EQ(r(1, 3), 4.0f);
  // Without the models every element is missing.
  EXPECT_TRUE(all_nan(get("TAUCW")));
  EXPECT_TRUE(all_nan(get("PTM_ALL")));
}

TEST_F(Gathering, ImperialOutputMultipliesEveryValueAndKeepsNaN) {
  const auto r = get("H", true);
  // The factor is feet per metre: 0.5 becomes 1.64042.
  EXPECT_EQ(r(1, 1), 0.5f * 3.28084f);
  EXPECT_TRUE(all_nan(get("W", true)));
  // One row per conserved variable, 7 in this layout, for each of the 3 cells. The whole first
  // dimension is delivered.
  cell.S.allocate(7, 3);
  cell.S(5, 2) = 1.5f;
  const auto src = get("SOURCE_ALL_3D");
  ASSERT_EQ(src.extent(1), 7);
  EXPECT_EQ(src(5, 2), 1.5f);
}

TEST_F(Gathering, AnUnknownNameIsAnError) {
  // The row is made by hand so that the error comes from the gathering itself and not from the
  // vocabulary lookup in param().
  fvout_type::param_typ p;
  p.name = "FLOW";
  fv::farray<float, 2> r;
  fvout_mod::fvout_getdat(r, p, state(), false);
  ASSERT_TRUE(fverror_mod::errstat);
  EXPECT_EQ(fverror_mod::errstr(), "unknown parameter type");
  EXPECT_FALSE(fvout_mod::fvout_gatherable("FLOW"));
  // At least two characters must follow the WQ_ prefix, so WQ_A is refused and WQ_AB accepted.
  EXPECT_FALSE(fvout_mod::fvout_gatherable("WQ_A"));
  EXPECT_TRUE(fvout_mod::fvout_gatherable("WQ_AB"));
}

TEST_F(Gathering, HazardCategoriesFollowTheirThresholds) {
  // A depth equal to this threshold still counts as dry: 0.01 gives category 0 in all three
  // schemes, 0.011 gives 1.
  fvglobal_mod::hdry = 0.01f;
  struct hazard_case {
    float d, v;
    float z1, z23, zqra;
  };
  // Several rows sit exactly on a limit. In still water a depth of 4.0 is still z23 category 5 and
  // 4.5 is category 6, so that limit belongs to the lower category. Keep such boundary rows when
  // adding cases.
  const hazard_case cases[] = {
      {0.01f, 0.0f, 0, 0, 0},    {0.011f, 0.0f, 1, 1, 1}, {0.5f, 0.5f, 1, 2, 2},  {0.7f, 0.5f, 2, 3, 2},
      {0.9f, 0.5f, 3, 3, 2},     {0.3f, 2.5f, 3, 5, 4},   {1.2f, 0.0f, 3, 3, 2},  {0.2f, 1.0f, 1, 1, 1},
      {0.4f, 0.5f, 1, 2, 1},     {0.8f, 0.5f, 2, 3, 2},   {1.5f, 0.2f, 3, 4, 2},  {3.0f, 0.1f, 3, 5, 4},
      {0.5f, 3.0f, 3, 5, 4},     {4.5f, 0.0f, 3, 6, 4},   {1.5f, 3.0f, 3, 6, 4},  {4.0f, 0.0f, 3, 5, 4},
      {0.3f, 1.6f, 1, 2, 2},     {1.0f, 1.0f, 3, 4, 3},   {1.0f, 1.5f, 3, 5, 4},  {2.0f, 0.0f, 3, 4, 4},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << "d " << c.d << " v " << c.v);
    // The classifiers take the speed first and the depth second, the reverse of the order in the
    // table.
    EXPECT_EQ(fvout_mod::hazard_z1(c.v, c.d), c.z1);
    EXPECT_EQ(fvout_mod::hazard_z23(c.v, c.d), c.z23);
    EXPECT_EQ(fvout_mod::hazard_zqra(c.v, c.d), c.zqra);
  }
  // Gathered per column from its depth and the speed of its top layer.
  const auto r = get("HAZARD_ZAEM1");
  // HAZARD_ZAEM1 uses the z23 classifier, not z1. The top cell of column 1 moves at (0.1, -0.2),
  // about 0.224, in a depth of 2.
  EXPECT_EQ(r(1, 1), fvout_mod::hazard_z23(std::sqrt(0.1f * 0.1f + 0.2f * 0.2f), 2.0f));
}

}  // namespace
