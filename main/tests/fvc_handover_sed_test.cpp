// The hand-over of the sediment terms to the compute library: end to end, GPUCPU runs of a
// sloshing basin whose bed erodes and takes the sediment back (depth averaged and layered, with
// the bed moving and the sediment weighing on the water) give the NetCDF and CSV outputs of the
// CPU run bit for bit; and the layer-pressure density loop, which no control key selects, gives
// its host loop's bits through the library.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "foundation/fvglobal_mod.hpp"
#include "foundation/ravlen_fvc.hpp"
#include "fvc/RAVLEN_FVC.h"
#include "main/tests/e2e_fixture.hpp"
#include "solver/fvwater_mod.hpp"

namespace {


namespace g = fvglobal_mod;
using e2e::model;

/// One sediment fraction: settling at 1 mm/s, erosion by the MEHTA law at rate M, and, with
/// `bedload`, a bed load that the bed slope across the flow turns aside.
std::string fraction(const char* M, bool bedload) {
  std::string f = std::string("Fraction == SAND\n  d50 == 0.0002\n  Particle Density == 2650\n") +
                  "  Settling Model == CONSTANT\n  Settling Parameters == 0.001\n"
                  "  Erosion Model == MEHTA\n  Erosion Parameters == " + M + ", 0.001, 1\n"
                  "  Deposition Model == WS0\n";
  if (bedload) f += "  Bedload Model == MPM_SHIMIZU\n  Bedload Parameters == 8.0, 0.047, 1.5\n";
  return f + "End Fraction\n";
}

/// A sediment control file: the fraction and a bed of 20 kg m-2, with or without the bed levels
/// following the bed mass.
std::string sediment_file(const std::string& frac, bool morphology) {
  return std::string("Display Sediment Update == 0\nBed Roughness Parameters == 0.01, 0.01\n") +
         (morphology ? "Morphological Coupling == 1\n" : "") + frac +
         "Material == Default\n  Layer == 1\n    Dry Density == 1600\n    Mass == 20\n  End Layer\nEnd Material\n";
}

/// A run of the basin: its control lines, its sediment file, and the layer faces of a layered
/// run (empty: depth averaged).
struct setup {
  std::string keys, sed, layers = "";
};

/// One option of a sediment run, the run without it, and the variables compared besides H and V_x.
struct sed_case {
  const char* name;
  setup with, without;
  std::vector<std::string> vars;
};

/// The closed basin of 6 by 4 cells on a bed rising eastwards and northwards, its water tilted so
/// that it sloshes, with the sediment model of the setup.
void write_model(const model& m, const setup& s, const std::vector<std::string>& vars, const std::string& hardware) {
  e2e::basin b;
  // a bed sloping across the sloshing too, so that the bed load turns with the slope
  b.zb_xy = [](double x, double y) { return -2.0 + 0.005 * (x - 1000.0) + 0.01 * (y - 2000.0); };
  m.write("mesh.2dm", b.text());
  m.write("ic.csv", e2e::still_ic(b, [](const e2e::basin::cell& c) { return 0.3 + 0.016 * (c.x - 1030.0); }));
  m.write("run.fvsed", s.sed);
  std::string keys = "INITIAL CONDITION 2D == ic.csv\nSEDIMENT CONTROL FILE == run.fvsed\n" + s.keys;
  if (!s.layers.empty()) {
    m.write("sigma.csv", s.layers);
    keys += "VERTICAL MESH TYPE == SIGMA\nLAYER FACES == sigma.csv\n"
            "VERTICAL MIXING MODEL == CONSTANT\nVERTICAL MIXING PARAMETERS == 1e-3\n";
  }
  std::string out = "OUTPUT == NETCDF\nOUTPUT PARAMETERS == H, V";
  for (const std::string& v : vars) out += ", " + v;
  out += "\nOUTPUT INTERVAL == 60\nEND OUTPUT\nOUTPUT == MASS\nOUTPUT INTERVAL == 60\nEND OUTPUT\n";
  m.write("run.fvc", e2e::control(keys + out + hardware, 0.1));
}

TEST(GpucpuSedimentRun, WithTheSedimentTermsHandedOverGivesTheSameOutputsAsTheCpuRun) {
  const std::string sediment = "INCLUDE SEDIMENT == 1, 0\n", weighing = "INCLUDE SEDIMENT == 1, 1\n";
  const std::string eroding = fraction("0.05", false), clear = fraction("0.0", false);
  const std::string two_layers = "SIGMA\n0.5\n";
  const std::string second_order = e2e::default_cfl + "SPATIAL ORDER == 2\n";
  const sed_case cases[] = {
      // without erosion the water stays clear
      {"settling and pick-up", {sediment, sediment_file(eroding, false)}, {sediment, sediment_file(clear, false)},
       {"SED_1"}},
      {"settling and pick-up, layered",
       {sediment, sediment_file(eroding, false), two_layers},
       {sediment, sediment_file(clear, false), two_layers},
       {"SED_1"}},
      // the bed slopes steer the bed load of a moving bed; the faces hold the slopes only with
      // their gradient weights, which the second-order scheme brings
      {"bed slopes of a moving bed",
       {sediment + second_order, sediment_file(fraction("0.05", true), true)},
       {sediment + second_order, sediment_file(fraction("0.05", true), false)},
       {"SED_1", "ZB"}},
      {"suspended sediment weighing on the water",
       {weighing, sediment_file(eroding, false)},
       {sediment, sediment_file(eroding, false)},
       {"SED_1", "RHOW"}},
      {"suspended sediment weighing on the water, layered",
       {weighing, sediment_file(eroding, false), two_layers},
       {sediment, sediment_file(eroding, false), two_layers},
       {"SED_1", "RHOW"}},
  };
  for (const sed_case& c : cases) {
    model cpu, gpucpu, plain;
    write_model(cpu, c.with, c.vars, "HARDWARE == CPU\n");
    // the default KERNEL LIMITS: every kernel the run needs is handed over
    write_model(gpucpu, c.with, c.vars, "HARDWARE == GPUCPU\n");
    // the same run without the option: its outputs must differ, or the comparison shows nothing
    write_model(plain, c.without, c.vars, "HARDWARE == CPU\n");
    ASSERT_TRUE(e2e::run_compared(cpu, gpucpu, plain, c.name));
    std::vector<std::string> vars = {"H", "V_x"};
    vars.insert(vars.end(), c.vars.begin(), c.vars.end());
    EXPECT_TRUE(e2e::expect_same_outputs(gpucpu, cpu, plain, "run", vars, c.name))
        << c.name << ": the option leaves the outputs as they are without it";
  }
}

/// The globals the density loops read, kept and put back (other tests of this program read
/// them), and kernel switch 903 off again.
class LayerPressureDensity : public ::testing::Test {
 protected:
  void SetUp() override {
    e2e::start_cpu_library();
    // rho0, sal0, temp0 and hwet as the library's parameter block holds them
    std::vector<int32_t> ints(8, 0);
    std::vector<float> reals(34, 0.0f);
    reals[1] = g::rho0 = g::rho0_dbl = 1000.0f;
    reals[2] = g::sal0 = 30.0f;
    reals[3] = g::temp0 = 15.0f;
    reals[5] = g::hwet = 0.05f;
    float absent_r = 0.0f;
    double absent_d = 0.0;
    int32_t status = -1;
    fvcSetParams(ints.data(), reals.data(), &absent_r, &absent_d, &status);
    ASSERT_EQ(status, 0);
    // the clipping limits of a run, which the library holds fixed
    g::salmin = 0.0f;
    g::salmax = 1000.0f;
    g::tempmin = 0.0f;
    g::tempmax = 100.0f;
    g::eqstate_mod = 2;
    g::jsal = 4;
    g::jtemp = 5;
    g::incl_sed = {false, false};
  }
  void TearDown() override {
    ravlen_fvc::fvckernelactive(903) = false;
    kept.put_back();
  }
  struct saved {
    float rho0 = g::rho0, rho0_dbl = g::rho0_dbl, sal0 = g::sal0, temp0 = g::temp0, hwet = g::hwet;
    float salmin = g::salmin, salmax = g::salmax, tempmin = g::tempmin, tempmax = g::tempmax;
    int32_t eqstate = g::eqstate_mod, jsal = g::jsal, jtemp = g::jtemp;
    std::array<bool, 2> sal = g::incl_sal, temp = g::incl_temp, sed = g::incl_sed;
    void put_back() const {
      g::rho0 = rho0;
      g::rho0_dbl = rho0_dbl;
      g::sal0 = sal0;
      g::temp0 = temp0;
      g::hwet = hwet;
      g::salmin = salmin;
      g::salmax = salmax;
      g::tempmin = tempmin;
      g::tempmax = tempmax;
      g::eqstate_mod = eqstate;
      g::jsal = jsal;
      g::jtemp = jtemp;
      g::incl_sal = sal;
      g::incl_temp = temp;
      g::incl_sed = sed;
    }
  } kept;
};

TEST_F(LayerPressureDensity, TheLibraryGivesTheHostLoopsBitsForEachCoupledScalar) {
  // columns of 1, 3 and 2 layers, the last one dry; h, hu, hv, h S, h T in every layer cell
  const int32_t nl[3] = {1, 3, 2};
  const float h[3] = {1.5f, 40.0f, 0.04f};
  fv::farray<int32_t> NL(3), idx3(3);
  fv::farray<float> dZ(6), sigma(6);
  fv::farray<float, 2> U(5, 6);
  for (int32_t c = 1, k = 1; c <= 3; ++c) {
    NL(c) = nl[c - 1];
    idx3(c) = k;
    for (int32_t j = 0; j < nl[c - 1]; ++j, ++k) {
      dZ(k) = h[c - 1] / static_cast<float>(nl[c - 1]);
      U(1, k) = h[c - 1];
      U(2, k) = U(3, k) = 0.1f * h[c - 1];
      U(4, k) = h[c - 1] * (20.0f + 3.0f * static_cast<float>(k));
      U(5, k) = h[c - 1] * (25.0f - 2.0f * static_cast<float>(k));
    }
  }
  const fv::farray<float> no_rhos;
  struct coupling {
    bool sal, temp;
  };
  for (const coupling cp : {coupling{true, true}, coupling{true, false}, coupling{false, true}}) {
    g::incl_sal = {true, cp.sal};
    g::incl_temp = {true, cp.temp};
    fv::farray<float> host = sigma, lib = sigma;
    host.fill(7.0f);
    lib.fill(7.0f);
    ravlen_fvc::fvckernelactive(903) = false;
    fvwater_mod::fvwater_eqstate(host, U, 3, idx3, NL, dZ, no_rhos);
    ravlen_fvc::fvckernelactive(903) = true;
    fvwater_mod::fvwater_eqstate(lib, U, 3, idx3, NL, dZ, no_rhos);
    EXPECT_EQ(std::memcmp(host.data(), lib.data(), sizeof(float) * 6), 0)
        << "salinity " << cp.sal << ", temperature " << cp.temp;
    // written everywhere, the dry column with 0
    EXPECT_NE(lib(1), 7.0f);
    EXPECT_EQ(lib(5), 0.0f);
    EXPECT_EQ(lib(6), 0.0f);
  }
}

}  // namespace
