// End to end: runs whose options reach the automatic weirs, the water age, the second-order face
// states, the global source boundary, the layered face bed steps and the vector fills and copies
// of the external sub-loop hand them to the compute library's CPU kernels and give the same
// NetCDF and CSV outputs as the CPU run, bit for bit.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "main/tests/e2e_fixture.hpp"

namespace {

using e2e::model;

/// One option of a run of the channel and the KERNEL LIMITS its GPUCPU run is given (empty: the
/// default range).  `vars` are the NetCDF variables compared besides H and V_x.
struct option_case {
  const char* name;
  std::string base;  ///< keys of the run with and without the option
  std::string keys;  ///< the option
  std::string range = "";
  std::vector<std::string> vars = {};
  std::vector<std::pair<std::string, std::string>> files = {};
  bool mode_split = false;
  bool ridge = false;  ///< a ridge of vertices across the channel, standing above its cells
};

/// The channel of the fixture (its bed rising eastwards, filled from the west), optionally with a
/// ridge across it at the sixth vertex column; the boundary also carries a tracer.
void write_model(const model& m, const option_case& c, const std::string& keys, const std::string& hardware) {
  e2e::basin b;
  b.nx = 10;
  b.ny = 3;
  const bool ridge = c.ridge;
  b.zb = [ridge](int i) { return -2.0 + 0.15 * i + (ridge && i == 6 ? 1.3 : 0.0); };
  b.west_nodestring = true;
  m.write("mesh.2dm", b.text());
  m.write("wl.csv", "TIME,WL,TRACE_1\n0.0,0.0,5.0\n0.05,0.5,5.0\n1.0,0.5,5.0\n");
  for (const auto& [name, text] : c.files) m.write(name, text);
  std::string out = "OUTPUT == NETCDF\nOUTPUT PARAMETERS == H, V, D";
  for (const std::string& v : c.vars) out += ", " + v;
  out += "\nOUTPUT INTERVAL == 60\nEND OUTPUT\nOUTPUT == MASS\nOUTPUT INTERVAL == 60\nEND OUTPUT\n";
  m.write("run.fvc", e2e::control("INITIAL WATER LEVEL == 0.0\nBC == WL, 1, wl.csv\nEND BC\n" + c.base + keys + out +
                                      "STABILITY LIMITS == 10, 10\n" + hardware,
                                  0.05, c.mode_split));
}

const std::string tracer = "NTRACER == 1\n";
const std::string second_order = e2e::default_cfl + "SPATIAL ORDER == 2\n";
const std::string viscosity = "MOMENTUM MIXING MODEL == CONSTANT\nGLOBAL HORIZONTAL EDDY VISCOSITY == 5.0\n";
const std::string sigma_layers =
    "VERTICAL MESH TYPE == SIGMA\nLAYER FACES == sigma.csv\n"
    "VERTICAL MIXING MODEL == CONSTANT\nVERTICAL MIXING PARAMETERS == 1e-3\n";
const std::string z_layers =
    "VERTICAL MESH TYPE == Z\nLAYER FACES == z.csv\n"
    "VERTICAL MIXING MODEL == CONSTANT\nVERTICAL MIXING PARAMETERS == 1e-3\n";
/// A cell's bed lowered by 0.6 m over the first 108 s by a timed structure control.
const std::string bed_adjust =
    "STRUCTURE == CELL, 15\n  BED ADJUST == DZB\n  PROPERTIES == 0.0\n  CONTROL == TIMESERIES\n"
    "    CONTROL PARAMETER == DZB\n    CONTROL FILE == dzb.csv\n    CONTROL UPDATE DT == 0.005\n"
    "  END CONTROL\nEND STRUCTURE\n";
const std::pair<std::string, std::string> dzb_file = {"dzb.csv", "TIME,DZB\n0.0,0.0\n0.03,-0.6\n1.0,-0.6\n"};
const std::pair<std::string, std::string> sigma_file = {"sigma.csv", "SIGMA\n0.5\n"};
const std::pair<std::string, std::string> z_file = {"z.csv", "Z\n-0.5\n-1.0\n-1.5\n-2.5\n"};

/// A global source of q metres per second over the whole domain, carrying a tracer.
std::pair<std::string, std::string> global_source(const std::string& q) {
  return {"qg.csv", "TIME,Q/A,TRACE_1\n0.0," + q + ",3.0\n1.0," + q + ",3.0\n"};
}

TEST(GpucpuRun, WithTheWeirsWaterAgeSourcesAndLayeredBedsHandedOverGivesTheSameOutputsAsTheCpuRun) {
  const std::string qg = "BC == QG, qg.csv\nEND BC\n";
  const option_case cases[] = {
      {"automatic weirs over a ridge", "", "AUTOWEIR == 1\n", "", {}, {}, false, true},
      {"water age", tracer, "TRACER == 1\n  WATER AGE == 1\nEND TRACER\n", "", {"TRACE_1"}},
      // the edge copy alone, so the second-order states leave the status pass that would share it
      {"second-order face states", "", second_order, ""},
      {"second-order face states, only their kernel", "", second_order, "209, 209"},
      {"global inflow with a tracer", tracer, qg, "", {"TRACE_1"}, {global_source("2e-5")}},
      {"global withdrawal at the cells' own concentration", tracer, qg, "", {"TRACE_1"}, {global_source("-2e-5")}},
      {"face bed steps of a layered set", sigma_layers, bed_adjust, "", {"ZB"}, {sigma_file, dzb_file}},
      // a depth-averaged external mode under sigma and z layers: the shares of the step
      {"face bed steps of sigma layers under a depth-averaged external mode", sigma_layers + viscosity, bed_adjust,
       "", {"ZB"}, {sigma_file, dzb_file}, true},
      {"face bed steps of z layers under a depth-averaged external mode", z_layers, bed_adjust, "", {"ZB"},
       {z_file, dzb_file}, true},
      // the external sub-loop of a depth-averaged run copies the pressure terms and viscous fluxes
      {"depth-averaged external sub-loop with viscosity", viscosity, "MODE SPLIT == 1\n", ""},
      {"depth-averaged external sub-loop over a bed adjusted by a structure", "MODE SPLIT == 1\n", bed_adjust, "",
       {"ZB"}, {dzb_file}},
      // without advection every face allows any step
      {"no advection", "", "INCLUDE INVISCID == 0\n", ""},
  };
  for (const option_case& c : cases) {
    model cpu, gpucpu, plain;
    write_model(cpu, c, c.keys, "HARDWARE == CPU\n");
    write_model(gpucpu, c, c.keys,
                "HARDWARE == GPUCPU\n" + (c.range.empty() ? std::string() : "KERNEL LIMITS == " + c.range + "\n"));
    // the same run without the option: its outputs must differ, or the comparison shows nothing
    write_model(plain, c, "", "HARDWARE == CPU\n");
    ASSERT_TRUE(e2e::run_compared(cpu, gpucpu, plain, c.name));
    std::vector<std::string> vars = {"H", "V_x"};
    vars.insert(vars.end(), c.vars.begin(), c.vars.end());
    EXPECT_TRUE(e2e::expect_same_outputs(gpucpu, cpu, plain, "run", vars, c.name))
        << c.name << ": the option leaves the outputs as they are without it";
  }
}

}  // namespace
