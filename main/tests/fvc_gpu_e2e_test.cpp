// Runs with HARDWARE == GPU on a machine without a GPU, through the compute library's stand-in
// driver (its folder first on the library search path), which loads the kernel module from the
// program's folder and runs each launch on the module's host execution.
//
// The table: each row is a complete run of a model with HARDWARE == GPU against the same model
// with HARDWARE == CPU, compared in its NetCDF and CSV outputs, and the model once more without
// the row's option, whose outputs must differ from the CPU run's by more than the comparison
// allows, so that no row passes by its option doing nothing.  The GPU runs take the test copy of
// the compute library that poisons the host copy of every field a kernel changes until it is
// pulled: a host routine of the step that reads a stale copy meets NaN and the run fails.  The
// stand-in shares every launch of them between two threads, work items alternating, each on
// copies of its own of the arrays (the example's long run excepted): a kernel whose work items
// update one value without an atomic operation, or read what another writes, gives other results.
//
// Rows whose step is held at its upper limit (below the stable step) and whose kernels share the
// host's arithmetic agree bit for bit.  The others agree to a fraction of the largest magnitude
// of each quantity (the outputs of one unit in one file): the library returns the minimum of the CFL pass
// through an integer reduction that resolves it to 1e-8 of a reference step, so the steps of a GPU run differ
// from the CPU run's in their last bits, and the kernels of the bed drag and the parametric vertical mixing
// call the kernel module's own exp, log and pow (within one ulp of the C library's).  The small models keep
// that within 3e-6 (2e-5 allowed); the example's tidal flats, which wet and dry, carry it further: a CPU run
// of it with its Courant number changed in the seventh digit differs from the plain CPU run by 1e-3 of the
// largest current within the six minutes, the GPU run by 4.3e-4 (3e-3 allowed).
#include <cmath>
#include <cstdlib>
#include <functional>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

#include <netcdf.h>

#include "main/tests/e2e_fixture.hpp"

