// External turbulence host.
//
// The plug-in sees one column at a time through its exported record, numbered from the bed up
// (layer 1 the bed layer, face 0 the bed face) in double precision, as one-dimensional water
// column models usually are; the host turns the column over and converts on the way in and out.
#include "solver/fvturb_mod.hpp"

#include <algorithm>
#include <cmath>
#include <string>

#include "foundation/fverror_mod.hpp"
#include "foundation/fvglobal_mod.hpp"
#include "plugins/include/ravlenfv_external_plugin.h"

namespace fvturb_mod {
namespace {

constexpr int32_t log_unit = 100;

// Whether the plug-in's column arrays hold faces 0..n (and layers 1..n).
bool column_fits(const ravlenfv_turb_column& t, int32_t n) {
  // The thicknesses dz are indexed by layer, so they only need to start at 1; the others are
  // indexed by face and must reach down to the bed face 0. An array without storage fails too.
  auto fits = [n](const ravlenfv_real64_array1d& a, int64_t lo) {
    return a.base != nullptr && a.lbound <= lo && a.ubound >= n;
  };
  return fits(t.dz, 1) && fits(t.bvf2, 0) && fits(t.spf2, 0) && fits(t.tke, 0) && fits(t.eps, 0) && fits(t.L, 0) &&
         fits(t.num, 0) && fits(t.nuh, 0) && fits(t.nus, 0);
}

// Gives a writable reference into the plug-in's own storage, so the same call loads the record
// before the update and reads it afterwards.
inline double& at(ravlenfv_real64_array1d& a, int64_t i) { return *ravlenfv_at_real64_1d(&a, i); }

}  // namespace

void construct_extern_turb(int32_t nlev_max, std::string_view directory) {
  // An overlong directory is reported and the plug-in is not started, since the resize below would
  // otherwise cut the path short.
  if (directory.size() > RAVLENFV_TEXT_LEN) {
    fverror_mod::fverr("construct_extern_turb", "external turbulence model directory longer than 200 characters: " +
                                                    std::string(directory));
    return;
  }
  std::string dir(directory);
  // The text is passed at a fixed length, padded with blanks, so an empty directory arrives as all
  // blanks.
  dir.resize(RAVLENFV_TEXT_LEN, ' ');
  ravlenfv_construct_extern_turb(&log_unit, &nlev_max, dir.data(), RAVLENFV_TEXT_LEN);
}

void destruct_extern_turb() { ravlenfv_destruct_extern_turb(&log_unit); }

void do_extern_turb(fv::farray<float, 2>& Nu, fv::farray<float>& tke, fv::farray<float>& eps, fv::farray<float>& L,
                    float dt, const fv::farray<float, 2>& U, const fv::farray<float>& spf2,
                    const fv::farray<float>& bvf2, const fv::farray<float>& utau_s, const fv::farray<float>& utau_b,
                    const fv::farray<float>& surf_rough, const fv::farray<float>& bot_rough, int32_t NC2,
                    const fv::farray<int32_t>& idx3, const fv::farray<int32_t>& NL, const fv::farray<float>& dZ) {
#pragma omp single
  {
    // This record is a single global shared by all columns, which is why one thread loads, runs
    // and unloads them one after another.
    ravlenfv_turb_column& t = ravlenfv_external_turb::turb;
    const int32_t nu = static_cast<int32_t>(U.extent(1));
    const float hwet = fvglobal_mod::hwet, g = fvglobal_mod::g, kappa = fvglobal_mod::kappa;
    // Zero marks a scalar that is not modelled; the component loop further down starts at 2, so it
    // can never match.
    const int32_t jsal = fvglobal_mod::incl_sal[0] ? fvglobal_mod::jsal : 0;
    const int32_t jtemp = fvglobal_mod::incl_temp[0] ? fvglobal_mod::jtemp : 0;
    bool nan_found = false, unsized = false;
    for (int32_t c = 1; c <= NC2; ++c) {
      const int32_t w = idx3(c), n = NL(c);
      const float h = U(1, w);
      // Skipped columns keep their previous turbulence state and Nu values.
      if (n == 1 || h < hwet) continue;
      if (!column_fits(t, n)) {
        // a plug-in that did not size its column for this many layers cannot take it
        unsized = true;
        continue;
      }
      // Each column has one more face than layers, hence the shift by c - 1. With c = 2, w = 4 and
      // n = 3 the faces run from s = 5 to b = 8.
      const int32_t s = c + w - 1;  // surface face
      const int32_t b = s + n;      // bed face
      t.nlev = n;
      t.depth = h;
      t.dt = dt;
      t.utau_s = utau_s(c);
      t.utau_b = utau_b(c);
      // The wind-dependent roughness counts only once it exceeds the floor of 0.02: with g = 9.81,
      // utau_s = 0.01 gives 0.014 and the floor holds, while 0.02 gives 0.057.
      t.z0s = std::max(1400.0f * utau_s(c) * utau_s(c) / g, std::max(surf_rough(c) / 30.0f, 0.02f));
      if (fvglobal_mod::bot_drag_mod == 1) {
        const double hd = h;
        // Turns a Manning-type coefficient into an equivalent roughness height by inverting the
        // log law at this depth. For h = 1, bot_rough = 0.025, kappa = 0.4 and g = 9.81, ks is
        // about 0.067 and z0b about 0.0022. The 1.0e-6 floor keeps z0b positive when the
        // exponential vanishes.
        const double ks = std::max(
            11.0 * hd *
                std::exp(-static_cast<double>(kappa) * std::pow(hd, static_cast<double>(0.166667f)) /
                         (std::sqrt(static_cast<double>(g)) * static_cast<double>(bot_rough(c)))),
            1.0e-6);
        t.z0b = static_cast<float>(ks) / 30.0f;
      } else {
        // Here bot_rough is already a roughness height.
        t.z0b = bot_rough(c) / 30.0f;
      }
      // With w = 4 and n = 3, layer 1 takes cell 6 at the bed and layer 3 takes cell 4 at the
      // surface.
      for (int32_t j = 1; j <= n; ++j) at(t.dz, j) = dZ(w + n - j);
      for (int32_t k = 0; k <= n; ++k) {
        const int32_t f = b - k;
        at(t.bvf2, k) = bvf2(f);
        at(t.spf2, k) = spf2(f);
        at(t.tke, k) = tke(f);
        at(t.eps, k) = eps(f);
        at(t.L, k) = L(f);
        at(t.num, k) = Nu(2, f);
        // Without temperature or salinity the plug-in still gets a defined starting diffusivity,
        // the viscosity in component 2.
        at(t.nuh, k) = jtemp > 0 ? Nu(jtemp, f) : Nu(2, f);
        at(t.nus, k) = jsal > 0 ? Nu(jsal, f) : Nu(2, f);
      }

      // Takes no column argument: it works on the record filled above, so the loading must be
      // complete before this call.
      ravlenfv_do_extern_turb(&log_unit);

      for (int32_t k = 0; k <= n; ++k) {
        const int32_t f = b - k;
        tke(f) = static_cast<float>(at(t.tke, k));
        eps(f) = static_cast<float>(at(t.eps, k));
        L(f) = static_cast<float>(at(t.L, k));
        const float num = static_cast<float>(at(t.num, k));
        const float nuh = static_cast<float>(at(t.nuh, k));
        const float nus = static_cast<float>(at(t.nus, k));
        bool bad = false;
        for (int32_t m = 2; m <= nu; ++m) {
          // Momentum and any other scalars take the viscosity; component 1 is not written.
          Nu(m, f) = m == jsal ? nus : (m == jtemp ? nuh : num);
          bad = bad || std::isnan(Nu(m, f));
        }
        nan_found = nan_found || bad;
      }
    }
    // Errors are raised once after the loop, not per column, so a NaN has already been stored in
    // Nu by now.
    if (nan_found) fverror_mod::fverr("do_extern_turb", "NaN returned from external turbulence module");
    if (unsized)
      fverror_mod::fverr("do_extern_turb", "external turbulence module column arrays do not hold the model's layers");
  }
}

}  // namespace fvturb_mod
