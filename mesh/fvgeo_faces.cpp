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

// Sides from which the work on them is shared among the OpenMP team, and the sides of one share.
constexpr int64_t team_sides = 8192;
constexpr int64_t chunk_sides = int64_t{1} << 16;

// A side names its cell and vertex, 4 (c - 1) + k - 1: sides in cell-by-cell listing order have
// ascending codes, and a side's nodes are read from the cell when they are needed, so the sort
// moves one word a side (a million-cell mesh has four million sides).
constexpr int32_t most_cells = int32_t{1} << 30;

inline int32_t side_cell(uint32_t s) { return static_cast<int32_t>(s >> 2) + 1; }

// The ascending node pair of a side.
inline std::array<int32_t, 2> side_pair(const fvmesh& mesh, uint32_t s) {
  const int32_t c = side_cell(s);
  const int k = static_cast<int>(s & 3u) + 1;
  const int nv = std::clamp(mesh.cell.NV(c), 0, 4);
  int32_t a = mesh.cell.nd(k, c), b = mesh.cell.nd(k == nv ? 1 : k + 1, c);
  if (a > b) std::swap(a, b);
  return {a, b};
}

// A node id as an unsigned number in the order of the signed ids.
inline uint64_t ordered(int32_t a) { return static_cast<uint32_t>(a) ^ 0x80000000u; }

// fn(code) for every side of every active cell, in listing order.
template <typename F>
void each_side(const fvmesh& mesh, F&& fn) {
  for (int32_t c = 1; c <= mesh.NC2; ++c) {
    if (!fv::is_true(mesh.cell.active(c))) continue;
    const int nv = std::clamp(mesh.cell.NV(c), 0, 4);
    for (int k = 1; k <= nv; ++k) fn(static_cast<uint32_t>(c - 1) * 4u + static_cast<uint32_t>(k - 1));
  }
}

// The sides sorted by their node pair, ties in listing order; the low half of each entry is the
// side's code.  A mesh numbers its nodes densely: the sides are then placed by their first node
// (a counting sort) and each run of one first node sorted by the second node and the code; ids
// spread far wider take the comparison sort of whole pairs.
void sort_sides(const fvmesh& mesh, int64_t n, std::vector<uint64_t>& sorted) {
  sorted.resize(static_cast<size_t>(n));
  if (n == 0) return;
  int32_t lo = INT32_MAX, hi = INT32_MIN;
  each_side(mesh, [&](uint32_t s) {
    const int32_t a = side_pair(mesh, s)[0];
    lo = std::min(lo, a);
    hi = std::max(hi, a);
  });
  const uint64_t span = static_cast<uint64_t>(static_cast<int64_t>(hi) - lo) + 1;
  if (span > 4 * static_cast<uint64_t>(n) + 1024) {
    struct keyed {
      uint64_t pair;
      uint32_t code;
    };
    std::vector<keyed> all;
    all.reserve(static_cast<size_t>(n));
    each_side(mesh, [&](uint32_t s) {
      const auto p = side_pair(mesh, s);
      all.push_back({ordered(p[0]) << 32 | ordered(p[1]), s});
    });
    std::sort(all.begin(), all.end(), [](const keyed& x, const keyed& y) {
      return x.pair < y.pair || (x.pair == y.pair && x.code < y.code);
    });
    for (size_t j = 0; j < all.size(); ++j) sorted[j] = all[j].code;
    return;
  }
  std::vector<int32_t> start(static_cast<size_t>(span) + 1, 0);
  each_side(mesh, [&](uint32_t s) { ++start[static_cast<size_t>(side_pair(mesh, s)[0] - lo) + 1]; });
  for (size_t k = 1; k <= span; ++k) start[k] += start[k - 1];
  each_side(mesh, [&](uint32_t s) {
    const auto p = side_pair(mesh, s);
    sorted[static_cast<size_t>(start[static_cast<size_t>(p[0] - lo)]++)] = ordered(p[1]) << 32 | s;
  });
  // start[k] is now the end of the run of first node lo + k; the runs are sorted apart
  const int64_t runs = static_cast<int64_t>(span);
#pragma omp parallel for schedule(static) if (n >= team_sides)
  for (int64_t k = 0; k < runs; ++k) {
    const auto b = sorted.begin() + (k == 0 ? 0 : start[static_cast<size_t>(k - 1)]);
    const auto e = sorted.begin() + start[static_cast<size_t>(k)];
    if (e - b > 64) {
      std::sort(b, e);
    } else {
      for (auto i = b + 1; i < e; ++i) {
        const uint64_t x = *i;
        auto j = i;
        for (; j > b && x < *(j - 1); --j) *j = *(j - 1);
        *j = x;
      }
    }
  }
}

