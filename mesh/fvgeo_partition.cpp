// The partition file and the working mesh: the cells of one partition with their nodes, faces,
// nodestrings and layer table, plus a ghost cell behind every partition edge and every boundary
// face on a nodestring segment.
#include <algorithm>
#include <new>
#include <unordered_map>

#include "foundation/fortran_io.hpp"
#include "foundation/fverror_mod.hpp"
#include "foundation/fvglobal_mod.hpp"
#include "foundation/gen_string.hpp"
#include "mesh/fvgeo_detail.hpp"
#include "mesh/fvgeo_mod.hpp"

namespace fvgeo_mod {

using fvgeo_type::fvmesh;

// Takes a partition number for each cell from a text file and builds the mesh that one partition
// works on. The numbers put in cell.part pick the cells, the cells pick their nodes and faces, and
// these are copied, or moved when nothing is left out. Faces are then typed, those of types 3, 5
// and 6 get a ghost each, and the id maps are built just before process_nodestring, which looks
// nodes up in them. The partition numbers must therefore be in place before the working mesh is
// built.
void fvmesh_rdpart(fvmesh& mesh, std::string_view fname) {
  static constexpr std::string_view sub = "fvmesh_rdpart";
  detail::textfile tf;
  if (!detail::open_file(tf, fname, false)) {
    fverror_mod::fverrchk(sub);
    return;
  }
  std::string line;
  int32_t n = 0;
  while (tf.read_line(line)) {
    // Line n belongs to the n-th cell in mesh order, not to cell id n. Lines past the last cell
    // are ignored, and a file that ends early leaves the remaining cells with the partition they
    // had.
    if (++n > mesh.NC2) break;
    int32_t p = 0;
    const auto r = fortran_io::read_list(gen_string::fit(line, 80), {p});
    if (!r.ok() || r.nread != 1) {
      fverror_mod::fverr(sub, "Error reading line " + gen_string::int2str_s(n));
      return;
    }
    mesh.cell.part(n) = p;
  }
  detail::close_file(tf);
  fverror_mod::fverrchk(sub);
}

namespace {

constexpr std::string_view sub = "fvmesh_sub_domain";

// Position (nodestring, segment) of the first nodestring segment, in list order, whose two nodes
// both occur among a face's end nodes.
class segment_finder {
 public:
  explicit segment_finder(const fvmesh& m) {
    const int32_t nns = std::min<int32_t>(m.Nns, static_cast<int32_t>(m.ns.size()));
    for (int32_t k = 1; k <= nns; ++k) {
      const auto& nd = m.ns[k - 1].nd;
      const int64_t n = nd.allocated() ? nd.size() : 0;
      if (n < 2) continue;
      for (int32_t s = 1; s < n; ++s) {
        const int32_t a = nd(s), b = nd(s + 1);
        // try_emplace keeps an entry that is already there, and segments come in rising nodestring
        // and segment order, so the first segment on a node pair stays.
        pair_.try_emplace(key(a, b), pos{k, s});
        // A segment from a node to itself matches every face that has that node.
        if (a == b) single_.try_emplace(a, pos{k, s});
      }
    }
  }
  // {0, 0} when no segment matches.
  std::array<int32_t, 2> find(int32_t p, int32_t q) const {
    // Nodestring 0 stands for no match, as numbers start at 1. With {2, 3} found for the pair and
    // {1, 4} for one of its nodes, {1, 4} wins by its lower nodestring.
    pos best{0, 0};
    const auto take = [&](const pos& c) {
      if (best.ns == 0 || c.ns < best.ns || (c.ns == best.ns && c.seg < best.seg)) best = c;
    };
    if (auto it = pair_.find(key(p, q)); it != pair_.end()) take(it->second);
    if (auto it = single_.find(p); it != single_.end()) take(it->second);
    if (auto it = single_.find(q); it != single_.end()) take(it->second);
    return {best.ns, best.seg};
  }

