// The mesh record's allocation and release, id maps and index lookups.
#include <algorithm>
#include <new>

#include "foundation/fverror_mod.hpp"
#include "foundation/gen_string.hpp"
#include "mesh/fvgeo_detail.hpp"
#include "mesh/fvgeo_mod.hpp"

namespace fvgeo_type {

namespace {

// Releases and sizes the mesh arrays, builds the maps that turn external ids into 1-based
// positions, and searches nodestrings and cells. construct_memmap scans the ids and picks one of
// three forms: plain arithmetic for consecutive ids, a direct table, or an open-addressing hash.
// memmap::find follows the flags left by that choice, and both sides share this hash, so build and
// lookup must probe alike. fvmesh_allocate releases an existing mesh first and sets the counts
// once its arrays exist.
inline uint64_t hash_id(int32_t id, uint64_t mask) {
  // Fibonacci hashing spreads consecutive and strided ids alike.
  return (static_cast<uint64_t>(static_cast<uint32_t>(id)) * 0x9E3779B97F4A7C15ull >> 17) & mask;
}

}  // namespace

std::optional<std::array<int32_t, 2>> memmap::find(int32_t id) const {
  // An empty map has hi below lo, so every id is rejected here. Since a built map has lo of at
  // least 1, ids of zero or less never reach the hash, where a key of 0 means an empty slot.
  if (id < lo || id > hi) return std::nullopt;
  if (identity) {
    const int32_t k = id - lo + 1;
    return std::array<int32_t, 2>{k, with_counts ? k : 0};
  }
  if (direct) {
    const auto& e = table[static_cast<size_t>(static_cast<int64_t>(id) - lo)];
    if (e[0] == 0) return std::nullopt;
    return e;
  }
  // Linear probing ends because construct_memmap makes the slots at least twice the number of
  // positive ids, so an empty one is always met.
  for (uint64_t h = hash_id(id, hmask);; h = (h + 1) & hmask) {
    if (hkey[h] == id) return hval[h];
    if (hkey[h] == 0) return std::nullopt;
  }
}

int32_t memmap::lookup(int32_t id, bool second) const {
  if (id == 0) return 0;
  const auto e = find(id);
  if (!e) return 0;
  return second ? (*e)[1] : (*e)[0];
}

}  // namespace fvgeo_type

