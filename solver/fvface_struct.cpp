// Structure face flows: the final side fluxes of nodestring structures written into the face
// fluxes, so that the cells on either side receive the structure's flow, and the check that what
// leaves side A arrives on side B.  One thread does all the work between two barriers; no other
// thread touches the face fluxes meanwhile.
#include <cmath>
#include <cstdio>

#include "foundation/fortran_io.hpp"
#include "foundation/fverror_mod.hpp"
#include "foundation/fvglobal_mod.hpp"
#include "foundation/gen_string.hpp"
#include "solver/fvface_mod.hpp"
#include "structures/fvstruct_type.hpp"

namespace fvface_mod {

namespace {

// One side (1 = A, 2 = B) of one structure; the sum of the side's volume flows.
float do_structflux(fvface_type::fvface& face, const fvstruct_type::fvstruct& s, int32_t side, bool linked) {
  const fvstruct_type::fvstruct_nodestring& p = s.ns(side);
  const fvstruct_type::fvstruct_flux& flx = *s.flux;
  const fv::farray<float, 2>& F = side == 1 ? flx.FA : flx.FB;
  const fv::farray<float>& vw = side == 1 ? flx.A.vwts : flx.B.vwts;
  const int32_t nu = std::min<int32_t>(face.NU, static_cast<int32_t>(F.extent(1)));
  const bool has_fv = face.Fv.allocated();
  const bool has_dp = face.dP.allocated();
  float total = 0.0f;
  int32_t K = 1;
  for (int32_t J = 1; J <= p.nfaces; ++J) {
    const int32_t f = p.faces(J);
    const int32_t L0 = face.idx3(f);
    // The side column's weights; a face with fewer layer faces than the column (a z-layer bed
    // step) takes the weights of the missing layers in its bottom layer face, so no flow is lost.
    const int32_t mcol = face.ext ? 1 : p.NL(J);
    const int32_t m = face.ext ? 1 : std::max(1, std::min(mcol, face.NL(f)));
    const bool left = (side == 1 && p.fsign(J) > 0.0f) || (side == 2 && p.fsign(J) <= 0.0f);
    fv::farray<float, 2>& T = left ? face.FL : face.FR;
    fv::farray<float, 2>& Fi = left ? face.FiL : face.FiR;
    float S = 0.0f;
    for (int32_t k = 0; k < m; ++k) S += T(1, L0 + k);
    const float F1 = F(1, J);
    total += F1;
    const float den = F1 + S;
    const float r = den == 0.0f ? 1.0f : std::min(std::max(std::fabs(F1 / den), 0.0f), 1.0f);
    for (int32_t k = 1; k <= m; ++k) {
      const int32_t g = L0 + k - 1;
      float wk = 1.0f;
      if (mcol >= 2) {
        wk = vw(K + k - 1);
        if (k == m)
          for (int32_t kk = m + 1; kk <= mcol; ++kk) wk += vw(K + kk - 1);
      }
      if (linked) {
        for (int32_t c = 2; c <= 3; ++c) {
          Fi(c, g) *= 1.0f - r;
          T(c, g) *= 1.0f - r;
          if (has_fv) face.Fv(c, g) = 0.0f;
        }
      } else {
        for (int32_t c = 1; c <= face.NU; ++c) {
          Fi(c, g) = 0.0f;
          T(c, g) = 0.0f;
        }
        if (has_fv)
          for (int32_t c = 2; c <= face.NU; ++c) face.Fv(c, g) = 0.0f;
      }
      if (has_dp) face.dP(g) = 0.0f;
      for (int32_t c = 1; c <= nu; ++c) T(c, g) += wk * F(c, J);
    }
    K += face.ext ? 1 : mcol;
  }
  return total;
}

}  // namespace

void fvface_structflux(fvface_type::fvface& face, const fv::farray<fvstruct_type::fvstruct>* structs, int32_t /*mode*/) {
  if (structs == nullptr || !structs->allocated() || structs->extent() == 0 || fvglobal_mod::disable_hydros) return;
#pragma omp barrier
#pragma omp single
  {
    for (int32_t i = 1; i <= static_cast<int32_t>(structs->extent()); ++i) {
      const fvstruct_type::fvstruct& s = (*structs)(i);
      if (s.loc_type != 1 && s.loc_type != 3) continue;
      if (!s.flux || !s.ns.allocated() || s.ns.extent() < 2) continue;
      const bool linked = s.loc_type == 3;
      const float ta = do_structflux(face, s, 1, linked);
      const float tb = do_structflux(face, s, 2, linked);
      const float tol = std::max(0.0011920929f, 1.1920929e-5f * std::max(std::fabs(ta), std::fabs(tb)));
      if (std::fabs(ta + tb) > tol) {
        std::puts(fortran_io::write_list({ta, tb}).c_str());
        fverror_mod::fverr("fvface_structflux",
                           "Structure A-side and B-side flows are numerically inconsistent. Structure " +
                               gen_string::int2str_s(i) + ".");
      }
    }
  }
}

}  // namespace fvface_mod