 private:
  struct pos {
    int32_t ns, seg;
  };
  static uint64_t key(int32_t a, int32_t b) { return detail::unordered_pair(a, b); }
  std::unordered_map<uint64_t, pos> pair_;
  std::unordered_map<int32_t, pos> single_;
};

}  // namespace

namespace {

// The working mesh of partition rank.  Given the read mesh as `movable` too, a partition that
// holds every cell, node and face of it (as without a partition file) takes its arrays instead of
// copies, and the rest of the building reads them there.
void sub_domain(fvmesh& wmesh, const fvmesh& rmesh, fvmesh* movable, int32_t rank) {
  // The target is emptied before the read mesh is used, so the two must not be the same object.
  fvmesh_destruct(wmesh);
  wmesh = fvmesh{};
  if (!rmesh.node.id.allocated()) {
    fverror_mod::fverr(sub, "Input arguments have not been constructed");
    return;
  }
  const int32_t nmat = rmesh.Nmat;
  // Selection.
  std::vector<char> csel(static_cast<size_t>(rmesh.NC2) + 1, 0), nsel(static_cast<size_t>(rmesh.NV2) + 1, 0),
      fsel(static_cast<size_t>(rmesh.NF2) + 1, 0);
  int32_t nc = 0, nv = 0, nf = 0;
  for (int32_t c = 1; c <= rmesh.NC2; ++c) {
    if (rmesh.cell.part(c) != rank) continue;
    csel[c] = 1;
    ++nc;
    for (int k = 1; k <= std::clamp(rmesh.cell.NV(c), 0, 4); ++k) {
      const int32_t n = fvmesh_nd_idx(rmesh, rmesh.cell.nd(k, c));
      if (n > 0 && !nsel[n]) {
        nsel[n] = 1;
        ++nv;
      }
    }
  }
  // The lambda below holds this pointer by reference, so its lookups follow the arrays once they
  // have moved. csel stays valid then, since a move keeps every cell at its index.
  const fvmesh* look = &rmesh;  // where the cell arrays are
  const auto cell_selected = [&](int32_t id) {
    const int32_t c = fvmesh_cell_idx(*look, id);
    return c > 0 && csel[c] != 0;
  };
  for (int32_t f = 1; f <= rmesh.NF2; ++f) {
    // One selected side is enough: a face between partitions 1 and 2 is kept in the working mesh
    // of either one.
    if (cell_selected(rmesh.face.cl(1, f)) || cell_selected(rmesh.face.cl(2, f))) {
      fsel[f] = 1;
      ++nf;
    }
  }
  if (nc < rmesh.NC2) {
    // One process models one partition.
    fverror_mod::fvwarn("Only partition " + gen_string::int2str_s(rank) + " of the partition file is modelled: " +
                        gen_string::int2str_s(rmesh.NC2 - nc) + " cells of other partitions are left out.");
  }
  std::vector<int32_t> counts;
  for (int32_t k = 0; k < rmesh.Nns && k < static_cast<int32_t>(rmesh.ns.size()); ++k) {
    counts.push_back(rmesh.ns[k].nd.allocated() ? static_cast<int32_t>(rmesh.ns[k].nd.size()) : 0);
  }
  // Equal counts mean nothing is left out; a node used by no cell makes nv smaller and forces a
  // copy. The extents are tested because moved arrays keep their shape, and the code below reads
  // them by these sizes.
  const bool whole = movable != nullptr && nc == rmesh.NC2 && nv == rmesh.NV2 && nf == rmesh.NF2 &&
                     rmesh.node.x.extent(1) == 3 && rmesh.cell.nd.extent(1) == 4 &&
                     rmesh.cell.mat.extent(1) == nmat && rmesh.cell.ctrd.extent(1) == 3 &&
                     (nf == 0 || rmesh.face.cl.extent(1) == 2);
  // A whole mesh asks for empty arrays, which the moves below replace, so no second set of full
  // size is made; its counts are then set by hand.
  fvmesh_allocate(wmesh, whole ? 0 : nv, whole ? 0 : nc, whole ? 0 : nf, rmesh.Nns, counts, nmat);
  if (fverror_mod::failed(sub)) return;

  wmesh.NL = rmesh.NL;
  wmesh.Nsig = rmesh.Nsig;
  if (fvglobal_mod::is3d && rmesh.layer.z.allocated()) wmesh.layer = rmesh.layer;
  wmesh.regions = rmesh.regions;
  wmesh.points = rmesh.points;
  wmesh.Nreg = rmesh.Nreg;
  wmesh.Npts = rmesh.Npts;

  // The lines of the file go with their nodes and cells, for the messages of the sub-domain.
  wmesh.src.file = rmesh.src.file;
  const auto line_at = [](const std::vector<int32_t>& lines, int32_t k) {
    return k >= 1 && static_cast<size_t>(k) <= lines.size() ? lines[static_cast<size_t>(k - 1)] : 0;
  };
  if (whole) {
    fvmesh& r = *movable;
    wmesh.NV2 = nv;
    wmesh.NC2 = nc;
    wmesh.NF2 = nf;
    wmesh.node.id = std::move(r.node.id);
    wmesh.node.NL = std::move(r.node.NL);
    wmesh.node.x = std::move(r.node.x);
    wmesh.node.map = std::move(r.node.map);
    wmesh.cell.id = std::move(r.cell.id);
    wmesh.cell.NL = std::move(r.cell.NL);
    wmesh.cell.NV = std::move(r.cell.NV);
    wmesh.cell.nd = std::move(r.cell.nd);
    wmesh.cell.mat = std::move(r.cell.mat);
    wmesh.cell.part = std::move(r.cell.part);
    wmesh.cell.active = std::move(r.cell.active);
    wmesh.cell.ctrd = std::move(r.cell.ctrd);
    wmesh.cell.A = std::move(r.cell.A);
    // The map has to come along with the ids: cell lookups go through it while faces are typed and
    // ghosts filled, before the maps are built again at the end.
    wmesh.cell.map = std::move(r.cell.map);
    wmesh.face.id = std::move(r.face.id);
    wmesh.face.NL = std::move(r.face.NL);
    wmesh.face.nd = std::move(r.face.nd);
    wmesh.face.cl = std::move(r.face.cl);
    wmesh.face.typ = std::move(r.face.typ);
    wmesh.face.map = std::move(r.face.map);
    // one line per node and cell, 0 where the read mesh has none (a mesh made in memory)
    const auto lines_of = [](std::vector<int32_t>& lines, int32_t n) {
      lines.resize(static_cast<size_t>(n), 0);
      return std::move(lines);
    };
    wmesh.src.node_line = lines_of(r.src.node_line, nv);
    wmesh.src.cell_line = lines_of(r.src.cell_line, nc);
    look = &wmesh;  // the rest reads the moved arrays where they now are
  }
  const fvmesh& from = *look;
  // Kept nodes close up in their old order: 2, 5 and 7 become 1, 2 and 3. Cells and faces refer to
  // ids, which do not change, so their references need no renumbering.
  int32_t i = 0;
  for (int32_t n = 1; n <= rmesh.NV2 && !whole; ++n) {
    if (!nsel[n]) continue;
    ++i;
    wmesh.src.node_line.push_back(line_at(rmesh.src.node_line, n));
    wmesh.node.id(i) = rmesh.node.id(n);
    wmesh.node.NL(i) = rmesh.node.NL(n);
    for (int r = 1; r <= 3; ++r) wmesh.node.x(r, i) = rmesh.node.x(r, n);
  }
  wmesh.NV3 = detail::total(wmesh.node.NL);
  i = 0;
  for (int32_t c = 1; c <= rmesh.NC2 && !whole; ++c) {
    if (!csel[c]) continue;
    ++i;
    wmesh.src.cell_line.push_back(line_at(rmesh.src.cell_line, c));
    wmesh.cell.id(i) = rmesh.cell.id(c);
    wmesh.cell.NL(i) = rmesh.cell.NL(c);
    wmesh.cell.NV(i) = rmesh.cell.NV(c);
    for (int k = 1; k <= 4; ++k) wmesh.cell.nd(k, i) = rmesh.cell.nd(k, c);
    for (int k = 1; k <= nmat; ++k) wmesh.cell.mat(k, i) = rmesh.cell.mat(k, c);
    wmesh.cell.part(i) = rmesh.cell.part(c);
    wmesh.cell.active(i) = rmesh.cell.active(c);
    for (int r = 1; r <= 3; ++r) wmesh.cell.ctrd(r, i) = rmesh.cell.ctrd(r, c);
    wmesh.cell.A(i) = rmesh.cell.A(c);
  }
  wmesh.NC3 = detail::total(wmesh.cell.NL);
  i = 0;
  for (int32_t f = 1; f <= rmesh.NF2 && !whole; ++f) {
    if (!fsel[f]) continue;
    ++i;
    wmesh.face.id(i) = rmesh.face.id(f);
    wmesh.face.NL(i) = rmesh.face.NL(f);
    for (int k = 1; k <= 2; ++k) {
      wmesh.face.nd(k, i) = rmesh.face.nd(k, f);
      wmesh.face.cl(k, i) = rmesh.face.cl(k, f);
    }
    wmesh.face.typ(i) = rmesh.face.typ(f);
  }
  wmesh.NF3 = detail::total(wmesh.face.NL);
  for (size_t k = 0; k < counts.size(); ++k) {
    auto& w = wmesh.ns[k];
    const auto& r = rmesh.ns[k];
    w.id = r.id;
    // Node lists are copied whole, even where nodes lie in another partition, which is why
    // process_nodestring is later called with partial set. It works out the chainage anew, while
    // the elevations are copied so that a given profile carries over.
    if (counts[k] < 1) continue;
    w.nd = r.nd;
    w.cl = r.cl;
    w.zs = r.zs;
  }

  // Classify the faces and count the ghosts.
  fv::farray<int32_t, 2> link;
  try {
    link.allocate(2, wmesh.NF2);
  } catch (const std::bad_alloc&) {
    fverror_mod::fverr(sub, "Allocate error");
    return;
  }
  const segment_finder segs(rmesh);
  int32_t ng = 0;
  for (int32_t f = 1; f <= wmesh.NF2; ++f) {
    // Type 4 is tested first, so a boundary face off the nodestrings keeps its type and gets no
    // ghost. Any other kept face has a selected cell on at least one side, so at most one of types
    // 5 (first cell outside) and 3 (second cell outside) applies.
    if (wmesh.face.typ(f) == 4) {
      const auto hit = segs.find(wmesh.face.nd(1, f), wmesh.face.nd(2, f));
      if (hit[0] != 0) {
        link(1, f) = hit[0];
        link(2, f) = hit[1];
        wmesh.face.typ(f) = 6;
        ++ng;
      }
    } else if (!cell_selected(wmesh.face.cl(1, f))) {
      wmesh.face.typ(f) = 5;
      ++ng;
    } else if (!cell_selected(wmesh.face.cl(2, f))) {
      wmesh.face.typ(f) = 3;
      ++ng;
    }
  }
  auto& g = wmesh.ghost;
  try {
    g.ns.allocate(ng);
    g.seg.allocate(ng);
    g.part.allocate(ng);
    g.id.allocate(ng);
    g.NL.allocate(ng);
    g.NV.allocate(ng);
    g.nd.allocate(2, ng);
    g.mat.allocate(nmat, ng);
    g.ctrd.allocate(3, ng);
    g.A.allocate(ng);
  } catch (const std::bad_alloc&) {
    fverror_mod::fverr(sub, "Allocate error");
    return;
  }
  int32_t k = 0;
  for (int32_t f = 1; f <= wmesh.NF2; ++f) {
    const int32_t typ = wmesh.face.typ(f);
    // This must pick just the faces counted above, since the ghost arrays hold ng entries: the
    // read mesh must bring no faces already typed 3, 5 or 6, and a new ghost type belongs in both
    // loops.
    if (typ != 3 && typ != 5 && typ != 6) continue;
    ++k;
    // For types 5 and 3 this is the cell on the far side; for type 6 it is the face's second cell,
    // inside the mesh, which lends its values to the ghost.
    const int32_t cid = typ == 5 ? wmesh.face.cl(1, f) : wmesh.face.cl(2, f);
    // After a copy this looks in the read mesh, because a cell of another partition is not in the
    // working mesh.
    const int32_t c = fvmesh_cell_idx(from, cid);
    g.id(k) = cid;
    g.NV(k) = 2;
    g.nd(1, k) = wmesh.face.nd(1, f);
    g.nd(2, k) = wmesh.face.nd(2, f);
    if (c == 0) continue;
    g.NL(k) = from.cell.NL(c);
    for (int m = 1; m <= nmat; ++m) g.mat(m, k) = from.cell.mat(m, c);
    g.A(k) = from.cell.A(c);
    g.ctrd(3, k) = from.cell.ctrd(3, c);
    if (typ == 6) {
      g.ns(k) = link(1, f);
      g.seg(k) = link(2, f);
      const int32_t n1 = fvmesh_nd_idx(from, g.nd(1, k)), n2 = fvmesh_nd_idx(from, g.nd(2, k));
      for (int r = 1; r <= 2; ++r) {
        const double m = (from.node.x(r, n1) + from.node.x(r, n2)) / 2.0;
        // The centre is reflected through the face's midpoint: a midpoint at x = 10 and a cell
        // centre at 8 put the ghost at 10 - (8 - 10) = 12. Bed level, area and layers stay those
        // of the cell.
        g.ctrd(r, k) = m - (from.cell.ctrd(r, c) - m);
      }
    } else {
      g.part(k) = from.cell.part(c);
      g.ctrd(1, k) = from.cell.ctrd(1, c);
      g.ctrd(2, k) = from.cell.ctrd(2, c);
    }
  }
  wmesh.NG2 = ng;
  wmesh.NG3 = detail::total(g.NL);

  construct_memmap(wmesh.node.map, wmesh.node.id, &wmesh.node.NL);
  if (fverror_mod::failed(sub)) return;
  construct_memmap(wmesh.cell.map, wmesh.cell.id, &wmesh.cell.NL);
  if (fverror_mod::failed(sub)) return;
  construct_memmap(wmesh.face.map, wmesh.face.id, &wmesh.face.NL);
  if (fverror_mod::failed(sub)) return;
  process_nodestring(wmesh, true);
  fverror_mod::fverrchk(sub);
}

}  // namespace

void fvmesh_sub_domain(fvmesh& wmesh, const fvmesh& rmesh, int32_t rank) { sub_domain(wmesh, rmesh, nullptr, rank); }

// Both arguments name one object. When the partition holds the whole mesh, the caller's rmesh
// gives up its node, cell and face arrays but keeps its nodestrings; otherwise it is only read.
void fvmesh_sub_domain(fvmesh& wmesh, fvmesh&& rmesh, int32_t rank) { sub_domain(wmesh, rmesh, &rmesh, rank); }

}  // namespace fvgeo_mod