namespace {

using e2e::model;

/// The library path of a GPU run: the poisoning copy of the compute library, then the driver.
const std::string gpu_path = STALE_HOST_FVC_DIR ":" FAKE_CUDA_DIR;

TEST(GpuRun, LoadsTheDriverByEitherNameAndTheKernelModuleBesideTheProgram) {
  // The driver's unversioned name, and the versioned one alone as on a machine with only the
  // NVIDIA driver installed; the log says which was opened.
  struct driver {
    const char* folder;
    const char* name;
  };
  for (const driver& d : {driver{FAKE_CUDA_DIR, "libcuda.so"}, driver{FAKE_CUDA_SO1_DIR, "libcuda.so.1"}}) {
    e2e::model m;
    e2e::write_channel(m, "run.fvc", "HARDWARE == GPU\n");
    std::string out;
    const int st =
        e2e::shell("cd '" + m.dir() + "' && LD_LIBRARY_PATH='" + d.folder +
                       "' OMP_WAIT_POLICY=PASSIVE OMP_NUM_THREADS=2 '" RAVLENFV_EXE "' run.fvc < /dev/null",
                   &out);
    ASSERT_EQ(st, 0) << out;
    EXPECT_NE(out.find(std::string("FVC[0]: Opened CUDA driver library ") + d.name + "\n"), std::string::npos)
        << out;
    EXPECT_NE(out.find("FVC[0]: Device 0, Fake GPU 0, has compute capability = 7.0"), std::string::npos)
        << out;
    EXPECT_NE(out.find("FVC[0]: Hardware option = GPU"), std::string::npos) << out;
    const std::string exe = RAVLENFV_EXE;
    EXPECT_NE(out.find("FVC[0]: Full module path: " + exe.substr(0, exe.rfind('/') + 1) + "FVC_kernels.ptx"),
              std::string::npos)
        << out;
    EXPECT_EQ(out.find("ERROR 3002"), std::string::npos) << out;
    EXPECT_NE(out.find("Run Successful."), std::string::npos) << out;
  }
}

TEST(GpuRun, KernelLimitsThatLeaveKernelsOfTheRunOnTheHostAreRefusedAtSetUp) {
  // On a device a host loop would change stale host copies and the subset pulls bring back stale
  // device values: a run with such a range would finish "successfully" with wrong results.  A
  // range that holds every kernel the run needs is as good as the whole one.
  struct range {
    const char* limits;
    bool refused;
  };
  for (const range& r :
       {range{"0, 0", true}, range{"1, 500", true}, range{"101, 1000", true}, range{"1, 950", false}}) {
    e2e::model m;
    e2e::write_channel(m, "run.fvc", std::string("HARDWARE == GPU\nKERNEL LIMITS == ") + r.limits + "\n");
    std::string out;
    const int st =
        e2e::shell("cd '" + m.dir() +
                       "' && LD_LIBRARY_PATH='" FAKE_CUDA_DIR
                       "' OMP_WAIT_POLICY=PASSIVE OMP_NUM_THREADS=2 '" RAVLENFV_EXE "' run.fvc < /dev/null",
                   &out);
    std::string shown = r.limits;
    shown.erase(shown.find(','), 1);
    if (!r.refused) {
      EXPECT_EQ(st, 0) << r.limits << "\n" << out;
      EXPECT_NE(out.find("Run Successful."), std::string::npos) << out;
      continue;
    }
    EXPECT_NE(st, 0) << r.limits << "\n" << out;
    EXPECT_EQ(out.find("Run Successful."), std::string::npos) << out;
    EXPECT_NE(out.find("Kernels that this run needs outside KERNEL LIMITS " + shown +
                       ", which HARDWARE == GPU cannot leave on the host:\n  kernel "),
              std::string::npos)
        << out;
    EXPECT_NE(out.find("HARDWARE == GPU keeps the fields on the device and needs every kernel of the run: "
                       "KERNEL LIMITS " +
                       shown + " leave "),
              std::string::npos)
        << out;
    EXPECT_EQ(out.find("Running simulation"), std::string::npos) << "the run must stop at its set-up\n"
                                                                 << out;
  }
}

// The table -------------------------------------------------------------------------------------

/// A NetCDF output of a row and the variables compared.
struct nc_output {
  std::string file;
  std::vector<std::string> vars;
};

/// One row: a model with and without its option, its outputs, and the comparison.
struct gpu_row {
  const char* name;
  /// Writes the model (without its option when `option` is false) with the control lines
  /// `hardware`.
  std::function<void(const model&, bool option, const std::string& hardware)> write;
  std::vector<nc_output> nc;
  std::vector<std::string> csv;
  /// Largest difference allowed, in units of the largest magnitude of each output's quantity
/// (its unit in its file); 0: bit for bit.
  double tolerance = 0.0;
  std::string control = "run.fvc";
  /// A plug-in's folder, first on the library path of every run of the row.
  std::string plugins = "";
  /// Threads of the stand-in driver that share each launch of the GPU run, each on copies of its
  /// own, as a device's threads see the values they share (0: one thread runs the whole launch).
  int workers = 2;
};

/// The numbers of a CSV file by quantity: the columns whose header names give the same unit
/// ("[m]" in "UPPER_H [m]"; a name without a unit is its own quantity) one after the other, the
/// first column (the time) apart; and its other fields.
struct csv_table {
  std::vector<std::pair<std::string, std::vector<double>>> quantities;
  std::string text;
};

csv_table read_csv(const std::string& path) {
  csv_table t;
  const std::vector<std::string> lines = e2e::lines_of(testutil::read_file(path));
  if (lines.empty()) return t;
  std::vector<size_t> quantity;  // of each column
  std::stringstream head(lines[0]);
  std::string name;
  for (size_t c = 0; std::getline(head, name, ','); ++c) {
    const size_t unit = name.find('[');
    const std::string q = c == 0 ? "time" : unit == std::string::npos ? name : name.substr(unit);
    size_t k = 0;
    while (k < t.quantities.size() && t.quantities[k].first != q) ++k;
    if (k == t.quantities.size()) t.quantities.emplace_back(q, std::vector<double>{});
    quantity.push_back(k);
  }
  for (size_t r = 1; r < lines.size(); ++r) {
    std::stringstream row(lines[r]);
    std::string field;
    for (size_t c = 0; std::getline(row, field, ',') && c < quantity.size(); ++c) {
      char* end = nullptr;
      const double v = std::strtod(field.c_str(), &end);
      const bool number = end != field.c_str() && *end == '\0';
      t.quantities[quantity[c]].second.push_back(number ? v : std::numeric_limits<double>::quiet_NaN());
      if (!number) t.text += field + "\n";
    }
  }
  return t;
}

/// The units attribute of a NetCDF variable; its name when it has none.
std::string nc_units(const std::string& path, const std::string& var) {
  std::string units = var;
  int id = 0, vid = 0;
  size_t len = 0;
  if (nc_open(path.c_str(), NC_NOWRITE, &id) != NC_NOERR) return units;
  if (nc_inq_varid(id, var.c_str(), &vid) == NC_NOERR && nc_inq_attlen(id, vid, "units", &len) == NC_NOERR) {
    std::string text(len, ' ');
    if (nc_get_att_text(id, vid, "units", text.data()) == NC_NOERR) units = "[" + text + "]";
  }
  nc_close(id);
  return units;
}

/// One output of a run: its name ("file:variable" or "file:quantity"), the quantity it measures
/// (the file and the unit), and its values.
struct output {
  std::string name, quantity;
  std::vector<double> v;
};

/// The outputs of one run of a row.
std::vector<output> outputs_of(const gpu_row& row, const model& m, std::string* text) {
  std::vector<output> out;
  for (const nc_output& o : row.nc) {
    for (const std::string& v : o.vars) {
      out.push_back({o.file + ":" + v, o.file + nc_units(m.file(o.file), v), e2e::nc_read(m.file(o.file), v).v});
    }
  }
  for (const std::string& f : row.csv) {
    csv_table t = read_csv(m.file(f));
    for (auto& [q, v] : t.quantities) out.push_back({f + ":" + q, f + q, std::move(v)});
    *text += t.text;
  }
  return out;
}

/// The largest magnitude of each output's quantity over all the outputs that measure it: the
/// velocity components of a flow along x have the scale of the flow, not of their noise.
std::vector<double> scales_of(const std::vector<output>& outs) {
  std::vector<double> scale(outs.size(), 0.0);
  for (size_t k = 0; k < outs.size(); ++k) {
    for (const output& o : outs) {
      if (o.quantity != outs[k].quantity) continue;
      for (double x : o.v) {
        if (!std::isnan(x)) scale[k] = std::max(scale[k], std::fabs(x));
      }
    }
  }
  return scale;
}

/// The largest |got - want| over the values in units of scale (0 when they are equal);
/// infinity when the sizes differ, when a missing value (NaN) stands opposite a number, or when
/// there are no values.
double difference(const std::vector<double>& got, const std::vector<double>& want, double scale) {
  const double inf = std::numeric_limits<double>::infinity();
  if (got.size() != want.size() || want.empty()) return inf;
  double most = 0.0;
  for (size_t k = 0; k < want.size(); ++k) {
    if (std::isnan(got[k]) != std::isnan(want[k])) return inf;
    if (!std::isnan(want[k])) most = std::max(most, std::fabs(got[k] - want[k]));
  }
  return most == 0.0 ? 0.0 : scale == 0.0 ? inf : most / scale;
}

void PrintTo(const gpu_row& row, std::ostream* os) { *os << row.name; }

class GpuTable : public ::testing::TestWithParam<gpu_row> {};

TEST_P(GpuTable, TheGpuRunGivesTheOutputsOfTheCpuRunAndTheOptionChangesThem) {
  const gpu_row& row = GetParam();
  model cpu, gpu, plain;
  row.write(cpu, true, "HARDWARE == CPU\n");
  row.write(gpu, true, "HARDWARE == GPU\n");
  row.write(plain, false, "HARDWARE == CPU\n");
  const std::string plugins = row.plugins.empty() ? "" : row.plugins + ":";
  cpu.env = plain.env = plugins.empty() ? "" : "LD_LIBRARY_PATH='" + row.plugins + "'";
  gpu.env = "LD_LIBRARY_PATH='" + plugins + gpu_path + "' FAKE_CUDA_WORKERS=" + std::to_string(row.workers);
  for (const model* m : {&cpu, &gpu, &plain}) {
    const e2e::result r = m->run(row.control, 2);
    ASSERT_EQ(r.status, 0) << r.out << r.err;
  }
  const std::string log = gpu.read(".stdout");
  ASSERT_NE(log.find("FVC[0]: Hardware option = GPU"), std::string::npos) << log;
  ASSERT_NE(log.find("FVC[0]: Host copies of fields changed on the device are poisoned until pulled"),
            std::string::npos);

  std::string cpu_text, gpu_text, plain_text;
  const auto want = outputs_of(row, cpu, &cpu_text), got = outputs_of(row, gpu, &gpu_text),
             without = outputs_of(row, plain, &plain_text);
  EXPECT_EQ(gpu_text, cpu_text);
  const std::vector<double> scale = scales_of(want);
  double changed = 0.0;
  for (size_t k = 0; k < want.size(); ++k) {
    const std::string& what = want[k].name;
    ASSERT_FALSE(want[k].v.empty()) << what;
    const double d = difference(got[k].v, want[k].v, scale[k]);
    if (row.tolerance == 0.0) {
      EXPECT_TRUE(e2e::same_values(got[k].v, want[k].v)) << what << ": " << d;
    } else {
      EXPECT_LE(d, row.tolerance) << what;
    }
    // an output the run without the option has too, alike in size
    if (without[k].v.size() == want[k].v.size()) changed = std::max(changed, difference(without[k].v, want[k].v, scale[k]));
  }
  EXPECT_GT(changed, std::max(row.tolerance, 1e-6)) << "the option leaves the outputs as they are";
}

// The models ------------------------------------------------------------------------------------

const std::string records = "OUTPUT INTERVAL == 60\nEND OUTPUT\nOUTPUT == MASS\nOUTPUT INTERVAL == 60\nEND OUTPUT\n";
/// A step held at 0.4 s, below the stable step of every model held to it.
const std::string held_step = "TIMESTEP LIMITS == 0.01, 0.4\n";
const std::string constant_mixing = "VERTICAL MIXING MODEL == CONSTANT\nVERTICAL MIXING PARAMETERS == 1e-3\n";

/// The fixture's channel (10 by 3 cells, a west nodestring) with its bed rising eastwards by
/// `slope` per cell, filled through the west boundary lines `bc` under the keys and outputs.
void write_channel(const model& m, double slope, const std::string& bc, const std::string& keys,
                   bool mode_split = false, double hours = 0.05) {
  e2e::basin b;
  b.nx = 10;
  b.ny = 3;
  b.zb = [slope](int i) { return -2.0 + slope * i; };
  b.west_nodestring = true;
  m.write("mesh.2dm", b.text());
  m.write("wl.csv", "TIME,WL,SAL,TEMP\n0.0,0.0,30,15\n0.05,0.5,30,15\n1.0,0.5,30,15\n");
  m.write("run.fvc", e2e::control("INITIAL WATER LEVEL == 0.0\n" + bc + keys, hours, mode_split));
}

const std::string wl_bc = "BC == WL, 1, wl.csv\nEND BC\n";

void write_wet_dry(const model& m, bool option, const std::string& hardware) {
  // the eastern cells stand above the still water and wet as the level rises
  write_channel(m, 0.25, wl_bc,
                held_step + "CFL == 1.0\nSPATIAL ORDER == " + (option ? "2" : "1") +
                    "\nOUTPUT == NETCDF\nOUTPUT PARAMETERS == H, V, D\n" + records + hardware);
}

const std::string four_sigma = "SIGMA\n0.75\n0.5\n0.25\n";

void write_sigma_mode_split(const model& m, bool option, const std::string& hardware) {
  // salty, cool water enters fresh, warm water and runs under it; without them no density
  const std::string scalars = "INCLUDE SALINITY == 1, 1\nINCLUDE TEMPERATURE == 1, 1\n"
                              "INITIAL SALINITY == 10.0\nINITIAL TEMPERATURE == 20.0\n";
  m.write("sigma.csv", four_sigma);
  write_channel(m, 0.15, wl_bc,
                std::string("VERTICAL MESH TYPE == SIGMA\nLAYER FACES == sigma.csv\n"
                            "VERTICAL MIXING MODEL == PARAMETRIC\nVERTICAL MIXING PARAMETERS == 0.0546, 0.3\n"
                            "GLOBAL BOTTOM ROUGHNESS == 0.01\nCFL == 1.0\nSPATIAL ORDER == 2\n") +
                    (option ? scalars : "") + "OUTPUT == NETCDF\nOUTPUT PARAMETERS == H, V, D" +
                    (option ? ", SAL, TEMP, RHOW\n" : "\n") + records + hardware,
                true);
}

void write_z_layers(const model& m, bool option, const std::string& hardware) {
  // The shallow eastern columns hold fewer layers, reconstructed at second order with the MLG
  // limiter; without the option the channel is depth averaged.
  m.write("z.csv", "Z\n-0.5\n-1.0\n-1.5\n-2.5\n");
  write_channel(m, 0.15, wl_bc,
                held_step + "CFL == 1.0\nSPATIAL ORDER == 2\nHORIZONTAL GRADIENT LIMITER == MLG\n" +
                    (option ? "VERTICAL MESH TYPE == Z\nLAYER FACES == z.csv\n" + constant_mixing : "") +
                    "INCLUDE SALINITY == 1, 1\nINITIAL SALINITY == 10.0\n"
                    "OUTPUT == NETCDF\nOUTPUT PARAMETERS == H, V, D, SAL\n" + records + hardware);
}

/// The vertical nodestring of the 10 by 3 basin at node column i, with its id.
std::string ns_column(int i, int id) {
  std::string s = "NS";
  for (int j = 0; j <= 3; ++j) s += ' ' + std::string(j == 3 ? "-" : "") + std::to_string(j * 11 + i + 1);
  return s + ' ' + std::to_string(id) + '\n';
}

void write_structures(const model& m, bool option, const std::string& hardware) {
  // A flat basin in z layers, its modes split, whose west half stands 1 m above its east half:
  // a weir across the middle whose gate a time series opens from half to full, and beside it a
  // culvert from a zone of the west half into one of the east half.
  e2e::basin b;
  b.nx = 10;
  b.ny = 3;
  m.write("mesh.2dm", b.text() + ns_column(5, 1));
  std::string ic = "ID,WL,U,V\n";
  for (int j = 0; j < 3; ++j)
    for (int i = 0; i < 10; ++i) ic += std::to_string(j * 10 + i + 1) + (i < 5 ? ",1" : ",0") + ",0,0\n";
  m.write("ic.csv", ic);
  m.write("gate.csv", "TIME,FRACTION_OPEN\n0,0.5\n0.05,1.0\n");
  m.write("culv.csv",
          "ID,Type,Ignore,UCS,Len_or_ANA,n_or_n_F,US_Invert,DS_Invert,Form_Loss,pBlockage,Inlet_Type,Conn_2D,"
          "Conn_No,Width_or_Dia,Height_or_WF,Number_of,Height_Cont,Width_Cont,Entry_Loss,Exit_Loss\n"
          "1,1,0,0,15,0.013,-1.6,-1.7,0,0,0,0,0,0.6,0.6,1,1,1,0.5,1\n");
  m.write("zones.csv", "X,Y,ID\n1020,2000,W\n1030,2000,W\n1030,2030,W\n1020,2030,W\n"
                       "1070,2000,E\n1080,2000,E\n1080,2030,E\n1070,2030,E\n");
  const std::string structures =
      "STRUCTURE LOGGING == 1\n"
      "STRUCTURE == NODESTRING, 1\n  NAME == Gate A\n  FLUX FUNCTION == WEIR\n  PROPERTIES == 0.5\n"
      "  CONTROL == TIMESERIES\n    CONTROL PARAMETER == FRACTION_OPEN\n    CONTROL FILE == gate.csv\n"
      "    CONTROL UPDATE DT == 0.01\n  END CONTROL\nEND STRUCTURE\n"
      "STRUCTURE == LINKEDZONES, W, E\n  FLUX FUNCTION == CULVERT\n  CULVERT FILE == culv.csv, 1\n"
      "  POLYGON FILE == zones.csv\n  ZONE INLET/OUTLET ORIENTATION == 0, 0\nEND STRUCTURE\n";
  m.write("z.csv", "Z\n-0.5\n-1.0\n-1.5\n-2.5\n");
  m.write("run.fvc", e2e::control("INITIAL CONDITION 2D == ic.csv\n" + held_step +
                                      "VERTICAL MESH TYPE == Z\nLAYER FACES == z.csv\n" + constant_mixing +
                                      "OUTPUT == NETCDF\nOUTPUT PARAMETERS == H, V\n" + records +
                                      (option ? structures : "") + hardware,
                                  0.05, true));
}

void write_moving_source(const model& m, bool option, const std::string& hardware) {
  // a source of 2 m3/s that crosses the still basin from cell to cell, in two sigma layers
  e2e::basin b;
  b.nx = 10;
  b.ny = 3;
  m.write("mesh.2dm", b.text());
  m.write("sigma.csv", "SIGMA\n0.5\n");
  m.write("src.csv", "TIME,X,Y,Q\n0,1005,2015,2\n0.01,1035,2015,2\n0.02,1065,2005,2\n0.03,1095,2025,2\n"
                     "0.05,1095,2025,2\n");
  m.write("run.fvc",
          e2e::control("INITIAL WATER LEVEL == 0.0\n" + held_step +
                       "VERTICAL MESH TYPE == SIGMA\nLAYER FACES == sigma.csv\n" + constant_mixing +
                       (option ? "BC == QCM, src.csv\nEND BC\n" : "") +
                       "OUTPUT == NETCDF\nOUTPUT PARAMETERS == H, V\nOUTPUT INTERVAL == 30\nEND OUTPUT\n"
                       "OUTPUT == MASS\nOUTPUT INTERVAL == 30\nEND OUTPUT\n" + hardware));
}

/// Writes a NetCDF file from its CDL text with ncgen.
void ncgen(const model& m, const std::string& name, const std::string& cdl) {
  m.write(name + ".cdl", cdl);
  std::string out;
  ASSERT_EQ(e2e::shell("ncgen -o '" + m.file(name + ".nc") + "' '" + m.file(name + ".cdl") + "'", &out), 0) << out;
}

void write_grid_curtain_relaxation(const model& m, bool option, const std::string& hardware) {
  // Two sigma layers: along the west side an ocean grid over the whole channel, whose level
  // rises to 0.3 m and towards which every cell is relaxed, and along the east side a curtain of
  // levels that rise to 0.25 m at its south end and 0.2 m at its north end.
  e2e::basin b;
  b.nx = 10;
  b.ny = 3;
  b.zb = [](int i) { return -2.0 + 0.1 * i; };
  b.west_nodestring = b.east_nodestring = true;
  m.write("mesh.2dm", b.text());
  m.write("sigma.csv", "SIGMA\n0.5\n");
  std::string relax = "ID,RELAX_DT\n";
  for (int id = 1; id <= 30; ++id) relax += std::to_string(id) + ",0.1\n";
  m.write("relax.csv", relax);
  std::string ssh;
  for (int k = 0; k < 3 * 78; ++k) ssh += std::string(ssh.empty() ? "" : ", ") + (k < 78 ? "0" : "0.3");
  ncgen(m, "ssh", "netcdf ssh {\ndimensions: time = 3; y = 6; x = 13;\n"
                  "variables: double time(time); float ssh(time, y, x);\n"
                  "data: time = 0, 0.05, 1; ssh = " + ssh + ";\n}\n");
  ncgen(m, "wl", "netcdf wl {\ndimensions: time = 3; chainage = 2; level = 1;\n"
                 "variables: double time(time); float chainage(chainage); float elevation(level); "
                 "float wl(time, chainage);\n"
                 "data: time = 0, 0.05, 1; chainage = 0, 30; elevation = 0; wl = 0, 0, 0.25, 0.2, 0.25, 0.2;\n}\n");
  m.write("run.fvc",
          e2e::control("INITIAL WATER LEVEL == 0.0\n" + held_step +
                       "VERTICAL MESH TYPE == SIGMA\nLAYER FACES == sigma.csv\n" + constant_mixing +
                       "GRID DEFINITION == 990.0, 1990.0, 0.0, 12, 5, 10.0, 10.0, 2\n"
                       "GRID DEFINITION LABEL == ocean\nBOUNDARY GRIDMAP == 1\nEND GRID\n"
                       "BC == WL_CURT, 2, wl.nc\nEND BC\nBC == OBC_GRID, ocean, ssh.nc\nBC NODESTRINGS == 1\n" +
                       (option ? "  INCLUDE RELAXATION == 1, 0, 0, 0\n  RELAXATION TIMESTEP FILE == relax.csv\n" : "") +
                       "END BC\nOUTPUT == NETCDF\nOUTPUT PARAMETERS == H, V\n" + records + hardware));
}

void write_coupled_waves(const model& m, bool option, const std::string& hardware) {
  // the test's wave model (its folder first on the library path) with a wave height of half
  // the depth it is given
  write_channel(m, 0.15, wl_bc, held_step + (option ? "BC == WAVE_COUPLED, waves.inp\nEND BC\n" : "") +
                                    "OUTPUT == NETCDF\nOUTPUT PARAMETERS == H, V" + (option ? ", WVHT\n" : "\n") +
                                    records + hardware);
}

void write_sediment(const model& m, bool option, const std::string& hardware) {
  // The closed basin of 6 by 4 cells on a bed rising eastwards and northwards, in two sigma
  // layers with their modes split, its water tilted so that it sloshes over a sand bed that it
  // erodes and carries as bed load; the bed follows its mass (morphology) and sets the roughness,
  // and the suspended sand damps the vertical mixing.  Without the option the bed stays put and
  // carries no bed load.
  e2e::basin b;
  b.zb_xy = [](double x, double y) { return -2.0 + 0.005 * (x - 1000.0) + 0.01 * (y - 2000.0); };
  m.write("mesh.2dm", b.text());
  m.write("ic.csv", e2e::still_ic(b, [](const e2e::basin::cell& c) { return 0.3 + 0.016 * (c.x - 1030.0); }));
  m.write("run.fvsed",
          std::string("Display Sediment Update == 0\nBed Roughness Parameters == 0.01, 0.01\n"
                      "Bed Roughness Coupling == 1\n") +
              (option ? "Morphological Coupling == 1\n" : "") +
              "Fraction == SAND\n  d50 == 0.0002\n  Particle Density == 2650\n"
              "  Settling Model == CONSTANT\n  Settling Parameters == 0.001\n"
              "  Erosion Model == MEHTA\n  Erosion Parameters == 0.05, 0.001, 1\n  Deposition Model == WS0\n" +
              (option ? "  Bedload Model == MPM_SHIMIZU\n  Bedload Parameters == 8.0, 0.047, 1.5\n" : "") +
              "End Fraction\n"
              "Material == Default\n  Layer == 1\n    Dry Density == 1600\n    Mass == 20\n  End Layer\nEnd Material\n");
  m.write("sigma.csv", "SIGMA\n0.5\n");
  m.write("run.fvc", e2e::control("INITIAL CONDITION 2D == ic.csv\nSEDIMENT CONTROL FILE == run.fvsed\n"
                                  "INCLUDE SEDIMENT == 1, 1\nCFL == 1.0\nSPATIAL ORDER == 2\n"
                                  "VERTICAL MESH TYPE == SIGMA\nLAYER FACES == sigma.csv\n"
                                  "VERTICAL MIXING MODEL == PARAMETRIC\nVERTICAL MIXING PARAMETERS == 0.0546, 0.3\n"
                                  "OUTPUT == NETCDF\nOUTPUT PARAMETERS == H, V, SED_1, ZB\n" + records + hardware,
                                  0.1, true));
}

void write_particles(const model& m, bool option, const std::string& hardware) {
  // Five particles released near the west end of the channel, carried by the inflow in two sigma
  // layers; without the option the channel stays still.
  m.write("sigma.csv", "SIGMA\n0.5\n");
  m.write("run.fvptm", "GROUP == A\nEND GROUP\n"
                       "SEED PARTICLES == POINT, 1015, 2015\nPARTICLE GROUPS == A\nGROUP MASS == 5\nEND SEED\n"
                       "OUTPUT DIR == out\nOUTPUT == PTM_NETCDF\nOUTPUT PARAMETERS == age, water_depth\nOUTPUT INTERVAL == 30\n"
                       "END OUTPUT\n");
  write_channel(m, 0.15, option ? wl_bc : "",
                held_step + "VERTICAL MESH TYPE == SIGMA\nLAYER FACES == sigma.csv\n" + constant_mixing +
                    "PARTICLE TRACKING CONTROL FILE == run.fvptm\n"
                    "OUTPUT == NETCDF\nOUTPUT PARAMETERS == H, V\n" + records + hardware);
}

void write_water_quality(const model& m, bool option, const std::string& hardware) {
  // The library's inorganic class (oxygen, silicate, ammonium, nitrate, phosphate and the
  // phytoplankton it makes up) in the channel, its water brought in by the boundary, heated
  // by the sun, its ammonium nitrified within minutes.  Without the option the model steps once
  // an hour: within the run it has not yet acted.
  m.write("wl.csv", "TIME,WL,SAL,TEMP,WQ_1,WQ_2,WQ_3,WQ_4,WQ_5,WQ_6\n"
                    "01/01/2020 00:00:00,0.0,30,18,9.0,2.0,0.2,0.3,0.05,1.0\n"
                    "01/01/2020 00:03:00,0.5,30,18,9.0,2.0,0.2,0.3,0.05,1.0\n"
                    "02/01/2020 00:00:00,0.5,30,18,9.0,2.0,0.2,0.3,0.05,1.0\n");
  m.write("met.csv", "TIME,SW_RAD,LW_RAD,AIR_TEMP,REL_HUM\n01/01/2020 00:00:00,300,350,20,80\n"
                     "02/01/2020 00:00:00,300,350,20,80\n");
  m.write("wq.fvc", std::string("SIMULATION CLASS == INORGANICS\nWQ DT == ") + (option ? "60" : "3600") +
                        "\nOXYGEN MODEL == O2\nEND OXYGEN MODEL\nSILICATE MODEL == SI\nEND SILICATE MODEL\n"
                        "INORGANIC NITROGEN MODEL == AMMONIUMNITRATE\nNITRIFICATION == 50, 0.5, 1.0\n"
                        "END INORGANIC NITROGEN MODEL\n"
                        "INORGANIC PHOSPHORUS MODEL == FRPHS\nEND INORGANIC PHOSPHORUS MODEL\n");
  e2e::basin b;
  b.nx = 10;
  b.ny = 3;
  b.zb = [](int i) { return -2.0 + 0.15 * i; };
  b.west_nodestring = true;
  m.write("mesh.2dm", b.text());
  m.write("run.fvc",
          "GEOMETRY 2D == mesh.2dm\nTIME FORMAT == ISODATE\nSTART TIME == 01/01/2020 00:00:00\n"
          "END TIME == 01/01/2020 00:06:00\nCFL == 0.9\nMODE SPLIT == 0\n" + held_step +
          "INITIAL WATER LEVEL == 0.0\nINCLUDE SALINITY == 1, 0\nINCLUDE TEMPERATURE == 1, 0\nINCLUDE HEAT == 1\n"
          "INITIAL SALINITY == 30\nINITIAL TEMPERATURE == 20\n"
          "BC == WL, 1, wl.csv\nEND BC\nBC == SW_RAD, met.csv\nEND BC\nBC == LW_RAD, met.csv\nEND BC\n"
          "BC == AIR_TEMP, met.csv\nEND BC\nBC == REL_HUM, met.csv\nEND BC\n"
          "WATER QUALITY MODEL == RAVLEN\nWATER QUALITY CONTROL FILE == wq.fvc\n"
          "INITIAL WQ CONCENTRATION == 8.0, 1.0, 0.05, 0.1, 0.01, 2.0\n"
          "OUTPUT == NETCDF\nOUTPUT PARAMETERS == H, V, SAL, TEMP, WQ_ALL\n" + records + hardware);
}

/// Replaces every occurrence of `what` in text by `by`.
std::string replaced(std::string text, const std::string& what, const std::string& by) {
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + by.size())) {
    text.replace(at, what.size(), by);
  }
  return text;
}

