// End to end: depth-averaged runs whose options (viscous fluxes and their closures, tracers and
// their sources, density, surface friction) hand their routines to the compute library's CPU
// kernels give the same NetCDF and CSV outputs as the CPU run, bit for bit.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "main/tests/e2e_fixture.hpp"

namespace {

using e2e::model;

/// One option of a depth-averaged run and the KERNEL LIMITS its GPUCPU run is given.  `vars` are
/// the NetCDF variables compared besides H and V_x.
struct option_case {
  const char* name;
  std::string base;  ///< keys of the run with and without the option
  std::string keys;  ///< the option
  const char* range;
  int order = 1;
  std::vector<std::string> vars = {};
  /// An extra column of the water-level boundary as "HEADER;value", so a scalar enters the channel.
  std::string bc_columns = "";
};

/// The channel of the fixture, its boundary also giving the listed scalar columns.
void write_model(const model& m, const option_case& c, const std::string& hardware) {
  std::string out = "OUTPUT == NETCDF\nOUTPUT PARAMETERS == H, V, D";
  for (const std::string& v : c.vars) out += ", " + v;
  out += "\nOUTPUT INTERVAL == 60\nEND OUTPUT\nOUTPUT == MASS\nOUTPUT INTERVAL == 60\nEND OUTPUT\n";
  const std::string keys = e2e::default_cfl + "SPATIAL ORDER == " + std::to_string(c.order) + "\n" +
                           c.base + c.keys + out + "STABILITY LIMITS == 10, 10\n" + hardware;
  e2e::write_channel(m, "run.fvc", keys);
  // the bed lowering of the structure cases: 0.6 m over the first 108 s
  m.write("dzb.csv", "TIME,DZB\n0.0,0.0\n0.03,-0.6\n1.0,-0.6\n");
  if (!c.bc_columns.empty()) {
    const size_t cut = c.bc_columns.find(';');
    const std::string head = c.bc_columns.substr(0, cut), value = c.bc_columns.substr(cut + 1);
    m.write("wl.csv", "TIME,WL," + head + "\n0.0,0.0," + value + "\n0.05,0.5," + value + "\n1.0,0.5," + value + "\n");
  }
}

const std::string constant_visc = "MOMENTUM MIXING MODEL == CONSTANT\nGLOBAL HORIZONTAL EDDY VISCOSITY == 5.0\n";
const std::string tracer = "NTRACER == 1\n";
const std::string bed_adjust =
    "STRUCTURE == CELL, 15\n  BED ADJUST == DZB\n  PROPERTIES == 0.0\n  CONTROL == TIMESERIES\n"
    "    CONTROL PARAMETER == DZB\n    CONTROL FILE == dzb.csv\n    CONTROL UPDATE DT == 0.005\n"
    "  END CONTROL\nEND STRUCTURE\n";

TEST(GpucpuRun, WithDepthAveragedOptionsHandedOverGivesTheSameOutputsAsTheCpuRun) {
  const std::string scalar_bc = "TRACE_1;10.0";
  const option_case cases[] = {
      // the viscous flux of the default range (with its face gradients and totals)
      {"constant viscosity", "", constant_visc, "1, 1000"},
      {"constant viscosity, second order", "", constant_visc, "1, 1000", 2},
      {"sub-depth Smagorinsky viscosity", "",
       "MOMENTUM MIXING MODEL == SDSMAG\nGLOBAL HORIZONTAL EDDY VISCOSITY == 0.5\n", "1, 1000", 2},
      {"Smagorinsky viscosity and diffusivity", tracer,
       "MOMENTUM MIXING MODEL == SMAGORINSKY\nGLOBAL HORIZONTAL EDDY VISCOSITY == 0.5\n"
       "SCALAR MIXING MODEL == SMAGORINSKY\nGLOBAL HORIZONTAL SCALAR DIFFUSIVITY == 2.0\n",
       "1, 1000", 2, {"TRACE_1"}, scalar_bc},
      {"sub-depth Smagorinsky diffusivity", tracer,
       "SCALAR MIXING MODEL == SDMAG\nGLOBAL HORIZONTAL SCALAR DIFFUSIVITY == 2.0\n", "1, 1000", 2,
       {"TRACE_1"}, scalar_bc},
      {"warm-up diffusivity", tracer + constant_visc, "SCALAR MIXING MODEL == WARMUP\n", "504, 1000", 1,
       {"TRACE_1"}, scalar_bc},
      // a limiter step well above the diffusive limit of the warm-up diffusivity (about 2 dt)
      {"diffusivity limiter", tracer + "SCALAR MIXING MODEL == WARMUP\n", "DIFFUSIVITY LIMITER DT == 50\n",
       "200, 230", 1, {"TRACE_1"}, scalar_bc},
      // the scalars' own gradient factor, apart from the momentum's
      {"scalar gradient factor, second order", tracer, "HORIZONTAL ALPHAR == 1.0, 1.0, 0.5\n", "1, 1000", 2,
       {"TRACE_1"}, scalar_bc},
      {"tracer settling and decay", tracer,
       "TRACER == 1\n  SETTLING VELOCITY == 0.0005\n  DECAY RATE == 20.0\nEND TRACER\n", "601, 615", 1,
       {"TRACE_1"}, scalar_bc},
      {"surface friction", "", "MATERIAL == 1\n  SURFACE ROUGHNESS == 0.05\nEND MATERIAL\n", "601, 615"},
      {"density carried by the salinity", "INCLUDE SALINITY == 1, 0\n",
       "INCLUDE SALINITY == 1, 1\nEQUATION OF STATE == DIRECT\n", "900, 910", 1, {"SAL", "RHOW"}, "SAL;0.005"},
      {"density of the salinity by the UNESCO formula", "INCLUDE SALINITY == 1, 0\n",
       "INCLUDE SALINITY == 1, 1\nEQUATION OF STATE == UNESCO\n", "1, 1000", 1, {"SAL", "RHOW"}, "SAL;0.005"},
      // a bed lowered in a cell by a timed structure control: the face levels and steps follow
      // (the bed slopes exist only with sediment, so their kernels stay out of the range)
      {"face levels of a bed adjusted by a structure", "", bed_adjust, "226, 303", 2, {"ZB"}},
      {"face steps of a bed adjusted by a structure", "", bed_adjust, "202, 202", 2, {"ZB"}},
  };
  for (const option_case& c : cases) {
    model cpu, gpucpu, plain;
    write_model(cpu, c, "HARDWARE == CPU\n");
    write_model(gpucpu, c, std::string("HARDWARE == GPUCPU\nKERNEL LIMITS == ") + c.range + "\n");
    // the same run without the option: its outputs must differ, or the comparison shows nothing
    write_model(plain, option_case{c.name, c.base, "", c.range, c.order, c.vars, c.bc_columns}, "HARDWARE == CPU\n");
    ASSERT_TRUE(e2e::run_compared(cpu, gpucpu, plain, c.name));
    std::vector<std::string> vars = {"H", "V_x"};
    vars.insert(vars.end(), c.vars.begin(), c.vars.end());
    EXPECT_TRUE(e2e::expect_same_outputs(gpucpu, cpu, plain, "run", vars, c.name))
        << c.name << ": the option leaves the outputs as they are without it";
  }
}

}  // namespace
