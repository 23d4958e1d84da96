// Per-step transport accumulation, on every thread of a parallel region as the time loop calls it.
#include <gtest/gtest.h>

#include "output/fvout_mod.hpp"
#include "output/tests/output_fixture.hpp"

namespace {

class TransportSums : public outtest::OutputTest {
 protected:
  void SetUp() override {
    OutputTest::SetUp();
    face.NF3 = 5;
    face.FiL.allocate(3, 5);
    outputs.allocate(3);
    for (int64_t i : {1, 3}) {
      auto& o = outputs(i);
      o.type = fvout_type::TRANSPORT;
      o.data1d.allocate(2);
      o.data1d(1).dat.allocate(5);
      o.data1d(2).dat.allocate(1);
    }
    outputs(2).type = fvout_type::NETCDF;
  }
  /// One step with face fluxes flux (the same on every face), dt [s], on nthreads threads.
  void step(float flux, float dt, int nthreads) {
    for (int32_t j = 1; j <= 5; ++j) face.FiL(1, j) = flux * static_cast<float>(j);
    const auto s = state();
#pragma omp parallel num_threads(nthreads)
    fvout_mod::fvout_update(outputs, dt, s);
  }
};

TEST_F(TransportSums, StepsAddTheirFluxTimesTheirLengthOnAnyNumberOfThreads) {
  for (int nthreads : {1, 3}) {
    SCOPED_TRACE(nthreads);
    for (int64_t i : {1, 3}) {
      outputs(i).data1d(1).dat.fill(0.0f);
      outputs(i).data1d(2).dat.fill(0.0f);
    }
    step(4.0f, 1.0f, nthreads);
    step(8.0f, 3.0f, nthreads);
    for (int64_t i : {1, 3}) {
      const auto& sum = outputs(i).data1d(1).dat;
      const float t = outputs(i).data1d(2).dat(1);
      EXPECT_EQ(t, 4.0f);
      // The writer's mean over the interval: (4 x 1 + 8 x 3) / 4 = 7 per unit of face flux.
      for (int32_t j = 1; j <= 5; ++j) EXPECT_EQ(sum(j) / t, 7.0f * static_cast<float>(j));
    }
  }
}

TEST_F(TransportSums, AListWithoutTransportOutputsIsLeftAlone) {
  outputs(1).type = fvout_type::MASS;
  outputs(3).type = fvout_type::MASS;
  step(4.0f, 1.0f, 2);
  EXPECT_EQ(outputs(1).data1d(2).dat(1), 0.0f);
  fv::farray<fvout_type::fvout> none;
  fvout_mod::fvout_update(none, 1.0f, state());  // an absent list
}

}  // namespace