void write_example(const model& m, bool option, const std::string& hardware) {
  // The example model as its folder holds it, its inputs written by its own script, run for its
  // first six minutes with outputs every two minutes (every minute at the gauges).  Without the
  // option it runs at first order.
  for (const char* f : {"estuary.fvc", "make_model.py"}) {
    m.write(f, testutil::read_file(std::string(EXAMPLE_DIR) + "/" + f));
  }
  std::string out;
  ASSERT_EQ(e2e::shell("cd '" + m.dir() + "' && /usr/bin/python3 make_model.py", &out), 0) << out;
  std::string fvc = m.read("estuary.fvc");
  for (const auto& [what, by] : std::vector<std::pair<std::string, std::string>>{
           {"END TIME == 25.0", "END TIME == 0.1"},
           {"OUTPUT INTERVAL == 1800.0", "OUTPUT INTERVAL == 120.0"},
           {"OUTPUT INTERVAL == 900.0", "OUTPUT INTERVAL == 120.0"},
           {"OUTPUT INTERVAL == 600.0", "OUTPUT INTERVAL == 60.0"}}) {
    ASSERT_NE(fvc.find(what), std::string::npos) << what;
    fvc = replaced(fvc, what, by);
  }
  if (!option) fvc = replaced(fvc, "SPATIAL ORDER == 2, 1", "SPATIAL ORDER == 1, 1");
  m.write("estuary.fvc", fvc + hardware);
}

}  // namespace

