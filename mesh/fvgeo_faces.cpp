// Faces from cell edges: every side of every active cell is listed, the sides are sorted by their
// node pair (stably, so ties keep cell-by-cell listing order) and each distinct pair is one face.
#include <algorithm>
#include <array>
#include <cstdint>
#include <new>
#include <vector>

#include "foundation/fverror_mod.hpp"
#include "foundation/fvlog_mod.hpp"
#include "foundation/gen_string.hpp"
#include "mesh/fvgeo_mod.hpp"

namespace fvgeo_mod {

using fvgeo_type::fvmesh;

namespace {

constexpr std::string_view sub = "fvmesh_construct_face";
constexpr std::string_view tsub = "fvtmpgeo_construct";

// Cells (and sides) from which the side listing is shared among the OpenMP team.
constexpr int32_t team_cells = 8192;

// Edge type codes after sorting.
constexpr int32_t first_of_pair = 1, last_of_pair = 2, single = 4, overlap = 9999;

// Sort key of an ascending node pair, ordered as the signed ids are.
inline uint64_t pair_key(int32_t a, int32_t b) {
  return (static_cast<uint64_t>(static_cast<uint32_t>(a) ^ 0x80000000u) << 32) |
         (static_cast<uint32_t>(b) ^ 0x80000000u);
}

// The temporary edge table: one entry per side of an active cell, in sorted order.
struct edge_table {
  int32_t NF2 = 0, NF3 = 0;
  std::vector<int32_t> cell, NL, typ;
  std::vector<std::array<int32_t, 2>> nd;
};

struct side {
  uint64_t key;
  int32_t pos;  // listing position: ties keep it, which makes the sort stable
};

bool side_before(const side& x, const side& y) { return x.key < y.key || (x.key == y.key && x.pos < y.pos); }

// Sort the sides by their node pair, ties in listing order.  A mesh numbers its nodes densely:
// the sides are then placed by their first node (a counting sort, in listing order) and each run
// of one first node sorted by the second; ids spread far wider take the comparison sort.
void sort_sides(std::vector<side>& order, const std::vector<std::array<int32_t, 2>>& pairs) {
  const size_t n = order.size();
  if (n == 0) return;
  int32_t lo = pairs[0][0], hi = pairs[0][0];
  for (const auto& p : pairs) {
    lo = std::min(lo, p[0]);
    hi = std::max(hi, p[0]);
  }
  const uint64_t span = static_cast<uint64_t>(static_cast<int64_t>(hi) - lo) + 1;
  if (span > 4 * static_cast<uint64_t>(n) + 1024) {
    std::sort(order.begin(), order.end(), side_before);
    return;
  }
  std::vector<int32_t> start(static_cast<size_t>(span) + 1, 0);
  for (const auto& p : pairs) ++start[static_cast<size_t>(p[0] - lo) + 1];
  for (size_t k = 1; k <= span; ++k) start[k] += start[k - 1];
  std::vector<side> placed(n);
  for (const side& e : order) placed[static_cast<size_t>(start[static_cast<size_t>(pairs[e.pos][0] - lo)]++)] = e;
  // start[k] is now the end of the run of first node lo + k
  size_t b = 0;
  for (size_t k = 0; k < span; ++k) {
    const size_t e = static_cast<size_t>(start[k]);
    if (e - b > 64) {
      std::sort(placed.begin() + static_cast<std::ptrdiff_t>(b), placed.begin() + static_cast<std::ptrdiff_t>(e),
                side_before);
    } else {
      for (size_t i = b + 1; i < e; ++i) {
        const side x = placed[i];
        size_t j = i;
        for (; j > b && side_before(x, placed[j - 1]); --j) placed[j] = placed[j - 1];
        placed[j] = x;
      }
    }
    b = e;
  }
  order.swap(placed);
}

bool build_edges(edge_table& t, const fvmesh& mesh) {
  if (!mesh.node.id.allocated()) {
    fverror_mod::fverr(tsub, "one or more subroutine arguments not constructed");
    return false;
  }
  int64_t n = 0;
  for (int32_t c = 1; c <= mesh.NC2; ++c) {
    if (fv::is_true(mesh.cell.active(c))) n += std::clamp(mesh.cell.NV(c), 0, 4);
  }
  std::vector<side> order;
  std::vector<std::array<int32_t, 2>> pairs;
  std::vector<int32_t> ecell, eNL, eidx;
  try {
    order.resize(static_cast<size_t>(n));
    pairs.resize(static_cast<size_t>(n));
    ecell.resize(static_cast<size_t>(n));
    eNL.resize(static_cast<size_t>(n));
    eidx.resize(static_cast<size_t>(n));
    t.cell.resize(static_cast<size_t>(n));
    t.NL.resize(static_cast<size_t>(n));
    t.typ.resize(static_cast<size_t>(n));
    t.nd.resize(static_cast<size_t>(n));
  } catch (const std::bad_alloc&) {
    fverror_mod::fverr(tsub, "allocate error");
    return false;
  }
  // Each cell's sides listed from its first slot (the sides of the cells before it), shared by
  // a team on a large mesh.
  std::vector<int32_t> first(static_cast<size_t>(std::max(mesh.NC2, 0)) + 1, 0);
  for (int32_t c = 1, e = 0; c <= mesh.NC2; ++c) {
    first[static_cast<size_t>(c)] = e;
    if (fv::is_true(mesh.cell.active(c))) e += std::clamp(mesh.cell.NV(c), 0, 4);
  }
#pragma omp parallel for schedule(static) if (mesh.NC2 >= team_cells)
  for (int32_t c = 1; c <= mesh.NC2; ++c) {
    if (!fv::is_true(mesh.cell.active(c))) continue;
    const int nv = std::clamp(mesh.cell.NV(c), 0, 4);
    int32_t e = first[static_cast<size_t>(c)];
    for (int k = 1; k <= nv; ++k) {
      int32_t a = mesh.cell.nd(k, c), b = mesh.cell.nd(k == nv ? 1 : k + 1, c);
      if (a > b) std::swap(a, b);
      pairs[e] = {a, b};
      ecell[e] = mesh.cell.id(c);
      eidx[e] = c;
      eNL[e] = mesh.cell.NL(c);
      order[e] = {pair_key(a, b), e};
      ++e;
    }
  }
  sort_sides(order, pairs);
  const auto is_new = [&](int64_t j) { return j == 0 || order[j].key != order[j - 1].key; };
  bool any_overlap = false;
#pragma omp parallel for schedule(static) reduction(|| : any_overlap) if (n >= team_cells)
  for (int64_t j = 0; j < n; ++j) {
    const int32_t p = order[j].pos;
    t.nd[j] = pairs[p];
    t.cell[j] = ecell[p];
    t.NL[j] = eNL[p];
    const bool nj = is_new(j);
    const bool nnext = j + 1 >= n || is_new(j + 1);
    t.typ[j] = nj ? (nnext ? single : first_of_pair) : (nnext ? last_of_pair : overlap);
    any_overlap = any_overlap || t.typ[j] == overlap;
  }
  std::vector<int32_t> bad;
  int64_t first_bad = -1;
  for (int64_t j = 0; any_overlap && j < n; ++j) {
    if (t.typ[j] == overlap && bad.size() < 500) bad.push_back(t.cell[j]);
    if (t.typ[j] == overlap && first_bad < 0) first_bad = j;
  }
  if (!bad.empty()) {
    // Name the first side that more than two cells share, and the cells with their lines.
    int64_t j0 = first_bad;
    while (j0 > 0 && !is_new(j0)) --j0;
    std::string cells;
    for (int64_t j = j0; j < n && (j == j0 || !is_new(j)); ++j) {
      const int32_t p = order[j].pos;
      cells += (j == j0 ? " " : ", ") + gen_string::int2str_s(ecell[p]) + fvmesh_cell_where(mesh, eidx[p]);
    }
    fverror_mod::fverr(tsub, "overlapping elements detected: " + gen_string::int2str_v(bad) + ". The side of nodes " +
                                 gen_string::int2str_s(t.nd[j0][0]) + " and " + gen_string::int2str_s(t.nd[j0][1]) +
                                 " is shared by more than two cells:" + cells);
    return false;
  }
  int32_t nf2 = 0, nf3 = 0;
#pragma omp parallel for schedule(static) reduction(+ : nf2, nf3) if (n >= team_cells)
  for (int64_t j = 0; j < n; ++j) {
    if (t.typ[j] == first_of_pair) {
      ++nf2;
      nf3 += std::max(t.NL[j], t.NL[j + 1]);
    } else if (t.typ[j] == single) {
      ++nf2;
      nf3 += t.NL[j];
    }
  }
  t.NF2 = nf2;
  t.NF3 = nf3;
  return true;
}

}  // namespace

void construct_face(fvmesh& mesh) {
  fvlog_mod::message("Processing mesh face connections...", "(a)");
  edge_table t;
  if (!build_edges(t, mesh)) {
    fverror_mod::fverrchk(sub);
    return;
  }
  auto& f = mesh.face;
  try {
    f.id.allocate(t.NF2);
    f.NL.allocate(t.NF2);
    f.cl.allocate(2, t.NF2);
    f.nd.allocate(2, t.NF2);
    f.typ.allocate(t.NF2);
  } catch (const std::bad_alloc&) {
    fverror_mod::fverr(sub, "Allocate error");
    return;
  }
  mesh.NF2 = t.NF2;
  mesh.NF3 = t.NF3;
  int32_t k = 0;
  const size_t n = t.typ.size();
  for (size_t j = 0; j < n; ++j) {
    if (t.typ[j] == first_of_pair) {
      ++k;
      f.id(k) = k;
      f.NL(k) = std::max(t.NL[j], t.NL[j + 1]);
      f.nd(1, k) = t.nd[j][0];
      f.nd(2, k) = t.nd[j][1];
      f.cl(1, k) = t.cell[j];
      f.cl(2, k) = t.cell[j + 1];
      f.typ(k) = 1;
      ++j;
    } else if (t.typ[j] == single) {
      ++k;
      f.id(k) = k;
      f.NL(k) = t.NL[j];
      f.nd(1, k) = t.nd[j][0];
      f.nd(2, k) = t.nd[j][1];
      f.cl(1, k) = 0;
      f.cl(2, k) = t.cell[j];
      f.typ(k) = 4;
    }
  }
  fvlog_mod::message("Finished processing mesh face connections.", "(a/)");
}

}  // namespace fvgeo_mod
