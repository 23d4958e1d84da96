// Helpers shared by the sources of fvgeo_mod; not part of its public surface: a text file on a
// unit of the file-unit module, the CSV column reader as the mesh uses it, list-directed fields,
// fixed-size shims over the geometry module, and the cells around each node.
#pragma once

#include <cstdint>
#include <cstdio>
#include <utility>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "mesh/fvgeo_type.hpp"

namespace fvgeo_mod::detail {

constexpr double pi = 3.141592653589793;
/// The single-precision 0.3048 widened to double.
constexpr double ft_to_m = 0.30480000376701355;

// Files ---------------------------------------------------------------------------------------

/// A text file on a unit opened by fvfile_mod::fvopen; closed (quietly) when it goes out of scope.
struct textfile {
  int32_t unit = 0;
  std::string name;  ///< resolved path
  /// Next line without its line end; false at the end of the file or on a failed read.
  bool read_line(std::string& line);
  /// Write text and a line end; false when the write failed.
  bool write_line(std::string_view text);
  void rewind();
  bool is_open() const { return unit != 0; }
  bool writing = false;
  bool failed = false;  ///< a read failed for another reason than the end of the file
  ~textfile();
};

/// Open for reading (write = false) or replace for writing, through fvfile_mod::fvopen (which
/// logs and raises).  Returns false on failure.
bool open_file(textfile& tf, std::string_view name, bool write);
/// Close through fvfile_mod::fvclose.
void close_file(textfile& tf);

// CSV -------------------------------------------------------------------------------------------

/// Read the named columns, every one required, as doubles: dat[j][i] is column j of data row i.
/// Errors come from fvfile_mod::csvread_d.  false on failure.
bool csv_read(std::string_view fname, std::span<const std::string> cols, std::vector<std::vector<double>>& dat);

// Text ------------------------------------------------------------------------------------------

/// Split a text into list-directed fields (blanks, tabs and commas separate).
std::vector<std::string_view> split_fields(std::string_view s);
/// A whole number as a list-directed read takes it ("007", "+5"); false otherwise.
bool read_int(std::string_view s, int32_t& v);

// Geometry (coordinates in the mesh's units; sphere in radians) -------------------------------------

/// Absolute shoelace area on coordinates shifted by their minima.
double polyarea_d(const double* x, const double* y, int n);
/// Polygon centroid on shifted coordinates, shifted back.
void polycentre_d(const double* x, const double* y, int n, double& cx, double& cy);
/// The vertex (1 to 4) at which a plane quadrilateral turns against its other vertices, 0 when
/// it is convex (a vertex on the line of its neighbours counts as convex).
int reflex_vertex(const double* x, const double* y);
/// The first side (1 or 2, from vertex k to k+1) of a plane quadrilateral that crosses the side
/// opposite it (k+2 to k+3), 0 when none does: a quadrilateral folded over itself.
int crossing_side(const double* x, const double* y);
/// Whether (px, py) lies inside the polygon (by the crossings of a ray).
bool inside_polygon(const double* x, const double* y, int n, double px, double py);
/// Spherical-excess area of a convex polygon on a sphere of radius r.
double polyarea_sph_d(const double* lon, const double* lat, int n, double r);
void tricentre_sph_d(const double* lon, const double* lat, double& clon, double& clat);
void quadcentre_sph_d(const double* lon, const double* lat, double& clon, double& clat);
/// Great-circle distance (haversine).
double distance_d(double x1, double y1, double x2, double y2, double r);
/// Point in polygon (ring open or closed); a point on an edge counts as inside.
bool inpoly_d(double x, double y, const double* xv, const double* yv, int n);

/// Key of an unordered node pair (segments and faces with the same two nodes in either order).
inline uint64_t unordered_pair(int32_t a, int32_t b) {
  if (a > b) std::swap(a, b);
  return (static_cast<uint64_t>(static_cast<uint32_t>(a)) << 32) | static_cast<uint32_t>(b);
}

/// Sum of a count array (0 when unallocated).
int32_t total(const fv::farray<int32_t>& a);

// Mesh adjacency --------------------------------------------------------------------------------------

/// For every node index, the indices of the cells whose vertex lists hold it, in index order
/// (compressed rows: cells[start[k] .. start[k+1]-1] for node k, 1-based k).
struct node_cells {
  std::vector<int32_t> start;
  std::vector<int32_t> cells;
  void build(const fvgeo_type::fvmesh& mesh);
};

}  // namespace fvgeo_mod::detail
