// Geochemistry model.
#include "libbgm-water/bgm_geochemistry.hpp"

#include <cmath>
#include <cstdio>
#include <limits>

#include "foundation/gen_string.hpp"
#include "libbgm-water/bgm_gclib.hpp"
#include "libbgm-water/bgm_gcsolver.hpp"
#include "libbgm-water/bgm_nml.hpp"

namespace bgm_geochemistry {

using namespace bgm_core;

namespace {

// Marks a count the namelist left out, which a default of 0 would hide because 0 is a valid count.
constexpr int32_t not_given = std::numeric_limits<int32_t>::min();
constexpr int32_t max_minerals = max_vars;

[[noreturn]] void stop_define(const std::string& why) {
  std::printf(" ERROR reading bgm_geochemistry: %s\n", why.c_str());
  bgm_stop("Error reading namelist bgm_geochemistry");
}

/// k / (k + o) with o the oxygen; an all-zero sum means no oxygen and no constant, i.e. no
/// inhibition (1), rather than 0/0.
double inhibition(double k, double o) { return k + o > 0.0 ? k / (k + o) : 1.0; }
/// o / (k + o); 0 without oxygen.
double promotion(double k, double o) { return k + o > 0.0 ? o / (k + o) : 0.0; }

}  // namespace

// Reads and checks the namelist, configures the solver, equilibrates the initial values and only
// then registers the variables, so their initial values are already in equilibrium. The redox and
// pH indices are looked up last because they refer to the ids assigned during registration.
void bgm_geochemistry_data_t::define(int32_t namlst) {
  int32_t speciation_dt_i = 0, num_components = not_given, num_minerals = not_given, diag_level = 10;
  std::string geochem_file, ph_link = "CAR_pH", pco2_link = "CAR_pCO2";
  std::array<std::string, max_vars> dis_components, component_link, the_minerals, mineral_link;
  std::array<std::string, 10> speciesoutput;
  std::array<double, max_vars> fsed{}, dis_initial{}, w{}, min_initial{};
  double ph_initial = 7.5;
  bool simeq_nml = true;
  // Members the group must give have no default of their own; rates then default to "off".
  double r_iron_red = 0.0, th_iron_red = 1.0, k_iron_red = 0.0, r_iron_aox = 0.0, r_iron_box = 0.0,
         th_iron_ox = 1.0, r_sulf_red = 0.0, th_sulf_red = 1.0, k_sulf_red = 0.0, r_sulf_ox = 0.0,
         th_sulf_ox = 1.0, k_sulf_ox = 0.0;
  // The registration loops only ever set these flags to true, so they have to be cleared first.
  component_linked.fill(false);
  mineral_linked.fill(false);
  const bgm_nml::read_status st =
      bgm_nml::read_group(namlst, "bgm_geochemistry",
                          {{"speciation_dt", speciation_dt_i},
                           {"geochem_file", geochem_file},
                           {"num_components", num_components},
                           {"dis_components", std::span<std::string>(dis_components)},
                           {"component_link", std::span<std::string>(component_link)},
                           {"fsed_gch", std::span<double>(fsed)},
                           {"dis_initial", std::span<double>(dis_initial)},
                           {"num_minerals", num_minerals},
                           {"the_minerals", std::span<std::string>(the_minerals)},
                           {"mineral_link", std::span<std::string>(mineral_link)},
                           {"w_gch", std::span<double>(w)},
                           {"min_initial", std::span<double>(min_initial)},
                           {"ph_initial", ph_initial},
                           {"speciesoutput", std::span<std::string>(speciesoutput)},
                           {"simeq", simeq_nml},
                           {"riron_red", r_iron_red},
                           {"theta_iron_red", th_iron_red},
                           {"kiron_red", k_iron_red},
                           {"riron_aox", r_iron_aox},
                           {"riron_box", r_iron_box},
                           {"theta_iron_ox", th_iron_ox},
                           {"rsulf_red", r_sulf_red},
                           {"theta_sulf_red", th_sulf_red},
                           {"ksulf_red", k_sulf_red},
                           {"rsulf_ox", r_sulf_ox},
                           {"theta_sulf_ox", th_sulf_ox},
                           {"ksulf_ox", k_sulf_ox},
                           {"ph_link", ph_link},
                           {"pco2_link", pco2_link},
                           {"diag_level", diag_level}});
  if (!st.ok()) {
    std::printf(" ERROR reading %s\n", st.msg.c_str());
    bgm_stop("Error reading namelist bgm_geochemistry");
  }
  // Tested ahead of the range check, which would otherwise report the marker value as a negative
  // count.
  if (num_components == not_given) stop_define("num_components is not given");
  if (num_minerals == not_given) stop_define("num_minerals is not given");
  // The counts index fixed-size arrays further down, so a value out of range has to stop here.
  if (num_components < 0 || num_components > max_components)
    stop_define("num_components = " + std::to_string(num_components) + " is outside 0 to " +
                std::to_string(max_components));
  if (num_minerals < 0 || num_minerals > max_minerals)
    stop_define("num_minerals = " + std::to_string(num_minerals) + " is outside 0 to " +
                std::to_string(max_minerals));

  simeq = simeq_nml;
  speciation_dt = speciation_dt_i;
  riron_red = r_iron_red;
  theta_iron_red = th_iron_red;
  kiron_red = k_iron_red;
  // Given per day, kept per second: 0.864 becomes 1e-5.
  riron_aox = r_iron_aox / 86400.0;
  riron_box = r_iron_box / 86400.0;
  theta_iron_ox = th_iron_ox;
  rsulf_red = r_sulf_red;
  theta_sulf_red = th_sulf_red;
  ksulf_red = k_sulf_red;
  rsulf_ox = r_sulf_ox / 86400.0;
  theta_sulf_ox = th_sulf_ox;
  ksulf_ox = k_sulf_ox;

  speciesoutput.fill("");
  speciesoutput[0] = "NONCON";

  bgm_gclib::bgm_gc_input(geochem_file);

  const int32_t n = num_components, p = num_minerals;
  // The solver returns its own counts and variable names, and the loops below run over num_comp
  // and num_mins rather than over the counts in the namelist.
  bgm_gcsolver::configequilibriumsolver(n, p, dis_components, the_minerals, num_comp, num_mins,
                                        listdisstransvars, listparttransvars);
  // Names cut to 10 characters that coincide would share one registry entry.
  for (int32_t i = 1; i <= num_comp; ++i)
    for (int32_t j = 1; j < i; ++j)
      if (listdisstransvars(i) == listdisstransvars(j))
        stop_define("components " + std::to_string(j) + " and " + std::to_string(i) +
                    " both give the variable name '" + listdisstransvars(i) + "'");
  // Sized by the solver's counts. The pH and the entry after it are stored at n + 1 and n + 2
  // below, so num_comp must be at least n + 2.
  disscomp.allocate(num_comp);
  partcomp.allocate(num_mins);
  for (int32_t i = 1; i <= num_comp; ++i) {
    disscomp(i) = dis_initial[size_t(i - 1)];
    // Sediment fluxes are also converted from per day to per second; the solver's lists start at
    // 1, the namelist arrays at 0.
    fsed_gch[size_t(i - 1)] = fsed[size_t(i - 1)] / 86400.0;
  }
  for (int32_t i = 1; i <= num_mins; ++i) {
    partcomp(i) = min_initial[size_t(i - 1)];
    w_gch[size_t(i - 1)] = w[size_t(i - 1)];
  }
  // The pH follows the n components, so giving its link this slot lets the loop below link or
  // register it like any other component.
  component_link[size_t(n)] = ph_link;
  disscomp(n + 1) = ph_initial;
  disscomp(n + 2) = 8.0;

  // Mode 2 matches the mmol/m**3 of the registered variables. No temperature is known at this
  // point, so the solver uses its default of 20 degrees.
  bgm_gcsolver::initialisegcproperties(disscomp, partcomp, 2);

  for (int32_t i = 1; i <= num_comp; ++i) {
    const std::string name = listdisstransvars(i);
    const size_t j = size_t(i - 1);
    // A linked component uses a variable that already exists and keeps that variable's own initial
    // value; only an unlinked one is registered with the value computed above.
    if (!gen_string::is_blank(component_link[j])) {
      id_cdep[j] = bgm_link(component_link[j], false);
      component_linked[j] = true;
    } else {
      // The charge imbalance can be negative, so it gets no lower bound, while the other variables
      // are bounded at zero.
      const double vmin = name == "ubalchg" ? nan_value() : 0.0;
      id_comp[j] = bgm_define_variable(name, "mmol/m**3", "geochemistry",
                                       {disscomp(i), vmin, nan_value(), nan_value()});
    }
  }
  for (int32_t i = 1; i <= num_mins; ++i) {
    const size_t j = size_t(i - 1);
    if (!gen_string::is_blank(mineral_link[j])) {
      id_mdep[j] = bgm_link(mineral_link[j], false);
      mineral_linked[j] = true;
    } else {
      id_mins[j] = bgm_define_variable(the_minerals[j], "mmol/m**3", "geochemistry",
                                       {partcomp(i), 0.0, nan_value(), w_gch[j]});
    }
  }
  // The redox couples are those the solver found (either spelling, own or linked variable).
  auto couple = [&](int32_t pos) { return pos >= 1 ? diss_index(pos) : 0; };
  // A couple the solver did not find gets id 0, and calculate then skips the reactions that need
  // it.
  id_feii = couple(bgm_gcsolver::feii);
  id_feiii = couple(bgm_gcsolver::feiii);
  id_h2s = couple(bgm_gcsolver::h2s);
  id_so4 = couple(bgm_gcsolver::so4);

  id_o_oxy = bgm_locate_variable("OXY_oxy");
  // An own pH stays the state variable registered above: registering a diagnostic of the same
  // name would turn it into a diagnostic and lose its initial value and transport.
  id_ph = gen_string::is_blank(ph_link) ? diss_index(n + 1) : bgm_link(ph_link, false);
  id_c_pco2 = bgm_link(pco2_link, false);

  fv::farray<std::string> derivednames;
  bgm_gcsolver::getlistofgeochemdiagnostics(speciesoutput, derivednames);
  // The id array has max_vars entries, so surplus names are dropped.
  n_gcdiag = static_cast<int32_t>(std::min<int64_t>(derivednames.size(), max_vars));
  for (int32_t i = 1; i <= n_gcdiag; ++i)
    id_gcdiag[size_t(i - 1)] =
        bgm_define_diag_variable(derivednames(i), "?mmol/m**3?", "Geochemistry Diagnostic");
  id_noncon = bgm_define_diag_variable("noncon_mh", "niter", "non-convergence status");
  id_temp = bgm_locate_global("temperature");
  id_sal = bgm_locate_global("salinity");
}

// Fills the solver's arrays for layer k from linked and own variables alike. An entry without a
// variable takes the value stored by define, so the solver still receives a complete set.
void bgm_geochemistry_data_t::gather(column_list& column, int32_t k, fv::farray<double>& diss,
                                     fv::farray<double>& part) const {
  diss.allocate(num_comp);
  part.allocate(num_mins);
  for (int32_t i = 1; i <= num_comp; ++i) {
    const int32_t id = diss_index(i);
    diss(i) = id > 0 ? column(id).cell(k) : disscomp(i);
  }
  for (int32_t i = 1; i <= num_mins; ++i) {
    const int32_t id = min_index(i);
    part(i) = id > 0 ? column(id).cell(k) : partcomp(i);
  }
}

// Counterpart of gather. Linked variables are overwritten too, so the model that owns them sees
// the equilibrated values; entries without a variable are dropped.
void bgm_geochemistry_data_t::scatter(column_list& column, int32_t k, const fv::farray<double>& diss,
                                      const fv::farray<double>& part) const {
  for (int32_t i = 1; i <= num_comp; ++i)
    if (const int32_t id = diss_index(i); id > 0) column(id).cell(k) = diss(i);
  for (int32_t i = 1; i <= num_mins; ++i)
    if (const int32_t id = min_index(i); id > 0) column(id).cell(k) = part(i);
}

// Solves layer k with the pH held at its given value. The resulting charge imbalance is written
// back with the other components, and equilibrate relies on it, so this has to run first.
void bgm_geochemistry_data_t::initialize(column_list& column, int32_t k) {
  const double temp = column(id_temp).cell(k);
  fv::farray<double> diss, part;
  gather(column, k, diss, part);
  bgm_gcsolver::initialisegcproperties(diss, part, 2, &temp);
  scatter(column, k, diss, part);
}

// Re-solves layer k with free pH and with the phases brought to equilibrium, then publishes the
// derived values. If the solve fails, the arrays come back unchanged, so scatter restores what
// gather read and only the non-convergence flag reports it.
void bgm_geochemistry_data_t::equilibrate(column_list& column, int32_t k) {
  const double temp = column(id_temp).cell(k), salt = column(id_sal).cell(k);
  fv::farray<double> diss, part;
  gather(column, k, diss, part);
  if (simeq) {
    const bool stoeq = true, upderv = true;
    bgm_gcsolver::updateequilibration(diss, part, 2, &temp, &salt, &stoeq, nullptr, &upderv);
  }
  scatter(column, k, diss, part);
  double pco2 = 0.0;
  // The lookup returns 1 when the name is among the derived values; otherwise the linked variable
  // is left alone.
  if (bgm_gcsolver::returngcderivedvector("pCO2", pco2) == 1 && simeq && id_c_pco2 > 0)
    column(id_c_pco2).cell(k) = pco2;
  if (!simeq) return;
  // The derived values become the model's diagnostics of this layer.
  for (int32_t i = 1; i <= n_gcdiag; ++i) {
    bgm_variable_t* v = nullptr;
    if (!bgm_get_var(id_gcdiag[size_t(i - 1)], v)) continue;
    double d = 0.0;
    // Registered names carry a four-character prefix that the solver does not know: ABC_pCO2 is
    // looked up as pCO2. The min keeps substr from throwing on a shorter name.
    const std::string name = v->name.substr(std::min<size_t>(4, v->name.size()));
    if (bgm_gcsolver::returngcderivedvector(name, d) == 1) column(id_gcdiag[size_t(i - 1)]).cell(k) = d;
  }
  // This is 0 after a converged solve and 1 after a failed one.
  double noncon = 0.0;
  if (id_noncon > 0 && bgm_gcsolver::returngcderivedvector("NONCON", noncon) == 1)
    column(id_noncon).cell(k) = noncon;
}

// Adds the redox rates of layer k to the fluxes. What one partner of a couple loses the other
// gains, so total iron and total sulfur are unchanged by these reactions.
void bgm_geochemistry_data_t::calculate(column_list& column, int32_t k) {
  const double t = column(id_temp).cell(k);
  // Without an oxygen variable the layer counts as free of oxygen: oxidation stops and reduction
  // runs uninhibited.
  const double o = id_o_oxy > 0 ? column(id_o_oxy).cell(k) : 0.0;
  // Skipping an id of 0 lets the oxygen terms be added without checking that the variable exists.
  auto add = [&](int32_t id, double rate) {
    if (id > 0) column(id).flux_pel(k) += rate;
  };
  if (bgm_gcsolver::simironredox && id_feii > 0 && id_feiii > 0) {
    const double fe2 = column(id_feii).cell(k), fe3 = column(id_feiii).cell(k);
    // Reduction is first order in the oxidised form and slows as oxygen rises: with kiron_red = 50
    // and o = 150 the factor is 50 / 200 = 0.25. The temperature factor is 1 at 20 degrees.
    const double red = std::pow(theta_iron_red, t - 20.0) * riron_red * inhibition(kiron_red, o) * fe3;
    // Oxidation reaches half its full rate at an oxygen value of 100 and is zero without oxygen.
    const double ox = riron_box * fe2 * std::pow(theta_iron_ox, t - 20.0) * promotion(100.0, o);
    add(id_feii, red - ox);
    // One O2 oxidises four Fe(II), hence a quarter of the iron rate.
    add(id_o_oxy, -0.25 * ox);
    add(id_feiii, ox - red);
  }
  if (bgm_gcsolver::simsulfurredox && id_h2s > 0 && id_so4 > 0) {
    const double s = column(id_h2s).cell(k), q = column(id_so4).cell(k);
    // Same form as for iron, with sulfate as the oxidised partner; ksulf_red is the oxygen value
    // that halves the rate.
    const double red = std::pow(theta_sulf_red, t - 20.0) * rsulf_red * q * inhibition(ksulf_red, o);
    const double ox = std::pow(theta_sulf_ox, t - 20.0) * rsulf_ox * s * promotion(ksulf_ox, o);
    add(id_h2s, red - ox);
    add(id_o_oxy, -0.25 * ox);
    add(id_so4, ox - red);
  }
}

void bgm_geochemistry_data_t::calculate_benthic(column_list& column, int32_t k) {
  // The flux grows by 5 % per degree: at 30 degrees it is about 1.63 times the 20 degree value, at
  // 10 degrees about 0.61 times.
  const double ft = std::pow(1.05, column(id_temp).cell(k) - 20.0);
  // Linked components receive no sediment flux here, even if fsed_gch holds a value for them.
  for (int32_t i = 1; i <= num_comp; ++i)
    if (!component_linked[size_t(i - 1)] && id_comp[size_t(i - 1)] > 0)
      column(id_comp[size_t(i - 1)]).flux_pel(k) += fsed_gch[size_t(i - 1)] * ft;
}

}  // namespace bgm_geochemistry
