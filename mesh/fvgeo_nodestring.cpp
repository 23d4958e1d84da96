// Nodestring checks (overlaps, duplicate ids) and nodestring geometry (chainage, segment cells,
// length, bed profile).
#include <algorithm>
#include <cmath>
#include <unordered_map>

#include "foundation/fverror_mod.hpp"
#include "foundation/fvglobal_mod.hpp"
#include "foundation/fvlog_mod.hpp"
#include "foundation/gen_string.hpp"
#include "mesh/fvgeo_detail.hpp"
#include "mesh/fvgeo_mod.hpp"

namespace fvgeo_mod {

using fvgeo_type::fvmesh;

namespace {

// Finds nodestrings that share a segment or an id, and fills in each nodestring's chainage,
// segment cells and bed profile. The two checks only read the mesh and report through the log and
// the error module, while process_nodestring writes into the nodestrings. That one needs the node
// map and the cell centres in place, and it sets chainage and segment cells first because the bed
// profile is built from them. Nodestrings count from 1, up to the smaller of the stated count and
// the list's size.
int32_t ns_count(const fvmesh& mesh) { return std::min<int32_t>(mesh.Nns, static_cast<int32_t>(mesh.ns.size())); }

}  // namespace

void check_nodestring_overlap(const fvmesh& mesh, std::span<const std::string> bc_ids) {
  static constexpr std::string_view sub = " check_nodestring_overlap";
  fvlog_mod::message("Checking nodestring overlaps...", "(a)");
  // Segments keyed by their unordered node pair: two nodestrings overlap when they share a key,
  // in either direction.  Pairs are then reported in (i, j) order, each once.
  std::unordered_map<uint64_t, std::vector<int32_t>> by_pair;
  const int32_t nns = ns_count(mesh);
  for (int32_t k = 1; k <= nns; ++k) {
    const auto& nd = mesh.ns[k - 1].nd;
    const int64_t n = nd.allocated() ? nd.size() : 0;
    for (int64_t s = 1; s < n; ++s) {
      auto& v = by_pair[detail::unordered_pair(nd(s), nd(s + 1))];
      // k only rises, so testing the last entry is enough to list a nodestring once per key even
      // when it runs over the same segment twice, and each list stays ascending.
      if (v.empty() || v.back() != k) v.push_back(k);
    }
  }
  std::vector<std::pair<int32_t, int32_t>> pairs;
  for (const auto& [key, list] : by_pair) {
    for (size_t a = 0; a < list.size(); ++a)
      for (size_t b = a + 1; b < list.size(); ++b) pairs.emplace_back(list[a], list[b]);
  }
  // The map is walked in no set order, and two nodestrings sharing three segments give their pair
  // three times: sorting fixes the order of the messages and brings the repeats together for
  // unique.
  std::sort(pairs.begin(), pairs.end());
  pairs.erase(std::unique(pairs.begin(), pairs.end()), pairs.end());
  const auto is_bc = [&](const std::string& id) {
    return std::any_of(bc_ids.begin(), bc_ids.end(), [&](const std::string& b) { return gen_string::equal_nocase(b, id); });
  };
  int32_t nbc = 0;
  for (const auto& [i, j] : pairs) {
    const auto& a = mesh.ns[i - 1].id;
    const auto& b = mesh.ns[j - 1].id;
    fvlog_mod::message("Nodestring overlap found in " + gen_string::trim_right(a) + " and " + gen_string::trim_right(b) +
                           ".",
                       "(a)");
    if (is_bc(a) || is_bc(b)) ++nbc;
  }
  fvlog_mod::message("Nodestring overlap checked.", "(a)");
  if (nbc >= 2) fverror_mod::fverr(sub, "Found overlapping boundary condition nodestrings");
}

void check_external_nodestring_numbering(const fvmesh& mesh) {
  static constexpr std::string_view sub = " check_external_nodestring_num";
  // Ids are looked up without regard to case, so two ids that differ only in case are duplicates.
  std::unordered_map<std::string, int32_t> seen;
  const int32_t nns = ns_count(mesh);
  // Counting all ids before testing lets the second loop report the first nodestring, in mesh
  // order, that has a twin; one error ends the check.
  for (int32_t k = 1; k <= nns; ++k) ++seen[gen_string::upper_s(gen_string::trim_right(mesh.ns[k - 1].id))];
  for (int32_t k = 1; k <= nns; ++k) {
    const std::string id = gen_string::trim_right(mesh.ns[k - 1].id);
    if (seen[gen_string::upper_s(id)] > 1) {
      fvlog_mod::message("Duplicate nodestring id: " + id + " found in either 2dm or external nodestrings.", "(a\\)");
      fverror_mod::fverr(sub, "Duplicate nodestring id: " + id + " found in either 2dm or external nodestrings");
      return;
    }
  }
  fvlog_mod::message("2dm and externally specified nodestring numbering is OK.", "(a/)");
}

// With partial set, a segment naming a node the mesh lacks is passed over, as a sub-domain may
// hold only some nodes of a nodestring; without it that is an error and ends the work.
void process_nodestring(fvmesh& mesh, bool partial) {
  static constexpr std::string_view sub = "process_nodestring";
  if (mesh.Nns > fvgeo_type::max_nodestrings) {
    fverror_mod::fverr(sub, "Number of nodestrings must be less than or equal to " +
                                gen_string::int2str_s(fvgeo_type::max_nodestrings));
    return;
  }
  const int32_t nns = ns_count(mesh);
  if (nns == 0) return;
  // The cells around each node, in index order, give the first two cells holding both nodes of
  // a segment without scanning the whole mesh per segment.
  detail::node_cells around;
  around.build(mesh);
  const bool sph = fvglobal_mod::spherical;
  const double r = static_cast<double>(fvglobal_mod::radius);
  for (int32_t k = 1; k <= nns; ++k) {
    auto& ns = mesh.ns[k - 1];
    const int64_t n = ns.nd.allocated() ? ns.nd.size() : 0;
    if (n == 0) continue;
    ns.ch(1) = 0.0f;
    for (int64_t s = 1; s < n; ++s) {
      // Nodestrings and cells name nodes by id, whereas coordinates and around.start go by node
      // index, so both forms are needed below.
      const int32_t a = ns.nd(s), b = ns.nd(s + 1);
      const int32_t ia = fvmesh_nd_idx(mesh, a), ib = fvmesh_nd_idx(mesh, b);
      if (ia == 0 || ib == 0) {
        if (partial) continue;
        // Passing over the segment would leave its chainage and cells unset and shorten the
        // boundary on it without a word: a mistyped node id is an error, as in an element.
        fverror_mod::fverr(sub, "Nodestring " + gen_string::trim_right(ns.id) + " refers to node id " +
                                    gen_string::int2str_s(ia == 0 ? a : b) + ", which is not a node of the mesh");
        return;
      }
      const double dx = mesh.node.x(1, ib) - mesh.node.x(1, ia), dy = mesh.node.x(2, ib) - mesh.node.x(2, ia);
      const double d = sph ? detail::distance_d(mesh.node.x(1, ia), mesh.node.x(2, ia), mesh.node.x(1, ib),
                                                mesh.node.x(2, ib), r)
                           : std::sqrt(dx * dx + dy * dy);
      // On a plane, nodes at (0,0), (3,4) and (3,10) give chainages 0, 5 and 11, and a length of
      // 11.
      ns.ch(s + 1) = ns.ch(s) + static_cast<float>(d);
      // 0 means no cell: a segment found in a single cell fills just the first place, one between
      // two cells fills both.
      ns.cl(1, s) = ns.cl(2, s) = 0;
      int found = 0;
      for (int32_t j = around.start[ia]; j < around.start[ia + 1] && found < 2; ++j) {
        const int32_t c = around.cells[j];
        bool has_b = false;
        for (int v = 1; v <= 4; ++v) has_b = has_b || mesh.cell.nd(v, c) == b;
        if (has_b) ns.cl(++found, s) = c;
      }
      if (found == 0) {
        fverror_mod::fverr(sub, "Nodestring " + gen_string::int2str_s(k) + ", segment " + gen_string::int2str_s(s) +
                                    " does not correspond to any model face: no cell of the mesh has the side from "
                                    "node " + gen_string::int2str_s(a) + " to node " + gen_string::int2str_s(b) +
                                    " (nodestring " + gen_string::trim_right(ns.id) + " of file " +
                                    gen_string::trim_right(mesh.src.file) + ")");
      }
    }
    ns.len = ns.ch(n);
    // A first elevation that is given selects interpolation: gaps are filled linearly by chainage.
    // With chainages 0, 5 and 20 and elevations 2 and 6 at the ends, the middle node gets 2 + 4 *
    // 5 / 20 = 3.
    if (ns.zs(1) != fvgeo_type::ns_missing_z) {
      int64_t idx = 1;
      while (true) {
        // The last node closes the final gap without a test for the marker, so its elevation must
        // be given whenever the first is.
        int64_t h = n;
        for (int64_t j = idx + 1; j <= n - 1; ++j) {
          if (ns.zs(j) != fvgeo_type::ns_missing_z) {
            h = j;
            break;
          }
        }
        for (int64_t l = idx + 1; l <= h - 1; ++l) {
          ns.zs(l) = ns.zs(idx) + (ns.zs(h) - ns.zs(idx)) * (ns.ch(l) - ns.ch(idx)) / (ns.ch(h) - ns.ch(idx));
        }
        if (h >= n) break;
        idx = h;
      }
    } else {
      // A node the map does not hold takes the missing-value marker.
      const auto node_z = [&](int32_t id) {
        const int32_t i = fvmesh_nd_idx(mesh, id);
        return i > 0 ? mesh.node.x(3, i) : static_cast<double>(fvgeo_type::ns_missing_z);
      };
      // Each node but the last takes the highest of its own bed and the centres of the cells along
      // the segment starting there. A node at -2.0 beside cells at -1.5 and -3.0 gets -1.5; the
      // last node starts no segment and keeps its own level.
      for (int64_t l = 1; l <= n - 1; ++l) {
        ns.zs(l) = static_cast<float>(node_z(ns.nd(l)));
        for (int q = 1; q <= 2; ++q) {
          const int32_t c = ns.cl(q, l);
          if (c != 0 && mesh.cell.ctrd(3, c) > static_cast<double>(ns.zs(l))) {
            ns.zs(l) = static_cast<float>(mesh.cell.ctrd(3, c));
          }
        }
      }
      ns.zs(n) = static_cast<float>(node_z(ns.nd(n)));
    }
  }
}

}  // namespace fvgeo_mod