// The sorted sides as faces: a run of one pair is a boundary face, a run of two an inner face,
// and a longer run a side that more than two cells share.
struct face_runs {
  const fvmesh& mesh;
  const std::vector<uint64_t>& sorted;
  int64_t n() const { return static_cast<int64_t>(sorted.size()); }
  uint32_t code(int64_t j) const { return static_cast<uint32_t>(sorted[static_cast<size_t>(j)]); }
  std::array<int32_t, 2> pair(int64_t j) const { return side_pair(mesh, code(j)); }
  bool is_new(int64_t j) const { return j == 0 || pair(j) != pair(j - 1); }
  // The side of a run that more than two cells share and that neither starts nor ends it.
  bool overlap(int64_t j) const { return !is_new(j) && j + 1 < n() && !is_new(j + 1); }
  // The first run start at or after j.
  int64_t run_at(int64_t j) const {
    while (j < n() && !is_new(j)) ++j;
    return j;
  }
};

// Counts the faces (and their 3D faces) of each share of the sorted sides, a face counted in the
// share where its run starts; false when some side has more than two cells.
bool count_faces(const face_runs& r, std::vector<int32_t>& faces, int32_t& nf3) {
  const int64_t n = r.n(), shares = (n + chunk_sides - 1) / chunk_sides;
  faces.assign(static_cast<size_t>(shares), 0);
  bool any_overlap = false;
  int32_t f3 = 0;
#pragma omp parallel for schedule(static) reduction(|| : any_overlap) reduction(+ : f3) if (n >= team_sides)
  for (int64_t s = 0; s < shares; ++s) {
    const int64_t e = std::min(n, (s + 1) * chunk_sides);
    int32_t count = 0;
    std::array<int32_t, 2> cur = r.pair(s * chunk_sides);
    bool starts = r.is_new(s * chunk_sides);
    for (int64_t j = s * chunk_sides; j < e; ++j) {
      const bool last = j + 1 >= n;
      const std::array<int32_t, 2> next = last ? cur : r.pair(j + 1);
      const bool ends = last || next != cur;
      const int32_t NL = r.mesh.cell.NL(side_cell(r.code(j)));
      if (starts && ends) {
        ++count;
        f3 += NL;
      } else if (starts) {
        ++count;
        f3 += std::max(NL, r.mesh.cell.NL(side_cell(r.code(j + 1))));
      } else if (!ends) {
        any_overlap = true;
      }
      cur = next;
      starts = ends;
    }
    faces[static_cast<size_t>(s)] = count;
  }
  nf3 = f3;
  return !any_overlap;
}

