// Parametric vertical mixing of layered water columns: the squared shear and buoyancy frequencies
// at every layer face, and a parabolic mixing-length eddy viscosity damped or enhanced by the
// gradient Richardson number Ri = N^2 / S^2.
//
// Column c has n = NL(c) layer cells idx3(c) .. idx3(c)+n-1 from the surface down and n + 1
// layer faces c+idx3(c)-1 (the surface) .. c+idx3(c)+n-1 (the bed); face c+idx3(c)+k-1 lies
// between the layer cells idx3(c)+k-1 and idx3(c)+k.  Every loop is a static worksharing loop
// over the columns ending with a barrier, and a column writes only its own faces.
#include <algorithm>
#include <cmath>

#include "foundation/fvglobal_mod.hpp"
#include "fvc/include/fvlayer_arith.hpp"
#include "solver/fvturb_mod.hpp"

namespace fvturb_mod {
namespace {

/// Walk the interior faces of every column of two or more layers, writing value(upper, lower)
/// to prof, then copy the first interior value to the surface face and the last to the bed face.
template <typename Value>
void profile(fv::farray<float>& prof, int32_t NC2, const fv::farray<int32_t>& idx3, const fv::farray<int32_t>& NL,
             const fv::farray<float>& dZ, Value value) {
#pragma omp for schedule(static)
  for (int32_t c = 1; c <= NC2; ++c) {
    const int32_t w = idx3(c), n = NL(c);
    if (n <= 1) continue;
    for (int32_t k = 1; k <= n - 1; ++k) {
      const int32_t a = w + k - 1;
      const float d = fvlayer_arith::centre_spacing(dZ(a), dZ(a + 1));
      prof(c + w + k - 1) = value(a, a + 1, d);
    }
    prof(c + w - 1) = prof(c + w);
    prof(c + w + n - 1) = prof(c + w + n - 2);
  }
}

}  // namespace

void shear(fv::farray<float>& spf2, const fv::farray<float, 2>& Uprim, int32_t NC2, int32_t /*NC3*/,
           const fv::farray<int32_t>& /*idx2*/, const fv::farray<int32_t>& idx3, const fv::farray<int32_t>& NL,
           const fv::farray<float>& dZ) {
  profile(spf2, NC2, idx3, NL, dZ, [&](int32_t a, int32_t b, float d) {
    return fvlayer_arith::shear_value(Uprim(2, a), Uprim(3, a), Uprim(2, b), Uprim(3, b), d);
  });
}

void stratification(fv::farray<float>& bvf2, const fv::farray<float>& sigma, int32_t NC2, int32_t /*NC3*/,
                    const fv::farray<int32_t>& /*idx2*/, const fv::farray<int32_t>& idx3,
                    const fv::farray<int32_t>& NL, const fv::farray<float>& dZ) {
  const float g = fvglobal_mod::g;
  // lower cell minus upper cell: a stable column has N^2 > 0
  profile(bvf2, NC2, idx3, NL, dZ, [&](int32_t a, int32_t b, float d) {
    return fvlayer_arith::buoyancy_value(g, sigma(a), sigma(b), d);
  });
}

void vert_mix_parametric(fv::farray<float, 2>& Nu, const fv::farray<float, 2>& U, const fv::farray<float>& utau_s,
                         const fv::farray<float>& utau_b, const fv::farray<float>& spf2,
                         const fv::farray<float>& bvf2, int32_t NC2, const fv::farray<int32_t>& idx3,
                         const fv::farray<int32_t>& NL, const fv::farray<float>& dZ) {
  namespace g = fvglobal_mod;
  const int32_t nu = static_cast<int32_t>(U.extent(1));
  const int32_t jsal = g::jsal, jtemp = g::jtemp;
  const float hwet = g::hwet, nuw = g::nuw, pr0 = g::prandtl_0;
  const float c1 = g::vert_mix_par[0], c2 = g::vert_mix_par[1];
#pragma omp for schedule(static)
  for (int32_t c = 1; c <= NC2; ++c) {
    const int32_t w = idx3(c), n = NL(c);
    if (n <= 1) continue;
    const float h = U(1, w);
    if (!(h > hwet)) {
      for (int32_t k = 1; k <= n - 1; ++k) {
        for (int32_t m = 2; m <= nu; ++m) Nu(m, c + w + k - 1) = 0.0f;
      }
      continue;
    }
    const float us = std::max(utau_s(c), utau_b(c));
    float z = h;  // height of the face above the bed
    for (int32_t k = 1; k <= n - 1; ++k) {
      z -= dZ(w + k - 1);
      const int32_t j = c + w + k - 1;
      float fv, fs;
      fvlayer_arith::richardson_factors(bvf2(j), spf2(j), pr0, fv, fs);
      const float nu0 = fvlayer_arith::neutral_viscosity(z, h, us, c1, c2, nuw);
      // momentum mixes the log law's layer means; the scalars' profiles are not logarithmic
      const float fl = fvlayer_arith::log_law_factor(z, dZ(w + k), dZ(w + k - 1));
      for (int32_t m = 2; m <= nu; ++m) {
        Nu(m, j) = m <= 3 ? nu0 * fv * fl : (m == jsal || m == jtemp) ? nu0 * fs : nu0 * fv;
      }
    }
  }
}

}  // namespace fvturb_mod
