// Short-wave radiation: the net short wave entering the surface (from the forcing with a seasonal
// albedo, or a clear-sky value from the sun's position reduced for cloud), split into four bands
// and absorbed layer by layer down the column with Beer's law, part of what reaches the bed
// heating the bottom layer and the rest reflected back up through the column.
#include <algorithm>
#include <cmath>
#include <new>

#include "atmosphere/fvatmos_mod.hpp"
#include "foundation/fverror_mod.hpp"
#include "foundation/fvglobal_mod.hpp"
#include "foundation/util_gen_mod_time.hpp"
#include "solver/fvcell_type.hpp"
#include "solver/fvwater_mod.hpp"

namespace fvatmos_mod {

namespace {

constexpr float pi = 3.1415927f;
constexpr float twopi = 6.2831855f;

/// Water albedo by solar elevation band (rows of 10 degrees) and cloud cover in oktas (columns).
constexpr float alb_par[10][9] = {
    {0.25f, 0.25f, 0.25f, 0.25f, 0.25f, 0.22f, 0.19f, 0.14f, 0.09f},
    {0.25f, 0.25f, 0.25f, 0.25f, 0.25f, 0.22f, 0.19f, 0.14f, 0.09f},
    {0.13f, 0.13f, 0.13f, 0.13f, 0.13f, 0.12f, 0.11f, 0.09f, 0.075f},
    {0.08f, 0.08f, 0.08f, 0.08f, 0.08f, 0.08f, 0.08f, 0.075f, 0.07f},
    {0.06f, 0.06f, 0.06f, 0.06f, 0.06f, 0.065f, 0.065f, 0.068f, 0.07f},
    {0.05f, 0.05f, 0.05f, 0.05f, 0.05f, 0.055f, 0.055f, 0.063f, 0.07f},
    {0.045f, 0.045f, 0.045f, 0.045f, 0.045f, 0.05f, 0.05f, 0.06f, 0.07f},
    {0.04f, 0.04f, 0.04f, 0.04f, 0.04f, 0.045f, 0.05f, 0.06f, 0.07f},
    {0.04f, 0.04f, 0.04f, 0.04f, 0.04f, 0.045f, 0.05f, 0.06f, 0.07f},
    {0.04f, 0.04f, 0.04f, 0.04f, 0.04f, 0.045f, 0.05f, 0.06f, 0.07f},
};

inline float clamp01(float v) { return std::min(std::max(v, 0.0f), 1.0f); }

}  // namespace

fv::farray<float>& sw_scratch(int32_t n, int which) {
  static fv::farray<float> a[2];
  fv::farray<float>& r = a[which == 0 ? 0 : 1];
  // sized once, by one thread; the single's barrier publishes it to the team
#pragma omp single
  {
    if (r.size() != n) {
      try {
        r.allocate(n);
      } catch (const std::bad_alloc&) {
        fverror_mod::fverr("sw_scratch", "allocate error");
      }
    }
  }
  return r;
}

float get_s_e(float doy, bool leap) {
  struct month {
    float first, s0, rate;
  };
  const float c = leap ? 1.0f : 0.0f;
  const month m[12] = {{1.0f, 1426.0f, -0.2f},          {32.0f, 1420.0f, -0.6296296f},
                       {60.0f + c, 1403.0f, -0.76666665f}, {91.0f + c, 1380.0f, -0.76666665f},
                       {121.0f + c, 1360.0f, -0.6666667f}, {152.0f + c, 1340.0f, -0.1724138f},
                       {182.0f + c, 1335.0f, 0.16666667f}, {213.0f + c, 1380.0f, 0.0f},
                       {244.0f + c, 1380.0f, 0.0f},        {274.0f + c, 1380.0f, 0.73333335f},
                       {305.0f + c, 1400.0f, 0.6896552f},  {335.0f + c, 1420.0f, 0.2f}};
  int k = 0;
  for (int j = 1; j < 12; ++j) {
    if (doy >= m[j].first) k = j;
  }
  return m[k].s0 + m[k].rate * (doy - m[k].first);
}

float ice_albedo(float H_S, float H_E, float H_I, float T) {
  const float hi = H_I + H_E;
  float bare;
  if (hi > 0.55f) {
    bare = T <= -5.0f ? 0.6f : (T < 0.0f ? 0.44f - 0.032f * T : 0.44f);
  } else {
    // a cover thinner than the 0.05 m that survives a step is treated as that thin
    bare = 0.08f + 0.44f * std::pow(std::max(hi - 0.05f, 0.0f), 0.28f);
  }
  if (!(H_S > 0.0f)) return bare;
  const float snow = T <= -5.0f ? 0.7f : (T < 0.0f ? 0.5f - 0.04f * T : 0.5f);
  if (H_S < 0.1f) return snow - (0.1f - H_S) / 0.1f * (snow - bare);
  return snow;
}

bool get_net_sw0(fv::farray<float>& sw0, const fvatmos_type::fvatmos& a, int32_t nc2,
                 const fv::farray<double>* solarshade, bool wet_only, const fvcell_type::fvcell* cell) {
  namespace g = fvglobal_mod;
  // Only the sun's position needs the date; an hours run (which has none) is refused model 2 at
  // set-up, and takes model 1's mean albedo.
  float doy = 1.0f, hod = 12.0f;
  bool leap = false;
  const bool dated = g::tform != 0;
  if (dated) {
    util_gen_mod::day_of_the_year(doy, hod, leap, g::t, g::tzero, g::tform);
  } else if (swinput == 2) {
    fverror_mod::fverr("day_of_the_year", "day_of_the_year requires tform == 1");
    return false;
  }
  const bool shade = solarshade != nullptr && solarshade->allocated();
  const bool has_ice = a.ice.allocated() && a.H_I.allocated();
  // Model 1: a seasonal albedo about its mean, largest in the hemisphere's winter (a lower sun
  // reflects more): highest at the start of the year in the north and at mid-year in the south,
  // with no swing on the equator.
  float season = 0.0f;
  if (dated && g::lat != 0.0f) {
    season = 0.02f * std::sin(twopi * doy / 365.0f + (g::lat > 0.0f ? 1.5707964f : -1.5707964f));
  }
  const float A1 = alb_swo + season;
  // Model 2: the sun's elevation at the model time (taken as local solar time) and at noon.
  float sin_a = 0.0f, elev = 0.0f, noon = 0.0f, S0 = 0.0f;
  if (swinput == 2) {
    S0 = get_s_e(doy, leap);
    const float G = twopi * doy / (leap ? 366.0f : 365.0f);
    const float dec = 0.006918f - 0.399912f * std::cos(G) + 0.070257f * std::sin(G) - 0.006758f * std::cos(2.0f * G) +
                      0.000907f * std::sin(2.0f * G) - 0.002697f * std::cos(3.0f * G) + 0.00148f * std::sin(3.0f * G);
    const float phi = g::lat * pi / 180.0f, H = (hod - 12.0f) / 12.0f * pi;
    sin_a = std::max(std::sin(phi) * std::sin(dec) + std::cos(phi) * std::cos(dec) * std::cos(H), 0.0f);
    elev = std::asin(sin_a) * 180.0f / pi;
    const float sin_n = std::min(std::sin(phi) * std::sin(dec) + std::cos(phi) * std::cos(dec), 1.0f);
    noon = std::asin(sin_n) * 180.0f / pi;
  }
#pragma omp for schedule(static)
  for (int32_t i = 1; i <= nc2; ++i) {
    if (wet_only && !(cell->U(1, cell->idx3(i)) > g::hwet)) continue;
    const bool covered = has_ice && fv::is_true(a.ice(i));
    const float Ai = covered ? ice_albedo(a.H_S(i), a.H_E(i), a.H_I(i), a.T_o(i)) : 0.0f;
    float sw;
    if (swinput == 2) {
      float eA, eSA;
      get_wet_bulb(a.air_temp(i), a.mslp(i), a.rel_hum(i), eA, eSA);
      // clear sky (Zillman), reduced for cloud (Reed)
      float Q = S0 * sin_a * sin_a / (eA * (sin_a + 2.7f) * 1e-5f + 1.085f * sin_a + 0.1f);
      const float C = a.cloud.allocated() ? clamp01(a.cloud(i)) : 0.0f;
      if (8.0f * C > 2.0f) Q = Q * (1.0f - 0.62f * C + 0.0019f * noon);
      float A = Ai;
      if (!covered) {
        const int j = static_cast<int>(8.0f * C);
        const int r = std::min(static_cast<int>(elev / 10.0f), 9);
        // linear in the elevation from this band's value to the next band's, so the albedo has
        // no jump at a band edge
        A = alb_par[r][j];
        if (r >= 1 && r < 9) A = A + (alb_par[r + 1][j] - A) * (elev - 10.0f * static_cast<float>(r)) / 10.0f;
      }
      sw = (1.0f - A) * Q;
      if (shade) sw = sw * static_cast<float>((*solarshade)(i));
      sw = std::max(sw, 0.0f);
    } else {
      sw = (1.0f - (covered ? Ai : A1)) * a.sw_rad(i);
      if (shade) sw = sw * static_cast<float>((*solarshade)(i));
    }
    sw0(i) = sw;
  }
  return true;
}

void distribute_sw(fvatmos_type::fvatmos& a, const fvcell_type::fvcell& cell, const fv::farray<float>& sw,
                   const fv::farray<double>* bioshade) {
  namespace g = fvglobal_mod;
  const int32_t nc2 = cell.NC2, jt = g::jtemp, js = g::jsal;
  const bool sed = g::incl_sed[0] && g::nsed > 0, bio = bioshade != nullptr && bioshade->allocated();
  const float hwet = g::hwet;
  const float a1 = sw_bed_abs[0], a2 = sw_bed_abs[1];
  auto density = [&](int32_t salt_cell, int32_t temp_cell) {
    const float s = js >= 1 ? cell.Uprim(js, salt_cell) : 0.0f;
    return fvwater_mod::unesco_sgl(s, cell.Uprim(jt, temp_cell));
  };
#pragma omp for schedule(static)
  for (int32_t i = 1; i <= nc2; ++i) {
    const int32_t c = cell.idx3(i), n = cell.NL(i), p0 = c + i - 1;
    if (!(cell.U(1, c) > hwet)) continue;
    float I[4], kap[4];
    for (int b = 0; b < 4; ++b) I[b] = sw_frac[b] * sw(i);
    a.par(p0) = I[1];
    // downward, each layer with its own extinction
    for (int32_t k = 1; k <= n; ++k) {
      const int32_t ck = c + k - 1;
      float csed = 0.0f;
      if (sed) {
        for (int32_t f = 0; f < g::nsed; ++f) csed += cell.Uprim(g::jsed1 + f, ck);
        csed = std::max(csed, 0.0f);
      }
      for (int b = 0; b < 4; ++b) kap[b] = a.kd(b + 1, i) + (sed ? sw_ksed[b] * csed : 0.0f);
      if (bio) kap[1] += static_cast<float>((*bioshade)(ck));
      float absorbed = 0.0f;
      for (int b = 0; b < 4; ++b) {
        const float J = I[b] * std::exp(-kap[b] * cell.dZ(ck));
        absorbed += I[b] - J;
        I[b] = J;
      }
      a.par(p0 + k) = I[1];
      a.S(jt, ck) += absorbed / density(ck, ck) / cp;
    }
    // at the bed: part heats the bottom layer, part is absorbed by the bed, the rest goes back up
    const int32_t cb = c + n - 1;
    const float reach = I[0] + I[1] + I[2] + I[3];
    a.S(jt, cb) += a2 * reach / density(cb, cb) / cp;
    for (float& v : I) v = (1.0f - a1 - a2) * v;
    // upward, with the bottom layer's extinction throughout
    for (int32_t k = n; k >= 1; --k) {
      const int32_t ck = c + k - 1;
      float absorbed = 0.0f;
      for (int b = 0; b < 4; ++b) {
        const float J = I[b] * std::exp(-kap[b] * cell.dZ(ck));
        absorbed += I[b] - J;
        I[b] = J;
      }
      a.S(jt, ck) += absorbed / density(cb, ck) / cp;
    }
  }
}

void heat_sw(fvatmos_type::fvatmos& atmos, const fvcell_type::fvcell& cell, const light_view& light) {
  fv::farray<float>& sw = sw_scratch(cell.NC2, 0);
  if (sw.size() != cell.NC2) return;  // the scratch could not be sized: the error is recorded
  if (!get_net_sw0(sw, atmos, cell.NC2, light.solarshade, true, &cell)) return;
  distribute_sw(atmos, cell, sw, light.bioshade);
}

}  // namespace fvatmos_mod
