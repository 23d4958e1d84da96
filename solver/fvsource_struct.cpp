// Cell sources of zone structures: a linked-zone structure's side flows spread over the side's
// cells (and layers), with the scalar loads they carry; the same for whole flux vectors that carry
// their own loads; and the per-layer flows of a source/sink structure.  Each runs on one thread
// between barriers: the structures are few and the zones small, and one thread keeps the sums in
// a fixed order.
#include <algorithm>

#include "foundation/fvglobal_mod.hpp"
#include "solver/fvsource_mod.hpp"

namespace fvsource_mod {

namespace {

constexpr float eps = 1.1920929e-7f;

// Volume v [m s-1] entering (v > 0) or leaving one layer cell k, with its scalar load: inflow at
// the upstream concentrations, outflow at the cell's own.
void load(fv::farray<float, 2>& S, const fv::farray<float, 2>& U, std::span<const float> Cup, int32_t k, float v,
          bool inflow, float h) {
  const int32_t nc = static_cast<int32_t>(S.extent(1)) - 3;
  for (int32_t s = 1; s <= nc; ++s) {
    const float c = inflow ? (static_cast<size_t>(s) <= Cup.size() ? Cup[static_cast<size_t>(s - 1)] : 0.0f)
                           : U(3 + s, k) / h;
    S(3 + s, k) += c * v;
  }
}

}  // namespace

void struct_source_zwts(fv::farray<float, 2>& S, fv::farray<fv::flogical>& stat, const fv::farray<float, 2>& F,
                        std::span<const float> Cup, const fv::farray<int32_t>& cells, const fv::farray<float>& w,
                        const fv::farray<float, 2>& U, const fv::farray<int32_t>& idx3,
                        const fv::farray<int32_t>& NL, const fv::farray<float>& A) {
#pragma omp single
  {
    const int32_t n = cells.allocated() ? static_cast<int32_t>(cells.extent()) : 0;
    int32_t j = 1;
    for (int32_t i = 1; i <= n; ++i) {
      const int32_t c = cells(i);
      const int32_t kt = idx3(c);
      const float h = std::max(U(1, kt), eps);
      const float q = F(1, i);
      stat(c) = fv::ftrue;
      const int32_t nl = NL(c);
      if (nl == 1) {
        S(1, kt) -= F(1, i) / A(c);
        S(2, kt) -= F(2, i) / A(c);
        S(3, kt) -= F(3, i) / A(c);
        // The scalars go with this structure's own volume only: a volume source put into S
        // earlier in the step (an inflow boundary) carries its own load already.
        load(S, U, Cup, kt, -F(1, i) / A(c), q <= 0.0f, h);
        j += 1;
      } else if (nl > 1) {
        for (int32_t l = 0; l < nl; ++l) {
          const int32_t k = kt + l;
          const float wl = j + l <= w.ubound() ? w(j + l) : 0.0f;
          S(1, k) -= F(1, i) * wl / A(c);
          S(2, k) -= F(2, i) * wl / A(c);
          S(3, k) -= F(3, i) * wl / A(c);
          load(S, U, Cup, k, -F(1, i) * wl / A(c), q <= 0.0f, h);
        }
        j += nl;
      }
    }
  }
}

void struct_flux_zwts(fv::farray<float, 2>& S, fv::farray<fv::flogical>& stat, const fv::farray<float, 2>& F,
                      const fv::farray<int32_t>& cells, const fv::farray<float>& w, const fv::farray<float, 2>& X,
                      const fv::farray<int32_t>& idx3, const fv::farray<int32_t>& NL, const fv::farray<float>& A) {
#pragma omp single
  {
    const int32_t n = cells.allocated() ? static_cast<int32_t>(cells.extent()) : 0;
    // Rows beyond the flux vectors or the sources have nothing to take or nowhere to go.
    const int32_t m = F.allocated() && S.allocated() && X.allocated()
                          ? static_cast<int32_t>(std::min({X.extent(1), F.extent(1), S.extent(1)}))
                          : 0;
    const int32_t nf = F.allocated() ? static_cast<int32_t>(F.extent(2)) : 0;
    int32_t j = 1;
    for (int32_t i = 1; i <= n; ++i) {
      const int32_t c = cells(i);
      stat(c) = fv::ftrue;
      const int32_t nl = NL(c);
      if (i > nf) {
        j += std::max(nl, 0);
        continue;
      }
      if (nl == 1) {
        const int32_t kt = idx3(c);
        for (int32_t r = 1; r <= m; ++r) S(r, kt) -= F(r, i) / A(c);
        j += 1;
      } else if (nl > 1) {
        for (int32_t l = 0; l < nl; ++l) {
          const int32_t k = idx3(c) + l;
          const float wl = j + l <= w.ubound() ? w(j + l) : 0.0f;
          for (int32_t r = 1; r <= m; ++r) S(r, k) -= F(r, i) * wl / A(c);
        }
        j += nl;
      }
    }
  }
}

void struct_source_sink(fv::farray<float, 2>& S, fv::farray<fv::flogical>& stat, const fv::farray<float, 2>& Q,
                        const fv::farray<int32_t>& cells, const fv::farray<float, 2>& U,
                        const fv::farray<int32_t>& idx3, const fv::farray<int32_t>& NL, const fv::farray<float>& A) {
#pragma omp single
  {
    const int32_t n = cells.allocated() ? static_cast<int32_t>(cells.extent()) : 0;
    const int32_t nu = static_cast<int32_t>(U.extent(1));
    const int32_t ne = Q.allocated() ? static_cast<int32_t>(Q.extent(2)) : 0;
    int32_t e = 1;
    for (int32_t i = 1; i <= n; ++i) {
      const int32_t c = cells(i);
      stat(c) = fv::ftrue;
      for (int32_t l = 0; l < NL(c) && e <= ne; ++l, ++e) {
        const int32_t k = idx3(c) + l;
        for (int32_t m = 1; m <= nu; ++m) S(m, k) -= Q(m, e) / A(c);
      }
    }
  }
}

}  // namespace fvsource_mod
