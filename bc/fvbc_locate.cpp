// Locating boundaries on the mesh: nodestring parts (faces, interior and ghost cells, face
// lengths and chainages), the WL boundary's cell part, and the cell parts of point, polygon and
// moving sources.
#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include "bc/fvbc_detail.hpp"
#include "foundation/fverror_mod.hpp"
#include "foundation/fvfile_mod_csv.hpp"
#include "foundation/fvglobal_mod.hpp"
#include "foundation/fvlog_mod.hpp"
#include "foundation/gen_string.hpp"
#include "foundation/util_geo_mod.hpp"
#include "mesh/fvgeo_mod.hpp"
#include "mesh/fvgeo_type.hpp"
#include "mesh/fvnode_type.hpp"
#include "solver/fvcell_mod.hpp"
#include "solver/fvcell_type.hpp"

namespace fvbc_mod::detail {

namespace {

using gen_string::int2str_s;

// The smaller number goes into the upper 32 bits, so both directions of an edge share one key: (7,
// 3) and (3, 7) both give 3 in the upper half and 7 in the lower. The casts to unsigned keep a
// sign bit from spreading into the other half.
inline uint64_t pair_key(int32_t a, int32_t b) {
  if (a > b) std::swap(a, b);
  return (static_cast<uint64_t>(static_cast<uint32_t>(a)) << 32) | static_cast<uint32_t>(b);
}

/// The cell part with n zeroed entries.
bool new_cell_part(std::optional<fvbc_type::bc_cell>& part, int64_t n, std::string_view sub) {
  // Any earlier part is dropped first, so no entries of a previous set-up survive. After false the
  // error has been reported and the callers return without using the part.
  part.reset();
  try {
    part.emplace();
    part->cells.allocate(n);
    part->idx3.allocate(n);
    part->first.allocate(n);
    part->nl.allocate(n);
    part->area.allocate(n);
  } catch (const std::bad_alloc&) {
    fverror_mod::fverr(sub, "Allocate error");
    return false;
  }
  return true;
}

/// Entry m of a cell part takes cell c's column, layers and area.
void fill_entry(fvbc_type::bc_cell& part, int64_t m, int32_t c, const fvcell_type::fvcell& cell) {
  // Does not set first(m), which depends on the entries before m and is left to the caller. c must
  // be a real cell number, as it indexes the cell arrays directly.
  part.cells(m) = c;
  part.idx3(m) = cell.idx3(c);
  part.nl(m) = cell.NL(c);
  part.area(m) = cell.A(c);
}

/// GIS object and polygon names compare without regard to case over 30 characters.
bool same_name(std::string_view a, std::string_view b) {
  return gen_string::equal_nocase(gen_string::fit(a, 30), gen_string::fit(b, 30));
}

/// The first entry of the list that the predicate accepts; null when none.
template <typename T, typename P>
const T* first_match(const std::vector<T>& list, P pred) {
  // The pointer refers to an element of the list itself, so it holds only while the list is not
  // changed.
  for (const T& e : list) {
    if (pred(e)) return &e;
  }
  return nullptr;
}

void not_found(std::string_view sub, std::string_view what, std::string_view name, std::string_view where) {
  fverror_mod::fverr(sub, "No " + std::string(what) + " corresponding to ID, " +
                              gen_string::trim_right(name) + ", found in " + std::string(where) + ".");
}

/// Coordinates written in the control file or a CSV input, in model units: radians in a
/// spherical run, metres from feet in an imperial one (never both: degrees are not lengths).
void to_model_units(double& x, double& y) {
  if (fvglobal_mod::spherical) {
    x = deg_to_rad(x);
    y = deg_to_rad(y);
  } else if (fvglobal_mod::is_imperial) {
    x *= ft_to_m;
    y *= ft_to_m;
  }
}

}  // namespace

void process_nodestring(fvbc_type::bc_nodestring& ns, std::string_view name, const fvgeo_type::fvmesh& mesh,
                        int32_t ibc, std::string_view where) {
  // Clearing the record first means an unknown name leaves an empty nodestring with no faces, not
  // the data of an earlier call.
  ns = fvbc_type::bc_nodestring{};
  const int32_t nsidx = fvgeo_mod::fvmesh_ns_idx(mesh, name);
  if (nsidx == 0) {
    fverror_mod::fverr(construct_sub, "Unexpected nodestring id " + gen_string::trim_right(name) + " in bc " +
                                          int2str_s(ibc) +
                                          (where.empty() ? std::string() : " (BC block on " + std::string(where) + ")"));
    return;
  }
  ns.id = gen_string::trim_right(name);
  ns.nsidx = nsidx;
  fvlog_mod::message("BC Nodestring id = " + gen_string::trim_right(name), "(a)");

  const fvgeo_type::nodestring& mns = mesh.ns[static_cast<size_t>(nsidx - 1)];
  const int32_t nnode = mns.nd.allocated() ? static_cast<int32_t>(mns.nd.size()) : 0;
  // A string of n nodes has n - 1 faces, so 5 nodes give 4. The maximum keeps an empty string at 0
  // instead of -1.
  const int32_t nface = std::max(nnode - 1, 0);
  try {
    // The loop below skips entries it cannot place and relies on them being zero after allocation:
    // 0 stands for no face, cell or ghost, and for no layers.
    for (auto* a : {&ns.first, &ns.nl, &ns.cells, &ns.ghost, &ns.faces}) a->allocate(nface);
    ns.chain.allocate(nface);
    ns.flen.allocate(nface);
  } catch (const std::bad_alloc&) {
    fverror_mod::fverr(construct_sub, "allocate error");
    return;
  }
  ns.nface = nface;
  if (nface < 1) return;

  // Lookups built once per nodestring; each gives the first match in index order, as a scan of
  // the faces, cells and ghosts in order would.
  std::unordered_map<uint64_t, int32_t> face_of;
  // Running from the highest face down lets lower numbers overwrite higher ones, so the lowest
  // face number remains for a pair.
  for (int32_t j = mesh.NF2; j >= 1; --j) face_of[pair_key(mesh.face.nd(1, j), mesh.face.nd(2, j))] = j;
  std::unordered_map<int32_t, std::vector<int32_t>> cells_of;  // nodestring node -> cells holding it
  // A node that occurs twice, as in a closed string, keeps a single list, because emplace leaves
  // an existing key alone.
  for (int32_t k = 1; k <= nnode; ++k) cells_of.emplace(mns.nd(k), std::vector<int32_t>{});
  for (int32_t c = 1; c <= mesh.NC2; ++c) {
    for (int32_t v = 1; v <= 4; ++v) {
      const int32_t id = mesh.cell.nd(v, c);
      // A node number of 0 marks an unused corner slot, as in a triangle stored in four slots.
      if (id == 0) continue;
      auto it = cells_of.find(id);
      // Cells are visited in ascending order, so comparing with the last entry is enough to keep a
      // cell that repeats a node from being listed twice.
      if (it != cells_of.end() && (it->second.empty() || it->second.back() != c)) it->second.push_back(c);
    }
  }
  std::unordered_map<int32_t, int32_t> ghost_of;  // interior cell -> first ghost on this nodestring
  for (int32_t g = mesh.NG2; g >= 1; --g) {
    if (mesh.ghost.ns(g) != nsidx) continue;
    // The downward loop again leaves the lowest ghost number for each interior cell.
    ghost_of[fvgeo_mod::fvmesh_cell_idx(mesh, mesh.ghost.id(g))] = g;
  }

  ns.first(1) = 1;
  for (int32_t k = 1; k <= nface; ++k) {
    // Start of the face's layer columns in the nodestring's running numbering: layer counts 3, 2,
    // 4 give starts 1, 4, 6. It is set before a face without a cell is skipped, so such a face
    // also gets a start, which the next face shares because its count is 0.
    if (k >= 2) ns.first(k) = ns.first(k - 1) + ns.nl(k - 1);
    const int32_t n1 = mns.nd(k), n2 = mns.nd(k + 1);
    if (auto f = face_of.find(pair_key(n1, n2)); f != face_of.end()) ns.faces(k) = f->second;
    int32_t c = 0;
    // The face's interior cell is the lowest-numbered one holding both nodes; cells_of lists them
    // in ascending order.
    for (const int32_t cand : cells_of[n1]) {
      bool has2 = false;
      for (int32_t v = 1; v <= 4; ++v) has2 = has2 || mesh.cell.nd(v, cand) == n2;
      if (has2) {
        c = cand;
        break;
      }
    }
    ns.cells(k) = c;
    // Layer count, chainage and length stay 0 here, so the segment adds nothing to nface3 or to
    // the total length.
    if (c == 0) continue;
    // Ghosts are numbered after the interior cells: with NC2 = 1000, ghost 5 becomes 1005. Without
    // a matching ghost the entry stays 0.
    if (auto g = ghost_of.find(c); g != ghost_of.end()) ns.ghost(k) = mesh.NC2 + g->second;
    ns.nl(k) = mesh.cell.NL(c);
    ns.nface3 += ns.nl(k);
    // Node chainages 10 and 16 give a face midpoint of 13 and a length of 6.
    ns.chain(k) = (mns.ch(k) + mns.ch(k + 1)) / 2.0f;
    ns.flen(k) = mns.ch(k + 1) - mns.ch(k);
  }
  for (int32_t k = 1; k <= nface; ++k) ns.length += ns.flen(k);
}

void process_obc_grid_nodestrings(fv::farray<fvbc_type::bc_nodestring>& ns,
                                  const std::array<std::string, 500>& names, const fvgeo_type::fvmesh& mesh,
                                  int32_t ibc) {
  ns.deallocate();
  int32_t count = 0;
  for (const auto& n : names) count += gen_string::is_blank(n) ? 0 : 1;
  try {
    ns.allocate(count);
  } catch (const std::bad_alloc&) {
    fverror_mod::fverr(construct_sub, "allocate error");
    return;
  }
  // A blank slot within the first `count` fails like an unknown name; the first error stands.
  for (int32_t j = 1; j <= count; ++j)
    process_nodestring(ns(j), names[static_cast<size_t>(j - 1)], mesh, ibc);
}

// Keeps one entry per face, in face order, so entry k always belongs to face k of the nodestring.
// The part's first and nl are not allocated, as the nodestring holds the layer layout. Needs ns
// already placed by process_nodestring.
void process_nodestring_cells(std::optional<fvbc_type::bc_cell>& part, const fvbc_type::bc_nodestring& ns,
                              const fvcell_type::fvcell& cell) {
  part.reset();
  try {
    part.emplace();
    part->cells.allocate(ns.nface);
    part->idx3.allocate(ns.nface);
    part->area.allocate(ns.nface);
  } catch (const std::bad_alloc&) {
    fverror_mod::fverr(construct_sub, "Allocate error");
    return;
  }
  for (int32_t k = 1; k <= ns.nface; ++k) {
    const int32_t c = ns.cells(k);
    part->cells(k) = c;
    if (c < 1) continue;  // a segment without an interior cell contributes nothing
    part->idx3(k) = cell.idx3(c);
    part->area(k) = cell.A(c);
    part->total_area += part->area(k);
  }
}

// A given name takes precedence over x and y. Only coordinates passed in are converted; those of a
// named point are used as the mesh stores them. An unknown name is an error and leaves part as it
// was.
void process_bc_cell(std::optional<fvbc_type::bc_cell>& part, std::string_view name, double x, double y,
                     const fvcell_type::fvcell& cell, const fvnode_type::fvnode& node,
                     const fvgeo_type::fvmesh& mesh, int32_t ibc) {
  if (gen_string::is_blank(name)) {
    to_model_units(x, y);
  } else {
    const auto* hit =
        first_match(mesh.points, [&](const fvgeo_type::point& p) { return same_name(p.id, name); });
    if (hit == nullptr) {
      not_found(construct_sub, "point", name, "any GIS SA file");
      return;
    }
    x = hit->x;
    y = hit->y;
  }
  // Allocated before the cell is known to exist, so a source outside the mesh still has one entry,
  // with cell 0, no layers and zero area.
  if (!new_cell_part(part, 1, construct_sub)) return;
  part->ncell = 1;
  part->first(1) = 1;
  const int32_t c = fvcell_mod::fvcell_find_containing_cell(x, y, cell, node);
  part->cells(1) = c;
  // Being outside the domain only warns, so construction goes on; returning here keeps cell 0 from
  // being used as an index.
  if (c == 0) {
    fverror_mod::fvwarn("Boundary condition (bc_id=" + int2str_s(ibc) + ") is located outside model domain!");
    return;
  }
  fvlog_mod::message("Cell id=" + int2str_s(c), "(a)");
  fill_entry(*part, 1, c, cell);
  part->total_area = part->area(1);
}

// Collects the ring from the CSV file when one is given, otherwise from the mesh's GIS regions,
// then selects the cells whose centroid lies inside it. An error on the way leaves part as it was.
void process_bc_polygon(std::optional<fvbc_type::bc_cell>& part, std::string_view polygon_file,
                        std::string_view name, const fvcell_type::fvcell& cell,
                        const fvgeo_type::fvmesh& mesh) {
  static constexpr std::string_view sub = "process_bc_polygon";
  std::vector<double> xv, yv;
  if (!gen_string::is_blank(polygon_file)) {
    fv::farray<double, 2> xy;
    fvfile_mod::csvread_d(polygon_file, {"X", "Y"}, xy);
    // Checked after each read, so the loop below does not run on a table that failed to load.
    if (fverror_mod::failed(sub)) return;
    fv::farray<std::string, 2> ids;
    fvfile_mod::csvread_str(polygon_file, {"ID"}, ids, 30);
    if (fverror_mod::failed(sub)) return;
    for (int64_t r = 1; r <= std::min(ids.extent(2), xy.extent(2)); ++r) {
      // Rows of other polygons are skipped and the rest keep their file order, which is the order
      // of the ring's vertices.
      if (!same_name(ids(1, r), name)) continue;
      double px = xy(1, r), py = xy(2, r);
      to_model_units(px, py);
      xv.push_back(px);
      yv.push_back(py);
    }
    if (xv.empty()) {
      not_found(sub, "polygon", name, "CSV file");
      return;
    }
  } else {
    const auto* hit = first_match(mesh.regions, [&](const fvgeo_type::region& r) {
      // The kind is compared as well, so a region of another kind with the same name is passed
      // over.
      return r.kind == "SA Polygon" && same_name(r.id, name);
    });
    if (hit == nullptr) {
      not_found(sub, "polygon", name, "any GIS SA file");
      return;
    }
    // A stored SA polygon carries two entries after its ring that are not vertices.
    const int64_t n = hit->poly.allocated() ? hit->poly.extent(2) - 2 : 0;
    // A ring with fewer than two stored entries makes n negative, and the loop then does nothing.
    for (int64_t v = 1; v <= n; ++v) {
      xv.push_back(hit->poly(1, v));
      yv.push_back(hit->poly(2, v));
    }
  }

  std::vector<int32_t> selected;
  for (int32_t c = 1; c <= cell.NC2; ++c) {
    // Only the centroid counts: a cell cut by the polygon's edge is taken whole or not at all.
    if (util_geo_mod::inpoly_d(cell.ctrd(1, c), cell.ctrd(2, c), xv, yv)) selected.push_back(c);
  }
  const auto n = static_cast<int64_t>(selected.size());
  if (!new_cell_part(part, n, sub)) return;
  part->ncell = static_cast<int32_t>(n);
  for (int64_t m = 1; m <= n; ++m) {
    fill_entry(*part, m, selected[static_cast<size_t>(m - 1)], cell);
    // Running start of each cell's layers: layer counts 3 and 5 give starts 1, 4 and, for a third
    // cell, 9. It reads nl(m - 1), which fill_entry set in the previous pass.
    part->first(m) = m == 1 ? 1 : part->first(m - 1) + part->nl(m - 1);
    part->total_area += part->area(m);
  }
  // An empty selection is no error: the part exists with ncell = 0 and zero total area.
  if (n == 0) {
    fverror_mod::fvwarn("Found 0 cell-centroids in polygon");
  } else {
    fvlog_mod::message("Found " + int2str_s(n) + " cell-centroids in polygon", "(a)");
    fvlog_mod::message("Selected cell IDs: " + gen_string::int2str_v(selected), "(a)");
  }
}

// Prepares one entry that has no cell yet: cell number, layer count and area stay 0 until a cell
// is filled in, so readers must take 0 as no cell. On a failed allocation ncell is not set.
void allocate_single_cell_object(std::optional<fvbc_type::bc_cell>& part) {
  if (!new_cell_part(part, 1, construct_sub)) return;
  part->ncell = 1;
  part->first(1) = 1;
}

}  // namespace fvbc_mod::detail
