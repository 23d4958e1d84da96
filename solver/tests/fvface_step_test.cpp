// Per-step face operations on small meshes: states with the wall image, status, pressure term,
// a lake at rest over an uneven, partly dry bed, flux totals, the drying limit against the
// serial cell sweep whatever the thread count, automatic weirs, bed updates and boundary lists.
#include <omp.h>

#include <cmath>
#include <random>

#include "solver/fvflux_mod.hpp"
#include "solver/tests/fvface_fixture.hpp"

namespace {

using facetest::FaceTest;

// Every cell gets the same state, so the expected face values need no lookup of which cell lies on
// which side.
TEST_F(FaceTest, StatesCopyTheCellsAndMirrorTheNormalMomentumAtAWall) {
  build_all(facetest::mixed_2dm(), {0.1f, 0.2f, 0.3f, 0.4f});
  for (int32_t c = 1; c <= cell.NC2; ++c) {
    cell.U(1, c) = 2.0f;
    cell.U(2, c) = 3.0f;
    cell.U(3, c) = 4.0f;
    cell.dZ(c) = 2.0f;
  }
  fvface_mod::fvface_setu(face, cell);
  for (int32_t f = 1; f <= face.NF3; ++f) {
    const float nx = face.n(1, f), ny = face.n(2, f);
    // Index 0 on the first side means no cell there: the face is a wall, and its left state must
    // be the image of the right cell's state.
    if (face.cell(1, f) == 0) {
      // normal component reversed, tangential kept, depth and layer copied
      const float unR = nx * face.UR(2, f) + ny * face.UR(3, f), utR = nx * face.UR(3, f) - ny * face.UR(2, f);
      // The momentum is turned into the face's frame because only there is the image simple: for n
      // = (0.6, 0.8) and (3, 4), un = 5 and ut = 0, so the image has un = -5.
      const float unL = nx * face.UL(2, f) + ny * face.UL(3, f), utL = nx * face.UL(3, f) - ny * face.UL(2, f);
      EXPECT_FLOAT_EQ(face.UL(1, f), 2.0f);
      EXPECT_NEAR(unL, -unR, 1e-5f) << f;
      EXPECT_NEAR(utL, utR, 1e-5f) << f;
      // Equal layers and beds on both sides of a wall leave no step in the bed, so the wall face
      // adds no step source of its own.
      EXPECT_EQ(face.dZ(1, f), face.dZ(2, f));
      EXPECT_EQ(face.Zb(1, f), face.Zb(2, f));
    } else {
      EXPECT_EQ(face.UL(2, f), 3.0f);
      EXPECT_EQ(face.UR(3, f), 4.0f);
    }
  }
  // the worked images: n = (1, 0) and (0, 1)
  EXPECT_EQ(fvface_mod::rsbc(std::vector<float>{2, 3, 4}, {1, 0}), (std::vector<float>{2, -3, 4}));
  EXPECT_EQ(fvface_mod::rsbc(std::vector<float>{2, 3, 4}, {0, 1}), (std::vector<float>{2, 3, -4}));
  // No normal is passed here because both momentum components are reversed, whatever the direction
  // of the face.
  EXPECT_EQ(fvface_mod::rnsbc(std::vector<float>{2, 3, 4}), (std::vector<float>{2, -3, -4}));
}

TEST_F(FaceTest, PrimitiveStatesAreLevelAndVelocitiesOfTheFacesActiveAtThePreviousStatus) {
  // The switch has to be on before build_all, since the primitive arrays exist only if it is set
  // when the faces are built; it is put back at once so that only the allocation depends on it.
  fvglobal_mod::incl_visc = true;  // viscosity keeps primitive face states
  build_all(facetest::mixed_2dm(), {0.1f, 0.2f, 0.3f, 0.4f});
  fvglobal_mod::incl_visc = false;
  ASSERT_TRUE(face.ULp.allocated());
  for (int32_t c = 1; c <= cell.NC2; ++c) {
    // A depth of 1e-6 lies under the 1e-5 limit tested below. Dividing by it would give a velocity
    // of 3e6, so zero is expected instead.
    cell.U(1, c) = c == 2 ? 1.0e-6f : 2.0f;  // cell 2 too shallow for a velocity
    cell.U(2, c) = 3.0f;
    cell.U(3, c) = -1.0f;
  }
  const int32_t idle = face.idx3(1);
  // fvface_setu runs before the status is renewed in a step, so it reads the status left by the
  // step before; here that status is set by hand with a single inactive face.
  for (int32_t f = 1; f <= face.NF3; ++f) face.stat(f) = f == idle ? 0 : 1;
  // 42 is a value that no level in this test can reach, so finding it afterwards proves the idle
  // face was skipped.
  face.ULp(1, idle) = face.URp(1, idle) = 42.0f;
  fvface_mod::fvface_setu(face, cell);
  EXPECT_EQ(face.ULp(1, idle), 42.0f);  // an inactive face keeps its old values
  EXPECT_EQ(face.URp(1, idle), 42.0f);
  for (int32_t f = 1; f <= face.NF3; ++f) {
    if (f == idle) continue;
    // Beds are stored per face of the 2D set, states per face of the 3D set; idx2 leads from the
    // second to the first.
    const int32_t j = face.idx2(f);
    for (int s = 1; s <= 2; ++s) {
      const auto& u = s == 1 ? face.UL : face.UR;
      const auto& p = s == 1 ? face.ULp : face.URp;
      EXPECT_EQ(p(1, f), u(1, f) + face.Zb(s, j)) << f << " " << s;
      const bool deep = u(1, f) > 1.0e-5f;
      EXPECT_EQ(p(2, f), deep ? u(2, f) / u(1, f) : 0.0f) << f << " " << s;
      EXPECT_EQ(p(3, f), deep ? u(3, f) / u(1, f) : 0.0f) << f << " " << s;
    }
  }
}

TEST_F(FaceTest, StatusIsWetAboveTheDryDepthOrOnABoundary) {
  build_all(facetest::mixed_2dm());
  const float hdry = fvglobal_mod::hdry;
  const int32_t f = face.idx3(1);
  struct c {
    float hL, hR;
    bool bc, wet;
  };
  // The comparison is strict: two sides exactly at hdry are dry, and the next float above it on
  // one side is enough to wet the face. A boundary face is active even with no water, and a NaN
  // depth compares false and so does not activate a face.
  for (const c& k : {c{hdry, hdry, false, false}, c{hdry, std::nextafter(hdry, 1.0f), false, true},
                     c{0.0f, 0.0f, true, true}, c{NAN, 0.0f, false, false}}) {
    face.UL(1, f) = k.hL;
    face.UR(1, f) = k.hR;
    face.bcstat(1) = k.bc ? -1 : 0;
    fvface_mod::fvface_facestat(face);
    // Only the lowest bit is tested, so that both 1 and -1 count as true.
    EXPECT_EQ(face.stat(f) & 1, k.wet ? 1 : 0) << k.hL << " " << k.hR;
  }
}

TEST_F(FaceTest, PressureTermIsTheThinnerLayerTimesTheAtmosphericDifference) {
  build_all(facetest::mixed_2dm(), {}, 2.0f);
  fvglobal_mod::incl_mslp = true;
  fv::farray<float> mslp(cell.NC2);
  // The pressure rises by 100 with each cell number, so the term is positive where the right cell
  // has the higher number and a swapped difference would show.
  for (int32_t c = 1; c <= cell.NC2; ++c) mslp(c) = 101000.0f + 100.0f * c;
  // One thinner layer makes the minimum matter: from cell 1 to a cell 2 at least as thick, the
  // term is 1.5 * 100 / 1000 = 0.15.
  cell.dZ(1) = 1.5f;
  fvface_mod::fvface_setu(face, cell);
  fvface_mod::fvface_pressure(face, cell, &mslp);
  for (int32_t f = 1; f <= face.NF3; ++f) {
    const int32_t l = face.cell(1, f), r = face.cell(2, f);
    const float want = l == 0 ? 0.0f : std::min(cell.dZ(l), cell.dZ(r)) * (mslp(r) - mslp(l)) / 1000.0f;
    EXPECT_FLOAT_EQ(face.dP(f), want) << f;
  }
  // a face excluded from the pressure term keeps its value
  face.incldP(1) = 0;
  // The value is overwritten by hand after the first call, so the second call would replace it if
  // it ignored incldP.
  face.dP(1) = 42.0f;
  fvface_mod::fvface_pressure(face, cell, &mslp);
  EXPECT_EQ(face.dP(1), 42.0f);
}

TEST_F(FaceTest, LakeAtRestOverAnUnevenPartlyDryBedStaysAtRest) {
  const meshtest::rect r(5, 4, 1.0);
  // This first build serves only to read the cell centroids from which the bed is computed; the
  // mesh is emptied again before build_all makes the real one.
  ASSERT_TRUE(build(mesh, meshtest::make_2dm(r.nodes, r.elems))) << err();
  std::vector<float> zb;
  for (int32_t c = 1; c <= mesh.NC2; ++c) {
    const double x = mesh.cell.ctrd(1, c), y = mesh.cell.ctrd(2, c);
    zb.push_back(static_cast<float>(0.6 * x - 1.2 + 0.4 * std::sin(3.0 * y) + 0.3 * std::cos(5.0 * x)));
  }
  mesh = fvgeo_type::fvmesh{};
  const float eta = 0.5f;
  build_all(meshtest::make_2dm(r.nodes, r.elems), zb, eta);
  int dry = 0;
  for (int32_t c = 1; c <= cell.NC2; ++c) dry += cell.U(1, c) == 0.0f;
  // At least four dry and four wet cells are required, otherwise the test could pass without a
  // shoreline.
  ASSERT_GT(dry, 3);
  ASSERT_LT(dry, cell.NC2 - 3);

  // The order matters: the status is judged from the depths that fvface_setu writes, the flux
  // solver needs states, status and pressure term, and the totals scale the fluxes the solver
  // leaves.
  fvface_mod::fvface_setu(face, cell);
  fvface_mod::fvface_facestat(face);
  fvface_mod::fvface_pressure(face, cell, nullptr);
  fvface_mod::fvface_flux_external_invisc(face, ctrl);
  fvface_mod::fvface_flux_total(face);
  // The smallest wave limit over all faces is the step used below. The assertion that follows
  // makes sure a real wave speed set it, as inactive faces carry 9999.
  float dt = 1.0e30f;
  for (int32_t f = 1; f <= face.NF3; ++f) dt = std::min(dt, face.CFL_dt(1, f));
  ASSERT_LT(dt, 10.0f);

  // net flux of every cell over one Courant-limited step
  fv::farray<double, 2> R(3, cell.NC2);
  // FL and FR are each counted for the cell on their own side, so both are simply added; side 0 is
  // a wall and has no cell to receive anything.
  for (int32_t f = 1; f <= face.NF3; ++f) {
    for (int k = 1; k <= 3; ++k) {
      if (face.cell(1, f) != 0) R(k, face.cell(1, f)) += face.FL(k, f);
      if (face.cell(2, f) != 0) R(k, face.cell(2, f)) += face.FR(k, f);
    }
  }
  for (int32_t c = 1; c <= cell.NC2; ++c) {
    const double h = cell.U(1, c), A = cell.A(c);
    // Net flux times dt over the area is the change in depth over one step. For momentum the same
    // quotient is divided by h as well, which gives a change in velocity.
    EXPECT_LT(std::fabs(R(1, c)) * dt / A, 1e-6) << "depth change, cell " << c;
    if (h > 0.0) {
      EXPECT_LT(std::hypot(R(2, c), R(3, c)) * dt / (A * h), 1e-6) << "velocity change, cell " << c << " h " << h;
    } else {
      // Without depth there is nothing to divide by, so the momentum change itself is bounded.
      EXPECT_LT(std::hypot(R(2, c), R(3, c)) * dt / A, 1e-6) << "momentum change, dry cell " << c;
    }
  }
}

TEST_F(FaceTest, OneFaceStepGivesTheSameBitsOnOneAndManyThreads) {
  ctrl.autoweir = true;
  const meshtest::rect r(9, 7, 1.0);
  build_all(meshtest::make_2dm(r.nodes, r.elems));
  std::mt19937 rng(3);
  std::uniform_real_distribution<float> u(0.0f, 1.0f);
  for (int32_t c = 1; c <= cell.NC2; ++c) {
    cell.Zb(c) = 0.3f * u(rng);
    // About one cell in five is dry, which brings wet, dry and mixed faces into the comparison.
    cell.U(1, c) = cell.dZ(c) = u(rng) < 0.2f ? 0.0f : u(rng);
    cell.U(2, c) = cell.U(1, c) * (u(rng) - 0.5f);
    cell.U(3, c) = cell.U(1, c) * (u(rng) - 0.5f);
  }
  // Node heights reach 0.6 while the cell beds stay below 0.3, so some edges can stand above both
  // neighbours and act as weirs.
  fv::farray<float> zn(mesh.NV2);
  for (int32_t v = 1; v <= mesh.NV2; ++v) zn(v) = 0.6f * u(rng);
  fvface_mod::fvface_init_autoweir(face, zn, no_idx2);
  const fvface_type::fvface start = face;
  // Each run starts from the same copy, restored before the team forms. Every thread then makes
  // the same calls, so the functions must share the faces out themselves and finish one stage
  // before the next reads its results.
  auto step = [&](int threads) {
    face = start;
#pragma omp parallel num_threads(threads)
    {
      fvface_mod::fvface_update_bathy(face, cell, mesh);
      fvface_mod::fvface_setu(face, cell);
      fvface_mod::fvface_facestat(face);
      fvface_mod::fvface_pressure(face, cell, nullptr);
      fvface_mod::fvface_flux_internal_invisc(face, ctrl);
      fvface_mod::fvface_flux_total(face);
    }
    return face;
  };
  const fvface_type::fvface one = step(1);
  ASSERT_FALSE(fverror_mod::errstat) << err();
  for (int threads : {2, 4, 7}) {
    const fvface_type::fvface many = step(threads);
    for (int32_t f = 1; f <= face.NF3; ++f) {
      for (int k = 1; k <= face.NU; ++k) {
        // The comparison is exact, without a tolerance: a result that depended on how the faces
        // were divided among threads would fail here.
        ASSERT_EQ(many.FL(k, f), one.FL(k, f)) << threads << " threads, face " << f;
        ASSERT_EQ(many.FR(k, f), one.FR(k, f)) << threads << " threads, face " << f;
      }
      ASSERT_EQ(many.CFL_dt(1, f), one.CFL_dt(1, f));
      ASSERT_EQ(many.stat(f), one.stat(f));
    }
  }
}

TEST_F(FaceTest, FluxTotalsScaleByTheLengthAndShareTheViscousPartOut) {
  build_all(facetest::mixed_2dm());
  for (int32_t f = 1; f <= face.NF3; ++f)
    for (int k = 1; k <= 3; ++k) {
      // The values differ by component and by face, for example 2.3 on the left and -2.6 on the
      // right for component 3 of face 2, so a mixed-up index cannot go unnoticed.
      face.FiL(k, f) = 0.1f * k + f;
      face.FiR(k, f) = -0.2f * k - f;
    }
  fvface_mod::fvface_flux_total(face);
  for (int32_t f = 1; f <= face.NF3; ++f)
    for (int k = 1; k <= 3; ++k) {
      EXPECT_EQ(face.FL(k, f), face.L(f) * face.FiL(k, f));
      EXPECT_EQ(face.FR(k, f), face.L(f) * face.FiR(k, f));
    }
  // The viscous flux has rows 2 and 3 only, the momentum pair. The first call ran without this
  // array, the second must add it, and row 1 must stay as it was.
  face.Fv.allocate_bounds({fv::bounds{2, 3}, fv::bounds{1, face.NF3}});
  face.Fv.fill(0.25f);
  fvface_mod::fvface_flux_total(face);
  for (int32_t f = 1; f <= face.NF3; ++f) {
    EXPECT_EQ(face.FL(1, f), face.FiL(1, f) * face.L(f));
    // The viscous part enters with opposite signs on the two sides, so what it gives to one cell
    // it takes from the other.
    EXPECT_EQ(face.FL(2, f), (face.FiL(2, f) + 0.25f) * face.L(f));
    EXPECT_EQ(face.FR(3, f), (face.FiR(3, f) - 0.25f) * face.L(f));
  }
}

// The drying limit as one sweep over the cells in order, each cell's face slots in order.
void drying_serial(fvface_type::fvface& face, const fvcell_type::fvcell& cell, float dt) {
  for (int32_t k = 1; k <= cell.NC3; ++k) {
    const float rt = cell.rt(k);
    // A ratio of one, to rounding, means no limit. Written as a negation, the test also skips a
    // cell whose ratio is NaN.
    if (!(rt < 0.9999999f)) continue;
    for (int j = 1; j <= 4; ++j) {
      const int32_t f = cell.faces(j, k);
      if (f == 0) continue;
      const float s = cell.Fsign(j, k);
      // The sign picks the cell's own side: s = 1 leaves FL, s = -1 leaves FR. Only faces that
      // carry water out of the cell are cut, and FL and FR may already hold the cut of an earlier
      // cell.
      if (!((1.0f + s) * 0.5f * face.FL(1, f) + (1.0f - s) * 0.5f * face.FR(1, f) > 1.1920929e-7f)) continue;
      std::vector<float> a(face.NU + 1, 0.0f);
      // The cut is taken from FiL for either side. With rt = 0.25 and FiL = 2 it is 1.5, leaving
      // 0.5 and -0.5; with FiL = -2 it is -1.5 and both sides shrink alike. Momentum is left out.
      for (int32_t m = 1; m <= face.NU; ++m) a[m] = (m == 2 || m == 3) ? 0.0f : (1.0f - rt) * face.FiL(m, f);
      for (int32_t m = 1; m <= face.NU; ++m) {
        // A face draining both its cells is cut twice, the second time from the value already
        // reduced, which is why the sweep's order is part of the result.
        face.FiL(m, f) = face.FiL(m, f) - a[m];
        face.FiR(m, f) = face.FiR(m, f) + a[m];
      }
      const float hm = (face.UL(1, f) + face.UR(1, f)) * 0.5f;
      for (int32_t m = 1; m <= face.NU; ++m) {
        // The total takes the layer's share of the cut, mean thickness over mean depth: a 0.5 m
        // layer in 2 m of water takes a quarter. At or below the dry depth the division is left
        // out.
        if (hm > fvglobal_mod::hdry) a[m] = a[m] * (0.5f * (face.dZ(1, f) + face.dZ(2, f))) / hm;
        a[m] = a[m] * face.L(f);
        face.FL(m, f) = face.FL(m, f) - a[m];
        face.FR(m, f) = face.FR(m, f) + a[m];
      }
    }
  }
  (void)dt;
}

TEST_F(FaceTest, DryingLimitEqualsTheSerialCellSweepWhateverTheThreadCount) {
  // Five values a face give two rows beyond depth and momentum, so the cut of the scalars is
  // tested too; it must be set before the faces are built.
  fvglobal_mod::nu = 5;
  const meshtest::rect r(8, 6, 1.0);
  build_all(meshtest::make_2dm(r.nodes, r.elems));
  std::mt19937 rng(7);
  std::uniform_real_distribution<float> u(-1.0f, 1.0f);
  for (int32_t f = 1; f <= face.NF3; ++f) {
    face.UL(1, f) = 0.5f + 0.5f * u(rng);
    face.UR(1, f) = f % 5 == 0 ? 0.0f : 0.5f + 0.5f * u(rng);
    // Layer thickness equals depth here, so the layer's share comes to one on these faces.
    face.dZ(1, f) = face.UL(1, f);
    face.dZ(2, f) = face.UR(1, f);
    for (int32_t m = 1; m <= face.NU; ++m) {
      face.FiL(m, f) = u(rng);
      face.FiR(m, f) = m == 1 ? -face.FiL(1, f) : u(rng);
    }
    for (int32_t m = 1; m <= face.NU; ++m) {
      face.FL(m, f) = face.L(f) * face.FiL(m, f);
      face.FR(m, f) = face.L(f) * face.FiR(m, f);
    }
    // some faces drain both their cells (as a structure or boundary flow can make them)
    if (f % 7 == 0) face.FR(1, f) = std::fabs(face.FL(1, f)) + 0.1f, face.FL(1, f) = std::fabs(face.FL(1, f)) + 0.2f;
  }
  // Every third cell is unlimited; the others keep between 5 and 95 percent of their outflow.
  for (int32_t c = 1; c <= cell.NC3; ++c) cell.rt(c) = c % 3 == 0 ? 1.0f : 0.5f + 0.45f * u(rng);
  const fvface_type::fvface start = face;

  fvface_type::fvface want = start;
  drying_serial(want, cell, 0.5f);
  // The reference must have changed more than ten faces, or the comparison below would prove
  // nothing.
  int changed = 0;
  for (int32_t f = 1; f <= face.NF3; ++f) changed += want.FL(1, f) != start.FL(1, f);
  ASSERT_GT(changed, 10);

  for (int threads : {1, 2, 3, 5, 8}) {
    face = start;
#pragma omp parallel num_threads(threads)
    fvface_mod::fvface_drying_flux_adjust(face, cell, 0.5f);
    for (int32_t f = 1; f <= face.NF3; ++f)
      for (int32_t m = 1; m <= face.NU; ++m) {
        ASSERT_EQ(face.FL(m, f), want.FL(m, f)) << threads << " threads, face " << f << " m " << m;
        ASSERT_EQ(face.FR(m, f), want.FR(m, f)) << threads << " threads, face " << f << " m " << m;
        ASSERT_EQ(face.FiL(m, f), want.FiL(m, f)) << threads << " threads, face " << f << " m " << m;
        ASSERT_EQ(face.FiR(m, f), want.FiR(m, f)) << threads << " threads, face " << f << " m " << m;
      }
  }
  // the momentum pair is never touched
  for (int32_t f = 1; f <= face.NF3; ++f) EXPECT_EQ(face.FL(2, f), start.FL(2, f));
}

TEST_F(FaceTest, DryingLimitMovesTheCutIntoTheExternalStarFluxes) {
  fvglobal_mod::external_mode_2d = true;
  build_all(facetest::mixed_2dm());
  fvface_type::fvface ext;
  fvface_mod::fvface_construct(ext, {face.NF2, face.NF3}, 3, ctrl, true);
  fvface_mod::fvface_fill(ext, mesh, no_idx2, cell);
  ASSERT_FALSE(fverror_mod::errstat) << err();
  int32_t f = 0;
  for (int32_t k = 1; k <= ext.NF3 && f == 0; ++k)
    if (ext.cell(1, k) != 0) f = k;
  // The search stops at the first face with a cell on both sides, since a wall has no left cell
  // whose ratio could be set.
  ASSERT_GT(f, 0);
  ext.FiL(1, f) = 2.0f;
  ext.FiR(1, f) = -2.0f;
  ext.FL(1, f) = 2.0f * ext.L(f);
  ext.FR(1, f) = -2.0f * ext.L(f);
  ext.FiL_star(1, f) = 10.0f;
  // Only the left cell is limited: the cut is (1 - 0.25) * 2 = 1.5, which leaves 0.5 of the flux.
  cell.rt(ext.cell(1, f)) = 0.25f;
  fvface_mod::fvface_drying_flux_adjust(ext, cell, 0.5f);
  EXPECT_FLOAT_EQ(ext.FiL(1, f), 0.5f);
  EXPECT_FLOAT_EQ(ext.FiR(1, f), -0.5f);
  // The star fluxes are summed over time, so they take the cut times dt: 10 - 0.5 * 1.5 = 9.25 on
  // the left and 0.75 on the right.
  EXPECT_FLOAT_EQ(ext.FiL_star(1, f), 10.0f - 0.5f * 1.5f);
  EXPECT_FLOAT_EQ(ext.FiR_star(1, f), 0.5f * 1.5f);
}

TEST_F(FaceTest, AutomaticWeirCapsTheRoeFluxByTheWeirLaw) {
  // two squares sharing the edge 2-5, whose nodes stand 1 m high; the beds are 0
  const std::vector<meshtest::node> nodes = {{1, 0, 0, 0}, {2, 1, 0, 1}, {3, 2, 0, 0},
                                             {4, 0, 1, 0}, {5, 1, 1, 1}, {6, 2, 1, 0}};
  ctrl.autoweir = true;
  build_all(meshtest::make_2dm(nodes, {{1, {1, 2, 5, 4}}, {2, {2, 3, 6, 5}}}), {0.0f, 0.0f});
  fv::farray<float> zn(mesh.NV2);
  for (int32_t v = 1; v <= mesh.NV2; ++v) zn(v) = static_cast<float>(mesh.node.x(3, v));
  fvface_mod::fvface_init_autoweir(face, zn, no_idx2);
  int32_t weir = 0, count = 0;
  for (int32_t j = 1; j <= face.NF2; ++j)
    if (face.autoweir->stat(j) & 1) weir = j, ++count;
  ASSERT_EQ(count, 1);  // boundary edges touching the crest have one cell only
  EXPECT_EQ(face.autoweir->zb(1, weir), 1.0f);

  struct c {
    float hL, hR, roe, want;
  };
  // free overflow over the whole crest with H = 1: Q = 1.705; a smaller Roe flux, one of the
  // other sign, and levels below the crest
  for (const c& k : {c{2.0f, 0.5f, 5.0f, 1.705f}, c{2.0f, 0.5f, 1.0f, 1.0f}, c{0.5f, 2.0f, 3.0f, 3.0f},
                     c{0.9f, 0.5f, 0.8f, 0.0f}, c{0.5f, 2.0f, -5.0f, -1.705f}}) {
    // The beds are 0, so depths are levels, and with no velocity the head over the crest is level
    // minus 1. The weir law limits only a Roe flux running the way the levels drive it: in the
    // third case they drive the flow left, and the flux of 3 to the right passes whole.
    face.UL(1, weir) = k.hL;
    face.UR(1, weir) = k.hR;
    face.UL(2, weir) = face.UR(2, weir) = face.UL(3, weir) = face.UR(3, weir) = 0.0f;
    face.FiL(1, weir) = k.roe;
    face.FiR(1, weir) = -k.roe;
    fvface_mod::fvface_autoweir_flux(face);
    EXPECT_NEAR(face.FiL(1, weir), k.want, 1e-5f) << k.hL << " " << k.hR << " " << k.roe;
    EXPECT_EQ(face.FiR(1, weir), -face.FiL(1, weir));
  }

  // 0.04 m above the bed is no crest; a boundary face is never a weir
  fvglobal_mod::autoweir_par[0] = 1.05f;
  // The old status is cleared first, so a mark found below could only come from this second call.
  // With the parameter raised to 1.05 the 1 m crest no longer qualifies.
  face.autoweir->stat.fill(0);
  fvface_mod::fvface_init_autoweir(face, zn, no_idx2);
  for (int32_t j = 1; j <= face.NF2; ++j) EXPECT_EQ(face.autoweir->stat(j), 0);
}

TEST_F(FaceTest, BedUpdateFollowsTheCellsAndTheExternalSetCopiesIt) {
  fvglobal_mod::mode_split = fvglobal_mod::external_mode_2d = true;
  build_all(facetest::mixed_2dm(), {0.0f, 0.0f, 0.0f, 0.0f});
  fvface_type::fvface ext;
  fvface_mod::fvface_construct(ext, {face.NF2, face.NF3}, 3, ctrl, true);
  fvface_mod::fvface_fill(ext, mesh, no_idx2, cell);
  // The beds change after both face sets were built on a flat bed, so the new values can only
  // arrive through the two calls below: first from the cells to the faces, then from those faces
  // to the external set.
  for (int32_t c = 1; c <= cell.NC2; ++c) cell.Zb(c) = 0.5f * c;
  fvface_mod::fvface_update_bathy(face, cell, mesh);
  fvface_mod::fvface_copy_bathy(ext, face, mesh);
  for (int32_t i = 1; i <= face.NF2; ++i) {
    const int32_t l = face.cell(1, i), r = face.cell(2, i);
    // A wall face takes the bed of its only cell on both sides, which makes its step exactly zero.
    // Between cells 1 and 3 the beds are 0.5 and 1.5, a step of 1 in size.
    EXPECT_EQ(face.Zb(1, i), cell.Zb(l != 0 ? l : r));
    EXPECT_EQ(face.Zb(2, i), cell.Zb(r));
    EXPECT_EQ(face.dZb(i), face.Zb(2, i) - face.Zb(1, i));
    if (l == 0) {
      EXPECT_EQ(face.dZb(i), 0.0f);
    }
    EXPECT_EQ(ext.Zb(1, i), face.Zb(1, i));
    EXPECT_EQ(ext.dZb(i), face.dZb(i));
  }
}

TEST_F(FaceTest, BoundaryListsMarkOpenBoundaryAndStructureFaces) {
  // nodestring along the bottom edge 1-2-3 of the mixed mesh
  ctrl.autoweir = true;
  // The minus sign ends the nodestring at node 3, so it covers two edges, 1-2 and 2-3.
  build_all(facetest::mixed_2dm() + "NS 1 2 -3 bottom\n");
  fvface_mod::fvface_getnodestr(face, mesh, no_idx2);
  ASSERT_FALSE(fverror_mod::errstat) << err();
  std::vector<int32_t> on;
  for (int32_t j = 1; j <= face.NF2; ++j)
    if (face.ns(j).p) on.push_back(j);
  ASSERT_EQ(on.size(), 2u);
  EXPECT_EQ(face.ns(on[0]).p->nsid, 1);
  // Every face is marked as a weir, so that a zero found later shows that setting the boundaries
  // removed the mark.
  face.autoweir->stat.fill(-1);

  // a WL boundary, a Q boundary listed later, a type 200 code that never acts on faces
  std::vector<fvface_mod::bc_input> bcs = {{1, {1}, true}, {101, {1}, false}, {201, {1}, true}};
  fvface_mod::fvface_setbc(face, &bcs, nullptr, nullptr);
  ASSERT_FALSE(fverror_mod::errstat) << err();
  for (int32_t j : on) {
    EXPECT_EQ(face.bcstat(j), -1);
    ASSERT_TRUE(face.bc(j).p.has_value());
    // Two entries are expected from three boundaries on the same nodestring: the 200 code is left
    // out, and the other two keep their order in the list.
    ASSERT_EQ(face.bc(j).p->bcid.extent(), 2);
    EXPECT_EQ(face.bc(j).p->bcid(1), 1);
    EXPECT_EQ(face.bc(j).p->bcid(2), 2);
    // The first boundary passes true and the second false; the face ends with false, and its
    // pressure term is switched off to match.
    EXPECT_FALSE(face.bc(j).p->incl_dp);
    EXPECT_EQ(face.incldP(j), 0);
    EXPECT_EQ(face.autoweir->stat(j), 0);
  }

  // a structure on another face; the external set copies the status and adds the structure
  int32_t other = 0;
  for (int32_t j = 1; j <= face.NF2; ++j)
    if (!face.ns(j).p) other = j;
  std::vector<fvface_mod::struct_input> st(1);
  st[0].ns_faces = {{other}};
  fvface_mod::fvface_setbc(face, &bcs, nullptr, &st);
  // A structure marks the face as a boundary without giving it a list of boundary numbers, so code
  // that reads bcid must check that it is allocated.
  EXPECT_EQ(face.bcstat(other), -1);
  EXPECT_FALSE(face.bc(other).p->bcid.allocated());
  EXPECT_EQ(face.incldP(other), 0);

  fvface_type::fvface ext;
  fvface_mod::fvface_construct(ext, {face.NF2, face.NF3}, 3, ctrl, true);
  // No boundary list is passed for the external set: it takes the status from the first set, and
  // the structures are handed over again.
  fvface_mod::fvface_setbc(ext, nullptr, &face, &st);
  ASSERT_FALSE(fverror_mod::errstat) << err();
  for (int32_t j = 1; j <= face.NF2; ++j) EXPECT_EQ(ext.bcstat(j), face.bcstat(j));
}

}  // namespace