namespace fvgeo_mod {

using fvgeo_type::fvmesh;

void fvmesh_destruct(fvmesh& mesh) {
  if (!mesh.node.id.allocated()) return;
  // The counts are saved first because assigning a fresh record, which drops all the arrays,
  // resets them too.
  const int32_t nsig = mesh.Nsig, nmat = mesh.Nmat, nreg = mesh.Nreg, npts = mesh.Npts;
  mesh = fvmesh{};
  mesh.Nsig = nsig;
  mesh.Nmat = nmat;
  mesh.Nreg = nreg;
  mesh.Npts = npts;
}

void fvmesh_allocate(fvmesh& mesh, int32_t nnodes, int32_t ncells, int32_t nfaces, int32_t nns,
                     std::span<const int32_t> ns_counts, int32_t nmat) {
  static constexpr std::string_view sub = "fvmesh_allocate";
  // Checked before the old mesh is released, so a refused request leaves it intact.
  if (nns > fvgeo_type::max_nodestrings) {
    fverror_mod::fverr(sub, "Number of requested nodestrings is greater than upper limit (" +
                                gen_string::int2str_s(fvgeo_type::max_nodestrings) + ").");
    return;
  }
  if (mesh.node.id.allocated()) {
    fvmesh_destruct(mesh);
    if (fverror_mod::failed(sub)) return;
  }
  const int32_t nv = std::max(nnodes, 0), nc = std::max(ncells, 0), nf = std::max(nfaces, 0);
  const int32_t nm = std::max(nmat, 0), nn = std::max(nns, 0);
  try {
    mesh.node.id.allocate(nv);
    mesh.node.NL.allocate(nv);
    mesh.node.x.allocate(3, nv);
    mesh.cell.id.allocate(nc);
    mesh.cell.NL.allocate(nc);
    mesh.cell.NV.allocate(nc);
    mesh.cell.nd.allocate(4, nc);
    mesh.cell.mat.allocate(nm, nc);
    mesh.cell.part.allocate(nc);
    mesh.cell.active.allocate(nc);
    mesh.cell.ctrd.allocate(3, nc);
    mesh.cell.A.allocate(nc);
    // Without faces these arrays stay unallocated, hence the same test before the layer counts are
    // filled below.
    if (nf >= 1) {
      mesh.face.id.allocate(nf);
      mesh.face.NL.allocate(nf);
      mesh.face.cl.allocate(2, nf);
      mesh.face.nd.allocate(2, nf);
      mesh.face.typ.allocate(nf);
    }
    mesh.ns.assign(static_cast<size_t>(nn), fvgeo_type::nodestring{});
    for (int32_t k = 0; k < nn; ++k) {
      // A count list shorter than nns is accepted; the strings beyond its end stay empty.
      const int32_t n = k < static_cast<int32_t>(ns_counts.size()) ? ns_counts[k] : 0;
      if (n < 1) continue;
      auto& s = mesh.ns[k];
      s.nd.allocate(n);
      // Cells are kept per segment, so a string of 5 nodes gets 4 columns.
      s.cl.allocate(2, n - 1);
      s.ch.allocate(n);
      s.zs.allocate(n);
      s.zs.fill(fvgeo_type::ns_missing_z);
    }
  } catch (const std::bad_alloc&) {
    fverror_mod::fverr(sub, "allocate error");
    return;
  }
  // The mesh starts with one layer: 3D counts equal the 2D ones, and every column gets a layer
  // count of 1.
  mesh.NV2 = mesh.NV3 = nv;
  mesh.NC2 = mesh.NC3 = nc;
  mesh.NG2 = mesh.NG3 = 0;
  mesh.NF2 = mesh.NF3 = nf;
  mesh.NL = 1;
  mesh.Nns = nn;
  mesh.Nsig = 1;
  mesh.Nmat = nm;
  mesh.Nreg = mesh.Npts = 0;
  mesh.node.NL.fill(1);
  mesh.cell.NL.fill(1);
  mesh.cell.active.fill(fv::ftrue);
  if (nf >= 1) mesh.face.NL.fill(1);
}

void destruct_memmap(fvgeo_type::memmap& map) { map = fvgeo_type::memmap{}; }

namespace {

// Positions are 1-based. An empty result means the line is unknown, which construct_memmap uses to
// leave the places out of its message.
std::string line_of(std::span<const int32_t> lines, std::string_view file, int64_t i) {
  if (i < 1 || static_cast<size_t>(i) > lines.size() || lines[static_cast<size_t>(i - 1)] <= 0) return {};
  return " (line " + gen_string::int2str_s(lines[static_cast<size_t>(i - 1)]) + " of file " +
         gen_string::trim_right(file) + ")";
}

}  // namespace

std::string fvmesh_node_where(const fvgeo_type::fvmesh& mesh, int32_t i) {
  return line_of(mesh.src.node_line, mesh.src.file, i);
}

std::string fvmesh_cell_where(const fvgeo_type::fvmesh& mesh, int32_t c) {
  return line_of(mesh.src.cell_line, mesh.src.file, c);
}

void construct_memmap(fvgeo_type::memmap& map, const fv::farray<int32_t>& ids, const fv::farray<int32_t>* counts,
                      std::span<const int32_t> lines, std::string_view file) {
  static constexpr std::string_view sub = "construct_memmap";
  destruct_memmap(map);
  const int64_t n = ids.allocated() ? ids.size() : 0;
  int32_t lo = 0, hi = 0;
  int64_t npos = 0;
  for (int64_t i = 1; i <= n; ++i) {
    const int32_t id = ids(i);
    if (id <= 0) continue;
    if (npos == 0 || id < lo) lo = id;
    if (npos == 0 || id > hi) hi = id;
    ++npos;
  }
  if (npos == 0) return;
  const bool with_counts = counts != nullptr && counts->allocated();
  const int64_t range = static_cast<int64_t>(hi) - lo + 1;
  // Arithmetic can replace a table only if no id was skipped and, with counts, every count is 1,
  // so that each 3D start equals its index. Ids 5, 6, 7 qualify, and id 6 gives 6 - 5 + 1 = 2.
  if (npos == n) {
    bool in_order = true;
    for (int64_t i = 1; in_order && i <= n; ++i) {
      in_order = ids(i) == lo + i - 1 && (!with_counts || (*counts)(i) == 1);
    }
    if (in_order) {
      map.lo = lo;
      map.hi = hi;
      map.with_counts = with_counts;
      map.identity = true;
      return;
    }
  }
  // A direct table while the id range stays within a small multiple of the entity count.
  const bool direct = range <= 2 * npos + 1024;
  try {
    map.lo = lo;
    map.hi = hi;
    map.with_counts = with_counts;
    map.direct = direct;
    // With 1000 positive ids, a range of up to 3024 gets the table; anything wider is hashed.
    if (direct) {
      map.table.assign(static_cast<size_t>(range), {0, 0});
    } else {
      // The capacity stays a power of two so that masking with cap - 1 wraps the probe. For 100
      // ids it doubles from 16 to 256, the first value not below 200.
      uint64_t cap = 16;
      while (cap < 2 * static_cast<uint64_t>(npos)) cap <<= 1;
      map.hkey.assign(cap, 0);
      map.hval.assign(cap, {0, 0});
      map.hmask = cap - 1;
    }
  } catch (const std::bad_alloc&) {
    // Drops the half-built map, so later lookups find nothing rather than read tables that were
    // never sized.
    destruct_memmap(map);
    fverror_mod::fverr(sub, "allocate error");
    return;
  }
  int32_t repeated = 0;  // first repeated id, for the message
  int64_t first_at = 0, again_at = 0;
  // Running 3D start: for positive ids with counts 3, 2, 4 the starts are 1, 4, 6.
  int32_t start = 1;
  for (int64_t i = 1; i <= n; ++i) {
    const int32_t id = ids(i);
    if (id <= 0) continue;
    std::array<int32_t, 2>* e = nullptr;
    if (direct) {
      e = &map.table[static_cast<size_t>(static_cast<int64_t>(id) - lo)];
    } else {
      uint64_t h = fvgeo_type::hash_id(id, map.hmask);
      while (map.hkey[h] != 0 && map.hkey[h] != id) h = (h + 1) & map.hmask;
      map.hkey[h] = id;
      e = &map.hval[h];
    }
    // Indices begin at 1, so a stored 0 marks an entry not yet taken.
    if ((*e)[0] != 0) {
      if (repeated == 0) {  // the first entity keeps the id
        repeated = id;
        first_at = (*e)[0];
        again_at = i;
      }
    } else {
      *e = {static_cast<int32_t>(i), with_counts ? start : 0};
    }
    // A repeated id still advances the start, because its layers take up 3D positions all the
    // same.
    if (with_counts) start += (*counts)(i);
  }
  // Raised after the loop, so the map is complete by then, with each repeated id pointing to its
  // first entity.
  if (repeated != 0) {
    const std::string a = line_of(lines, file, first_at), b = line_of(lines, file, again_at);
    fverror_mod::fverr(sub, "Id " + gen_string::int2str_s(repeated) + " is used by more than one entity of the mesh" +
                                (a.empty() || b.empty() ? std::string() : ":" + a + " and" + b));
  }
}


// Ignores case and returns the 1-based position of the first match, or 0 for none.
int32_t fvmesh_ns_idx(const fvmesh& mesh, std::string_view name) {
  for (int32_t k = 1; k <= mesh.Nns && k <= static_cast<int32_t>(mesh.ns.size()); ++k) {
    if (gen_string::equal_nocase(name, mesh.ns[k - 1].id)) return k;
  }
  return 0;
}

// Tests the cells in index order, so the lowest index wins where several hold the point; 0 means
// none. The cost grows with the number of cells.
int32_t fvmesh_find_containing_cell(double x, double y, const fvmesh& mesh) {
  double xs[4], ys[4];
  for (int32_t c = 1; c <= mesh.NC2; ++c) {
    // The clamp keeps the vertex loop within the four-element buffers.
    const int nv = std::clamp(mesh.cell.NV(c), 0, 4);
    bool ok = nv >= 1;
    for (int k = 0; k < nv && ok; ++k) {
      const int32_t n = fvmesh_nd_idx(mesh, mesh.cell.nd(k + 1, c));
      ok = n > 0;  // a cell with an unknown vertex is passed over
      if (ok) {
        xs[k] = mesh.node.x(1, n);
        ys[k] = mesh.node.x(2, n);
      }
    }
    if (ok && detail::inpoly_d(x, y, xs, ys, nv)) return c;
  }
  return 0;
}

}  // namespace fvgeo_mod
