// Output points: reading them from a CSV file or from GIS PO layers, locating them in the mesh,
// and the run's spatial echo of where they fell.
#include <algorithm>
#include <array>
#include <cmath>
#include <new>
#include <string>
#include <vector>

#include "foundation/fortran_io.hpp"
#include "foundation/fverror_mod.hpp"
#include "foundation/fvfile_mod.hpp"
#include "foundation/fvfile_mod_csv.hpp"
#include "foundation/fvglobal_mod.hpp"
#include "foundation/fvlog_mod.hpp"
#include "foundation/gen_file_mod.hpp"
#include "foundation/gen_string.hpp"
#include "mesh/fvgeo_mod.hpp"
#include "mesh/fvgeo_type.hpp"
#include "output/fvout_internal.hpp"
#include "output/fvout_mod.hpp"
#include "solver/fvcell_type.hpp"
#include "gis/fvgis_mod.hpp"

namespace fvout_mod {

// Unit number of the spatial echo file, shared by the functions below. At 0 no file is open: point
// echoes return at once and CLOSE does nothing.
int32_t ESFID = 0;

// Gathers the points of the layers into one table, five rows with a column per point, and one
// label per column. Both outputs are emptied first; after an error they may be partly filled.
void process_gis_po(std::span<const std::string> files, fv::farray<double, 2>& table,
                    fv::farray<std::string>& labels) {
  constexpr std::string_view sub = "process_gis_po";
  table.deallocate();
  labels.deallocate();
  fvlog_mod::message("Processing GIS PO files...");
  // The layers are counted first, then read; the points of all layers follow each other.
  std::vector<int32_t> points;
  for (const std::string& f : files) {
    // The first blank name ends the list. points then holds one count per name before it, which is
    // why the second pass runs over points and not over files.
    if (gen_string::is_blank(f)) break;
    std::array<int32_t, 2> counts{};
    fvgis_mod::fvgis_scan_safile(counts, f);
    if (fverror_mod::failed(sub)) return;
    points.push_back(counts[0]);
  }
  int64_t n = 0;
  // Counts below 1 add no columns, and the second pass skips those layers with a message. With
  // counts 3, 0 and 2 the table has 5 columns, and the third layer fills columns 4 and 5.
  for (const int32_t p : points) n += std::max(p, 0);
  table.allocate(5, n);
  labels.allocate(n);
  int64_t k = 0;
  for (size_t i = 0; i < points.size(); ++i) {
    const std::string name = gen_string::trim_right(files[i]);
    fvlog_mod::message("GIS PO File = " + name + ".");
    if (points[i] < 1) {
      fvlog_mod::message("GIS PO File = " + name + " is not a Point.");
      continue;
    }
    fv::farray<double, 2> v(5, points[i]);
    std::vector<std::string> nm(static_cast<size_t>(points[i]));
    fvgis_mod::fvgis_read_gis_po(files[i], v, nm);
    if (fverror_mod::failed(sub)) return;
    for (int32_t m = 1; m <= points[i]; ++m) {
      ++k;
      for (int64_t r = 1; r <= 5; ++r) table(r, k) = v(r, m);
      labels(k) = nm[static_cast<size_t>(m - 1)];
      fvlog_mod::message("GIS PO " + gen_string::int2str_s(k) + " (ID = " + gen_string::trim_right(labels(k)) +
                             ") is OK.",
                         "(a/)");
    }
  }
  // Two points of one label would give two output columns of one name.
  for (int64_t l = 1; l < n; ++l) {
    // Case and trailing blanks are ignored, so P1 and p1 clash, and so do two blank labels. The
    // first clash ends the search.
    const std::string a = gen_string::upper_s(gen_string::trim_right(labels(l)));
    for (int64_t m = l + 1; m <= n; ++m) {
      if (a == gen_string::upper_s(gen_string::trim_right(labels(m)))) {
        fverror_mod::fverr(sub, "Duplicate PO id: " + gen_string::trim_right(labels(l)) + " found in GIS files.");
        return;
      }
    }
  }
}

// Stores in cells, already sized by the caller, the mesh cell that contains each point. The
// shorter of the two arrays sets the count; entries beyond it keep their values, and unallocated
// coords change nothing. Rows 1 and 2 must be in the mesh's own units.
void locate_points(fv::farray<int32_t>& cells, const fv::farray<double, 2>& coords, const fvgeo_type::fvmesh& mesh) {
  const int64_t n = coords.allocated() ? coords.extent(2) : 0;
  for (int64_t i = 1; i <= n && i <= cells.extent(); ++i) {
    cells(i) = fvgeo_mod::fvmesh_find_containing_cell(coords(1, i), coords(2, i), mesh);
  }
}

namespace {

constexpr std::string_view echo_sub = "echo_spatial";

/// A coordinate of the echo: feet for an imperial output, else degrees in a spherical run.
std::string echo_coord(double v, bool imperial) {
  if (imperial) v = v / detail::ft;
  else if (fvglobal_mod::spherical) v = v * 180.0 / detail::pi;
  return fortran_io::edit_e(v, 21, 14);
}

void echo_spatial_points(const fvout_type::fvout& out, const fvcell_type::fvcell* cell) {
  if (ESFID == 0) return;
  // The heading row has the file names in its first column. The point rows below start with a
  // comma to leave that column empty, which keeps their values under the right headings.
  int32_t st = fvfile_mod::write_line(ESFID, "Points file " + gen_string::trim_right(out.point_files[0]) +
                                                 " writing results to " + gen_string::trim_right(out.file) +
                                                 ",X,Y,ID,CellID,CellX,CellY");
  const int64_t n = out.lists.allocated() ? out.lists(1).ids.extent() : 0;
  for (int64_t i = 1; i <= n; ++i) {
    const int32_t c = out.lists(1).ids(i);
    std::string line = "," + echo_coord(out.data2d(1).dat(1, i), out.imperial) + "," +
                       echo_coord(out.data2d(1).dat(2, i), out.imperial) + "," +
                       fortran_io::edit_i(out.lists(2).ids(i), 12) + "," + fortran_io::edit_i(c, 12) + ",";
    // Cell 0, a number above NC2 or a call without cell data takes the blank branch, so ctrd is
    // not indexed out of range.
    if (c >= 1 && cell != nullptr && c <= cell->NC2) {
      line += echo_coord(cell->ctrd(1, c), out.imperial) + "," + echo_coord(cell->ctrd(2, c), out.imperial);
    } else {
      // No cell: the centroid fields are left blank.
      line += std::string(21, ' ') + "," + std::string(21, ' ');
    }
    st = fvfile_mod::write_line(ESFID, line);
  }
  if (st != 0) fverror_mod::fverr(echo_sub, "Error echoing spatial output log file");
}

}  // namespace

// INITIALISE opens the file and writes its heading, POINTS adds the points of one output, and
// CLOSE closes it, in that order. The action must match exactly apart from trailing blanks; other
// texts are ignored.
void echo_spatial(std::string_view action, const fvout_type::fvout* out, const fvcell_type::fvcell* cell) {
  const std::string a = gen_string::trim_right(action);
  if (a == "INITIALISE") {
    const std::string file = gen_file_mod::fullfile(fvlog_mod::logdir, fvglobal_mod::fvc, "_geo_out.csv");
    fvfile_mod::open_settings s;
    s.access = "SEQUENTIAL";
    s.action = "WRITE";
    s.form = "FORMATTED";
    int32_t unit = 0;
    fvfile_mod::fvopen(unit, file, s);
    if (fverror_mod::errstat.load() || unit == 0) {
      fverror_mod::fverr(echo_sub, "Error echoing spatial output log file");
      return;
    }
    // Set after the open has succeeded, so a failed first attempt leaves 0 and later POINTS and
    // CLOSE calls pass by.
    ESFID = unit;
    const std::string head = "FVC file = " + gen_string::trim_right(fvglobal_mod::fvcfil) +
                             ", Simulation Execution: " + gen_string::fit(fvglobal_mod::execution_timestamp, 30);
    if (fvfile_mod::write_line(ESFID, gen_string::trim_right(gen_string::fit(head, 200))) != 0) {
      fverror_mod::fverr(echo_sub, "Error echoing spatial output log file");
    }
  } else if (a == "POINTS") {
    if (out != nullptr) echo_spatial_points(*out, cell);
  } else if (a == "CLOSE") {
    if (ESFID != 0) fvfile_mod::fvclose(ESFID);
  }
}

namespace detail {

namespace {

/// Whether the last three characters of a name are exactly ext.
bool ends_with(const std::string& name, std::string_view ext) {
  return name.size() >= ext.size() && name.compare(name.size() - ext.size(), ext.size(), ext) == 0;
}

}  // namespace

// Returns false once an error is raised. The ending of the first name picks the route: lower-case
// shp or mif sends the whole list to process_gis_po, and anything else is read as a single CSV
// file, with further names unused. The unit conversions and ID check below apply to CSV points.
bool read_output_points(std::span<const std::string> files, point_table& pts, std::string_view sub) {
  pts.table.deallocate();
  pts.labels.deallocate();
  const std::string first = files.empty() ? std::string() : gen_string::trim_right(files[0]);
  if (ends_with(first, "shp") || ends_with(first, "mif")) {
    fvlog_mod::message("Processing output points from GIS PO layers");
    fv::farray<std::string> labels;
    process_gis_po(files, pts.table, labels);
    if (fverror_mod::failed(sub)) return false;
    pts.labels = std::move(labels);
    return true;
  }
  if (first.empty()) {
    fverror_mod::fverr(sub, "A POINTS or PROFILES output needs an OUTPUT POINTS FILE");
    return false;
  }
  // Without its coordinates a point is nowhere: every value it reported would be NaN.
  std::vector<bool> found;
  fvfile_mod::csv_checkhead(first, {"X", "Y"}, false, &found);
  if (fverror_mod::failed(sub)) return false;
  for (size_t k = 0; k < 2; ++k) {
    if (found[k]) continue;
    fverror_mod::fverr(sub, std::string(k == 0 ? "X" : "Y") + " column not found in csv file " + first + " (" +
                                fvfile_mod::csv_columns_found(first) +
                                "): an output points file needs the columns X and Y, the coordinates of its points");
    return false;
  }
  // This list fixes the row numbers used below: 1 and 2 are the coordinates, 3 the ID, 4 and 5 the
  // vertical limits.
  fvfile_mod::csvread_d(first, {"X", "Y", "ID", "VERT_MIN", "VERT_MAX"}, pts.table);
  if (fverror_mod::failed(sub)) return false;
  found.clear();
  fvfile_mod::csv_checkhead(first, {"LABEL"}, false, &found);
  if (fverror_mod::failed(sub)) return false;
  const int64_t npts = pts.table.extent(2);
  if (!found.empty() && found[0]) {
    fvlog_mod::message("LABEL column found, attempting to read point labels");
    fv::farray<std::string, 2> text;
    fvfile_mod::csvread_str(first, {"LABEL"}, text, 30);
    if (fverror_mod::failed(sub)) return false;
    pts.labels.allocate(npts);
    // A point beyond the last text row gets an empty label. Without a LABEL column pts.labels
    // stays unallocated, which sets that case apart from blank labels.
    for (int64_t p = 1; p <= npts; ++p) pts.labels(p) = p <= text.extent(2) ? gen_string::fit(text(1, p), 30) : "";
  }
  for (int64_t p = 1; p <= npts; ++p) {
    if (fvglobal_mod::spherical) {
      for (int r = 1; r <= 2; ++r) pts.table(r, p) = pts.table(r, p) / 180.0 * 3.1415927410125732;
    }
    if (fvglobal_mod::is_imperial) {
      // Row 3 is left out because an ID is not a length. The others are multiplied by ft, so a
      // vertical limit of 10 ft becomes about 3.048 m.
      for (int r : {1, 2, 4, 5}) pts.table(r, p) = pts.table(r, p) * ft;
    }
    // A point's number must fit an integer: larger IDs are refused rather than wrapped.
    const double id = pts.table(3, p);
    // A NaN ID passes, while the negated comparison also catches infinity. The bound itself is
    // refused, so 2147483646 is the largest whole ID accepted; negative IDs are held to the same
    // magnitude.
    if (!std::isnan(id) && !(std::fabs(id) < 2147483647.0)) {
      fverror_mod::fverr(sub, "ID " + gen_string::trim_right(gen_string::dbl2str_s(id)) + " of output point " +
                                  gen_string::int2str_s(p) + " in " + first + " is not a whole number in range");
      return false;
    }
  }
  return true;
}

}  // namespace detail

}  // namespace fvout_mod