// clang-format off
INSTANTIATE_TEST_SUITE_P(
    Rows, GpuTable,
    ::testing::Values(
        gpu_row{"DepthAveragedWetDrySecondOrder", write_wet_dry,
                {{"run.nc", {"H", "V_x", "V_y", "D", "stat"}}}, {"run_MASS.csv", "run_ext_cfl_dt.csv"}},
        gpu_row{"SigmaModeSplitSalinityTemperature", write_sigma_mode_split,
                {{"run.nc", {"H", "V_x", "V_y", "D", "SAL", "TEMP", "RHOW"}}},
                {"run_MASS.csv", "run_ext_cfl_dt.csv", "run_int_cfl_dt.csv"}, 2e-5},
        gpu_row{"ZLayers", write_z_layers, {{"run.nc", {"H", "V_x", "V_y", "D", "SAL", "layerface_Z"}}},
                {"run_MASS.csv"}},
        gpu_row{"WeirAndCulvertWithControl", write_structures, {{"run.nc", {"H", "V_x", "V_y"}}},
                {"run_MASS.csv", "run.slf"}},
        gpu_row{"MovingPointSource", write_moving_source, {{"run.nc", {"H", "V_x", "V_y"}}}, {"run_MASS.csv"}},
        gpu_row{"GriddedAndCurtainBoundariesWithRelaxation", write_grid_curtain_relaxation,
                {{"run.nc", {"H", "V_x", "V_y"}}}, {"run_MASS.csv"}},
        gpu_row{"WaveCoupledBoundary", write_coupled_waves, {{"run.nc", {"H", "V_x", "V_y", "WVHT"}}},
                {"run_MASS.csv"}, 0.0, "run.fvc", REPLACEMENT_WAVE_DIR},
        gpu_row{"SedimentMorphologyBedLoad", write_sediment, {{"run.nc", {"H", "V_x", "V_y", "SED_1", "ZB"}}},
                {"run_MASS.csv", "run_int_cfl_dt.csv"}, 2e-5},
        gpu_row{"Particles", write_particles,
                {{"run.nc", {"H", "V_x"}}, {"out/run_ptm.nc", {"x", "y", "z", "stat", "water_depth"}}}, {}},
        gpu_row{"WaterQualityLibrary", write_water_quality,
                {{"run.nc", {"H", "V_x", "SAL", "TEMP", "WQ_DISS_OXYGEN_MG_L", "WQ_SILICATE_MG_L", "WQ_AMMONIUM_MG_L",
                             "WQ_NITRATE_MG_L", "WQ_FRP_MG_L"}}},
                {"run_MASS.csv"}},
        gpu_row{"ExampleModel", write_example,
                {{"results/estuary.nc", {"H", "V_x", "V_y", "D", "SAL", "TRACE_1", "stat"}}},
                {"results/estuary_MASS.csv", "results/estuary_POINTS.csv"}, 3e-3, "estuary.fvc", "", 0}),
    [](const auto& info) { return std::string(info.param.name); });
// clang-format on
