// Restarts of models that carry state from one step to the next: structures with their update
// schedules, controls and limiter memory; inflows and rain held over an update interval; heat,
// ice, a sediment bed and particles.  A run stopped at its restart time and one continued from
// the files it left end bit for bit where the unbroken run ends, in every restart file of the
// end.  The restart falls at 180 s, on the schedule of the atmosphere and the held inflows
// (60 s), inside the intervals of the structures (25.2 s) and the bed (70 s), whose state the
// restart holds.
#include <cstdio>
#include <cstring>

#include "main/tests/e2e_fixture.hpp"

namespace {

using e2e::model;

struct held_case {
  const char* name;
  std::string keys;
  std::vector<std::pair<std::string, std::string>> files;
  bool mode_split = false;
  bool sediment = false;
  bool particles = false;
};
void PrintTo(const held_case& c, std::ostream* os) { *os << c.name; }

const std::string weir = "STRUCTURE == NODESTRING, 1\n  FLUX FUNCTION == WEIR\n  PROPERTIES == 0.5\n";

const std::string weir_on_a_series = weir +
                                     "  CONTROL == TIMESERIES\n    CONTROL PARAMETER == FRACTION_OPEN\n"
                                     "    CONTROL FILE == gate.csv\n    CONTROL UPDATE DT == 0.007\n  END CONTROL\n"
                                     "END STRUCTURE\n";
const std::pair<std::string, std::string> gate_csv = {"gate.csv", "TIME,FRACTION_OPEN\n0,0.5\n0.1,1.0\n"};

const std::string met_keys =
    "INCLUDE TEMPERATURE == 1, 0\nINCLUDE HEAT == 1\nINITIAL TEMPERATURE == 0.5\nATMOS UPDATE DT == 60\n"
    "BC == AIR_TEMP, met.csv\nEND BC\nBC == REL_HUM, met.csv\nEND BC\nBC == SW_RAD, met.csv\nEND BC\n"
    "BC == LW_RAD, met.csv\nEND BC\nBC == W10, met.csv\nEND BC\n";
std::pair<std::string, std::string> met_csv(double air) {
  const std::string a = std::to_string(air);
  return {"met.csv", "TIME,AIR_TEMP,REL_HUM,SW_RAD,LW_RAD,W10_X,W10_Y\n0," + a + ",60,300,250,8,2\n0.1," + a +
                         ",90,0,200,-4,6\n1," + a + ",90,0,200,-4,6\n"};
}

const std::string sediment_file =
    "Display Sediment Update == 0\nUpdate DT == 70\nBed Roughness Parameters == 0.01, 0.01\n"
    "Fraction == MUD\n  d50 == 0.00002\n  Particle Density == 2650\n"
    "  Settling Model == CONSTANT\n  Settling Parameters == 0.001\n"
    "  Erosion Model == MEHTA\n  Erosion Parameters == 0.05, 0.001, 1\n"
    "  Deposition Model == WS0\nEnd Fraction\n"
    "Material == Default\n  Layer == 1\n    Dry Density == 500\n    Mass == 20\n  End Layer\nEnd Material\n";

/// The basin of structures_e2e_test.cpp: 10 by 3 cells of 10 m, bed -2 m, nodestrings at node
/// columns 5 (1, the middle), 2 and 8, the west half standing 1 m above the east half.
void write_model(const model& m, const held_case& c) {
  e2e::basin b;
  b.nx = 10;
  b.ny = 3;
  m.write("mesh.2dm", b.text() + b.column_nodestring(5, 1) + b.column_nodestring(2, 2) + b.column_nodestring(8, 3));
  std::string ic = "ID,WL,U,V\n";
  for (int j = 0; j < b.ny; ++j)
    for (int i = 0; i < b.nx; ++i) ic += std::to_string(j * b.nx + i + 1) + (i < 5 ? ",1.0" : ",0.0") + ",0,0\n";
  m.write("ic.csv", ic);
  for (const auto& [name, text] : c.files) m.write(name, text);
  const std::string keys = c.keys + "RESTART OVERWRITE == 1\nWRITE RESTART DT == 0.05\n";
  const std::string start = "INITIAL CONDITION 2D == ic.csv\n";
  // particles released in the west half, carried east by the flow; the continued run from the
  // particle restart of the first, with the same seed (which the restart records as released)
  std::string ptm_first, ptm_second;
  if (c.particles) {
    const std::string ptm = "GROUP == A\nEND GROUP\nSEED PARTICLES == POINT, 1015, 2015\nPARTICLE GROUPS == A\n"
                            "GROUP MASS == 5\nEND SEED\n";
    m.write("a.fvptm", ptm);
    m.write("b.fvptm", ptm + "RESTART FILE == first_ptm.rst\n");
    ptm_first = "PARTICLE TRACKING CONTROL FILE == a.fvptm\n";
    ptm_second = "PARTICLE TRACKING CONTROL FILE == b.fvptm\n";
  }
  m.write("whole.fvc", e2e::control(keys + ptm_first + start, 0.1, c.mode_split));
  m.write("first.fvc", e2e::control(keys + ptm_first + start, 0.05, c.mode_split));
  m.write("second.fvc", e2e::control(keys + ptm_second + "RESTART FILE == first.rst\nUSE RESTART FILE TIME == 1\n",
                                     0.1, c.mode_split));
}

/// The restart files a run of `stem` left, by their suffix.
std::vector<std::string> restart_files(const model& m, const std::string& stem) {
  std::vector<std::string> found;
  for (const char* suffix : {".rst", "_depth.rst", "_state.rst", "_turb.rst", "_ice.rst", "_bed.rst", "_ptm.rst"}) {
    if (m.exists(stem + suffix)) found.emplace_back(suffix);
  }
  return found;
}

/// The unbroken run, the first half and the second half continued from the first's restart files.
e2e::result run_case(const model& m, const held_case& c) {
  const std::string sedrst = c.sediment ? "-sedrst=first_bed.rst " : "";
  e2e::result r;
  for (const std::string& run : std::vector<std::string>{"whole.fvc", "first.fvc", sedrst + "second.fvc"}) {
    r = m.run(run, 2);
    EXPECT_EQ(r.status, 0) << run << "\n" << r.out << r.err;
    if (r.status != 0) break;
  }
  return r;
}

/// The model time a hydrodynamic restart file holds [s].
double restart_time(const std::string& bytes) {
  double t = -1.0;
  if (bytes.size() >= 8) std::memcpy(&t, bytes.data(), 8);
  return t;
}

class RestartHoldingState : public ::testing::TestWithParam<held_case> {};

TEST_P(RestartHoldingState, ContinuesBitForBitWhereTheUnbrokenRunEnds) {
  const held_case& c = GetParam();
  model m;
  write_model(m, c);
  const e2e::result second = run_case(m, c);
  ASSERT_EQ(second.status, 0);
  // A run without ice has no ice restart to look for.
  if (c.keys.find("INCLUDE ICE") == std::string::npos) {
    EXPECT_EQ((second.out + second.err).find("ice restart"), std::string::npos) << second.err;
  }
  const std::vector<std::string> files = restart_files(m, "whole");
  ASSERT_EQ(restart_files(m, "second"), files);
  // The steps, chosen by the Courant number, land on the restart time and on the end time.
  EXPECT_EQ(restart_time(m.read("first.rst")), 180.0);
  EXPECT_EQ(restart_time(m.read("whole.rst")), 360.0);
  EXPECT_NE(m.read("first.rst").substr(20), m.read("whole.rst").substr(20)) << "the basin must still be moving";
  for (const std::string& f : files) {
    const std::string whole = m.read("whole" + f), second = m.read("second" + f);
    ASSERT_EQ(whole.size(), second.size()) << f;
    size_t differ = 0;
    for (size_t k = 0; k + 4 <= whole.size(); k += 4) differ += whole.compare(k, 4, second, k, 4) != 0;
    EXPECT_EQ(differ, 0u) << "whole" << f << " against second" << f << ": of " << whole.size() / 4 << " words";
  }
}

const std::string sample_gate =
    "STRUCTURE == NODESTRING, 1\n  FLUX FUNCTION == WEIR\n  PROPERTIES == -2.0\n"
    "  CONTROL == TRIGGER\n    CONTROL PARAMETER == FRACTION_OPEN\n    CONTROL FILE == shut.csv\n"
    "    SAMPLE PARAMETER == WL\n    SAMPLE POINT == 1095, 2015\n    SAMPLE DT == 0.001\n"
    "    TRIGGER VALUE == 0.45\n  END CONTROL\nEND STRUCTURE\n";

const std::string culvert =
    "STRUCTURE == NODESTRING, 1\n  FLUX FUNCTION == WALL\nEND STRUCTURE\n"
    "STRUCTURE == LINKEDZONES, W, E\n  FLUX FUNCTION == CULVERT\n  CULVERT FILE == culv.csv, 1\n"
    "  POLYGON FILE == zones.csv\n  ZONE INLET/OUTLET ORIENTATION == 0, 0\n  UPDATE DT == 0.007\nEND STRUCTURE\n";
const std::vector<std::pair<std::string, std::string>> culvert_files = {
    {"culv.csv",
     "ID,Type,Ignore,UCS,Len_or_ANA,n_or_n_F,US_Invert,DS_Invert,Form_Loss,pBlockage,Inlet_Type,Conn_2D,"
     "Conn_No,Width_or_Dia,Height_or_WF,Number_of,Height_Cont,Width_Cont,Entry_Loss,Exit_Loss\n"
     "1,1,0,0,20,0.015,-1.5,-1.5,0,0,0,0,0,0.5,0.5,1,1,1,0.5,1\n"},
    {"zones.csv", "X,Y,ID\n1020,2000,W\n1030,2000,W\n1030,2030,W\n1020,2030,W\n"
                  "1070,2000,E\n1080,2000,E\n1080,2030,E\n1070,2030,E\n"}};

INSTANTIATE_TEST_SUITE_P(
    Models, RestartHoldingState,
    ::testing::Values(
        held_case{"WeirUpdatedEvery25s", weir + "  UPDATE DT == 0.007\nEND STRUCTURE\n", {}},
        held_case{"GateOnASeries", weir_on_a_series, {gate_csv}},
        held_case{"GateShutByASampledTrigger", sample_gate, {{"shut.csv", "TIME,FRACTION_OPEN\n0,1\n0.001,0\n"}}},
        held_case{"CulvertBetweenTwoZones", culvert, culvert_files},
        held_case{"GateOnASeriesInZLayersModeSplit",
                  "VERTICAL MESH TYPE == Z\nLAYER FACE FILE == z.csv\n" + weir_on_a_series,
                  {gate_csv, {"z.csv", "Z\n-0.5\n-1.0\n-1.5\n-2.5\n"}},
                  true},
        held_case{"HeatUpdatedEvery60s", met_keys, {met_csv(15.0)}},
        held_case{"IceUnderFreezingAir", met_keys + "INCLUDE ICE == 1\n", {met_csv(-15.0)}},
        // A burst that ends before the update at 120 s: what the step past 120 s over-delivered
        // waits through the dry interval and is taken off the rain that resumes at 180 s.
        held_case{"RainHeldOver60s",
                  "ATMOS UPDATE DT == 60\nBC == PRECIP, rain.csv\nEND BC\n",
                  {{"rain.csv", "TIME,PRECIP\n0,0\n0.01,2.4\n0.0333,2.4\n0.0334,0\n0.05,0\n0.0501,1.0\n1,1.0\n"}}},
        held_case{"InflowsHeldOver60s",
                  "BC == QG, qg.csv\nBC UPDATE DT == 60\nEND BC\nBC == QC, 1015, 2015, qc.csv\nBC UPDATE DT == 60\nEND BC\n",
                  {{"qg.csv", "TIME,Q/A\n0,0\n0.03,2e-5\n0.08,0\n1,0\n"}, {"qc.csv", "TIME,Q\n0,0.5\n0.06,-0.2\n1,0\n"}}},
        held_case{"SedimentUpdatedEvery70s",
                  "INCLUDE SEDIMENT == 1, 0\nSEDIMENT CONTROL FILE == run.fvsed\n",
                  {{"run.fvsed", sediment_file}},
                  false,
                  true},
        held_case{"ParticlesCarriedByTheFlow", "", {}, false, false, true}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(HeldState, AMissingStaleOrForeignFileIsSetAsideAndTheRunContinues) {
  // The structures then start their schedules afresh, as a restart of an earlier version does.
  const held_case c{"Weir", weir + "  UPDATE DT == 0.007\nEND STRUCTURE\n", {}};
  model m;
  write_model(m, c);
  ASSERT_EQ(m.run("first.fvc", 2).status, 0);
  const std::string state = m.read("first_state.rst");
  std::string stale = state;
  stale[12] = static_cast<char>(stale[12] ^ 0x01);  // the time, after the 8 bytes of "FVSTATE1"
  const std::string second = m.read("second.fvc");
  struct variant {
    const char* what;
    std::string file;  // the held-state file beside the restart ("" none)
    std::string control;
    std::string line;  // the line the continued run writes
  };
  std::string renamed = second;
  renamed.insert(renamed.find("  FLUX FUNCTION"), "  NAME == Other\n");
  const variant variants[] = {
      {"missing", "", second,
       "Held state not in the restart (no first_state.rst): structures, held inflows and rain start their schedules "
       "afresh."},
      {"of another time", stale, second,
       "WARNING: Held-state restart file first_state.rst does not belong to the restart file (another time)"},
      {"not a held-state file", "not a held state", second,
       "WARNING: Held-state restart file first_state.rst is not one this program reads"},
      {"of other structures", state, renamed,
       "WARNING: Held-state restart file first_state.rst holds other structures than the model"},
  };
  for (const variant& v : variants) {
    SCOPED_TRACE(v.what);
    std::remove(m.file("first_state.rst").c_str());
    if (!v.file.empty()) m.write("first_state.rst", v.file);
    m.write("second.fvc", v.control);
    const e2e::result r = m.run("second.fvc", 2);
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_NE((r.out + r.err).find(v.line), std::string::npos) << r.out << r.err;
  }
}

}  // namespace
