// Phytoplankton model: water-column kinetics, vertical movement, microphytobenthos and light.
#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

#include "libbgm-water/bgm_phytoplankton.hpp"
#include "libbgm-water/bgm_util.hpp"

namespace bgm_phytoplankton {

using namespace bgm_core;
namespace bu = bgm_bio_utils;
using bu::kept;
using bu::releasable;

namespace {

// Works out, one layer at a time, the fluxes of the phytoplankton groups, their vertical
// velocities, the bed microphytobenthos and the light extinction. The water-column step gathers
// each group's rates in a work record, divides the nutrient pools among the groups, cuts growth to
// what was supplied, cuts losses to what each group can lose, and only then writes the fluxes.
// Uptakes are negative and releases positive, as the receiving pool sees them. mobility leaves the
// settling flux in id_psed_phy, which calculate_benthic reads, and calculate_benthic adds to
// diagnostics that calculate assigns, so it relies on both having run for that layer. Rates are
// per second inside and per day in the diagnostics.
constexpr double sec_per_day = 86400.0;
// Redfield C:N:P = 106:16:1 for microphytobenthos and resuspended material.
constexpr double n_per_c_half = 0.07547169811320754;  // to each of the first two nitrogen pools
constexpr double n_per_c = 0.1509433962264151;
constexpr double p_per_c = 0.009433962264150943;

// Unlinked entries (index 0) read as 0 and take no fluxes.
double val(column_list& c, int32_t id, int32_t k) { return id > 0 ? c(id).cell(k) : 0.0; }
double sheet(column_list& c, int32_t id) { return id > 0 ? *c(id).cell_sheet : 0.0; }
// Accumulates, so several groups can feed or draw on the same target.
void add(column_list& c, int32_t id, int32_t k, double f) {
  if (id > 0) c(id).flux_pel(k) += f;
}
// The size check lets a diagnostic list stay empty when its variables were not registered.
void put(column_list& c, const std::vector<int32_t>& ids, size_t i, int32_t k, double v) {
  if (i < ids.size() && ids[i] > 0) c(ids[i]).cell(k) = v;
}
void put(column_list& c, int32_t id, int32_t k, double v) {
  if (id > 0) c(id).cell(k) = v;
}

// A loss that would take the pool below its floor over dtlim is cut to 0.99 of what is above it.
double limit_loss(double f, double above) {
  // With dtlim 900, 10 above the floor and f = -0.02, the loss would be 18, so f becomes -0.99 *
  // 10 / 900 = -0.011 and takes 9.9. A pool already below its floor counts as 0 above it and loses
  // nothing more; gains pass unchanged.
  const double a = std::max(0.0, above);
  return -f * dtlim > a ? -0.99 * a / dtlim : f;
}

// Scales every group's uptake from one pool so that together they take at most 0.99 of it.
template <typename Get>
void limit_pool(size_t n, double conc, Get uptake) {
  double s = 0.0;
  for (size_t i = 0; i < n; ++i) s += uptake(i);
  // Uptakes are negative, hence the sign. With dtlim 900, conc 18 and uptakes -0.02 and -0.01, the
  // demand of 27 exceeds the pool; the total becomes -0.0198, split in the old proportions as
  // -0.0132 and -0.0066. The 1e-10 test keeps a vanishing sum out of the division.
  if (std::abs(s * dtlim) > 1e-10 && -s * dtlim >= conc) {
    for (size_t i = 0; i < n; ++i) uptake(i) = uptake(i) / s * (-0.99 * conc / dtlim);
  }
}

struct group_work {
  // These are relative to the biomass, per second; the uptake, excretion and mortality fields
  // below are already multiplied by it. a_nfix is the part of the nitrogen limitation that
  // fixation makes up for.
  double primprod = 0, respiration = 0, exudation = 0, a_nfix = 0;
  double cuptake = 0, cexcretion = 0, cmortality = 0;
  std::array<double, 4> nuptake{};
  double nexcretion = 0, nmortality = 0;
  std::array<double, 2> puptake{};
  double pexcretion = 0, pmortality = 0;
  double siuptake = 0, siexcretion = 0, simortality = 0;
  // Internal nitrogen and phosphorus: the stored variable if the group carries one, otherwise
  // biomass times the fixed ratio.
  double in = 0, ip = 0;
  // the uptakes before the pools limited them
  double cuptake0 = 0, siuptake0 = 0;
  std::array<double, 4> nuptake0{};
  std::array<double, 2> puptake0{};
};

}  // namespace

// The groups compete for the same pools, so every group's demand must be known before a pool is
// divided. This is why the work is split into successive loops over w and cannot be merged into
// one loop per group.
void bgm_phytoplankton_data_t::calculate(column_list& column, int32_t k) {
  const size_t n = phytos.size();
  const bu::phytos_t groups(phytos);
  const double temp = val(column, id_tem, k), salinity = val(column, id_sal, k), par = val(column, id_par, k);
  const double extc = val(column, id_extc, k), dz = val(column, id_dz, k), io = sheet(column, id_i_0);
  const double frp = do_puptake ? val(column, id_pupttarget[0], k) : 0.0;
  const double no3 = do_nuptake ? val(column, id_nupttarget[0], k) : 0.0;
  const double nh4 = do_nuptake && nnup >= 2 ? val(column, id_nupttarget[1], k) : 0.0;
  const double dic = do_cuptake ? val(column, id_cupttarget, k) : 0.0;
  const double rsi = do_siuptake ? val(column, id_siupttarget, k) : 0.0;
  std::vector<group_work> w(n);

  for (size_t i = 0; i < n; ++i) {
    const bu::phyto_data_t& g = phytos[i];
    // The bio_utils functions count groups from 1, the vectors here from 0.
    const int32_t gi = static_cast<int32_t>(i + 1);
    group_work& x = w[i];
    const double phy = val(column, id_p[i], k);
    const double ft = bgm_util::ftemp_function(g.ft_method, g.t_max, g.t_std, g.theta_growth, g.atn, g.btn, g.ktn,
                                               temp);
    double fnit = 0.0;
    if (g.simindynamics != 0) {
      x.in = val(column, id_in[i], k);
      // Above p0 the limitation follows the internal quota. From p0 down it uses the dissolved
      // nitrogen instead, and at zero biomass, where a quota would divide by zero, fnit stays 0.
      if (g.simindynamics > 1) {
        if (phy > g.p0) fnit = bu::phyto_fn(groups, gi, x.in / phy);
        if (phy > 0.0 && phy <= g.p0) fnit = bu::phyto_fn(groups, gi, std::nullopt, no3 + nh4);
      } else {
        fnit = bu::phyto_fn(groups, gi, std::nullopt, no3 + nh4);
      }
    } else {
      x.in = phy * g.x_ncon;
      fnit = bu::phyto_fn(groups, gi, std::nullopt, no3 + nh4);
    }
    if (g.simnfixation != 0) {
      // The shortfall must be saved before fnit is overwritten: fnit = 0.3 gives a_nfix = 0.7, and
      // nitrogen then no longer limits growth.
      x.a_nfix = 1.0 - fnit;
      fnit = 1.0;
    }
    double fpho = 0.0;
    if (g.simipdynamics != 0) {
      x.ip = val(column, id_ip[i], k);
      // Same scheme as for nitrogen: quota above p0, dissolved phosphorus at or below it, and 0
      // without biomass.
      if (g.simipdynamics > 1) {
        if (phy > g.p0) fpho = bu::phyto_fp(groups, gi, x.ip / phy);
        if (phy > 0.0 && phy <= g.p0) fpho = bu::phyto_fp(groups, gi, std::nullopt, frp);
      } else {
        fpho = bu::phyto_fp(groups, gi, std::nullopt, frp);
      }
    } else {
      x.ip = phy * g.x_pcon;
      fpho = bu::phyto_fp(groups, gi, std::nullopt, frp);
    }
    const double fsil = bu::phyto_fsi(groups, gi, rsi);
    const double fi = bu::photosynthesis_irradiance(g.lightmodel, g.i_k, g.i_s, par, extc, io, dz);
    x.primprod = g.r_growth * ft * bu::findmin(fi, fnit, fpho, fsil);
    // Fixation costs growth. With k_nfix = 0.6 and a_nfix = 0.7 the factor is 0.6 + 0.3 * 0.4 =
    // 0.72; it runs from 1 with no fixation down to k_nfix when fixation covers everything.
    if (g.simnfixation != 0) x.primprod *= g.k_nfix + (1.0 - x.a_nfix) * (1.0 - g.k_nfix);
    x.respiration = bu::bio_respiration(g.r_resp, g.theta_resp, temp);
    const double fsal = bu::phyto_salinity(groups, gi, salinity);
    // A negative saltol makes salinity act on growth, any other value on respiration. This must
    // come before the exudation, which is a fraction of the growth after salinity.
    if (g.saltol < 0) x.primprod *= fsal;
    else x.respiration *= fsal;
    x.exudation = x.primprod * g.f_pr;
    // At the minimum biomass the losses stop but growth goes on, so a group can recover from p0.
    if (phy <= g.p0) {
      x.respiration = 0.0;
      x.exudation = 0.0;
    }
    x.cuptake = -x.primprod * phy;
    // Respiration splits three ways. With k_fres = 0.6 and k_fdom = 0.5, a loss of 1 sends 0.6 to
    // the inorganic carbon flux further down, 0.2 to excretion and 0.2 to mortality. Exudation
    // goes wholly to excretion.
    x.cexcretion = (g.k_fdom * (1.0 - g.k_fres) * x.respiration + x.exudation) * phy;
    x.cmortality = (1.0 - g.k_fdom) * (1.0 - g.k_fres) * x.respiration * phy;
    // The dynamic quota divides by the biomass: an empty group takes up nothing.
    if (phy > 0.0 || (g.simindynamics != 2 && g.simipdynamics != 2)) {
      double pnf = 0.0;
      bu::phyto_internal_nitrogen(groups, gi, do_n2uptake, phy, x.in, x.primprod, ft, no3, nh4, x.a_nfix,
                                  x.respiration, x.exudation, pnf, x.nuptake, x.nexcretion, x.nmortality);
      bu::phyto_internal_phosphorus(groups, gi, npup, phy, x.ip, x.primprod, ft, frp, x.respiration, x.exudation,
                                    x.puptake, x.pexcretion, x.pmortality);
    }
    if (g.simsiuptake > 0) {
      x.siuptake = -x.primprod * g.x_sicon * phy;
      // No silica leaves through k_fres, so the whole respiration is divided between excretion and
      // mortality, unlike carbon.
      x.siexcretion = (g.k_fdom * x.respiration + x.exudation) * g.x_sicon * phy;
      x.simortality = (1.0 - g.k_fdom) * x.respiration * g.x_sicon * phy;
    }
    // A group without phosphorus has no finite N:P; 0 stands for that.
    put(column, id_ntop[i], k, x.ip != 0.0 ? x.in / x.ip : 0.0);
    if (diag_level >= 10) {
      put(column, id_ft, i, k, ft);
      put(column, id_fi, i, k, fi);
      put(column, id_fnit, i, k, fnit);
      put(column, id_fpho, i, k, fpho);
      put(column, id_fsil, i, k, fsil);
      put(column, id_fsal, i, k, fsal);
    }
  }

  // The demands must be copied before limit_pool overwrites them; the ratio of the two later tells
  // what share each pool could give.
  for (group_work& x : w) {
    x.cuptake0 = x.cuptake;
    x.siuptake0 = x.siuptake;
    x.nuptake0 = x.nuptake;
    x.puptake0 = x.puptake;
  }
  if (do_puptake) limit_pool(n, frp, [&](size_t i) -> double& { return w[i].puptake[0]; });
  if (do_nuptake) {
    limit_pool(n, no3, [&](size_t i) -> double& { return w[i].nuptake[0]; });
    limit_pool(n, nh4, [&](size_t i) -> double& { return w[i].nuptake[1]; });
  }
  if (do_cuptake) limit_pool(n, dic, [&](size_t i) -> double& { return w[i].cuptake; });
  if (do_siuptake) limit_pool(n, rsi, [&](size_t i) -> double& { return w[i].siuptake; });
  // Elements are conserved.  A group whose carbon, silica or fixed-quota nitrogen or phosphorus
  // a pool could not fully supply grows by the smallest share any of them gave, and takes that
  // share of each.  (Dynamic quotas take their nutrients apart from the growth.)
  for (size_t i = 0; i < n; ++i) {
    const bu::phyto_data_t& g = phytos[i];
    group_work& x = w[i];
    // (a pool that is not linked gives its element from outside the model, unlimited)
    double sh = 1.0;
    if (do_cuptake && id_cupttarget > 0) sh = std::min(sh, kept(x.cuptake, x.cuptake0));
    if (do_siuptake && id_siupttarget > 0 && g.simsiuptake > 0)
      sh = std::min(sh, kept(x.siuptake, x.siuptake0));
    if (do_nuptake && g.simindynamics < 2) {
      // Only the first two nitrogen entries were limited by a pool above, so only they can hold
      // growth back.
      for (int c = 0; c < std::min(nnup, 2); ++c) {
        if (id_nupttarget[c] > 0) sh = std::min(sh, kept(x.nuptake[c], x.nuptake0[c]));
      }
    }
    if (do_puptake && id_pupttarget[0] > 0 && g.simipdynamics < 2)
      sh = std::min(sh, kept(x.puptake[0], x.puptake0[0]));
    if (sh >= 1.0) continue;
    x.primprod *= sh;
    // Scaling restarts from the unlimited demand. If carbon gave 0.8 and nitrogen 0.5, carbon must
    // end at 0.5 of its demand to match the growth; scaling the limited value would give 0.4.
    x.cuptake = x.cuptake0 * sh;
    x.siuptake = x.siuptake0 * sh;
    if (g.simindynamics < 2) {
      for (size_t c = 0; c < 4; ++c) x.nuptake[c] = x.nuptake0[c] * sh;
    }
    if (g.simipdynamics < 2) {
      for (size_t c = 0; c < 2; ++c) x.puptake[c] = x.puptake0[c] * sh;
    }
  }

  // Taken after the supply limits but before the floors below, so the loss terms show the values
  // before the floor cut. Uptakes keep their negative sign here.
  if (diag_level >= 10) {
    for (size_t i = 0; i < n; ++i) {
      const group_work& x = w[i];
      const double phy = val(column, id_p[i], k), kf = phytos[i].k_fres;
      const double nup = x.nuptake[0] + x.nuptake[1] + x.nuptake[2] + x.nuptake[3];
      put(column, id_phygppc, i, k, x.cuptake * sec_per_day);
      put(column, id_phyrspc, i, k, -phy * x.respiration * kf * sec_per_day);
      put(column, id_phyexcc, i, k, x.cexcretion * sec_per_day);
      put(column, id_phymorc, i, k, x.cmortality * sec_per_day);
      put(column, id_phygppn, i, k, nup * sec_per_day);
      put(column, id_phyrspn, i, k, -x.in * x.respiration * kf * sec_per_day);
      put(column, id_phyexcn, i, k, x.nexcretion * sec_per_day);
      put(column, id_phymorn, i, k, x.nmortality * sec_per_day);
      put(column, id_phygppp, i, k, x.puptake[0] * sec_per_day);
      put(column, id_phyrspp, i, k, -x.ip * x.respiration * kf * sec_per_day);
      put(column, id_phyexcp, i, k, x.pexcretion * sec_per_day);
      put(column, id_phymorp, i, k, x.pmortality * sec_per_day);
    }
  }

  double ncp = 0.0, tphy = 0.0, tchla = 0.0, tin = 0.0, tip = 0.0;
  double sum_c = 0.0, sum_n1 = 0.0, sum_n2 = 0.0, sum_n4 = 0.0, sum_p = 0.0;
  for (size_t i = 0; i < n; ++i) {
    const bu::phyto_data_t& g = phytos[i];
    // A copy: the cuts made below stay local to this loop and leave w as it was.
    group_work x = w[i];
    const double phy = val(column, id_p[i], k);
    // What a pool cannot lose it does not release: where the floor cuts a group's loss, each of
    // its releases is cut by the same share, so the pools receive what the group gave.
    const double cgain = x.primprod * phy, closs = (x.respiration + x.exudation) * phy;
    // Biomass may fall no lower than p0. For a gain of 1 and a loss of 5 whose net -4 is cut to
    // -2, the group gives up 3 of 5, so its releases shrink to 0.6.
    const double fc = limit_loss(cgain - closs, phy - g.p0);
    const double lc = releasable(cgain, closs, fc);
    add(column, id_p[i], k, fc);
    x.respiration *= lc;
    x.cexcretion *= lc;
    x.cmortality *= lc;
    x.siexcretion *= lc;
    x.simortality *= lc;
    x.nexcretion *= lc;
    x.nmortality *= lc;
    x.pexcretion *= lc;
    x.pmortality *= lc;
    if (id_in[i] > 0) {
      const double gain = -(x.nuptake[0] + x.nuptake[1] + x.nuptake[2] + x.nuptake[3]);
      // The floor is the smallest store the present biomass needs, phy * x_nmin. The carbon share
      // lc has to be applied first, because this net flux is built from the releases already
      // reduced by it.
      const double f = limit_loss(gain - x.nexcretion - x.nmortality, x.in - phy * g.x_nmin);
      const double ln = releasable(gain, x.nexcretion + x.nmortality, f);
      x.nexcretion *= ln;
      x.nmortality *= ln;
      add(column, id_in[i], k, f);
    }
    if (id_ip[i] > 0) {
      const double gain = -(x.puptake[0] + x.puptake[1]);
      const double f = limit_loss(gain - x.pexcretion - x.pmortality, x.ip - phy * g.x_pmin);
      const double lp = releasable(gain, x.pexcretion + x.pmortality, f);
      x.pexcretion *= lp;
      x.pmortality *= lp;
      add(column, id_ip[i], k, f);
    }
    if (id_rho[i] > 0) {
      // Density rises in light along a saturating curve, about 0.63 * c1 at par = i_k, and loses
      // c3 both in light and in darkness.
      add(column, id_rho[i], k, par > 0.0 ? g.c1 * (1.0 - std::exp(-par / g.i_k)) - g.c3 : -g.c3);
      bgm_column_t& r = column(id_rho[i]);
      if (r.cell(k) > max_rho || r.cell(k) < min_rho) {
        // Out of range, the density itself is set to the bound and its flux cleared, which also
        // discards the change added just above.
        r.cell(k) = r.cell(k) > max_rho ? max_rho : min_rho;
        r.flux_pel(k) = 0.0;
      }
    }
    if (do_puptake) {
      for (int32_t c = 0; c < npup; ++c) add(column, id_pupttarget[c], k, x.puptake[static_cast<size_t>(c)]);
    }
    if (do_nuptake) {
      // nnup may be at most 4, the length of both arrays; likewise npup at most 2.
      for (int32_t c = 0; c < nnup; ++c) add(column, id_nupttarget[c], k, x.nuptake[static_cast<size_t>(c)]);
    }
    // Net exchange with the carbon pool, using respiration already cut by lc. Uptake -5 and a
    // respired part of 2 give r = -3: the carbon pool loses 3, the id_doupttarget pool gains 3 and
    // ncp rises by 3.
    const double r = x.cuptake + x.respiration * g.k_fres * phy;
    if (do_cuptake) add(column, id_cupttarget, k, r);
    if (do_douptake) add(column, id_doupttarget, k, -r);
    ncp -= r;
    if (do_siuptake) add(column, id_siupttarget, k, x.siuptake);
    if (do_pmort) add(column, id_pmorttarget, k, x.pmortality);
    if (do_nmort) add(column, id_nmorttarget, k, x.nmortality);
    if (do_cmort) add(column, id_cmorttarget, k, x.cmortality);
    if (do_simort) add(column, id_simorttarget, k, x.simortality);
    if (do_pexc) add(column, id_pexctarget, k, x.pexcretion);
    if (do_nexc) add(column, id_nexctarget, k, x.nexcretion);
    if (do_cexc) add(column, id_cexctarget, k, x.cexcretion);
    if (do_siexc) add(column, id_siexctarget, k, x.siexcretion);
    tphy += phy;
    // A biomass of 10 with xcc = 50 gives 10 / 50 * 12 = 2.4. Values of xcc up to 0.1 are not used
    // as a divisor; the ratio then comes from temperature, light and growth.
    if (g.xcc > 0.1) {
      tchla += phy / g.xcc * 12.0;
    } else {
      tchla += phy * (0.003 + 0.0154 * std::exp(0.05 * temp) * std::exp(0.059 * par) * x.primprod);
    }
    tin += x.in;
    tip += x.ip;
    sum_c += x.cuptake;
    sum_n1 += x.nuptake[0];
    sum_n2 += x.nuptake[1];
    sum_n4 += x.nuptake[3];
    sum_p += x.puptake[0] + x.puptake[1];
  }
  // Assigned, not added, so each call starts the totals afresh before the bed adds its part. The
  // minus turns negative uptake into positive production.
  put(column, id_gpp, k, -sum_c * sec_per_day);
  put(column, id_ncp, k, ncp * sec_per_day);
  put(column, id_nup1, k, -sum_n1 * sec_per_day);
  put(column, id_nup2, k, -sum_n2 * sec_per_day);
  put(column, id_nup4, k, -sum_n4 * sec_per_day);
  put(column, id_pup, k, -sum_p * sec_per_day);
  put(column, id_cup, k, -sum_c * sec_per_day);
  put(column, id_chl, k, tchla);
  put(column, id_tin, k, tin);
  put(column, id_tip, k, tip);
  if (diag_level >= 10) {
    put(column, id_ppr, k, -999.0);
    put(column, id_npr, k, -999.0);
    put(column, id_dpar, k, par);
    put(column, id_tphy, k, tphy);
  }
}

// Chooses one velocity per group by its settling mode, negative downward, and adds up the biomass
// flux for the bed. An unlisted mode leaves the group at rest.
void bgm_phytoplankton_data_t::mobility(column_list& column, int32_t k, col_view mob) {
  put(column, id_psed_phy, k, 0.0);
  const double dz = val(column, id_dz, k);
  double set = 0.0;
  for (size_t i = 0; i < phytos.size(); ++i) {
    const bu::phyto_data_t& g = phytos[i];
    const double phy = val(column, id_p[i], k);
    const double rho_w = val(column, id_dens, k);
    double v = 0.0;
    switch (g.settling) {
      case 1: v = g.w_p; break;
      case 2: {
        double t = val(column, id_tem, k);
        // Scales w_p to the water: half the viscosity doubles the speed, and at 0.001002 and 998.2
        // the result is w_p itself.
        v = g.w_p * (0.001002 / bgm_util::water_viscosity(t)) * (rho_w / 998.2);
        break;
      }
      case 3: {
        double t = val(column, id_tem, k);
        const double rho_p = id_rho[i] > 0 ? val(column, id_rho[i], k) : g.rho_phy;
        // Stokes' law. A 1e-5 m cell of 1050 in water of 1000 with viscosity 0.001 gets about
        // -2.7e-6 m/s; the negative divisor makes denser cells sink and lighter ones rise.
        v = 9.807 * g.d_phy * g.d_phy * (rho_p - rho_w) / (-18.0 * bgm_util::water_viscosity(t));
        break;
      }
      case 4: {
        const double q = phy != 0.0 ? val(column, id_in[i], k) / phy : 0.0;
        const double par = val(column, id_par, k);
        if (g.f1 * g.x_nmax > q) v = -g.w_p;
        else if (g.f2 * g.x_nmax < q && par > g.i_k) v = g.w_p;
        // Comes last so that it overrides either direction near the surface. In darkness both
        // sides are 0 and the test fails, so movement goes on at night.
        if (par > 0.95 * sheet(column, id_i_0)) v = 0.0;
        break;
      }
      default: break;
    }
    // The density and the internal stores must travel at the speed of their cells, or the quotas
    // would drift away from the biomass.
    for (int32_t id : {id_p[i], id_rho[i], id_in[i], id_ip[i]}) {
      if (id > 0) mob(id) = v;
    }
    if (diag_level >= 10) {
      // A layer without thickness has no settling rate per volume.
      const double rate = dz > 0.0 ? v / dz * sec_per_day : 0.0;
      put(column, id_vvel, i, k, v * sec_per_day);
      put(column, id_physedc, i, k, phy * rate);
      put(column, id_physedn, i, k, (id_in[i] > 0 ? val(column, id_in[i], k) : phy * g.x_ncon) * rate);
      put(column, id_physedp, i, k, (id_ip[i] > 0 ? val(column, id_ip[i], k) : phy * g.x_pcon) * rate);
    }
    // Summed per day and negative when sinking; calculate_benthic depends on both the unit and the
    // sign.
    set += sec_per_day * v * phy;
  }
  put(column, id_psed_phy, k, set);
}

void bgm_phytoplankton_data_t::calculate_benthic(column_list& column, int32_t k) {
  if (do_mpb <= 0) return;
  const double zone = sheet(column, id_sedzone), io = sheet(column, id_i_0);
  const double temp = val(column, id_tem, k), extc = val(column, id_extc, k), par = val(column, id_par, k);
  const double dz = val(column, id_dz, k);
  const bool held = do_mpb == 2;  // biomass given from outside, not changed here
  const double mpb = held ? sheet(column, id_d_mpb) : sheet(column, id_mpb);
  const double set = val(column, id_psed_phy, k);
  const double fi = bu::photosynthesis_irradiance(3, i_kmpb, i_kmpb, par, extc, io, dz);
  // Growth falls linearly as the mat fills: at three quarters of mpb_max a quarter remains. The
  // min keeps it from going negative above mpb_max, which must not be zero. The temperature factor
  // is 1 at 20 degrees.
  const double prod = r_mpbg * fi * std::pow(theta_mpb_growth, temp - 20.0) *
                      (1.0 - std::min(mpb, mpb_max) / mpb_max);
  const double resp = r_mpbr * std::pow(theta_mpb_resp, temp - 20.0);
  const double flux = (prod - resp) * mpb;
  // set is negative for sinking cells, so subtracting it adds them to the mat: -86.4 per day
  // becomes +0.001 per second.
  if (!held && id_mpb > 0) *column(id_mpb).flux_ben += flux - set / sec_per_day;
  // Per-volume diagnostics of the bottom layer; a layer without thickness shows none.
  const double inv_dz = dz > 0.0 ? 1.0 / dz : 0.0;
  auto diag_add = [&](int32_t id, double v) {
    if (id > 0) column(id).cell(k) += v;
  };
  diag_add(id_gpp, prod * mpb * inv_dz * sec_per_day);
  diag_add(id_ncp, flux * inv_dz * sec_per_day);
  if (do_douptake && !held) add(column, id_doupttarget, k, flux);
  if (do_cuptake) {
    if (!held) add(column, id_cupttarget, k, -flux);
    diag_add(id_cup, -flux * inv_dz * sec_per_day);
  }
  if (do_nuptake) {
    if (!held) {
      // A net growth of 106 takes 8 from each of the two pools; a net loss reverses the sign and
      // returns nitrogen.
      add(column, id_nupttarget[0], k, -n_per_c_half * flux);
      if (nnup >= 2) add(column, id_nupttarget[1], k, -n_per_c_half * flux);
    }
    diag_add(id_nup1, -flux * inv_dz * n_per_c_half * sec_per_day);
    diag_add(id_nup2, -flux * inv_dz * n_per_c_half * sec_per_day);
  }
  if (do_puptake) {
    if (!held) add(column, id_pupttarget[0], k, -p_per_c * flux);
    diag_add(id_pup, -flux * inv_dz * p_per_c * sec_per_day);
  }
  double resus = 0.0;
  if (n_zones > 0 && bgm_util::in_zone_set(zone, active_zones) && id_l_resus > 0) {
    double s = 0.0;
    for (double r : resuspension) s += r;
    resus = s * sheet(column, id_l_resus);
    if (!held && id_mpb > 0) *column(id_mpb).flux_ben -= resus;
    if (s > 0.0) {
      for (size_t i = 0; i < phytos.size(); ++i) {
        // Shares follow the group weights: weights 1 and 3 with a sheet value of 2 give resus = 8,
        // split into 2 and 6. The list needs an entry for every group.
        const double r = resuspension[i] / s * resus;
        add(column, id_p[i], k, r);
        // The group has a single nitrogen store, so it receives the full ratio, not the half used
        // for each dissolved pool.
        if (id_in[i] > 0) add(column, id_in[i], k, n_per_c * r);
        if (id_ip[i] > 0) add(column, id_ip[i], k, p_per_c * r);
        if (diag_level >= 10) {
          // These ids are used without the check that put makes, so at diag_level 10 or more each
          // group must have them registered.
          column(id_physedc[i]).cell(k) += r * inv_dz * sec_per_day;
          if (id_in[i] > 0) column(id_physedn[i]).cell(k) += r * inv_dz * n_per_c * sec_per_day;
          if (id_ip[i] > 0) column(id_physedp[i]).cell(k) += r * inv_dz * p_per_c * sec_per_day;
        }
      }
    }
  }
  auto sheet_put = [&](int32_t id, double v) {
    if (id > 0) *column(id).cell_sheet = v;
  };
  // A held biomass was read from this same sheet, so it is not written back.
  if (!held) sheet_put(id_d_mpb, mpb);
  sheet_put(id_d_bpp, prod * mpb * sec_per_day);
  sheet_put(id_d_bcp, resp * mpb * sec_per_day);
  // Net gain of the bed from the water per day; set is per day already, resus is not.
  sheet_put(id_d_mpbv, -set - resus * sec_per_day);
  sheet_put(id_d_res, resus * sec_per_day);
}

// Adds to the value passed in, so contributions made earlier by others are kept.
void bgm_phytoplankton_data_t::light_extinction(column_list& column, int32_t k, double& extinction) {
  for (size_t i = 0; i < phytos.size(); ++i) extinction += phytos[i].kephy * val(column, id_p[i], k);
}

}  // namespace bgm_phytoplankton
