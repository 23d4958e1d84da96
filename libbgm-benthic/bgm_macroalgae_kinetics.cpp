// Kinetics shared by both macroalgae models: water column, bed, Cladophora, movement and
// shading, one algorithm for both records; where the models differ the code says so at the step.
// The templates are instantiated for both model records at the end of the file.
#include <algorithm>
#include <array>
#include <cmath>

#include "libbgm-benthic/bgm_macroalgae.hpp"
#include "libbgm-benthic/bgm_macroalgae2.hpp"
#include "libbgm-benthic/bgm_macroalgae_common.hpp"
#include "libbgm-water/bgm_util.hpp"

namespace bgm_macroalgae_common {

using namespace bgm_core;
using bgm_bio_utils::kept;
using bgm_bio_utils::phyto_data_t;
using bgm_bio_utils::releasable;

namespace {

constexpr double sec_per_day = 86400.0;

// Salinity tolerance of macroalgae, a trapezium: none up to 5, rising to full at 18, full to
// 40, falling to none at `top` (65 for sea lettuce in the water, 85 for algae on the bed).
double salinity_window(double s, double top) {
  if (s <= 5.0) return 0.0;
  if (s <= 18.0) return (s - 5.0) / 13.0;
  if (s <= 40.0) return 1.0;
  if (s <= top) return 1.0 - (s - 40.0) / (top - 40.0);
  if (s > top) return 0.0;
  return 1.0;  // not a number
}

// Growth of attached Cladophora, a fit to P(t, l) with t the running temperature average over
// 35 degC and l the light over 1235 W m-2.
double cgm_growth_polynomial(double t, double l) {
  return (((3.343594 - 1.74229 * t + 1.304549 * l) * t + (-2.358428 - 5.60928 * l + 2.618247 * l * l)) * t +
          (0.6610416 + 4.662903 * l - 3.9145 * l * l + 0.870546 * l * l * l)) *
             t +
         (-0.07171732 + 0.4797417 * l - 2.75911 * l * l + 3.372881 * l * l * l - 1.207573 * l * l * l * l);
}

// Rates of one group in one layer [s-1, or mmol m-3 s-1 (m-2 on the bed) for the element terms].
struct group_rates {
  double primprod = 0, respiration = 0, exudation = 0, a_nfix = 0;
  double cuptake = 0, cexcretion = 0, cmortality = 0;
  std::array<double, 4> nuptake{};
  double nexcretion = 0, nmortality = 0;
  std::array<double, 2> puptake{};
  double pexcretion = 0, pmortality = 0;
  double siuptake = 0, siexcretion = 0, simortality = 0;
};

// Keeps a removal over dtlim to 0.99 of what can go.
double guard(double f, double available, double dtlim) {
  const double a = std::max(0.0, available);
  if (-f * dtlim > a) return -0.99 * a / dtlim;
  return f;
}

// The flux of an internal nutrient pool, its uptakes (negative entries) less its releases, kept
// by the guard above the pool's floor `above`; the releases are cut by the share the guard left.
template <size_t N>
double internal_pool(const std::array<double, N>& uptake, double& excretion, double& mortality, double above,
                     double dtlim) {
  double gain = 0.0;
  for (double u : uptake) gain -= u;
  const double f = guard(gain - excretion - mortality, above, dtlim);
  const double l = releasable(gain, excretion + mortality, f);
  excretion *= l;
  mortality *= l;
  return f;
}

// Shares out 0.99 of a pool over dtlim among the groups, in proportion to their demand, when
// together they would take more.
template <typename Get>
void limit_pool(std::vector<group_rates>& r, double pool, double dtlim, Get get) {
  double s = 0.0;
  for (group_rates& g : r) s += get(g);
  if (std::fabs(s * dtlim) > 1e-10 && -s * dtlim >= pool) {
    for (group_rates& g : r) get(g) = (get(g) / s) * (-0.99 * pool / dtlim);
  }
}

// Adds a group's uptakes, excretion and mortality to the linked pools of layer k; `respired`
// is the carbon respired to the inorganic pool [mmol C m-3 s-1].  A gap in the numbered uptake
// targets has index 0 and is passed over.
template <class D>
void exchange(const D& d, column_list& column, int32_t k, const group_rates& q, double respired) {
  auto add = [&](bool on, int32_t id, double rate) {
    if (on && id > 0) column(id).flux_pel(k) += rate;
  };
  for (int32_t j = 0; j < d.npup; ++j)
    add(d.do_puptake, d.id_pupttarget[static_cast<size_t>(j)], q.puptake[static_cast<size_t>(j)]);
  for (int32_t j = 0; j < d.nnup; ++j)
    add(d.do_nuptake, d.id_nupttarget[static_cast<size_t>(j)], q.nuptake[static_cast<size_t>(j)]);
  const double net_c = q.cuptake + respired;
  add(d.do_cuptake, d.id_cupttarget, net_c);
  add(d.do_douptake, d.id_doupttarget, -net_c);  // one mole of oxygen per mole of carbon
  add(d.do_pmort, d.id_pmor, q.pmortality);
  add(d.do_nmort, d.id_nmor, q.nmortality);
  add(d.do_cmort, d.id_cmor, q.cmortality);
  add(d.do_pexc, d.id_pexr, q.pexcretion);
  add(d.do_nexc, d.id_nexr, q.nexcretion);
  add(d.do_cexc, d.id_cexr, q.cexcretion);
  if constexpr (is_second<D>) {
    add(d.do_siuptake, d.id_siupttarget, q.siuptake);
    add(d.do_simort, d.id_simorttarget, q.simortality);
    add(d.do_siexc, d.id_siexctarget, q.siexcretion);
  }
}

// The first model feeds the pools back only when asked; the second always does.
template <class D>
bool feeds_back(const D& d) {
  if constexpr (is_second<D>)
    return true;
  else
    return d.simmalgfeedback;
}

// Limitation by one nutrient in the group's internal-pool mode `dynamics`: below mode 2, or
// with biomass at or below its minimum, the dissolved pool limits; with more biomass the
// internal ratio; without biomass nothing grows.  `limit(ratio, pool)` is the helper of the
// nutrient, given one of the two.
template <typename Limit>
double nutrient_factor(int32_t dynamics, double p0, double phy, double internal, double pool, Limit limit) {
  if (dynamics < 2 || (phy > 0.0 && phy <= p0)) return limit(std::nullopt, pool);
  if (phy > p0) return limit(internal / phy, std::nullopt);
  return 0.0;
}

double nitrogen_factor(const std::vector<phyto_data_t>& malgs, int32_t grp, double phy, double in,
                       double din) {
  const phyto_data_t& g = malgs[static_cast<size_t>(grp - 1)];
  return nutrient_factor(g.simindynamics, g.p0, phy, in, din,
                         [&](std::optional<double> r, std::optional<double> c) {
                           return bgm_bio_utils::phyto_fn(malgs, grp, r, c);
                         });
}

double phosphorus_factor(const std::vector<phyto_data_t>& malgs, int32_t grp, double phy, double ip,
                         double frp) {
  const phyto_data_t& g = malgs[static_cast<size_t>(grp - 1)];
  return nutrient_factor(g.simipdynamics, g.p0, phy, ip, frp,
                         [&](std::optional<double> r, std::optional<double> c) {
                           return bgm_bio_utils::phyto_fp(malgs, grp, r, c);
                         });
}

// Values of the first uptake targets in layer k, 0 where a switch is off or a target missing.
struct pools {
  double n1 = 0, n2 = 0, frp = 0;
};
template <class D>
pools uptake_pools(const D& d, column_list& column, int32_t k) {
  auto at = [&](bool on, int32_t id) { return on && id > 0 ? column(id).cell(k) : 0.0; };
  return {at(d.do_nuptake, d.id_nupttarget[0]), at(d.do_nuptake && d.nnup > 1, d.id_nupttarget[1]),
          at(d.do_puptake, d.id_pupttarget[0])};
}

// Keeps a bed group's uptakes within what the bottom layer holds: each linked pool gives at most
// 0.99 of what the groups before it left (`left`: nitrate, ammonium, phosphate, inorganic carbon
// per m2) over dtlim.  A group short of carbon or of a fixed-quota nutrient grows by the smallest
// share the pools gave and takes that share of each; internal pools take their share apart.
template <class D>
void limit_bed_uptake(const D& d, const phyto_data_t& g, group_rates& q, std::array<double, 4>& left,
                      double dtlim) {
  auto share = [&](bool linked, double want, double pool) {
    const double most = 0.99 * std::max(0.0, pool) / dtlim;
    return linked && -want > most ? most / -want : 1.0;
  };
  const double sn1 = share(d.do_nuptake && d.id_nupttarget[0] > 0, q.nuptake[0], left[0]);
  const double sn2 = share(d.do_nuptake && d.nnup > 1 && d.id_nupttarget[1] > 0, q.nuptake[1], left[1]);
  const double sp = share(d.do_puptake && d.id_pupttarget[0] > 0, q.puptake[0], left[2]);
  double sh = share(d.do_cuptake && d.id_cupttarget > 0, q.cuptake, left[3]);
  if (g.simindynamics < 2) {
    sh = std::min({sh, sn1, sn2});
  } else {
    q.nuptake[0] *= sn1;
    q.nuptake[1] *= sn2;
  }
  if (g.simipdynamics < 2) sh = std::min(sh, sp);
  else q.puptake[0] *= sp;
  if (sh < 1.0) {
    q.primprod *= sh;
    q.cuptake *= sh;
    if (g.simindynamics < 2)
      for (double& u : q.nuptake) u *= sh;
    if (g.simipdynamics < 2)
      for (double& u : q.puptake) u *= sh;
  }
  left[0] += q.nuptake[0];
  left[1] += q.nuptake[1];
  left[2] += q.puptake[0];
  left[3] += q.cuptake;
}

}  // namespace

template <class D>
void water_kinetics(D& d, column_list& column, int32_t k, const module_state& m) {
  auto cell = [&](int32_t id) -> double& { return column(id).cell(k); };
  auto flux = [&](int32_t id) -> double& { return column(id).flux_pel(k); };
  // The first model keeps its totals at the lower diagnostic levels; the second always.
  const bool totals = is_second<D> || m.diag_level >= 1, rates = is_second<D> || m.diag_level >= 2;
  int32_t id_net = 0;
  if constexpr (is_second<D>)
    id_net = d.id_ncp;
  else
    id_net = d.id_nmp;
  if (!is_second<D> && totals) cell(d.id_tin) = cell(d.id_tip) = 0.0;
  if (rates) cell(d.id_gpp) = cell(d.id_pup) = cell(d.id_nup) = cell(id_net) = 0.0;

  const double temp = cell(d.id_tem), sal = cell(d.id_sal), par = cell(d.id_par), extc = cell(d.id_extc),
               dz = cell(d.id_dz);
  const double i0 = *column(d.id_i_0).cell_sheet;
  const pools pl = uptake_pools(d, column, k);
  const double dic = d.do_cuptake && d.id_cupttarget > 0 ? cell(d.id_cupttarget) : 0.0;
  double si = 0.0;
  if constexpr (is_second<D>) si = d.do_siuptake && d.id_siupttarget > 0 ? cell(d.id_siupttarget) : 0.0;
  const bool diag_groups = m.diag_level >= 10;

  const std::vector<phyto_data_t>& malgs = d.malgs;
  const size_t n = malgs.size();
  std::vector<group_rates> r(n);
  for (size_t i = 0; i < n; ++i) {
    const phyto_data_t& g = malgs[i];
    const int32_t grp = static_cast<int32_t>(i + 1);
    // The second model's attached Cladophora has no water-column rates at all.
    if (is_second<D> && grp == d.simcgm) continue;
    group_rates& q = r[i];
    const double phy = cell(d.id_p[i]);
    double fsal = 1.0, fi = 0.0, fn = 0.0, fp = 0.0, ft = 0.0;
    double in = phy * g.x_ncon, ip = phy * g.x_pcon;
    if (grp == d.simcgm) {
      // Attached Cladophora does not grow in the water column; what drifts only respires.
      q.respiration = bgm_bio_utils::bio_respiration(g.r_resp, g.theta_resp, temp);
    } else {
      ft = bgm_util::ftemp_function(g.ft_method, g.t_max, g.t_std, g.theta_growth, g.atn, g.btn, g.ktn, temp);
      if (g.p_name == "ulva") fsal = salinity_window(sal, 65.0);
      if (g.simindynamics != 0) in = cell(d.id_in[i]);
      fn = nitrogen_factor(malgs, grp, phy, in, pl.n1 + pl.n2);
      if (g.simnfixation != 0) {
        q.a_nfix = 1.0 - fn;
        fn = 1.0;
      }
      if (g.simipdynamics != 0) ip = cell(d.id_ip[i]);
      fp = phosphorus_factor(malgs, grp, phy, ip, pl.frp);
      fi = bgm_bio_utils::photosynthesis_irradiance(g.lightmodel, g.i_k, g.i_s, par, extc, i0, dz);
      q.primprod = fsal * ft * bgm_bio_utils::findmin(fi, fn, fp, 1.0) * g.r_growth;
      if (g.simnfixation != 0) q.primprod *= (1.0 - q.a_nfix) * (1.0 - g.k_nfix) + g.k_nfix;
      q.respiration = bgm_bio_utils::bio_respiration(g.r_resp, g.theta_resp, temp);
      q.exudation = q.primprod * g.f_pr;
    }
    if (phy <= g.p0) q.respiration = q.exudation = 0.0;
    q.cuptake = -q.primprod * phy;
    q.cexcretion = (g.k_fdom * (1.0 - g.k_fres) * q.respiration + q.exudation) * phy;
    q.cmortality = (1.0 - g.k_fdom) * (1.0 - g.k_fres) * q.respiration * phy;
    double pnf = 0.0;
    bgm_bio_utils::phyto_internal_nitrogen(malgs, grp, d.do_n2uptake, phy, in, q.primprod, ft, pl.n1, pl.n2,
                                           q.a_nfix, q.respiration, q.exudation, pnf, q.nuptake, q.nexcretion,
                                           q.nmortality);
    bgm_bio_utils::phyto_internal_phosphorus(malgs, grp, d.npup, phy, ip, q.primprod, ft, pl.frp,
                                             q.respiration, q.exudation, q.puptake, q.pexcretion,
                                             q.pmortality);
    if (is_second<D> && g.simsiuptake > 0) {
      q.siuptake = -q.primprod * g.x_sicon * phy;
      q.siexcretion = (g.k_fdom * q.respiration + q.exudation) * g.x_sicon * phy;
      q.simortality = (1.0 - g.k_fdom) * q.respiration * g.x_sicon * phy;
    }
    if (!diag_groups) continue;
    if constexpr (is_second<D>) {
      cell(d.id_ntop[i]) = ip > 0.0 ? in / ip : 0.0;  // no phosphorus, no ratio to show
      cell(d.id_fsil[i]) = 1.0;                       // silica never limits growth
    } else {
      cell(d.id_c2p[i]) = phy / std::max(ip, g.x_pmin * g.p0);
      cell(d.id_c2n[i]) = phy / std::max(in, g.x_nmin * g.p0);
      cell(d.id_n2p[i]) = in / std::max(ip, g.x_pmin * g.p0);
    }
    cell(d.id_ft[i]) = ft;
    cell(d.id_fi[i]) = fi;
    cell(d.id_fnit[i]) = fn;
    cell(d.id_fpho[i]) = fp;
    cell(d.id_fsal[i]) = fsal;
  }

  const std::vector<group_rates> wanted = r;
  if (d.do_puptake && d.id_pupttarget[0] > 0)
    limit_pool(r, pl.frp, m.dtlim, [](group_rates& q) -> double& { return q.puptake[0]; });
  if (d.do_nuptake && d.id_nupttarget[0] > 0)
    limit_pool(r, pl.n1, m.dtlim, [](group_rates& q) -> double& { return q.nuptake[0]; });
  if (d.do_nuptake && d.nnup > 1 && d.id_nupttarget[1] > 0)
    limit_pool(r, pl.n2, m.dtlim, [](group_rates& q) -> double& { return q.nuptake[1]; });
  if (d.do_cuptake && d.id_cupttarget > 0)
    limit_pool(r, dic, m.dtlim, [](group_rates& q) -> double& { return q.cuptake; });
  if constexpr (is_second<D>) {
    if (d.do_siuptake && d.id_siupttarget > 0)
      limit_pool(r, si, m.dtlim, [](group_rates& q) -> double& { return q.siuptake; });
  }
  // A group whose carbon, silica or fixed-quota nitrogen or phosphorus a pool could not fully
  // supply grows by the smallest share any of them gave and takes that share of each, so that
  // what the pools give is what the biomass gains.  (Internal pools take their nutrients apart
  // from the growth.)
  for (size_t i = 0; i < n; ++i) {
    const phyto_data_t& g = malgs[i];
    group_rates& q = r[i];
    const group_rates& q0 = wanted[i];
    double sh = 1.0;
    if (d.do_cuptake && d.id_cupttarget > 0) sh = std::min(sh, kept(q.cuptake, q0.cuptake));
    if constexpr (is_second<D>) {
      if (d.do_siuptake && d.id_siupttarget > 0 && g.simsiuptake > 0)
        sh = std::min(sh, kept(q.siuptake, q0.siuptake));
    }
    if (d.do_nuptake && g.simindynamics < 2) {
      for (size_t c = 0; c < static_cast<size_t>(std::min(d.nnup, 2)); ++c)
        if (d.id_nupttarget[c] > 0) sh = std::min(sh, kept(q.nuptake[c], q0.nuptake[c]));
    }
    if (d.do_puptake && d.id_pupttarget[0] > 0 && g.simipdynamics < 2)
      sh = std::min(sh, kept(q.puptake[0], q0.puptake[0]));
    if (sh >= 1.0) continue;
    q.primprod = q0.primprod * sh;
    q.cuptake = q0.cuptake * sh;
    q.siuptake = q0.siuptake * sh;
    if (g.simindynamics < 2)
      for (size_t c = 0; c < 4; ++c) q.nuptake[c] = q0.nuptake[c] * sh;
    if (g.simipdynamics < 2)
      for (size_t c = 0; c < 2; ++c) q.puptake[c] = q0.puptake[c] * sh;
  }

  double tin = 0.0, tip = 0.0, tphy = 0.0;
  double s_cup = 0.0, s_nup = 0.0, s_pup = 0.0, s_net = 0.0;
  for (size_t v = 0; v < n; ++v) {
    const phyto_data_t& g = malgs[v];
    group_rates q = r[v];
    const double phy = cell(d.id_p[v]);
    // What the floor keeps a group from losing it does not release: each release is cut by the
    // share the guard left, so the pools receive what the group gave.
    const double cgain = q.primprod * phy, closs = (q.respiration + q.exudation) * phy;
    const double fc = guard(cgain - closs, phy - g.p0, m.dtlim);
    const double lc = releasable(cgain, closs, fc);
    flux(d.id_p[v]) += fc;
    for (double* x : {&q.respiration, &q.cexcretion, &q.cmortality, &q.siexcretion, &q.simortality,
                      &q.nexcretion, &q.nmortality, &q.pexcretion, &q.pmortality})
      *x *= lc;
    double in = phy * g.x_ncon, ip = phy * g.x_pcon;
    if (g.simindynamics != 0) {
      in = cell(d.id_in[v]);
      flux(d.id_in[v]) += internal_pool(q.nuptake, q.nexcretion, q.nmortality, in - phy * g.x_nmin, m.dtlim);
    }
    if (g.simipdynamics != 0) {
      ip = cell(d.id_ip[v]);
      flux(d.id_ip[v]) += internal_pool(q.puptake, q.pexcretion, q.pmortality, ip - phy * g.x_pmin, m.dtlim);
    }
    if (d.id_rho[v] > 0) {
      const double rate = par > 0.0 ? (1.0 - std::exp(-par / g.i_k)) * g.c1 - g.c3 : -g.c3;
      flux(d.id_rho[v]) += rate;
      double& rho = cell(d.id_rho[v]);
      if (rho > d.max_rho || rho < d.min_rho) {
        flux(d.id_rho[v]) = 0.0;
        rho = std::clamp(rho, d.min_rho, d.max_rho);
      }
    }
    if (feeds_back(d)) exchange(d, column, k, q, g.k_fres * q.respiration * phy);
    tin += in;
    tip += ip;
    tphy += phy;
    s_cup += q.cuptake;
    s_nup += q.nuptake[0] + q.nuptake[1] + q.nuptake[2] + q.nuptake[3];
    s_pup += q.puptake[0] + q.puptake[1];
    s_net += q.primprod - q.respiration - q.exudation;
  }
  if (totals) {
    cell(d.id_tin) = tin;
    cell(d.id_tip) = tip;
  }
  if (rates) {
    cell(d.id_gpp) += s_cup * sec_per_day;
    cell(d.id_nup) += s_nup * sec_per_day;
    cell(d.id_pup) += s_pup * sec_per_day;
    cell(id_net) += s_net * tphy * sec_per_day;
  }
}

template <class D>
void cladophora_growth(D& d, column_list& column, int32_t k, int32_t cgm, const module_state& m, double& pf,
                       double& rf, double& pu, double& nu, double& mag_in, double& mag_ip) {
  auto cell = [&](int32_t id) -> double& { return column(id).cell(k); };
  auto sheet = [&](int32_t id) -> double& { return *column(id).cell_sheet; };
  const size_t i = static_cast<size_t>(cgm - 1);
  const phyto_data_t& g = d.malgs[i];
  pf = rf = pu = nu = 0.0;
  mag_in = mag_ip = 0.0;
  if (!bgm_util::in_zone_set(sheet(d.id_sedzone), d.active_zones)) return;
  const bool diag_groups = m.diag_level >= 10;
  const double b = sheet(d.id_pben[i]), extc = cell(d.id_extc), dz = cell(d.id_dz), temp = cell(d.id_tem);
  // The first model takes no negative light; the second takes it as given.
  const double par = is_second<D> ? cell(d.id_par) : std::max(0.0, cell(d.id_par));
  const double i0 = is_second<D> ? sheet(d.id_i_0) : std::max(0.0, sheet(d.id_i_0));
  // Canopy from the dry weight [g m-2]: height [m] and self-shading [m-1].  The first model
  // converts carbon by the group's content, the second by a fixed 4 g dry weight per g C.
  double x = 0.0;
  if constexpr (is_second<D>)
    x = b * 12.0 / 1000.0 * 4.0;
  else
    x = g.xcc > 0.0 ? b * 0.012 / g.xcc : 0.0;
  const double h = 0.01467 * std::pow(x, 0.425), k_c = 7.84 * std::pow(x, 0.24);
  // The first model lights the canopy top from the layer top down to the canopy and the
  // canopy over its height; the second takes the path over the whole layer.
  const double above = is_second<D> ? dz - h : std::max(0.0, dz - h), path = is_second<D> ? dz : h;
  const double i_top = std::max(0.0, std::min(i0, par * std::exp(-extc * above)));
  const double i_bot = std::max(0.0, i_top * std::exp(-(extc + k_c) * path));
  if constexpr (!is_second<D>) {
    if (diag_groups) {
      cell(d.id_dextc) = k_c;
      sheet(d.id_dhgt) = h;
      sheet(d.id_dpar) = i_top;
    }
  }
  mag_in = g.simindynamics != 0 ? sheet(d.id_inben[i]) : b * g.x_ncon;
  mag_ip = g.simipdynamics != 0 ? sheet(d.id_ipben[i]) : b * g.x_pcon;
  double& tavg = sheet(d.id_tem_avg);
  tavg = (95.0 / 96.0) * tavg + (1.0 / 96.0) * temp;
  const double tn = tavg / 35.0;
  double fp = 0.0;
  if (i0 > 10.0) {
    const double q = b > 0.0 ? mag_ip / b : 0.0;
    fp = q > 0.0 ? 1.0 - g.x_pmin / q : 0.0;
    if (diag_groups) sheet(d.id_fpho_ben[i]) = fp;
    double& lavg = sheet(d.id_par_avg);
    lavg = (47.0 / 48.0) * lavg + (1.0 / 48.0) * i_top;
    // Space left for growth on a crowded bed, from the carrying capacity under the light
    // average [mmol C m-2]; the first model scales its average by 4.83 and thins only a dense,
    // well-lit bed.
    double lf = 1.0, e = lavg;
    if constexpr (is_second<D>) {
      lf = std::clamp(1.0 - b / std::max((1.18 * lavg - 58.7) * 0.25 * 1000.0 / 12.0, g.p0), 0.0, 1.0);
    } else {
      e = 4.83 * lavg;
      if (b > 100.0 && e > 60.0)
        lf = std::clamp(1.0 - b / ((1.18 * e - 58.7) * g.xcc * 1000.0 / 12.0), 0.0, 1.0);
    }
    if (diag_groups) sheet(d.id_fi_ben[i]) = lf;
    if (!is_second<D> && diag_groups) sheet(d.id_fsal_ben[i]) = i_bot / std::max(i_top, 1.0);
    pf = cgm_growth_polynomial(tn, std::min(600.0, e) / 1235.0) * g.r_growth * 5.43 * fp * lf;
  } else {
    rf = is_second<D> ? (0.0025 * tavg + 0.1) * 0.151 / sec_per_day : (0.025 * tavg + 0.1) * g.r_resp;
  }
  const double tf = tavg < 18.0 ? std::exp((tavg - 18.0) / 39.0) : std::exp(-(tavg - 18.0) / 18.75);
  if (diag_groups) sheet(d.id_ft_ben[i]) = tf;
  // Uptake slows as the phosphorus quota fills above its minimum.  Both models bound the
  // excess quota below by 0, so that the coefficient stays in 0 .. 1 of the maximum rate.
  const double q2 = b > 0.0 ? mag_ip / b : (is_second<D> ? 0.0 : g.x_pmin);
  constexpr double kq = 0.0336 / 31.0;
  const pools pl = uptake_pools(d, column, k);
  const double p_sat = g.k_p + pl.frp > 0.0 ? pl.frp / (g.k_p + pl.frp) : 0.0;
  pu = tf * g.r_puptake * p_sat * kq / (std::max(0.0, q2 - g.x_pmin) + kq);
  if constexpr (is_second<D>)
    nu = b > 0.0 ? mag_in / b : 0.0;
  else
    nu = 16.0 * pu;
  if (!is_second<D> && diag_groups) sheet(d.id_fnit_ben[i]) = 1.0;
  if (g.simindynamics != 0) {
    sheet(d.id_inben[i]) = 0.9 * g.x_nmax * b;
    mag_in = sheet(d.id_inben[i]);
  }
  const double l2 = std::min(600.0, i_bot) / 1235.0;
  const double gain = g.r_growth * cgm_growth_polynomial(tn, l2) * 5.43 * fp - rf;
  if constexpr (is_second<D>) {
    if (b > 0.1) sheet(d.id_slough_trig) += gain / 96.0;
  } else {
    if (b > g.p0) sheet(d.id_slough_trig) += gain * sec_per_day / 96.0;
  }
}

template <class D>
void cladophora_slough(D& d, column_list& column, int32_t cgm, const module_state& m, double slough_rate,
                       double& hf) {
  auto sheet = [&](int32_t id) -> double& { return *column(id).cell_sheet; };
  const phyto_data_t& g = d.malgs[static_cast<size_t>(cgm - 1)];
  const double b = sheet(d.id_pben[static_cast<size_t>(cgm - 1)]);
  double& savg = sheet(d.id_tau_avg);
  double& trig = sheet(d.id_slough_trig);
  savg = 0.875 * savg + 0.125 * std::min(sheet(d.id_taub), 100.0);
  const double g0 = trig;
  if (g0 > 0.0) trig = 0.0;
  hf = 0.0;
  if constexpr (is_second<D>) {
    // A rate of 1 s-1 or more would take all the mat, and more, within one step: the most
    // that goes is 0.95 of it over the guard time.
    const double most = 0.95 / m.dtlim;
    double h = 0.0;
    if (g0 < -0.4) {
      h = 1.0;
      trig = 0.0;
    }
    if (b > 0.1 && g0 < -0.001 && savg > d.slough_stress) {
      h = (savg - d.slough_stress) * 0.001 * b /
          std::max((1.18 * sheet(d.id_par_avg) - 58.7) * 0.25 * 1000.0 / 12.0, g.p0);
    }
    hf = std::min(most, h);
    (void)slough_rate;
  } else {
    (void)m;
    constexpr double most = 0.95 / 900.0;  // the most that goes in one 15-minute step [s-1]
    if (d.slough_stress > g0) {
      hf = most;
      trig = 0.0;
    } else if (b > g.p0 && g0 < -0.001 && savg > g.tau_0) {
      const double cap = std::max((1.18 * 4.83 * sheet(d.id_par_avg) - 58.7) * g.xcc * 1000.0 / 12.0, g.p0);
      const double r = std::min(1.0, cap > 0.0 ? b / cap : 1.0);
      const double h = (savg - g.tau_0) * r * slough_rate / sec_per_day;
      hf = h * 900.0 > 0.95 ? most : h;
      trig *= 0.5;
    }
  }
}

template <class D>
void bed_kinetics(D& d, column_list& column, int32_t k, const module_state& m) {
  auto cell = [&](int32_t id) -> double& { return column(id).cell(k); };
  auto sheet = [&](int32_t id) -> double& { return *column(id).cell_sheet; };
  auto pel = [&](int32_t id) -> double& { return column(id).flux_pel(k); };
  auto ben = [&](int32_t id) -> double& { return *column(id).flux_ben; };
  const double extc = cell(d.id_extc), dz = cell(d.id_dz);
  const bool active = bgm_util::in_zone_set(sheet(d.id_sedzone), d.active_zones);
  const bool totals = is_second<D> || m.diag_level >= 1, diag_groups = m.diag_level >= 10;
  if (totals) sheet(d.id_mag_ben) = sheet(d.id_min_ben) = sheet(d.id_mip_ben) = 0.0;
  if constexpr (is_second<D>) {
    if (diag_groups) {
      // Percent of the layer-top light left 8 cm above the bed.
      cell(d.id_dpar) = dz >= 0.1 ? 100.0 * std::exp(-extc * (dz - 0.08)) : 100.0;
      cell(d.id_tchla) = extc;
    }
  } else if (m.diag_level >= 2) {
    sheet(d.id_gpp_ben) = sheet(d.id_nmp_ben) = sheet(d.id_nup_ben) = sheet(d.id_pup_ben) =
        sheet(d.id_slg_ben) = 0.0;
  }
  const pools pl0 = uptake_pools(d, column, k);
  const double dic0 = d.do_cuptake && d.id_cupttarget > 0 ? cell(d.id_cupttarget) : 0.0;
  std::array<double, 4> left{pl0.n1 * dz, pl0.n2 * dz, pl0.frp * dz, dic0 * dz};
  for (size_t i = 0; i < d.malgs.size(); ++i) {
    const phyto_data_t& g = d.malgs[i];
    const int32_t grp = static_cast<int32_t>(i + 1);
    double fi = 0.0, fn = 0.0, fp = 0.0, ft = 0.0, fsal = 0.0;
    const bool takes_part = g.settling == 5 && active;
    if (takes_part) {
      const double temp = cell(d.id_tem), sal = cell(d.id_sal), taub = sheet(d.id_taub);
      const double par = is_second<D> ? cell(d.id_par) : std::max(0.0, cell(d.id_par));
      const double i0 = is_second<D> ? sheet(d.id_i_0) : std::max(0.0, sheet(d.id_i_0));
      const pools pl = uptake_pools(d, column, k);
      const double b = sheet(d.id_pben[i]);
      group_rates q;
      double in = b * g.x_ncon, ip = b * g.x_pcon, f = 0.0, respired = 0.0;
      if (grp == d.simcgm) {
        double pf = 0.0, rf = 0.0, pu = 0.0, nu = 0.0;
        cladophora_growth(d, column, k, grp, m, pf, rf, pu, nu, in, ip);
        q.respiration = rf;
        // The first model's mat exudes a share of its growth; the second's does not.
        q.exudation = is_second<D> ? 0.0 : std::max(0.0, g.f_pr * pf);
        const double net = pf - q.exudation - rf;
        q.cuptake = -pf * b;
        // Nitrogen follows the net growth at the mat's N:C ratio, so that the internal pool and
        // the dissolved pools exchange the same amount; phosphorus is taken up, never given.
        q.nuptake[0] = -in * net;
        q.puptake[0] = is_second<D> ? -pu * b : -ip * pu;
        f = b * net;
        // What is not grown stays in the inorganic pool: the net exchange is -f.
        respired = (rf + q.exudation) * b;
        if constexpr (is_second<D>) sheet(d.id_rsp_ben) = rf;
        // The mat's growth model has no light, nitrogen or phosphorus factors of its own: they
        // stay 0, and with them the group's habitat index.
      } else {
        ft = bgm_util::ftemp_function(g.ft_method, g.t_max, g.t_std, g.theta_growth, g.atn, g.btn, g.ktn,
                                      temp);
        fsal = salinity_window(sal, 85.0);
        if (g.simindynamics != 0) in = sheet(d.id_inben[i]);
        fn = nitrogen_factor(d.malgs, grp, b, in, pl.n1 + pl.n2);
        if (g.simnfixation != 0) {
          q.a_nfix = 1.0 - fn;
          fn = 1.0;
        }
        if (g.simipdynamics != 0) ip = sheet(d.id_ipben[i]);
        fp = 1.0;  // phosphorus does not limit growth on the bed
        // Light model 0, the depth average over the bottom layer, for every bed group.
        fi = bgm_bio_utils::photosynthesis_irradiance(0, g.i_k, g.i_s, par, extc, i0, dz);
        if (diag_groups) {
          sheet(d.id_ft_ben[i]) = ft;
          sheet(d.id_fi_ben[i]) = fi;
          sheet(d.id_fnit_ben[i]) = fn;
          sheet(d.id_fpho_ben[i]) = fp;
          sheet(d.id_fsal_ben[i]) = fsal;
        }
        const double fs = taub > 0.09 ? 0.0 : 1.0;  // scoured above 0.09 N m-2
        q.primprod = fsal * ft * fs * bgm_bio_utils::findmin(fi, fn, fp, 1.0) * g.r_growth;
        if (b > g.p0) {
          q.respiration = bgm_bio_utils::bio_respiration(g.r_resp, g.theta_resp, temp);
          q.exudation = q.primprod * g.f_pr;
        }
        q.cuptake = -q.primprod * b;
        q.cexcretion = (g.k_fdom * (1.0 - g.k_fres) * q.respiration + q.exudation) * b;
        q.cmortality = (1.0 - g.k_fdom) * (1.0 - g.k_fres) * q.respiration * b;
        double pnf = 0.0;
        bgm_bio_utils::phyto_internal_nitrogen(d.malgs, grp, d.do_n2uptake, b, in, q.primprod, ft, pl.n1,
                                               pl.n2, q.a_nfix, q.respiration, q.exudation, pnf, q.nuptake,
                                               q.nexcretion, q.nmortality);
        bgm_bio_utils::phyto_internal_phosphorus(d.malgs, grp, d.npup, b, ip, q.primprod, ft, pl.frp,
                                                 q.respiration, q.exudation, q.puptake, q.pexcretion,
                                                 q.pmortality);
        limit_bed_uptake(d, g, q, left, m.dtlim);
        f = (q.primprod - q.respiration - q.exudation) * b;
        respired = g.k_fres * q.respiration * b;
        if constexpr (!is_second<D>) {
          if (diag_groups) {
            cell(d.id_dextc) = g.kephy * b;
            sheet(d.id_dhgt) = 0.1;
            sheet(d.id_dpar) = par;
          }
        }
      }
      if (totals) {
        sheet(d.id_mag_ben) += b;
        sheet(d.id_min_ben) += in;
        sheet(d.id_mip_ben) += ip;
      }
      if constexpr (is_second<D>) {
        sheet(d.id_gpp_ben) = q.cuptake * sec_per_day;
        sheet(d.id_nmp_ben) = f * sec_per_day;
      } else {
        if (diag_groups) {
          sheet(d.id_c2p_ben[i]) = b / std::max(ip, g.x_pmin * g.p0);
          sheet(d.id_c2n_ben[i]) = b / std::max(in, g.x_nmin * g.p0);
          sheet(d.id_n2p_ben[i]) = in / std::max(ip, g.x_pmin * g.p0);
        }
        if (m.diag_level >= 2) {
          sheet(d.id_rsp_ben) = -q.respiration * sec_per_day;
          sheet(d.id_gpp_ben) += q.cuptake * b / std::max(b, 10.0);
          sheet(d.id_nmp_ben) += f * sec_per_day;
          sheet(d.id_pup_ben) += q.puptake[0] * b;
          sheet(d.id_nup_ben) += q.nuptake[0] * b;
        }
      }

      ben(d.id_pben[i]) += f;
      if (g.simindynamics != 0)
        ben(d.id_inben[i]) += internal_pool(q.nuptake, q.nexcretion, q.nmortality, in - b * g.x_nmin, m.dtlim);
      if (g.simipdynamics != 0)
        ben(d.id_ipben[i]) += internal_pool(q.puptake, q.pexcretion, q.pmortality, ip - b * g.x_pmin, m.dtlim);
      // The same exchange as in the water column, so that carbon, nitrogen and phosphorus
      // leaving the bed biomass arrive in the linked pools once, with their own sign.
      if (feeds_back(d)) exchange(d, column, k, q, respired);

      double sf = 0.0;
      if (d.simsloughing == 1) {
        if (taub > 2.0 * d.slough_stress)
          sf = 0.3;
        else if (taub > d.slough_stress && sal > 60.0)
          sf = 0.67;
      } else if (d.simsloughing == 2 && d.simcgm > 0) {  // the running averages live with a Cladophora group
        cladophora_slough(d, column, grp, m, g.resuspension, sf);
      }
      if (sf != 0.0) {
        ben(d.id_pben[i]) -= b * sf;
        pel(d.id_p[i]) += b * sf;
        if (g.simipdynamics != 0) {
          ben(d.id_ipben[i]) -= ip * sf;
          pel(d.id_ip[i]) += ip * sf;
        }
        if (g.simindynamics != 0) {
          ben(d.id_inben[i]) -= in * sf;
          pel(d.id_in[i]) += in * sf;
        }
        if constexpr (!is_second<D>) {
          if (m.diag_level >= 2) sheet(d.id_slg_ben) -= b * sf * sec_per_day;
        }
      }
      // Dry weight from carbon: the first model by the group's carbon content (a group without
      // one leaves the total alone), the second by a fixed 0.048 g per mmol C.
      if constexpr (is_second<D>) {
        cell(d.id_tmalg) = (cell(d.id_p[i]) * dz + b) * 0.048;
      } else {
        if (m.diag_level >= 1 && g.xcc > 0.0) cell(d.id_tmalg) = (cell(d.id_p[i]) * dz + b) * 0.012 / g.xcc;
      }
    }
    if (grp == d.simmalghsi && d.id_mhsi > 0) {
      sheet(d.id_mhsi) = takes_part ? std::min({fsal, fi, fn, fp}) * ft : 0.0;
    }
  }
}

template <class D>
void mobility(D& d, column_list& column, int32_t k, col_view mob, int32_t diag_level) {
  for (size_t i = 0; i < d.malgs.size(); ++i) {
    const phyto_data_t& g = d.malgs[i];
    double v = 0.0;
    switch (g.settling) {
      case 1:
        v = g.w_p;
        break;
      case 2:
      case 5: {
        // The table's velocity holds at 20 degC in water of 998.2 kg m-3.
        double t = column(d.id_tem).cell(k);
        v = g.w_p * (0.001002 / bgm_util::water_viscosity(t)) * (column(d.id_dens).cell(k) / 998.2);
        break;
      }
      case 3: {
        double t = column(d.id_tem).cell(k);
        const double rho_p = column(d.id_rho[i]).cell(k), rho_w = column(d.id_dens).cell(k);
        v = 9.807 * g.d_phy * g.d_phy * (rho_p - rho_w) / (-18.0 * bgm_util::water_viscosity(t));
        break;
      }
      default:
        break;
    }
    // The internal nutrients and the density travel with the biomass they belong to.
    for (int32_t id : {d.id_p[i], d.id_rho[i], d.id_in[i], d.id_ip[i]})
      if (id > 0) mob(id) = v;
    if (diag_level >= 10 && !d.id_vvel.empty() && d.id_vvel[i] > 0) column(d.id_vvel[i]).cell(k) = v;
  }
}

template <class D>
void light_extinction(const D& d, column_list& column, int32_t k, double& extinction) {
  // Only what is in the water shades it; the bed biomass lies below the layer.
  for (size_t i = 0; i < d.malgs.size(); ++i) extinction += d.malgs[i].kephy * column(d.id_p[i]).cell(k);
}

template <class D>
void initialize_benthic(D& d, column_list& column, double tavg0) {
  const bool active = bgm_util::in_zone_set(*column(d.id_sedzone).cell_sheet, d.active_zones);
  if (active) {
    if (d.simcgm > 0) {
      *column(d.id_tem_avg).cell_sheet = tavg0;
      *column(d.id_tau_avg).cell_sheet = 0.001;
      *column(d.id_par_avg).cell_sheet = 0.1;
    }
    return;
  }
  for (size_t i = 0; i < d.malgs.size(); ++i) {
    if (d.malgs[i].settling != 5) continue;
    for (int32_t id : {d.id_pben[i], d.id_inben[i], d.id_ipben[i]})
      if (id > 0) *column(id).cell_sheet = 0.0;
  }
}

// Both models' records.
#define MALGAE_INSTANTIATE(D)                                                                          \
  template void water_kinetics<D>(D&, column_list&, int32_t, const module_state&);                     \
  template void bed_kinetics<D>(D&, column_list&, int32_t, const module_state&);                       \
  template void cladophora_growth<D>(D&, column_list&, int32_t, int32_t, const module_state&, double&, \
                                     double&, double&, double&, double&, double&);                     \
  template void cladophora_slough<D>(D&, column_list&, int32_t, const module_state&, double, double&); \
  template void mobility<D>(D&, column_list&, int32_t, col_view, int32_t);                             \
  template void light_extinction<D>(const D&, column_list&, int32_t, double&);                         \
  template void initialize_benthic<D>(D&, column_list&, double);
MALGAE_INSTANTIATE(bgm_macroalgae::bgm_macroalgae_data_t)
MALGAE_INSTANTIATE(bgm_macroalgae2::bgm_macroalgae2_data_t)
#undef MALGAE_INSTANTIATE

}  // namespace bgm_macroalgae_common
