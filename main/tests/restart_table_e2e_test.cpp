// A run continued from its restart files against the unbroken run, field by field: every record
// the continued run writes into its result file (every variable that has a time, at the times
// both files hold) and every row of its mass file equal the unbroken run's bit for bit.  Each
// model is a channel of 20 by 2 squares of 20 m, 2 m deep, fed 20 rising to 40 m3/s at its west end
// and held at level 0 at its east end, with a weir across it and, upstream, a wall across its south half
// with a culvert through it; the water west of the weir starts 0.5 m higher and everything at
// 0.4 m/s.  The restart at 0.1 h falls inside the structures' update intervals (25.2 s) and,
// where the bed has one, the bed's (50 s).
#include <netcdf.h>

#include <map>

#include "main/tests/e2e_fixture.hpp"

namespace {

using e2e::model;

enum class mesh_kind { quads, triangles, alternating };

struct restart_case {
  const char* name;
  mesh_kind mesh;
  bool layered;
  std::string sediment;   ///< the sediment control file ("" none)
  std::string outputs;    ///< the map output's parameters
  std::string particles;  ///< the particle control file ("" none)
};
void PrintTo(const restart_case& c, std::ostream* os) { *os << c.name; }

/// One fraction block of the sediment control file.
std::string fraction(const std::string& name, const std::string& d50, const std::string& ws, const std::string& erosion,
                     const std::string& more = "") {
  return "Fraction == " + name + "\n  d50 == " + d50 + "\n  Particle Density == 2650\n  Settling Model == CONSTANT\n"
         "  Settling Parameters == " + ws + "\n  Erosion Model == " + erosion + "\n" + more + "End Fraction\n";
}

/// The bed: nlayers layers of the given masses (one per fraction) and dry densities.
std::string material(int nlayers, const std::string& mass, const std::string& density) {
  std::string s = "Material == Default\n  NLayers == " + std::to_string(nlayers) + "\n";
  for (int l = 1; l <= nlayers; ++l)
    s += "  Layer == " + std::to_string(l) + "\n    Dry Density == " + density + "\n    Mass == " + mass + "\n  End Layer\n";
  return s + "End Material\n";
}

const std::string root = "Display Sediment Update == 0\nBed Roughness Parameters == 0.01, 0.01\n";
const std::string morphology = "Morphological Coupling == 1\n";
const std::string mpm = "  Bedload Model == MPM\n  Bedload Parameters == 8, 0.047, 1.5\n";
const std::string ws0 = "  Deposition Model == WS0\n";
const std::string mehta = "  Erosion Parameters == 0.05, 0.2, 1\n";
/// Bijker's coefficients for the erosion and the bed load of the given model.
std::string bijker(const std::string& bedload) {
  const std::string p = " Parameters == 5, 0.4, 2, 0.05\n";
  return "  Erosion" + p + ws0 + "  Bedload Model == " + bedload + "\n  Bedload" + p;
}
/// A group spreading by a random walk, released over 0.05 to 0.15 h at one point and at the start
/// at another, its trajectories written every 30 s.
const std::string spill =
    "GROUP == A\n  HORIZONTAL DISPERSION MODEL == CONSTANT\n  HORIZONTAL DISPERSION PARAMETERS == 0.5\nEND GROUP\n"
    "SEED PARTICLES == POINT, 1050, 2030\n  PARTICLE GROUPS == A\n  GROUP MASS == 400\n  START TIME == 0.05\n"
    "  END TIME == 0.15\nEND SEED\n"
    "SEED PARTICLES == POINT, 1250, 2010\n  PARTICLE GROUPS == A\n  GROUP MASS == 100\nEND SEED\n"
    "OUTPUT == PTM_NETCDF\n  OUTPUT PARAMETERS == mass, age, water_depth\n  OUTPUT INTERVAL == 30\nEND OUTPUT\n";
const std::string sed_outputs = ", SED_1, BED_MASS, DZB, TAUC, TAUCW, KSC, PICKUP, DEPOSITION, BEDLOAD, SETRATE, SED_DEPFACTOR";

/// The channel of cells of the given kind.
e2e::basin channel(mesh_kind k) {
  e2e::basin b;
  b.nx = 20;
  b.ny = 2;
  b.h = 20.0;
  b.triangles = k != mesh_kind::quads;
  b.alternate = k == mesh_kind::alternating;
  return b;
}

const std::string structures =
    "STRUCTURE == NODESTRING, 1\n  FLUX FUNCTION == WEIR\n  PROPERTIES == -0.5\n  UPDATE DT == 0.007\nEND STRUCTURE\n"
    "STRUCTURE == NODESTRING, 2\n  FLUX FUNCTION == WALL\nEND STRUCTURE\n"
    "STRUCTURE == LINKEDZONES, W, E\n  FLUX FUNCTION == CULVERT\n  CULVERT FILE == culv.csv, 1\n"
    "  POLYGON FILE == zones.csv\n  ZONE INLET/OUTLET ORIENTATION == 0, 0\n  UPDATE DT == 0.007\nEND STRUCTURE\n";

void write_model(const model& m, const restart_case& c) {
  // nodestring 1 (the weir) along node column 10, nodestring 2 (the wall) along node column 5
  // across the south row, the inflow (3) along the west side and the outflow (4) along the east side
  const e2e::basin b = channel(c.mesh);
  m.write("mesh.2dm", b.text() + b.column_nodestring(10, 1) + "NS 6 -27 2\n" + b.column_nodestring(0, 3) +
                          b.column_nodestring(20, 4));
  m.write("q.csv", "TIME,Q\n0,20\n0.2,40\n");  // rising: each step takes another flow
  m.write("wl.csv", "TIME,WL\n0,0\n1,0\n");
  std::string ic = "ID,WL,U,V\n";
  const std::vector<e2e::basin::cell> cells = b.cells();
  for (size_t k = 0; k < cells.size(); ++k)
    ic += std::to_string(k + 1) + (cells[k].x < 1200.0 ? ",0.5" : ",0.0") + ",0.4,0\n";
  m.write("ic.csv", ic);
  m.write("culv.csv",
          "ID,Type,Ignore,UCS,Len_or_ANA,n_or_n_F,US_Invert,DS_Invert,Form_Loss,pBlockage,Inlet_Type,Conn_2D,"
          "Conn_No,Width_or_Dia,Height_or_WF,Number_of,Height_Cont,Width_Cont,Entry_Loss,Exit_Loss\n"
          "1,1,0,0,20,0.015,-1.5,-1.5,0,0,0,0,0,0.5,0.5,1,1,1,0.5,1\n");
  m.write("zones.csv", "X,Y,ID\n1062,2002,W\n1098,2002,W\n1098,2018,W\n1062,2018,W\n"
                       "1102,2002,E\n1138,2002,E\n1138,2018,E\n1102,2018,E\n");
  std::string keys = "BOTTOM DRAG MODEL == MANNING\nGLOBAL BOTTOM ROUGHNESS == 0.02\nTIMESTEP LIMITS == 0.01, 30\n"
                     "RESTART OVERWRITE == 0\nWRITE RESTART DT == 0.1\n" + structures +
                     "BC == Q, 3, q.csv\nEND BC\nBC == WL, 4, wl.csv\nEND BC\n";
  if (c.layered) {
    m.write("layers.csv", "SIGMA\n0.8333\n0.6667\n0.5\n0.3333\n0.1667\n");
    keys += "LAYER FACES == layers.csv\nVERTICAL MESH TYPE == SIGMA\n";
  }
  if (!c.sediment.empty()) {
    m.write("run.fvsed", c.sediment);
    keys += "INCLUDE SEDIMENT == 1, 0\nSEDIMENT CONTROL FILE == run.fvsed\n";
  }
  keys += "OUTPUT == NETCDF\nOUTPUT PARAMETERS == " + c.outputs +
          "\nOUTPUT INTERVAL == 30\nEND OUTPUT\nOUTPUT == MASS\nOUTPUT INTERVAL == 30\nEND OUTPUT\n";
  const std::optional<bool> split = c.layered ? std::optional<bool>(true) : std::optional<bool>(false);
  // The continued run starts from the restart files the unbroken run wrote at 0.1 h on its way,
  // as after a kill: a run that ends at 0.1 h is not the unbroken run up to then (its seeds
  // release within its own end, its inflow is held to its end).  It has the same control files,
  // and the restarts to start from.
  std::string ptm_whole, ptm_second;
  if (!c.particles.empty()) {
    const std::string ptm = "WRITE RESTART DT == 0.1\n" + c.particles;
    m.write("whole.fvptm", ptm);
    m.write("second.fvptm", ptm + "RESTART FILE == whole_0.100000_ptm.rst\n");
    ptm_whole = "PARTICLE TRACKING CONTROL FILE == whole.fvptm\n";
    ptm_second = "PARTICLE TRACKING CONTROL FILE == second.fvptm\n";
  }
  m.write("whole.fvc", e2e::control(keys + ptm_whole + "INITIAL CONDITION 2D == ic.csv\n", 0.2, split));
  m.write("second.fvc", e2e::control(keys + ptm_second + "RESTART FILE == whole_0.100000.rst\nUSE RESTART FILE TIME == 1\n",
                                     0.2, split));
}

/// Every variable of a NetCDF file with the time as its first dimension: name, values (the
/// record fastest last) and values per record; and the record times.
struct nc_records {
  std::vector<double> time;
  std::map<std::string, std::pair<std::vector<double>, size_t>> vars;
};
nc_records read_records(const std::string& path, const std::string& time_var) {
  nc_records r;
  int id = 0;
  if (nc_open(path.c_str(), NC_NOWRITE, &id) != NC_NOERR) return r;
  int tdim = -1, nvars = 0;
  nc_inq_unlimdim(id, &tdim);
  nc_inq_nvars(id, &nvars);
  for (int v = 0; v < nvars; ++v) {
    char name[NC_MAX_NAME + 1];
    int nd = 0, dims[NC_MAX_VAR_DIMS];
    nc_inq_varname(id, v, name);
    nc_inq_varndims(id, v, &nd);
    nc_inq_vardimid(id, v, dims);
    if (nd == 0 || dims[0] != tdim) continue;
    size_t total = 1, len = 0, per = 1;
    for (int k = 0; k < nd; ++k) {
      nc_inq_dimlen(id, dims[k], &len);
      total *= len;
      if (k > 0) per *= len;
    }
    std::vector<double> values(total);
    if (total > 0) nc_get_var_double(id, v, values.data());
    if (time_var == name) r.time = values;
    r.vars[name] = {std::move(values), per};
  }
  nc_close(id);
  return r;
}

bool same_bits(double a, double b) { return a == b || (std::isnan(a) && std::isnan(b)); }

/// The records of `continued` against the records of the same times in `whole`: one line per
/// variable that differs (its first differing record), and a line when a time is missing.
std::vector<std::string> differences(const std::string& whole, const std::string& continued,
                                     const std::string& time_var) {
  const nc_records a = read_records(whole, time_var), b = read_records(continued, time_var);
  std::vector<std::string> out;
  if (b.time.empty()) out.push_back(continued + " holds no records");
  if (a.vars.size() != b.vars.size()) out.push_back("the files hold other variables");
  for (const auto& [name, vb] : b.vars) {
    const auto it = a.vars.find(name);
    if (it == a.vars.end()) {
      out.push_back(name + " is not in " + whole);
      continue;
    }
    const auto& [va, per] = it->second;
    for (size_t rb = 0; rb < b.time.size(); ++rb) {
      size_t ra = 0;
      while (ra < a.time.size() && a.time[ra] != b.time[rb]) ++ra;
      if (ra == a.time.size()) {
        out.push_back("the time " + std::to_string(b.time[rb]) + " is not in " + whole);
        break;
      }
      size_t differ = 0, first = 0;
      for (size_t k = 0; k < per; ++k) {
        if (!same_bits(va[ra * per + k], vb.first[rb * per + k]) && differ++ == 0) first = k;
      }
      if (differ > 0) {
        out.push_back(name + " at " + std::to_string(b.time[rb]) + ": " + std::to_string(differ) + " of " +
                      std::to_string(per) + " values differ, the first " + e2e::exact_text(va[ra * per + first]) +
                      " against " + e2e::exact_text(vb.first[rb * per + first]));
        break;
      }
    }
  }
  return out;
}

/// Rows of a mass file (after its header) by their time text.
std::map<std::string, std::string> mass_rows(const std::string& text) {
  std::map<std::string, std::string> rows;
  const std::vector<std::string> lines = e2e::lines_of(text);
  for (size_t k = 1; k < lines.size(); ++k) rows[lines[k].substr(0, lines[k].find(','))] = lines[k];
  return rows;
}

class RestartTable : public ::testing::TestWithParam<restart_case> {};

TEST_P(RestartTable, TheContinuedRunWritesTheUnbrokenRunsRecords) {
  const restart_case& c = GetParam();
  model m;
  write_model(m, c);
  const std::string sedrst = c.sediment.empty() ? "" : "-sedrst=whole_bed_0.100000.rst ";
  for (const std::string& run : {std::string("whole.fvc"), sedrst + "second.fvc"}) {
    const e2e::result r = m.run(run, 2);
    ASSERT_EQ(r.status, 0) << run << "\n" << r.out << r.err;
  }
  for (const std::string& d : differences(m.file("whole.nc"), m.file("second.nc"), "ResTime")) ADD_FAILURE() << d;
  if (!c.particles.empty()) {
    // every slot, released before the restart or after it, as in the unbroken run
    for (const std::string& d : differences(m.file("whole_ptm.nc"), m.file("second_ptm.nc"), "Time"))
      ADD_FAILURE() << "particles: " << d;
    EXPECT_EQ(m.read("whole_0.200000_ptm.rst"), m.read("second_0.200000_ptm.rst")) << "the particle restarts at the end";
    const e2e::nc_data stat = e2e::nc_read(m.file("second_ptm.nc"), "stat");
    size_t before = 0, after = 0;
    for (size_t k = 0; k < stat.n; ++k) {
      before += stat.at(0, k) == 1.0;
      after += stat.at(-1, k) == 1.0;
    }
    EXPECT_GT(before, 0u) << "particles released before the restart";
    EXPECT_GT(after, before) << "particles released after the restart";
  }
  const std::map<std::string, std::string> whole = mass_rows(m.read("whole_MASS.csv")),
                                           second = mass_rows(m.read("second_MASS.csv"));
  ASSERT_GE(second.size(), 4u);
  for (const auto& [t, row] : second) {
    const auto it = whole.find(t);
    ASSERT_NE(it, whole.end()) << "the mass row of " << t << " is not in the unbroken run's";
    EXPECT_EQ(row, it->second) << "the mass row of " << t;
  }
  // the water and the bed were still moving after the restart
  const nc_records r = read_records(m.file("second.nc"), "ResTime");
  for (const char* v : {"H", "BED_MASS"}) {
    if (v == std::string("BED_MASS") && c.sediment.empty()) continue;
    const auto& [values, per] = r.vars.at(v);
    const size_t last = values.size() - per;
    size_t moved = 0;
    for (size_t k = 0; k < per; ++k) moved += values[k] != values[last + k];
    EXPECT_GT(moved, per / 4) << v << " must change after the restart";
  }
}

INSTANTIATE_TEST_SUITE_P(
    Models, RestartTable,
    ::testing::Values(
        restart_case{"MehtaBedLoadMorphologyQuads", mesh_kind::quads, false,
                     root + morphology + fraction("SAND", "0.0005", "0.01", "MEHTA", mehta + ws0 + mpm) +
                         material(1, "50", "1600"),
                     "H, V, D" + sed_outputs},
        restart_case{"MehtaBedLoadMorphologyTriangles", mesh_kind::triangles, false,
                     root + morphology + fraction("SAND", "0.0005", "0.01", "MEHTA", mehta + ws0 + mpm) +
                         material(1, "50", "1600"),
                     "H, V, D" + sed_outputs},
        restart_case{"SoulsbyVanRijnQuads", mesh_kind::quads, false,
                     root + fraction("SAND", "0.0002", "0.02", "SOULSBY_VANRIJN", ws0) + material(1, "50", "1600"),
                     "H, V, D" + sed_outputs},
        restart_case{"VanRijn84KroneTwoFractionsTwoLayersConsolidatingAlternatingTriangles",
                     mesh_kind::alternating, false,
                     root + morphology +
                         fraction("FINE", "0.0003", "0.02", "VANRIJN84",
                                  "  Erosion Parameters == 0.015, 0.2\n  Deposition Model == KRONE\n"
                                  "  Deposition Parameters == 0.5\n  Consolidation Model == CONSTANT\n"
                                  "  Consolidation Parameters == 0.01\n" + mpm) +
                         fraction("COARSE", "0.0008", "0.06", "VANRIJN84",
                                  "  Erosion Parameters == 0.015, 0.2\n" + ws0 +
                                      "  Consolidation Model == CONSTANT\n  Consolidation Parameters == 0.01\n") +
                         material(2, "30, 20", "1600, 1600"),
                     "H, V, D, SED_2" + sed_outputs},
        restart_case{"BijkerTotalLoadD50RoughnessTwoFractionsQuads", mesh_kind::quads, false,
                     root + morphology + "Bed Roughness Model == D50\n" +
                         fraction("FINE", "0.0003", "0.02", "BIJKER", bijker("BIJKER_TOTAL")) +
                         fraction("COARSE", "0.0008", "0.06", "BIJKER", bijker("BIJKER")) +
                         material(1, "30, 20", "1600, 1600"),
                     "H, V, D, SED_2" + sed_outputs},
        restart_case{"VanRijn04ExternalModelTriangles", mesh_kind::triangles, false,
                     root + morphology +
                         "External Model == VANRIJN04\n"
                         "External Model Parameters == 0.0002, 0.0003, 0.0005, 0, 0, 1, 1, 1, 1, 1, 1\n"
                         "Bed Shear Model == VANRIJN04\n" +
                         fraction("SAND", "0.0003", "0.02", "VANRIJN04", ws0 + "  Bedload Model == VANRIJN04\n") +
                         material(1, "50", "1600"),
                     "H, V, D" + sed_outputs},
        // the reservoir's bed: silt and fine sand, MEHTA and WS0, morphology, in 6 sigma layers
        restart_case{"SiltAndSandMorphologyInSixSigmaLayersQuads", mesh_kind::quads, true,
                     root + morphology + fraction("SILT", "0.00002", "0.0002", "MEHTA",
                                                  "  Erosion Parameters == 0.02, 0.2, 1\n" + ws0) +
                         fraction("FINESAND", "0.00015", "0.012", "MEHTA", "  Erosion Parameters == 0.02, 0.25, 1\n" + ws0) +
                         material(1, "50, 50", "600, 1500"),
                     "H, V, D, SED_2" + sed_outputs},
        restart_case{"SoulsbyVanRijnBedLoadUpdatedEvery50sInSixSigmaLayersTriangles", mesh_kind::triangles, true,
                     root + morphology + "Update DT == 50\n" +
                         fraction("SAND", "0.0003", "0.02", "SOULSBY_VANRIJN", ws0 + mpm) +
                         fraction("GRAVEL", "0.002", "0.1", "SOULSBY_VANRIJN", ws0 + mpm) +
                         material(2, "30, 20", "1600, 1600"),
                     "H, V, D, SED_2" + sed_outputs},
        restart_case{"WaterAloneInSixSigmaLayersQuads", mesh_kind::quads, true, "", "H, V, D"},
        // a spill released over 0.05-0.15 h across the restart and one at the start, spreading
        restart_case{"ParticlesOfATimedSpillAndAReleaseAtTheStartQuads", mesh_kind::quads, false, "", "H, V, D", spill},
        restart_case{"ParticlesOfATimedSpillInSixSigmaLayersTriangles", mesh_kind::triangles, true, "", "H, V, D",
                     spill + "GROUP == B\n  VERTICAL DISPERSION MODEL == HDMODEL\n  VERTICAL DISPERSION PARAMETERS == 1\n"
                             "END GROUP\nSEED PARTICLES == POINT, 1250, 2030, 0.5\n  PARTICLE GROUPS == B\n"
                             "  GROUP MASS == 300\n  VERTICAL COORDINATE TYPE == SIGMA\n  START TIME == 0.02\n"
                             "  END TIME == 0.18\nEND SEED\n"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