// The error of sides that more than two cells share: the cells of the middle sides of such runs,
// then the first such side with every cell that has it and their lines.
void report_overlaps(const face_runs& r) {
  std::vector<int32_t> bad;
  int64_t first_bad = -1;
  for (int64_t j = 0; j < r.n(); ++j) {
    if (!r.overlap(j)) continue;
    if (bad.size() < 500) bad.push_back(r.mesh.cell.id(side_cell(r.code(j))));
    if (first_bad < 0) first_bad = j;
  }
  int64_t j0 = first_bad;
  while (j0 > 0 && !r.is_new(j0)) --j0;
  std::string cells;
  for (int64_t j = j0; j < r.n() && (j == j0 || !r.is_new(j)); ++j) {
    const int32_t c = side_cell(r.code(j));
    cells += (j == j0 ? " " : ", ") + gen_string::int2str_s(r.mesh.cell.id(c)) + fvmesh_cell_where(r.mesh, c);
  }
  const auto p = r.pair(j0);
  fverror_mod::fverr(tsub, "overlapping elements detected: " + gen_string::int2str_v(bad) + ". The side of nodes " +
                               gen_string::int2str_s(p[0]) + " and " + gen_string::int2str_s(p[1]) +
                               " is shared by more than two cells:" + cells);
}

}  // namespace

void construct_face(fvmesh& mesh) {
  fvlog_mod::message("Processing mesh face connections...", "(a)");
  if (!mesh.node.id.allocated()) {
    fverror_mod::fverr(tsub, "one or more subroutine arguments not constructed");
    fverror_mod::fverrchk(sub);
    return;
  }
  int64_t n = 0;
  for (int32_t c = 1; c <= mesh.NC2; ++c) {
    if (fv::is_true(mesh.cell.active(c))) n += std::clamp(mesh.cell.NV(c), 0, 4);
  }
  std::vector<uint64_t> sorted;
  try {
    if (mesh.NC2 >= most_cells) throw std::bad_alloc();
    sort_sides(mesh, n, sorted);
  } catch (const std::bad_alloc&) {
    fverror_mod::fverr(tsub, "allocate error");
    fverror_mod::fverrchk(sub);
    return;
  }
  const face_runs r{mesh, sorted};
  std::vector<int32_t> share_faces;
  int32_t nf3 = 0;
  if (!count_faces(r, share_faces, nf3)) {
    report_overlaps(r);
    fverror_mod::fverrchk(sub);
    return;
  }
  std::vector<int32_t> share_first(share_faces.size() + 1, 0);  // faces before each share
  for (size_t s = 0; s < share_faces.size(); ++s) share_first[s + 1] = share_first[s] + share_faces[s];
  const int32_t nf2 = share_first.back();
  auto& f = mesh.face;
  try {
    f.id.allocate(nf2);
    f.NL.allocate(nf2);
    f.cl.allocate(2, nf2);
    f.nd.allocate(2, nf2);
    f.typ.allocate(nf2);
  } catch (const std::bad_alloc&) {
    fverror_mod::fverr(sub, "Allocate error");
    return;
  }
  mesh.NF2 = nf2;
  mesh.NF3 = nf3;
  const int64_t shares = static_cast<int64_t>(share_faces.size());
#pragma omp parallel for schedule(static) if (n >= team_sides)
  for (int64_t s = 0; s < shares; ++s) {
    int32_t k = share_first[static_cast<size_t>(s)];
    const int64_t e = std::min(n, (s + 1) * chunk_sides);
    for (int64_t j = r.run_at(s * chunk_sides); j < e;) {
      const auto p = r.pair(j);
      const int32_t c = side_cell(r.code(j));
      ++k;
      f.id(k) = k;
      f.nd(1, k) = p[0];
      f.nd(2, k) = p[1];
      if (j + 1 < n && r.pair(j + 1) == p) {
        const int32_t c2 = side_cell(r.code(j + 1));
        f.NL(k) = std::max(mesh.cell.NL(c), mesh.cell.NL(c2));
        f.cl(1, k) = mesh.cell.id(c);
        f.cl(2, k) = mesh.cell.id(c2);
        f.typ(k) = 1;
        j += 2;
      } else {
        f.NL(k) = mesh.cell.NL(c);
        f.cl(1, k) = 0;
        f.cl(2, k) = mesh.cell.id(c);
        f.typ(k) = 4;
        j += 1;
      }
    }
  }
  fvlog_mod::message("Finished processing mesh face connections.", "(a/)");
}

}  // namespace fvgeo_mod
