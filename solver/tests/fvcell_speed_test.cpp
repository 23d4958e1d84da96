// The speed bound after the time integration on a row of three squares over a flat bed: a film
// thinner than the wet depth keeps the momentum the step gave it only up to the speed of its
// fastest wet neighbour's water at the start of the step, and none without a wet neighbour; a
// film's own speed does not let a thin wet neighbour run faster.
#include <cmath>

#include "fvc/include/fvcell_arith.hpp"
#include "solver/tests/fvmodel_fixture.hpp"

namespace {

class FrontSpeed : public modeltest::ModelTest {
 protected:
  /// Start-of-step depths and x-velocities of the three cells, then their momenta after the step.
  void start(const float (&h)[3], const float (&u)[3]) {
    ASSERT_TRUE(build_rect(3, 1, [](double, double) { return 0.0f; }, 0.0f, true, 10.0)) << err();
    for (int32_t c = 1; c <= 3; ++c) {
      cell.U(1, c) = cell.dZ(c) = h[c - 1];
      cell.U(2, c) = h[c - 1] * u[c - 1];
      cell.U(3, c) = 0.0f;
    }
    refresh();  // the faces' states are those of the start of the step
  }
  float speed(int32_t c) const { return std::hypot(cell.U(2, c), cell.U(3, c)) / cell.U(1, c); }
  void bound() { fvcell_mod::fvcell_limit_front_speed(cell, face, 0.01f); }
};

TEST_F(FrontSpeed, AFilmRunsNoFasterThanItsWetNeighbourAndRestsWithoutOne) {
  const float hwet = fvglobal_mod::hwet, film = 0.5f * hwet;
  ASSERT_TRUE(fvcell_arith::keeps_momentum(film, hwet));
  // a wet column at 2 m/s, a film beside it and a film beyond that, both at rest
  start({1.0f, film, film}, {2.0f, 0.0f, 0.0f});
  cell.U(2, 2) = film * 50.0f;  // the step's momentum over a thin depth
  cell.U(2, 3) = film * 5.0f;
  bound();
  EXPECT_NEAR(speed(2), 2.0f, 1e-5f);
  EXPECT_GT(cell.U(2, 2), 0.0f);  // in the direction the step gave it
  EXPECT_EQ(cell.U(2, 3), 0.0f);
  EXPECT_NEAR(speed(1), 2.0f, 1e-6f);  // the wet column is not touched
  // a film slower than its wet neighbour keeps its momentum
  start({1.0f, film, film}, {2.0f, 0.0f, 0.0f});
  cell.U(2, 2) = film * 1.5f;
  bound();
  EXPECT_EQ(cell.U(2, 2), film * 1.5f);
  // below the film floor a column keeps no momentum through the time integration
  EXPECT_FALSE(fvcell_arith::keeps_momentum(fvcell_arith::film_momentum_share * hwet, hwet));
}

TEST_F(FrontSpeed, AFastFilmDoesNotRaiseItsWetNeighboursBound) {
  const float hwet = fvglobal_mod::hwet, film = 0.5f * hwet, thin = 2.0f * hwet;
  // a film running at 50 m/s at the start of the step beside a thin wet column at rest
  start({film, thin, film}, {50.0f, 0.0f, 0.0f});
  cell.U(2, 2) = thin * 10.0f;
  bound();
  // the fastest front its own and its neighbours' water can start: 2 sqrt(g h) of its own depth
  EXPECT_NEAR(speed(2), 2.0f * std::sqrt(fvglobal_mod::g * thin), 1e-4f);
}

}  // namespace
