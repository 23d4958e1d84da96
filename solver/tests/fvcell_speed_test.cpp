// The speed bound after the time integration on a row of three squares (or six right triangles):
// a film thinner than the wet depth keeps the momentum the step gave it only up to the speed of
// its fastest wet neighbour's water at the start of the step, and none without a wet neighbour; a
// film's own speed does not let a thin wet neighbour run faster; a column draining over a brink
// turns no more than its lost depth into speed.
#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "fvc/include/fvcell_arith.hpp"
#include "solver/fvcell_recon_avx2.hpp"
#include "solver/fvflux_avx2.hpp"
#include "solver/tests/fvmodel_fixture.hpp"

namespace {

class FrontSpeed : public modeltest::ModelTest, public ::testing::WithParamInterface<bool> {
 protected:
  void TestBody() override {}
  /// Start-of-step depths and x-velocities of the cells of the three squares (west to east).
  void start(const float (&h)[3], const float (&u)[3], const float (&zb)[3] = {0.0f, 0.0f, 0.0f}) {
    ASSERT_TRUE(build_rect(
        3, 1, [&zb](double x, double) { return zb[static_cast<int>(x / 10.0)]; }, 0.0f, GetParam(), 10.0))
        << err();
    for (int32_t c = 1; c <= cell.NC2; ++c) {
      const int k = square(c);
      cell.U(1, c) = cell.dZ(c) = h[k];
      cell.U(2, c) = h[k] * u[k];
      cell.U(3, c) = 0.0f;
    }
    refresh();  // the faces' states are those of the start of the step
  }
  int square(int32_t c) const { return static_cast<int>(cell.ctrd(1, c) / 10.0); }
  /// Whether cell c has a neighbour in square k.
  bool beside(int32_t c, int k) const {
    for (int32_t j = 1; j <= cell.NV(c); ++j) {
      const int32_t a = cell.adj_cells(j, c);
      if (a >= 1 && a <= cell.NC2 && square(a) == k) return true;
    }
    return false;
  }
  float speed(int32_t c) const { return std::hypot(cell.U(2, c), cell.U(3, c)) / cell.U(1, c); }
  void bound() { fvcell_mod::fvcell_limit_front_speed(cell, face, 0.01f); }
  void eight_columns_against_one(bool side_bits);
};

TEST_P(FrontSpeed, AFilmRunsNoFasterThanItsWetNeighbourAndRestsWithoutOne) {
  const float hwet = fvglobal_mod::hwet, film = 0.5f * hwet;
  ASSERT_TRUE(fvcell_arith::keeps_momentum(film, hwet));
  // a wet square at 2 m/s, then films at rest, given 50 m/s by the step over their thin depth
  start({1.0f, film, film}, {2.0f, 0.0f, 0.0f});
  for (int32_t c = 1; c <= cell.NC2; ++c)
    if (square(c) > 0) cell.U(2, c) = film * 50.0f;
  bound();
  int led = 0;
  for (int32_t c = 1; c <= cell.NC2; ++c) {
    if (square(c) == 0) {
      EXPECT_NEAR(speed(c), 2.0f, 1e-6f) << "wet cell " << c;  // untouched
    } else if (beside(c, 0)) {
      ++led;
      EXPECT_NEAR(speed(c), 2.0f, 1e-5f) << "film cell " << c;
      EXPECT_GT(cell.U(2, c), 0.0f) << "film cell " << c;  // in the direction the step gave it
    } else {
      EXPECT_EQ(cell.U(2, c), 0.0f) << "film cell " << c;
    }
  }
  EXPECT_GT(led, 0);
  // a film slower than its wet neighbour keeps its momentum
  start({1.0f, film, film}, {2.0f, 0.0f, 0.0f});
  for (int32_t c = 1; c <= cell.NC2; ++c)
    if (beside(c, 0) && square(c) == 1) cell.U(2, c) = film * 1.5f;
  bound();
  for (int32_t c = 1; c <= cell.NC2; ++c)
    if (beside(c, 0) && square(c) == 1) {
      EXPECT_EQ(cell.U(2, c), film * 1.5f) << "film cell " << c;
    }
  // below the film floor a column keeps no momentum through the time integration
  EXPECT_FALSE(fvcell_arith::keeps_momentum(fvcell_arith::film_momentum_share * hwet, hwet));
}

TEST_P(FrontSpeed, AFastFilmDoesNotRaiseItsWetNeighboursBound) {
  const float hwet = fvglobal_mod::hwet, film = 0.5f * hwet, thin = 2.0f * hwet;
  // films running at 50 m/s at the start of the step beside a thin wet square at rest
  start({film, thin, film}, {50.0f, 0.0f, 0.0f});
  for (int32_t c = 1; c <= cell.NC2; ++c)
    if (square(c) == 1) cell.U(2, c) = thin * 10.0f;
  bound();
  // the fastest front its own and its neighbours' water can start: its own start, u + 2 sqrt(g h),
  // less the celerity it ends with (none left at rest and as deep), the films' 2 sqrt(g h), or on
  // triangles the other half of its square's
  const float front = 2.0f * std::sqrt(fvglobal_mod::g * (GetParam() ? film : thin));
  for (int32_t c = 1; c <= cell.NC2; ++c)
    if (square(c) == 1) {
      EXPECT_NEAR(speed(c), front, 1e-4f) << "cell " << c;
    }
}

TEST_P(FrontSpeed, AColumnDrainingOverABrinkTurnsNoMoreThanItsDepthIntoSpeed) {
  // a shelf at rest 0.1 m deep, 0.16 m above the column's bed; the column 0.2 m deep at 1 m/s,
  // thinned by the step to 0.19 m and given 2.3 m/s; a gorge 3 m down
  const float g = fvglobal_mod::g, he = 0.19f;
  for (const float gorge : {2.6f, 3.3f}) {  // its level 0.4 m below the column's bed, 0.3 m above it
    start({0.1f, 0.2f, gorge}, {0.0f, 1.0f, 0.0f}, {0.16f, 0.0f, -3.0f});
    for (int32_t c = 1; c <= cell.NC2; ++c) {
      if (square(c) != 1) continue;
      cell.U(1, c) = he;
      cell.U(2, c) = he * 2.3f;
    }
    bound();
    // Perched over the gorge, it drains over the brink, keeping its u + 2c: 1.07 m/s (before: the
    // shelf's front, 1.98 m/s, and on triangles its other half's, 3.80 m/s, let it keep 2.3 m/s).
    // Beside water above its bed (on triangles, the half away from the gorge) it keeps what its
    // neighbours' fronts allow.
    const float drains = 1.0f + 2.0f * (std::sqrt(g * 0.2f) - std::sqrt(g * he));
    for (int32_t c = 1; c <= cell.NC2; ++c) {
      if (square(c) == 1) {
        EXPECT_NEAR(speed(c), gorge < 3.0f && beside(c, 2) ? drains : 2.3f, 1e-4f)
            << "cell " << c << ", gorge " << gorge << " m deep";
      }
    }
  }
}

// The bound of wet columns is taken eight columns at a time where the processor has AVX2.  Over a
// bumpy bed with an open side and walls, columns of every kind at the start of the step (deep,
// thin, films, below the film floor, dry, moving every way), given every kind of end (thinned,
// deepened, wetted, at speeds from rest to twice their start's front; the deep ones at rest beside
// moving thin ones in some trials) and faces whose stable steps are longer and shorter than half
// the step, must be left and capped as the one-column path leaves and caps them, to the bit; at
// both orders (at the second the eight columns take the faces' signs from the cells' side bits,
// and the faces' states are the reconstruction's).
TEST_P(FrontSpeed, EightColumnsAtATimeGiveTheOneColumnBits) {
  for (const int order : {1, 2}) {
    SCOPED_TRACE("order " + std::to_string(order));
    ctrl.spat_order = {order, 1};
    eight_columns_against_one(order == 2);
  }
}

void FrontSpeed::eight_columns_against_one(bool side_bits) {
  const float hwet = fvglobal_mod::hwet, g = fvglobal_mod::g;
  uint32_t seed = 2024u;
  const auto rnd = [&seed] {
    seed = seed * 1664525u + 1013904223u;
    return static_cast<float>(seed >> 8) / 16777216.0f;
  };
  // an open south side (ghost columns across it) and walls elsewhere
  const meshtest::rect r(16, 4, 1.0, 0.0, 0.0, GetParam());
  std::string south = "NS";
  for (int k = 1; k <= 17; ++k) south += " " + std::to_string(k == 17 ? -k : k);
  ASSERT_TRUE(build_mesh(
      meshtest::make_2dm(r.nodes, r.elems, south + " 0 South\n"),
      [](double x, double y) {
        return static_cast<float>(0.02 * x + 0.15 * std::sin(1.3 * x) * std::cos(0.9 * y));
      },
      0.0f))
      << err();
  ASSERT_GT(cell.NG2, 0);
  ASSERT_EQ(cell.side_ways.allocated(), side_bits);
  // faces that run both ways round the cells
  if (side_bits) {
    int sides[2] = {0, 0};  // the cell on the left of the side's face, on the right
    for (int32_t c = 1; c <= cell.NC2; ++c) {
      ASSERT_GE(cell.side_ways(c), 0) << "cell " << c;
      for (int32_t j = 0; j < cell.NV(c); ++j) ++sides[cell.side_ways(c) >> (4 + j) & 1];
    }
    ASSERT_GT(sides[0], 0);
    ASSERT_GT(sides[1], 0);
  }
  const auto set = [&](int32_t c, float h, float speed) {
    const float a = 6.2831853f * rnd();
    cell.U(1, c) = cell.dZ(c) = h;
    cell.U(2, c) = h * speed * std::cos(a);
    cell.U(3, c) = h * speed * std::sin(a);
  };
  std::vector<int> kind(static_cast<size_t>(cell.NC2) + 1);
  int capped = 0, kept = 0, differ = 0;
  for (int trial = 0; trial < 40; ++trial) {
    for (int32_t c = 1; c <= cell.NC2; ++c) {
      const int k = kind[c] = static_cast<int>(5.0f * rnd());
      const float h = k == 0   ? 0.05f + 1.5f * rnd()
                      : k == 1 ? hwet * (1.0f + 2.0f * rnd())
                      : k == 2 ? hwet * (0.3f + 0.65f * rnd())
                      : k == 3 ? 0.1f * hwet
                               : 0.0f;
      set(c, h, (k == 1 && trial % 2 == 1 ? 8.0f : 3.0f) * rnd());  // thin fronts the fastest in half
    }
    for (int32_t k = cell.NC2 + 1; k <= cell.NC2 + cell.NG2; ++k) set(k, 0.5f * rnd(), rnd());
    refresh();  // the faces' states are those of the start of the step
    // the faces' stable steps, some less than half the step
    for (int32_t f = 1; f <= face.NF2; ++f)
      for (int32_t side = 1; side <= 2; ++side) face.CFL_dt(side, f) = 0.003f + 0.1f * rnd();
    for (int32_t c = 1; c <= cell.NC2; ++c) {
      const float h0 = cell.U(1, c), front = std::hypot(cell.U(2, c), cell.U(3, c)) / std::max(h0, 1e-6f) +
                                             2.0f * std::sqrt(g * h0);
      const float h = kind[c] == 0 ? h0 * (0.6f + 0.7f * rnd()) : 3.0f * hwet * rnd();
      // in one trial of four the deep columns end at rest, the thin ones beside them moving
      const float speed = 2.0f * rnd() * front + (kind[c] >= 2 ? 2.0f * rnd() : 0.0f);
      set(c, h, kind[c] == 0 && trial % 4 == 3 ? 0.0f : speed);
    }
    const std::vector<float> end(cell.U.data(), cell.U.data() + cell.U.size());
    std::vector<float> bounded[2];
    for (const bool lanes : {true, false}) {
      std::copy(end.begin(), end.end(), cell.U.data());
      fvflux_mod::fvflux_avx2_allow(lanes);
      bound();
      bounded[lanes ? 0 : 1].assign(cell.U.data(), cell.U.data() + cell.U.size());
    }
    fvflux_mod::fvflux_avx2_allow(true);
    for (size_t k = 0; k < end.size(); ++k) {
      if (std::bit_cast<uint32_t>(bounded[0][k]) != std::bit_cast<uint32_t>(bounded[1][k]) && differ++ == 0)
        ADD_FAILURE() << "trial " << trial << ", cell " << k / 3 + 1 << ", value " << k % 3 + 1 << ": "
                      << bounded[0][k] << " eight at a time, " << bounded[1][k] << " one at a time";
      if (k % 3 == 1 && end[k - 1] > hwet) (bounded[1][k] == end[k] ? kept : capped)++;
    }
  }
  EXPECT_EQ(differ, 0);
  // wet columns both capped and left as they are
  EXPECT_GT(capped, 4 * cell.NC2);
  EXPECT_GT(kept, 4 * cell.NC2);
}

// The cells of a mesh of layers are numbered column by column, so the first column of layers
// may be its own top cell: the eight-column bound leaves it to the one-column code, which leaves
// a column of layers as it is, and bounds the single-layer columns beside it.
TEST(FrontSpeedLanes, AColumnOfLayersThatIsItsOwnTopCellIsLeftAlone) {
  if (!fvflux_mod::fvflux_avx2_usable()) GTEST_SKIP() << "no AVX2";
  constexpr int n = 8, sides = 4;
  std::vector<int32_t> stat(n, 1), idx3(n), nl(n, 1), nv(n, sides), faces(sides * n, 1), adj(sides * n, 0);
  for (int c = 0; c < n; ++c) idx3[static_cast<size_t>(c)] = c + 1;
  nl[0] = 3;
  std::vector<float> fsign(sides * n, 1.0f), zb(n, 0.0f), cfl(2, 1.0f);
  // every column 0.5 m deep at 10 m/s, its faces' start state 0.1 m at rest: far faster than its
  // own start allows, and walls all round
  std::vector<float> U;
  for (int c = 0; c < n; ++c) U.insert(U.end(), {0.5f, 5.0f, 0.0f});
  const std::vector<float> face_state = {0.1f, 0.0f, 0.0f};
  const std::vector<float> before = U;
  const fvcell_mod::speed8_arrays a{.stat = stat.data(), .idx3 = idx3.data(), .nl = nl.data(), .nv = nv.data(),
                                    .faces = faces.data(), .adj = adj.data(), .Fsign = fsign.data(),
                                    .nside = sides, .ways = nullptr, .Zb = zb.data(), .nc2 = n, .U = U.data(),
                                    .nu = 3,
                                    .UL = face_state.data(), .UR = face_state.data(), .nu_face = 3,
                                    .cfl_dt = cfl.data(), .dt = 0.01f, .hwet = 0.01f,
                                    .hkeep = fvcell_arith::film_momentum_share * 0.01f,
                                    .near_dry = fvcell_arith::near_dry, .g = 9.81f};
  const unsigned rest = fvcell_mod::front_speed8(a, 1);
  EXPECT_EQ(rest, 1u) << "only the column of layers is left to the one-column code";
  for (int k = 0; k < 3; ++k) EXPECT_EQ(U[static_cast<size_t>(k)], before[static_cast<size_t>(k)]);
  for (int c = 1; c < n; ++c) EXPECT_LT(U[static_cast<size_t>(3 * c + 1)], before[static_cast<size_t>(3 * c + 1)]) << c;
}

INSTANTIATE_TEST_SUITE_P(Meshes, FrontSpeed, ::testing::Values(true, false),
                         [](const auto& info) { return std::string(info.param ? "Quads" : "Triangles"); });

}  // namespace
