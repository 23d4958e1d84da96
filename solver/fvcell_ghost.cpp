// Ghost cells at open boundaries: linking each ghost to the conditions on its nodestring, the
// index lists of the ghost field subset, and the per-step ghost update that chooses which rules
// of fvghostbc_mod run on which copy of the record.
//
// The ghost column of ghost k starts at j = idx3(k); its boundary face is side 1 of j, f =
// faces(1, j), layer l using face f + l - 1; the interior column starts at i = adj_cells(1, j).
#include <algorithm>
#include <bit>
#include <cstdint>

#include "foundation/fverror_mod.hpp"
#include "foundation/fvglobal_mod.hpp"
#include "foundation/gen_string.hpp"
#include "mesh/fvgeo_type.hpp"
#include "solver/fvcell_mod.hpp"
#include "solver/fvface_type.hpp"
#include "solver/fvghostbc_mod.hpp"

namespace fvcell_mod {

namespace {

/// Marks a component that no condition has set yet.
const float unset = std::bit_cast<float>(uint32_t{0xFFC00000u});

/// Most conditions one ghost cell links to.
constexpr size_t max_links = 100;

/// The part of condition b that holds the ghost's nodestring; the first part when none does.
int32_t part_of(const fvghostbc_mod::bc_list& bcs, int32_t b, int32_t ns) {
  const int32_t np = bcs.nparts(b);
  for (int32_t k = 1; k <= np; ++k) {
    if (bcs.part_ns_idx(b, k) == ns) return k;
  }
  return 1;
}

fvghostbc_mod::bc_values values_for(const fvghostbc_mod::bc_list& bcs, int32_t b,
                                    const fvcell_type::ghost_typ& gh, int32_t cell2d) {
  fvghostbc_mod::bc_values v;
  const int32_t ns = gh.ns.value_or(0);
  const int32_t part = part_of(bcs, b, ns);
  bcs.values(b, part, gh.ns_pos.value_or(0), v);
  v.list = &bcs;
  v.part = part;
  v.cell = cell2d;
  return v;
}

}  // namespace

void rsbc(std::span<float> result, std::span<const float> u, std::span<const float, 2> n) {
  fvghostbc_mod::rsbc(result, u, n);
}

void depth_average_2(std::span<float> result, const float* u, int32_t ldu, std::span<const float> dz) {
  std::fill(result.begin(), result.end(), 0.0f);
  float total = 0.0f;
  for (size_t l = 0; l < dz.size(); ++l) {
    for (size_t m = 0; m < result.size(); ++m) result[m] += u[l * static_cast<size_t>(ldu) + m] * dz[l];
    total += dz[l];
  }
  for (float& r : result) r /= total;
}

void fvcell_set_ghost_bc(fvcell_type::fvcell& cell, const fvghostbc_mod::bc_list* bcs,
                         const fvgeo_type::fvmesh& mesh) {
  const char* sub = "fvcell_set_ghost_bc";
  if (!cell.ghost.allocated() || bcs == nullptr) {
    fverror_mod::fverr(sub, "one or more subroutine arguments not constructed");
    return;
  }
  const bool second = fvglobal_mod::spat_order[0] > 1 && cell.reconstruct_stat.allocated();
  const int32_t nb = bcs->size();
  std::vector<int32_t> list;
  for (int32_t k = cell.NC2 + 1; k <= cell.NC2 + cell.NG2; ++k) {
    auto& gh = cell.ghost(k);
    if (!gh.ns) continue;
    const int32_t ns = *gh.ns;
    if (ns < 1 || ns > static_cast<int32_t>(mesh.ns.size())) continue;
    const std::string id = gen_string::upper_s(gen_string::fit(mesh.ns[static_cast<size_t>(ns - 1)].id, 30));
    list.clear();
    bool flow = false;
    for (int32_t b = 1; b <= nb; ++b) {
      if (bcs->code(b) >= 200) continue;
      for (int32_t p = 1; p <= bcs->nparts(b); ++p) {
        if (gen_string::upper_s(gen_string::fit(bcs->part_id(b, p), 30)) == id) {
          list.push_back(b);
          flow = flow || bcs->code(b) == 101;
        }
      }
    }
    if (list.size() > max_links) {
      fverror_mod::fverr(
          sub, "more than 100 boundary conditions linked to ghost cell " + gen_string::int2str_s(k));
      return;
    }
    const int32_t top = cell.idx3(k);
    const int32_t inner = cell.adj_cells(1, top) != 0 ? cell.idx2(cell.adj_cells(1, top)) : 0;
    // A wall, and an inflow whose ghost state is made by a solver rather than by neighbours, are
    // reconstructed to first order next to the boundary.
    if ((list.empty() || flow) && second && inner >= 1) cell.reconstruct_stat(inner) = fv::ffalse;
    if (list.empty()) continue;
    gh.NBC = static_cast<int32_t>(list.size());
    gh.bc = list;
    gh.dh_obc = 0.0f;
  }
}

void construct_fvfs_ghostbc(const fvcell_type::fvcell& cell, ghost_subset& subset) {
  subset = ghost_subset{};
  const int32_t nc2 = cell.NC2, ng2 = cell.NG2;
  if (ng2 < 1) return;
  int64_t n3 = 0;
  const auto inner_of = [&](int32_t k) {
    const int32_t a = cell.adj_cells(1, cell.idx3(k));
    return std::pair<int32_t, int32_t>{a, a != 0 ? cell.idx2(a) : 0};
  };
  for (int32_t k = nc2 + 1; k <= nc2 + ng2; ++k) {
    const auto [a, c] = inner_of(k);
    n3 += cell.NL(k) + (c != 0 ? cell.NL(c) : 0);
  }
  subset.idx2.allocate(2 * ng2);
  subset.idx3.allocate(n3);
  int64_t p2 = 1, p3 = 1;
  for (int32_t k = nc2 + 1; k <= nc2 + ng2; ++k) {
    const auto [a, c] = inner_of(k);
    subset.idx2(p2++) = k;
    subset.idx2(p2++) = c;
    for (int32_t l = 0; l < cell.NL(k); ++l) subset.idx3(p3++) = cell.idx3(k) + l;
    if (c == 0) continue;
    for (int32_t l = 0; l < cell.NL(c); ++l) subset.idx3(p3++) = a + l;
  }
}

void fvcell_ghostbc(fvcell_type::fvcell& cell, const fvghostbc_mod::bc_list* bcs,
                    const fvface_type::fvface& face, const fvgeo_type::fvmesh& mesh, const atmos_view& atmos,
                    const fvcell_type::fvcell* main) {
  if (fvglobal_mod::disable_hydros) return;
  const bool err_at_entry = fverror_mod::errstat.load();
  enum { A, B, C } kase = C;
  if (!cell.is_ext && fvglobal_mod::mode_split) {
    kase = A;
  } else if (cell.is_ext && main != nullptr) {
    kase = B;
  }
  const int32_t nc2 = cell.NC2, ng2 = cell.NG2, nu = cell.NU;
  const size_t snu = static_cast<size_t>(nu);
  float* U = cell.U.data();
  const bool with_mslp = fvglobal_mod::incl_mslp && atmos.mslp != nullptr && atmos.mslp->allocated();

#pragma omp for schedule(static)
  for (int32_t k = nc2 + 1; k <= nc2 + ng2; ++k) {
    const int32_t j = cell.idx3(k);
    const int32_t n = cell.NL(k);
    const int32_t f = cell.faces(1, j);
    const int32_t i = cell.adj_cells(1, j);
    if (f == 0 || i == 0 || n < 1) continue;
    auto& gh = cell.ghost(k);
    const std::span<const float, 2> nrm(face.n.ptr(1, f), 2);
    float* G = U + (j - 1) * snu;
    const float* I = U + (i - 1) * snu;
    float dh_local = 0.0f;
    float& dh_obc = gh.dh_obc ? *gh.dh_obc : dh_local;

    if (kase == B) {
      // The ghost column of the copy starts at j (k itself in a depth-averaged copy); a layered
      // copy (EXTERNAL MODE 2D == 0) gives every layer of it the top layer's state.
      const auto& mg = main->ghost(k);
      std::span<float> g1(G, snu);
      const std::span<const float> i1(I, snu);
      if (mg.NBC < 1) {
        for (int32_t l = 0; l < n; ++l) {
          fvghostbc_mod::rsbc(std::span<float>(G + l * snu, snu), std::span<const float>(I + l * snu, snu),
                              std::span<const float, 2>(face.n.ptr(1, f + l), 2));
        }
        continue;
      }
      const int32_t J = main->idx3(k), m = main->NL(k);
      depth_average_2(g1, main->U.ptr(1, J), main->NU,
                      std::span<const float>(main->dZ.ptr(J), static_cast<size_t>(m)));
      for (const int32_t b : mg.bc) {
        const auto v = values_for(*bcs, b, gh, cell.idx2(i));
        fvghostbc_mod::bc_ghost_u_barotropic(g1, dh_obc, i1, nrm, v);
      }
      for (int32_t l = 1; l < n; ++l) std::copy(G, G + snu, G + l * snu);
      continue;
    }

    const float mslp = with_mslp ? (*atmos.mslp)(cell.idx2(i)) : fvglobal_mod::mslpa;
    if (gh.NBC < 1 || bcs == nullptr) {
      for (int32_t l = 0; l < n; ++l) {
        fvghostbc_mod::rsbc(std::span<float>(G + l * snu, snu), std::span<const float>(I + l * snu, snu),
                            std::span<const float, 2>(face.n.ptr(1, f + l), 2));
      }
      continue;
    }
    const size_t len = static_cast<size_t>(n) * snu;
    // The depth average of the interior column, formed when a layered flow rule first needs it.
    thread_local std::vector<float> i_avg;
    bool averaged = false;
    const auto interior_average = [&]() -> std::span<const float> {
      if (n == 1) return std::span<const float>(I, snu);
      if (!averaged) {
        i_avg.resize(snu);
        depth_average_2(i_avg, I, nu, std::span<const float>(cell.dZ.ptr(i), static_cast<size_t>(n)));
        averaged = true;
      }
      return i_avg;
    };
    std::fill_n(G, len, unset);
    for (const int32_t b : gh.bc) {
      const auto v = values_for(*bcs, b, gh, cell.idx2(i));
      fvghostbc_mod::bc_ghost_u(std::span<float>(G, len), std::span<const float>(I, len), nu, n, nrm,
                                cell.Zb(k), v, mslp);
      if (kase == C) {
        fvghostbc_mod::bc_ghost_column_barotropic(std::span<float>(G, len), n, dh_obc,
                                                  std::span<const float>(I, snu), interior_average(), nrm, v);
      }
    }
  }
  if (ng2 > 0) fvcell_update_dz(cell, mesh, std::array<int32_t, 2>{nc2 + 1, nc2 + ng2}, true);
    // Every thread must meet the single; whichever runs it decides by its own view at entry.
#pragma omp single
  {
    if (!err_at_entry) {
      fverror_mod::fverrunhold();
      fverror_mod::fverrchk("fvcell_ghostbc");
    }
  }
}

}  // namespace fvcell_mod
