// Organic matter model: settling of the particulate pools and the exchange with the sediment.
#include <algorithm>
#include <cmath>

#include "libbgm-water/bgm_organic_matter.hpp"
#include "libbgm-water/bgm_util.hpp"

namespace bgm_organic_matter {

using namespace bgm_core;

namespace {

// Moves particulate matter down through the water and exchanges matter between the lowest water
// and the bed. mobility works out the settling speeds and, for pools without a linked variable,
// stores the resulting sedimentation rate. calculate_benthic turns that rate back into a flux, so
// it relies on mobility having run for the same layer. Fluxes are positive into the water, and the
// sediment pools receive the opposite sign.
constexpr double sec_per_day = 86400.0;
double bed_om_fraction = 0.01;  // organic fraction of resuspended bed material, kept between calls

}  // namespace

void bgm_organic_matter_data_t::mobility(column_list& col, int32_t k, col_view mob) {
  const double h = col(id_dz).cell(k);
  double v = 0.0, vc = 0.0;
  if (settling == 2 || settling == 3) {
    const double rho = col(id_rho).cell(k);
    double t = col(id_temp).cell(k);
    const double mu = bgm_util::water_viscosity(t);
    if (settling == 2) {
      // Scales the given speed from water at 20 degrees, with viscosity 0.001002 and density
      // 998.2, to the present water. Twice the viscosity halves the speed.
      v = w_pom * 0.001002 * rho / (mu * 998.2);
      vc = w_cpom * 0.001002 * rho / (mu * 998.2);
    } else {
      // Stokes' law, negative for sinking; particles lighter than water get a positive speed and
      // rise. A diameter of 0.00001 m, 100 kg/m3 excess density and viscosity 0.001 give about
      // -0.47 m per day.
      v = -(d_pom * d_pom * 9.807 * (rho_pom - rho) / (18.0 * mu));
      vc = simrpools ? d_cpom * d_cpom * 9.807 * (rho_cpom - rho) / (-18.0 * mu) : 0.0;
    }
  } else if (settling != 0) {
    v = w_pom;
    vc = w_cpom;
  }
  // The three elements share one speed, so settling does not separate them.
  mob(id_poc) = mob(id_pon) = mob(id_pop) = v;
  if (simrpools) mob(id_cpom) = vc;
  if (diag_level >= 2) {
    col(id_pom_vvel).cell(k) = v * sec_per_day;
    if (simrpools) col(id_cpom_vvel).cell(k) = vc * sec_per_day;
  }
  // Only the model's own diagnostic is written; a linked variable is left alone. Dividing by the
  // thickness makes it a change per volume.
  if (!use_psed_link_poc) col(id_psed_poc).cell(k) = col(id_poc).cell(k) * (v / h) * sec_per_day;
  if (!use_psed_link_pon) col(id_psed_pon).cell(k) = col(id_pon).cell(k) * (v / h) * sec_per_day;
  if (!use_psed_link_pop) col(id_psed_pop).cell(k) = col(id_pop).cell(k) * (v / h) * sec_per_day;
  if (simrpools && id_psed_cpom > 0) col(id_psed_cpom).cell(k) = (vc / h) * col(id_cpom).cell(k) * sec_per_day;
}

void bgm_organic_matter_data_t::calculate_benthic(column_list& col, int32_t k) {
  const double h = col(id_dz).cell(k), t = col(id_temp).cell(k);
  const double o = use_oxy ? col(id_oxy).cell(k) : 300.0;
  const double ft = std::pow(theta_sed_dom, t - 20.0);
  // Without oxygen and without a half-saturation the release runs unlimited.
  const double fdo = ksed_dom + o == 0.0 ? 1.0 : ksed_dom / (o + ksed_dom);
  // Without a link, the fixed flux is already per second and is scaled by oxygen and temperature.
  // A linked constant is scaled likewise, but a linked variable is used as it stands. Linked
  // values are per day.
  auto dissolved = [&](bool linked, int32_t id, double fixed) {
    if (!linked) return fixed * fdo * ft;
    const double v = *col(id).cell_sheet;
    return bgm_is_const_var(id) ? v * fdo * ft / sec_per_day : v / sec_per_day;
  };
  const double f_doc = dissolved(use_fsed_link_doc, id_fsed_doc, fsed_doc);
  const double f_don = dissolved(use_fsed_link_don, id_fsed_don, fsed_don);
  const double f_dop = dissolved(use_fsed_link_dop, id_fsed_dop, fsed_dop);
  if (resuspension == 1) bed_om_fraction = sedimentomfrac;
  // Mode 2 takes the fraction from the sheet diagnostic if there is one and otherwise keeps the
  // last value.
  if (resuspension == 2) bed_om_fraction = id_sedomfr > 0 ? *col(id_sedomfr).cell_sheet : bed_om_fraction;
  const double f = resuspension >= 3 ? 0.01 : bed_om_fraction;
  const double rr = resuspension >= 1 && id_l_resus > 0 ? *col(id_l_resus).cell_sheet : 0.0;
  auto particulate = [&](bool linked, int32_t id, double x, double molar) {
    if (linked) return *col(id).cell_sheet / sec_per_day;
    // Organic share times element share gives the element's mass, then mmol through the molar
    // mass: rr = 1, f = 0.01 and x = 0.6 give 0.5 for carbon.
    return resuspension >= 1 ? rr * f * x * 1000.0 / molar : 0.0;
  };
  const double f_poc = particulate(use_fsed_link_poc, id_fsed_poc, xsc, 12.0);
  const double f_pon = particulate(use_fsed_link_pon, id_fsed_pon, xsn, 14.0);
  const double f_pop = particulate(use_fsed_link_pop, id_fsed_pop, xsp, 30.91);
  col(id_doc).flux_pel(k) += f_doc;
  col(id_don).flux_pel(k) += f_don;
  col(id_dop).flux_pel(k) += f_dop;
  col(id_poc).flux_pel(k) += f_poc;
  col(id_pon).flux_pel(k) += f_pon;
  col(id_pop).flux_pel(k) += f_pop;
  auto sedimentation = [&](bool linked, int32_t pool, int32_t own) {
    // The second branch undoes the conversion made in mobility. With h = 2, speed -0.00001 and
    // concentration 10, the diagnostic is -4.32, which returns here as -0.0001.
    return linked ? std::max(0.0, col(pool).cell(k)) * w_pom : h / sec_per_day * col(own).cell(k);
  };
  const double p_poc = sedimentation(use_psed_link_poc, id_poc, id_psed_poc);
  const double p_pon = sedimentation(use_psed_link_pon, id_pon, id_psed_pon);
  const double p_pop = sedimentation(use_psed_link_pop, id_pop, id_psed_pop);
  if (diag_level >= 2) {
    *col(id_swi_poc).cell_sheet = (p_poc + f_poc) * sec_per_day;
    *col(id_swi_doc).cell_sheet = f_doc * sec_per_day;
    *col(id_swi_pon).cell_sheet = (f_pon + p_pon) * sec_per_day;
    *col(id_swi_don).cell_sheet = f_don * sec_per_day;
    *col(id_swi_pop).cell_sheet = (f_pop + p_pop) * sec_per_day;
    *col(id_swi_dop).cell_sheet = f_dop * sec_per_day;
    *col(id_swi_poc_r).cell_sheet = f_poc * sec_per_day;
    *col(id_swi_pon_r).cell_sheet = f_pon * sec_per_day;
    *col(id_swi_pop_r).cell_sheet = f_pop * sec_per_day;
  }
  // Subtracting makes the bed gain what settles, as that term is negative, and lose what is
  // released.
  if (simsedimentom >= 1) {
    *col(id_sed_poc).flux_ben -= p_poc + f_poc;
    *col(id_sed_pon).flux_ben -= f_pon + p_pon;
    *col(id_sed_pop).flux_ben -= f_pop + p_pop;
    *col(id_sed_doc).flux_ben -= f_doc;
    *col(id_sed_don).flux_ben -= f_don;
    *col(id_sed_dop).flux_ben -= f_dop;
    if (diag_level >= 1) {
      *col(id_sed_toc).cell_sheet = *col(id_sed_poc).cell_sheet + *col(id_sed_doc).cell_sheet;
      *col(id_sed_ton).cell_sheet = *col(id_sed_pon).cell_sheet + *col(id_sed_don).cell_sheet;
      *col(id_sed_top).cell_sheet = *col(id_sed_pop).cell_sheet + *col(id_sed_dop).cell_sheet;
    }
  }
}

}  // namespace bgm_organic_matter
