// Atmosphere record construction and teardown, the check of the heat-budget forcing, the
// compute-library registration and the pull list.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>

#include "atmosphere/fvatmos_mod.hpp"
#include "control/fvctrl_type.hpp"
#include "foundation/fverror_mod.hpp"
#include "foundation/fvglobal_mod.hpp"
#include "foundation/gen_string.hpp"
#include "foundation/ravlen_fvc.hpp"
#include "fvc/RAVLEN_FVC.h"
#include "solver/fvcell_type.hpp"

namespace fvatmos_mod {

// Keeps the heat, light and ice settings as namespace variables, and prepares the atmosphere
// record that the flux routines work on. Construction copies the control record into these
// variables first, since the forcing check and some starting values read them, then sizes arrays
// by the enabled options and fills them. The bulk formulas and the ice budget read the same
// variables directly, so constructing another record changes the settings for all of them.
// Failures are reported through fverr, not a return value. Afterwards cell_view lends pointers
// into the record, which stays their owner.
int32_t lhmodel = 1, lwinput = 2, swinput = 1, wind_cd_model = 1, atm_stab_model = 0;
// Two points (wind speed, drag coefficient) for get_transf_coef_wu, which interpolates between
// them and holds the end values outside. With these defaults a wind of 25 m/s gives 0.0008 +
// (0.00405 - 0.0008) / 50 * 25 = 0.002425.
std::array<float, 4> wind_cd_param = {0.0f, 0.0008f, 50.0f, 0.00405f};
float wind_cd_hmin = 0.01f;
float cp = 4181.3f, cpa = 1005.0f, cln = 0.0013f, csn = 0.0013f, cdn = 0.001f;
float alb_lw = 0.03f, eps_w = 0.96f;
std::array<float, 4> sw_frac = {0.43f, 0.52f, 0.048f, 0.002f}, sw_ksed{};
std::array<float, 2> sw_bed_abs = {0.45f, 0.45f};
float alb_swo = 0.08f;
// Linear and quadratic salinity terms, then the floor that salinity_factor applies. At salinity 35
// the defaults give 1 - 0.016135 - 0.000797 = 0.9831, well above the floor of 0.7.
std::array<float, 3> vp_salinity_params = {0.000461f, 6.51e-7f, 0.7f};
float sw_frac_ice1 = 0.7f, sw_frac_ice2 = 0.3f, lambda_i1 = 1.5f, lambda_i2 = 20.0f, lambda_e1 = 3.75f,
      lambda_e2 = 20.0f, lambda_s1 = 6.0f, lambda_s2 = 20.0f;
float k_i = 2.3f, k_e = 2.0f, k_w = 0.57f, rho_i = 917.0f, rho_e = 890.0f, lfusion = 334000.0f, tm = 0.0f;
// The ice budget clamps the snow density to this range when it starts a pack or adds snowfall, and
// compaction moves the density towards the maximum.
float rho_s_max = 300.0f, rho_s_min = 50.0f;
// With zrefa at 10 the height term of kondo_stability, 1 + log10(10 / zrefa), is exactly 1. The
// sublimation step divides by lv_ct even when the bulk state carries a latent heat computed from
// air temperature.
float lv_ct = 2.4433e6f, sboltz = 5.6697e-8f, c_eps = 9.37e-6f, zrefa = 10.0f, c_gas = 287.03857f,
      mwrw2a = 0.6219706f;
// Indexed by constituent position less one. True leaves the constituent behind when water
// evaporates, so it concentrates; false makes open_water_budget remove it with the water at its
// present concentration. Value initialisation alone would give false, hence the fill.
std::array<bool, 100> evapo_conc_flag = [] {
  std::array<bool, 100> a{};
  a.fill(true);
  return a;
}();
bool initialised = false;

namespace {

constexpr std::string_view sub = "fvatmos_construct";

// Must run before anything that reads the namespace variables, as they otherwise hold the defaults
// above or the settings of an earlier construction.
void copy_settings(const fvctrl_type::fvctrl& c) {
  lhmodel = c.heat_models[0];
  lwinput = c.heat_models[1];
  swinput = c.heat_models[2];
  wind_cd_model = c.heat_models[3];
  atm_stab_model = c.atmospheric_stability_model;
  wind_cd_param = c.wind_stress_parameters;
  wind_cd_hmin = c.wind_cd_hmin;
  cp = c.specific_heat_water;
  cpa = c.specific_heat_air;
  cln = c.bulk_latent_heat_coefficient;
  csn = c.bulk_sensible_heat_coefficient;
  cdn = c.bulk_momentum_coefficient;
  alb_lw = c.longwave_radiation_albedo;
  eps_w = c.water_emissivity;
  sw_frac = c.shortwave_radiation_fractions;
  sw_ksed = c.shortwave_radiation_sediment_extinction_coefficients;
  sw_bed_abs = c.shortwave_radiation_bed_absorption;
  alb_swo = c.shortwave_radiation_albedo;
  vp_salinity_params = c.vapour_pressure_salinity_params;
  sw_frac_ice1 = c.light_fractions_for_ice[0];
  sw_frac_ice2 = c.light_fractions_for_ice[1];
  lambda_i1 = c.blue_ice_extinction_coefficients[0];
  lambda_i2 = c.blue_ice_extinction_coefficients[1];
  lambda_e1 = c.white_ice_extinction_coefficients[0];
  lambda_e2 = c.white_ice_extinction_coefficients[1];
  lambda_s1 = c.snow_extinction_coefficients[0];
  lambda_s2 = c.snow_extinction_coefficients[1];
  k_i = c.blue_ice_conductivity;
  k_e = c.white_ice_conductivity;
  k_w = c.water_conductivity;
  rho_i = c.blue_ice_density;
  rho_e = c.white_ice_density;
  lfusion = c.fusion_latent_heat;
  tm = c.freezing_temperature;
  rho_s_max = c.maximum_snow_density;
  rho_s_min = c.minimum_snow_density;
  // These four come from fixed values, not from the control record, so each construction puts them
  // back to the same numbers.
  lv_ct = 2.4433e6f;
  sboltz = 5.6697e-8f;
  c_eps = 9.37e-6f;
  zrefa = 10.0f;
}

/// Whether a BC block of one of the given types is in the configuration.
bool has_block(const fvctrl_type::fvctrl& ctrl, std::initializer_list<std::string_view> types) {
  // Block numbers start at 1. The loop stops at the smaller of the array size and nbc, so entries
  // beyond the block count are ignored and a count of zero finds nothing.
  for (int64_t i = 1; i <= ctrl.boundary.size() && i <= ctrl.nbc; ++i) {
    const std::string t = gen_string::fit(ctrl.boundary(i).type, 15);
    for (const auto ty : types) {
      if (t == ty) return true;
    }
  }
  return false;
}

/// Short-wave extinction of the cells whose material one of the MATERIAL blocks names; a later
/// block wins.  The block's four values go to the four bands one by one; a band the block leaves
/// empty takes the block's first value.
void material_kd(fvatmos_type::fvatmos& atmos, const fvcell_type::fvcell& cell,
                 const fvctrl_type::fvctrl& ctrl) {
  // Without material blocks or cell materials the extinctions already in kd stay as they are.
  if (!ctrl.material.allocated() || !cell.material.allocated()) return;
  for (int32_t i = 1; i <= cell.NC2; ++i) {
    for (int64_t b = 1; b <= ctrl.material.size(); ++b) {
      const fvctrl_type::material& m = ctrl.material(b);
      const auto& kd = m.shortwave_radiation_extinction_coefficients;
      // An empty value is a NaN, which no equality test would find. An empty first value skips the
      // whole block, because the first value is also the fallback for the other bands.
      if (std::isnan(kd[0])) continue;
      const int32_t g = m.material_group;
      // The group selects the row of cell.material to compare with; a group outside the rows would
      // read beyond the array, so the block is passed over.
      if (g < 1 || g > cell.material.extent(1)) continue;
      const int32_t mid = cell.material(g, i);
      // Zero entries in the id list never match, so a cell whose material is 0 is not caught by
      // unused slots.
      const bool hit =
          std::any_of(m.id.begin(), m.id.end(), [&](int32_t id) { return id != 0 && id == mid; });
      if (!hit) continue;
      for (int32_t band = 1; band <= 4; ++band) {
        const float v = kd[static_cast<size_t>(band - 1)];
        // Block values 0.2, empty, 1.5, empty become 0.2, 0.2, 1.5, 0.2.
        atmos.kd(band, i) = std::isnan(v) ? kd[0] : v;
      }
    }
  }
}

}  // namespace

// An early return leaves the record only partly built, with the reason given to fverr, so a caller
// has to look at the error state before using it.
void fvatmos_construct(fvatmos_type::fvatmos& atmos, const fvcell_type::fvcell& cell,
                       const fvctrl_type::fvctrl& ctrl) {
  // Starts from a default record, so arrays and flags of an earlier construction do not carry over
  // into options that are now off.
  atmos = fvatmos_type::fvatmos{};
  copy_settings(ctrl);
  // The two values are fractions of one amount of light, so together they may not exceed the
  // whole; the defaults sum to 0.9.
  if (sw_bed_abs[0] + sw_bed_abs[1] > 1.0f) {
    fverror_mod::fverr(sub, "Sum of shortwave bed absorption coefficients must not be greater than 1.0.");
    return;
  }
  // The flags outlive the record, so they return to true first; tracers without an entry in the
  // list then concentrate.
  evapo_conc_flag.fill(true);
  const auto& evc = ctrl.trace.evapo_concentrate;
  for (int32_t n = 1; n <= fvglobal_mod::ntrace; ++n) {
    // Turns tracer number n into its position among all constituents: with jtra1 = 6, tracer 2 is
    // position 7 and sets element 6. The bounds test keeps the write inside the 100 flags.
    const int32_t pos = fvglobal_mod::jtra1 + n - 1;
    if (pos >= 1 && pos <= 100 && evc.allocated() && n <= evc.size()) {
      evapo_conc_flag[static_cast<size_t>(pos - 1)] = fv::is_true(evc(n));
    }
  }

  const int32_t nc2 = cell.NC2, nc3 = cell.NC3, nu = fvglobal_mod::nu, np = cell.NC2 + cell.NC3;
  const bool heat = fvglobal_mod::incl_heat, ice = fvglobal_mod::incl_ice;
  bool failed = false;
  // Records a failed allocation and carries on, so one test after the last request covers them
  // all. That test has to stay ahead of the fills below, which write to the arrays.
  auto alloc = [&](auto& a, auto... n) {
    try {
      a.allocate(n...);
    } catch (const std::bad_alloc&) {
      failed = true;
    }
  };
  alloc(atmos.w10, 2, nc2);
  alloc(atmos.cd, nc2);
  // The ice budget reads precipitation for each wet cell without testing the array, so ice needs
  // it even when precipitation itself is off.
  if (fvglobal_mod::incl_precip || ice) alloc(atmos.precip, 2, nc2);
  alloc(atmos.mslp, nc2);
  if (heat) {
    if (fvglobal_mod::jtemp == 0) {
      fverror_mod::fverr(sub, "Heat should not be included if temperature is not simulated");
      return;
    }
    // Reads the model choices from the namespace variables, so it depends on copy_settings having
    // run.
    check_atmos_forcing(ctrl);
    alloc(atmos.kd, 4, nc2);
    for (auto* a : {&atmos.air_temp, &atmos.rel_hum, &atmos.sw_rad, &atmos.lw_rad, &atmos.cloud,
                    &atmos.lw_net, &atmos.evap}) {
      alloc(*a, nc2);
    }
    alloc(atmos.par, np);
  }
  alloc(atmos.ice, nc2);
  if (ice) {
    for (auto* a : {&atmos.snow, &atmos.H_S, &atmos.H_E, &atmos.H_I, &atmos.RHO_S, &atmos.T_o})
      alloc(*a, nc2);
  }
  if (fvglobal_mod::incl_surf_temp_relax) alloc(atmos.surf_temp, nc2);
  alloc(atmos.S, nu, nc3);
  // Holds the amounts of water and heat exchanged with the ice cover in one step, apart from S,
  // which holds rates.
  if (ice) alloc(atmos.S_step, nu, nc3);
  alloc(atmos.utau_s, nc2);
  if (failed) {
    fverror_mod::fverr(sub, "allocate error");
    return;
  }

  atmos.updated = false;
  atmos.t_next = ctrl.t;
  atmos.dt = ctrl.atmospheric_update_dt;
  atmos.t_end = ctrl.end_time;
  atmos.rain_hold.clear();
  // Every cell first gets the global extinctions, and the material blocks then overwrite the cells
  // they name; the reverse order would wipe out the material values.
  if (atmos.kd.allocated()) {
    for (int32_t i = 1; i <= nc2; ++i) {
      for (int32_t b = 1; b <= 4; ++b)
        atmos.kd(b, i) = ctrl.shortwave_radiation_extinction_coefficients[b - 1];
    }
    material_kd(atmos, cell, ctrl);
  }
  // The humidity formulas divide by this pressure, so it needs a sensible value before any
  // pressure forcing arrives.
  atmos.mslp.fill(fvglobal_mod::mslpa);
  if (atmos.RHO_S.allocated()) atmos.RHO_S.fill(rho_s_min);
  // The ice budget adds to this array, so it has to start from zero.
  if (atmos.S_step.allocated()) atmos.S_step.fill(0.0f);
  // surf_temp_relax divides the temperature gap by this time. Keeping it at two update intervals
  // or more limits the correction over one interval to half the gap: for an interval of 900 s and
  // a setting of 600 s it becomes 1800 s.
  atmos.relax_dt = std::max(ctrl.heat_relax_dt, 2.0f * atmos.dt);
  // The ice budget runs inside the heat budget, and ice grows from water cooled by it.
  if (ice && !heat) fverror_mod::fverr(sub, "INCLUDE ICE requires INCLUDE HEAT");
}

// Matches each chosen flux model with the boundary blocks that supply its input. Missing input
// that a formula cannot do without is an error; missing cloud or wind is a warning. The checks do
// not return at the first problem, so one run can report several.
void check_atmos_forcing(const fvctrl_type::fvctrl& ctrl) {
  static constexpr std::string_view csub = "check_atmos_forcing";
  const bool air_temp = has_block(ctrl, {"AIR_TEMP", "AIR_TEMP_GRID"});
  const bool rel_hum = has_block(ctrl, {"REL_HUM", "REL_HUM_GRID"});
  const bool cloud = has_block(ctrl, {"CLOUD", "CLOUD_GRID"});
  if (wind_cd_model < 1 || wind_cd_model > 3) {
    fverror_mod::fverr(csub, "wind stress model not recognised, needs to be 1 to 3");
  }
  if (swinput == 1) {
    if (!has_block(ctrl, {"SW_RAD", "SW_RAD_GRID"})) {
      fverror_mod::fverr(csub,
                         "short wave radiation heat transfer model requires incident short wave radiation "
                         "defined by the user");
    }
  } else if (swinput == 2) {
    if (ctrl.tform == 0) {
      fverror_mod::fverr(csub,
                         "SHORT WAVE RADIATION MODEL == 2 computes the sun's position from the date and the time "
                         "of day, which a run in hours does not have: set TIME FORMAT == ISODATE, or give the "
                         "short wave (SW_RAD) with SHORT WAVE RADIATION MODEL == 1");
    }
    if (!air_temp || !rel_hum) {
      fverror_mod::fverr(csub,
                         "short wave radiation heat transfer model requires air temperature and relative "
                         "humidity defined by the user");
    }
    if (!cloud) {
      fverror_mod::fvwarn(
          "Cloud cover not defined by the user. Clear skies assumed for short wave radiation heat "
          "transfer model");
    }
  } else {
    fverror_mod::fverr(csub, "short wave radiation model not recognised, needs to be 1 or 2");
  }
  // The codes follow the cases of calculate_lw: 1 takes the net flux as given, 2 takes the
  // incoming flux, and 3 to 5 estimate it from air temperature with cloud or humidity.
  switch (lwinput) {
    case 1:
      if (!has_block(ctrl, {"LW_NET", "LW_NET_GRID"})) {
        fverror_mod::fverr(csub,
                           "long wave radiation heat transfer model requires net long wave radiation defined "
                           "by the user");
      }
      break;
    case 2:
      if (!has_block(ctrl, {"LW_RAD", "LW_RAD_GRID"})) {
        fverror_mod::fverr(csub,
                           "long wave radiation heat transfer model requires incident long wave radiation "
                           "defined by the user");
      }
      break;
    case 3:
    case 4:
      if (!air_temp) {
        fverror_mod::fverr(csub,
                           "long wave radiation heat transfer model requires air temperature defined by the "
                           "user");
      }
      // Clear sky is cloud 0, which makes the cloud factor 1 in both models. Full cover, cloud 1,
      // gives 1 + 0.17 = 1.17 in model 3 and 1 - 0.63 = 0.37 in model 4.
      if (!cloud) {
        fverror_mod::fvwarn(
            "Cloud cover not defined by the user. Clear skies assumed for long wave radiation heat "
            "transfer model");
      }
      break;
    case 5:
      if (!air_temp || !rel_hum) {
        fverror_mod::fverr(csub,
                           "long wave radiation heat transfer model requires air temperature and relative "
                           "humidity defined by the user");
      }
      break;
    default:
      fverror_mod::fverr(csub, "long wave radiation model not recognised, needs to be 1 to 5");
      break;
  }
  // Both models need the same two inputs and differ in the vapour pressure formulas: 2 solves for
  // the wet-bulb temperature, 1 uses the Magnus form.
  if (lhmodel == 1 || lhmodel == 2) {
    if (!air_temp || !rel_hum) {
      fverror_mod::fverr(csub,
                         "latent heat transfer model requires air temperature and relative humidity defined "
                         "by the user");
    }
    // A cyclone track does not count as wind here.
    if (!has_block(ctrl, {"W10", "W10_GRID"})) {
      // Latent and sensible heat are both proportional to wind speed, so with no wind both vanish
      // and the long-wave flux remains.
      fverror_mod::fvwarn("Wind speed not defined by the user. Wind velocity assumed to be null");
    }
  } else {
    fverror_mod::fverr(csub, "latent heat transfer model not recognised, needs to be 1 or 2");
  }
}

// S serves as the mark of a constructed record. Assigning a default record releases the arrays, so
// a second call finds S unallocated and returns at once.
void fvatmos_destruct(fvatmos_type::fvatmos& atmos) {
  if (!atmos.S.allocated()) return;
  atmos = fvatmos_type::fvatmos{};
}

// Arrays that the chosen options left unallocated are skipped, so the set of registered names
// varies with the configuration.
void fvatmos_fvcregisterobject(fvatmos_type::fvatmos& atmos, int32_t& status) {
  auto reg = [&](std::string_view name, float* p, int64_t n) {
    const auto cname = ravlen_fvc::fvccstr(name);
    // The size is passed in bytes, four per float: precip over 1000 surface cells has 2000 values,
    // or 8000 bytes.
    const uint64_t bytes = static_cast<uint64_t>(n) * 4u;
    fvcRegisterFieldR(cname.data(), p, &bytes, &status);
  };
  if (atmos.mslp.allocated()) reg("atmos%mslp", atmos.mslp.data(), atmos.mslp.size());
  if (atmos.precip.allocated()) reg("atmos%precip", atmos.precip.data(), atmos.precip.size());
  if (atmos.S.allocated()) reg("atmos%S", atmos.S.data(), atmos.S.size());
  if (atmos.S_step.allocated()) reg("atmos%S_step", atmos.S_step.data(), atmos.S_step.size());
  if (atmos.utau_s.allocated()) reg("atmos%utau_s", atmos.utau_s.data(), atmos.utau_s.size());
}

void fvatmos_pullfieldlist(const fvatmos_type::fvatmos& atmos, fvcell_type::fvcell& cell,
                           const fv::farray<fvbc_type::fvbc>& bc, std::span<float*> list) {
  // When a condition fails the list is left untouched, so its entries keep what the caller put
  // there. The size test guards the three writes below.
  if (fvglobal_mod::hardware_target != 1 || list.size() < 3 || !fvatmos_due(atmos, bc)) return;
  // The heat budgets read these three: depth from U, temperature, salinity and velocity from
  // Uprim, and layer thickness from dZ.
  list[0] = cell.U.data();
  list[1] = cell.Uprim.data();
  list[2] = cell.dZ.data();
}

// The view borrows the arrays: its pointers hold only while the record lives and is not
// constructed again or destructed. The updated flag is a copy, so a view taken earlier does not
// follow later changes.
fvcell_mod::atmos_view cell_view(const fvatmos_type::fvatmos& atmos) {
  fvcell_mod::atmos_view v;
  v.updated = atmos.updated;
  // sources that are all zero are not added
  if (atmos.S.allocated() && !atmos.S_zero) v.S = &atmos.S;
  if (atmos.utau_s.allocated()) v.utau_s = &atmos.utau_s;
  if (atmos.mslp.allocated()) v.mslp = &atmos.mslp;
  if (atmos.precip.allocated()) v.precip = &atmos.precip;
  return v;
}

}  // namespace fvatmos_mod
