// Bivalve model: configuration, group table and the bed kinetics.
#include "libbgm-benthic/bgm_bivalve.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "foundation/gen_string.hpp"
#include "libbgm-benthic/bgm_param_nml.hpp"
#include "libbgm-water/bgm_csv_reader.hpp"
#include "libbgm-water/bgm_nml.hpp"
#include "libbgm-water/bgm_util.hpp"

namespace bgm_bivalve {

using namespace bgm_core;

// Shared by every instance of the model, since both switches sit at namespace scope. define()
// resets them before reading its namelist, so the instance configured last decides how much
// calculate_benthic writes.
int32_t diag_level = 10;
bool extra_diag = false;

namespace {

// Rate parameters are given per day and kinetics run per second, so loading divides by this and
// the diagnostics multiply by it again.
constexpr double sec_per_day = 86400.0;

// Callers rely on this not returning: the range checks that use it are followed directly by
// indexing with the value just checked.
[[noreturn]] void fail(const std::string& what) {
  std::printf(" ERROR in the bivalve model: %s\n", what.c_str());
  bgm_stop("");
}

const char* tf(bool b) { return b ? "T" : "F"; }

// Shell weight of the allometric relations, 0.071 x 0.001 x length^2.8.
double shell_weight(const bivalve_params_t& b) { return 7.1e-5 * std::pow(static_cast<double>(b.length), 2.8); }

// 1 up to `lo`, an inverted parabola to 0 at `hi`, 0 above.
double upper_limit(double x, double lo, double hi) {
  if (x <= lo) return 1.0;
  if (x > hi) return 0.0;
  // The value is 1 at lo and 0 at hi, so both ends join without a step. With lo = 10, hi = 20 and
  // x = 15 it is (-5 x 20 + 400 - 225) / 100 = 0.75. Equal limits cannot divide by zero, because
  // one of the two returns above has then already been taken.
  return std::max(0.0, ((x - hi) * 2.0 * lo + hi * hi - x * x) / ((lo - hi) * (lo - hi)));
}

// Keys of the CSV form with the field each sets.
void set_from_csv(bivalve_params_t& p, const std::string& key, const std::string& v) {
  using bgm_csv_reader::extract_double;
  using bgm_csv_reader::extract_integer;

  // Pairs a CSV key with a pointer to the member it sets, so a new real parameter needs only one
  // more row. The comparison is exact, including case.
  struct r64 {
    const char* key;
    double bivalve_params_t::*f;
    // The whole-number fields are selectors later compared with == against 1.0 or 2.0, so reading
    // them as integers keeps those comparisons exact.
    bool whole;  // read as a whole number, stored as real
  };
  static const r64 reals[] = {
      {"initial_conc", &bivalve_params_t::initial_conc, false}, {"min", &bivalve_params_t::min, false},
      {"INC", &bivalve_params_t::inc, false}, {"IPC", &bivalve_params_t::ipc, false},
      {"Rgrz", &bivalve_params_t::rgrz, false}, {"Ing", &bivalve_params_t::ing, true},
      {"WaI", &bivalve_params_t::wai, false}, {"WbI", &bivalve_params_t::wbi, false},
      {"fassim", &bivalve_params_t::fassim, false}, {"Cmin_grz", &bivalve_params_t::cmin_grz, false},
      {"Kgrz", &bivalve_params_t::kgrz, false}, {"minT", &bivalve_params_t::mint, false},
      {"Tmin", &bivalve_params_t::tmin, false}, {"Tmax", &bivalve_params_t::tmax, false},
      {"maxT", &bivalve_params_t::maxt, false}, {"Dmax", &bivalve_params_t::dmax, false},
      {"maxD", &bivalve_params_t::maxd, false}, {"SSmax", &bivalve_params_t::ssmax, false},
      {"maxSS", &bivalve_params_t::maxss, false}, {"Rexcr", &bivalve_params_t::rexcr, false},
      {"Regst", &bivalve_params_t::regst, false}, {"gegst", &bivalve_params_t::gegst, false},
      {"Rresp", &bivalve_params_t::rresp, false}, {"minS", &bivalve_params_t::mins, false},
      {"Smin", &bivalve_params_t::smin, false}, {"Smax", &bivalve_params_t::smax, false},
      {"maxS", &bivalve_params_t::maxs, false}, {"fR20", &bivalve_params_t::fr20, true},
      {"War", &bivalve_params_t::war, false}, {"Wbr", &bivalve_params_t::wbr, false},
      {"fR", &bivalve_params_t::fr, true}, {"theta_resp", &bivalve_params_t::theta_resp, false},
      {"TmaxR", &bivalve_params_t::tmaxr, false}, {"maxTR", &bivalve_params_t::maxtr, false},
      {"Qresp", &bivalve_params_t::qresp, false}, {"SDA", &bivalve_params_t::sda, false},
      {"Rmort", &bivalve_params_t::rmort, false}, {"Rpred", &bivalve_params_t::rpred, false},
      {"fDO", &bivalve_params_t::fdo, true}, {"K_BDO", &bivalve_params_t::k_bdo, false},
      {"KDO", &bivalve_params_t::kdo, false}};
  for (const r64& r : reals) {
    if (key != r.key) continue;
    p.*(r.f) = r.whole ? static_cast<double>(extract_integer(v)) : extract_double(v);
    return;
  }
  if (key == "length") {
    p.length = extract_integer(v);
  } else if (key == "saltfunc") {
    p.saltfunc = extract_integer(v);
  } else if (key == "num_prey") {
    p.num_prey = extract_integer(v);
  } else {
    // Prey keys carry a one-based index: "prey(2)%Pbiv_prey" sets p.prey[1].pbiv_prey. A key that
    // matches nothing in this function leaves the entry as it was.
    for (int32_t k = 1; k <= 3; ++k) {
      bivalve_prey_t& q = p.prey[static_cast<size_t>(k - 1)];
      const std::string base = "prey(" + std::to_string(k) + ")%";
      if (key == base + "bivalve_prey") bgm_csv_reader::copy_name(v, q.bivalve_prey);
      if (key == base + "Pbiv_prey") q.pbiv_prey = extract_double(v);
    }
  }
}

// Module work lists of one call, by prey position.
std::array<double, max_prey> prey_conc{}, prey_grazed{}, phy_in{}, phy_ip{};

// A zone count of zero or less means no restriction, so active_zones is consulted only when it has
// been filled.
bool zone_active(const bgm_bivalve_data_t& d, column_list& column) {
  if (d.n_zones <= 0) return true;
  return bgm_util::in_zone_set(*column(d.id_sed_zone).cell_sheet, d.active_zones);
}

}  // namespace

const bgm_nml::record_layout& table_layout() {
  using B = bivalve_params_t;
  // Built once, on first use, and then shared by reference. The nested prey layout has to be
  // complete before it is attached to the "prey" member at the end.
  static const bgm_nml::record_layout layout = [] {
    bgm_nml::record_layout prey;
    prey.add("bivalve_prey", &bivalve_prey_t::bivalve_prey, 64).add("pbiv_prey", &bivalve_prey_t::pbiv_prey);
    bgm_nml::record_layout l;
    l.add("name", &B::name, 64)
        .add("initial_conc", &B::initial_conc)
        .add("min", &B::min)
        .add("length", &B::length);
    // x_ci can be set here but has no CSV key. Either way, loading replaces it in the group's copy
    // with the x_c value from the model's own namelist.
    l.add("x_ci", &B::x_ci).add("inc", &B::inc).add("ipc", &B::ipc).add("rgrz", &B::rgrz).add("ing", &B::ing);
    l.add("wai", &B::wai).add("wbi", &B::wbi).add("fassim", &B::fassim).add("cmin_grz", &B::cmin_grz);
    l.add("kgrz", &B::kgrz)
        .add("mint", &B::mint)
        .add("tmin", &B::tmin)
        .add("tmax", &B::tmax)
        .add("maxt", &B::maxt);
    l.add("dmax", &B::dmax).add("maxd", &B::maxd).add("ssmax", &B::ssmax).add("maxss", &B::maxss);
    l.add("rexcr", &B::rexcr).add("regst", &B::regst).add("gegst", &B::gegst).add("rresp", &B::rresp);
    l.add("saltfunc", &B::saltfunc).add("mins", &B::mins).add("smin", &B::smin).add("smax", &B::smax);
    l.add("maxs", &B::maxs).add("fr20", &B::fr20).add("war", &B::war).add("wbr", &B::wbr).add("fr", &B::fr);
    l.add("theta_resp", &B::theta_resp)
        .add("tmaxr", &B::tmaxr)
        .add("maxtr", &B::maxtr)
        .add("qresp", &B::qresp);
    l.add("sda", &B::sda).add("rmort", &B::rmort).add("rpred", &B::rpred).add("fdo", &B::fdo);
    l.add("k_bdo", &B::k_bdo).add("kdo", &B::kdo).add("num_prey", &B::num_prey).add("prey", &B::prey, prey);
    return l;
  }();
  return layout;
}

// Entries are numbered from 1, so entry e lands in element e - 1 and the vector must already hold
// max_table elements. The group name is stored along with each value.
int32_t load_csv(const std::string& dbase, std::vector<bivalve_params_t>& bivalve_param) {
  return bgm_param_nml::read_csv_table(
      dbase, max_table, "bivalve",
      [&](int32_t e, const std::string& name, const std::string& key, const std::string& value) {
        bivalve_params_t& p = bivalve_param[static_cast<size_t>(e - 1)];
        p.name = name;
        set_from_csv(p, key, value);
      });
}

// Reads the parameter table, then copies the entry chosen by list[i] into group i and registers
// that group's biomass variable. Both list and x_c must hold at least count elements. The order of
// the groups follows list, not the table.
void bgm_bivalve_data_t::bgm_bivalve_load_params(const std::string& dbase, int32_t count,
                                                 std::span<const int32_t> list, std::span<const double> x_c) {
  // The table keeps its values for the life of the process, as a file read once fills it.
  static std::vector<bivalve_params_t> table(max_table);
  const std::string file = gen_string::trim_right(dbase);
  bgm_param_nml::load_table(file, "bivalve", [&] { return load_csv(file, table); }, "bivalve_params",
                            {"bivalve_param", std::span<bivalve_params_t>(table), table_layout()});
  num_biv = count;
  bivalves.assign(static_cast<size_t>(count), bivalve_data_t{});
  for (int32_t i = 1; i <= count; ++i) {
    const int32_t e = list[static_cast<size_t>(i - 1)];
    // Unused positions of the_biv hold 0, so a num_biv larger than the number of entries listed
    // ends here instead of indexing before the table.
    if (e < 1 || e > max_table) {
      fail("the_biv(" + std::to_string(i) + ") = " + std::to_string(e) + " names no table entry (1 to 256)");
    }
    const bivalve_params_t& src = table[static_cast<size_t>(e - 1)];
    if (src.num_prey < 0 || src.num_prey > max_prey) {
      fail("group " + src.name + " has num_prey = " + std::to_string(src.num_prey) + ", from 0 to 10 are allowed");
    }
    bivalve_data_t& b = bivalves[static_cast<size_t>(i - 1)];
    // Assigns only the parameter base of the group. Everything below changes this copy, because
    // the table outlives the call and a second load would otherwise divide the same rates twice.
    static_cast<bivalve_params_t&>(b) = src;
    b.x_ci = x_c[static_cast<size_t>(i - 1)];
    // From per day to per second: an rgrz of 0.0864 becomes 1e-6. wai is converted too, because it
    // scales the length-based grazing rate that can replace rgrz.
    b.rgrz /= sec_per_day;
    b.wai /= sec_per_day;
    b.rresp /= sec_per_day;
    b.rmort /= sec_per_day;
    b.rpred /= sec_per_day;
    // Prey by preference, highest first.
    const int32_t np = src.num_prey;
    if (np > 0) {
      std::vector<double> pref(static_cast<size_t>(np));
      std::vector<int32_t> idx(static_cast<size_t>(np));
      for (int32_t k = 1; k <= np; ++k) {
        pref[static_cast<size_t>(k - 1)] = src.prey[static_cast<size_t>(k - 1)].pbiv_prey;
        idx[static_cast<size_t>(k - 1)] = k;
      }
      // The index list is read from its end to get descending order. Preferences 0.2, 0.5, 0.3
      // sort to indices 1, 3, 2, so the group's prey become 2, 3, 1. Grazing depends on this order
      // when it passes unmet demand to later prey.
      bgm_util::qsort(pref, idx, 1, np);
      for (int32_t k = 1; k <= np; ++k)
        b.prey[static_cast<size_t>(k - 1)] = src.prey[static_cast<size_t>(idx[static_cast<size_t>(np - k)] - 1)];
    }
    const bool bottom = false;
    id_biv[static_cast<size_t>(i - 1)] =
        bgm_define_sheet_variable(gen_string::trim_right(b.name), "mmolC/m**2", "bivalve",
                                  {b.initial_conc, b.min, nan_value(), nan_value()}, &bottom);
  }
}

// Configures one instance in a fixed order: read and check the namelist, settle the switches, load
// the groups, then look up the variables they refer to. The prey names come from the parameter
// table, so prey can be located only after loading.
void bgm_bivalve_data_t::define(int32_t namlst) {
  int32_t nb = 0, nz = 0;
  std::vector<int32_t> the_biv(max_table, 0), zones(max_table, 0);
  // Groups without an x_c entry start from 1.0 per organism, which matters only when biomass is
  // initialised from density.
  std::vector<double> x_c(max_table, 1.0);
  bool simbivtracer = false, feedback = false, staticb = false, fixedenv = false, fromdens = false;
  std::string dn, pn, dp, pp, dc, pc, dov, ssv, dbase = "bgm_bivalve_pars.nml";
  double ftemp = nan_value(), fsal = nan_value(), foxy = nan_value(), ffood = nan_value(), renewal = 0.0;
  diag_level = 10;
  extra_diag = false;
  bgm_nml::read_group_or_stop(namlst, "bgm_bivalve",
                              {{"num_biv", nb},
                               {"the_biv", std::span<int32_t>(the_biv)},
                               {"n_zones", nz},
                               {"active_zones", std::span<int32_t>(zones)},
                               {"extra_diag", extra_diag},
                               {"simbivtracer", simbivtracer},
                               {"simbivfeedback", feedback},
                               {"simstaticbiomass", staticb},
                               {"dn_target_variable", dn},
                               {"pn_target_variable", pn},
                               {"dp_target_variable", dp},
                               {"pp_target_variable", pp},
                               {"dc_target_variable", dc},
                               {"pc_target_variable", pc},
                               {"do_uptake_variable", dov},
                               {"ss_uptake_variable", ssv},
                               {"dbase", dbase},
                               {"simfixedenv", fixedenv},
                               {"fixed_temp", ftemp},
                               {"fixed_sal", fsal},
                               {"fixed_oxy", foxy},
                               {"fixed_food", ffood},
                               {"initfromdensity", fromdens},
                               {"diag_level", diag_level},
                               {"x_c", std::span<double>(x_c)},
                               {"bt_renewal", renewal}});
  if (extra_diag) diag_level = 10;
  if (nb < 0 || nb > max_table) fail("num_biv = " + std::to_string(nb) + ", from 0 to 256 groups are allowed");
  // The zone list has max_table elements, and the copy further down takes the first n_zones of
  // them. A negative count is accepted and acts as "all zones".
  if (nz > max_table) fail("n_zones = " + std::to_string(nz) + ", at most 256 zones are allowed");

  simfixedenv = fixedenv;
  if (simfixedenv) {
    std::printf("    NOTE - bivalves driven by fixed T,DO,A values\n");
    std::printf("         - biv feedback disabled\n");
    // Must come before simbivfeedback is stored. With a fixed environment no prey are read or
    // shared out, so the feedback loop would have no current grazing values to apply.
    feedback = false;
    // The four defaults are NaN, so any value left out of the namelist is detected here, while
    // zero remains a valid setting.
    if (std::isnan(ftemp) || std::isnan(fsal) || std::isnan(foxy) || std::isnan(ffood)) {
      fail("simfixedenv needs all of fixed_temp, fixed_sal, fixed_oxy and fixed_food");
    }
    fixed_temp = ftemp;
    fixed_sal = fsal;
    fixed_oxy = foxy;
    fixed_food = ffood;
  }
  simbivfeedback = feedback;
  std::printf("    NOTE - bivalve feedbacks on water column properties: %s\n", tf(simbivfeedback));
  bt_renewal = renewal;
  std::printf("    NOTE - bivalve filtration tracer variable: %s\n", tf(simbivtracer));
  initfromdensity = fromdens;
  std::printf("    NOTE - bivalve mass to be initialised from initial density map: %s\n", tf(initfromdensity));
  simstaticbiomass = staticb;
  std::printf("    NOTE - bivalve mass to be held static: %s\n", tf(simstaticbiomass));
  n_zones = nz;
  if (n_zones > 0) {
    active_zones.assign(zones.begin(), zones.begin() + n_zones);
    std::string list;
    for (double z : active_zones) list += " " + gen_string::dbl2str_s(z);
    std::printf("    NOTE - bivalves growing in these zones: %s\n", list.c_str());
  } else {
    std::printf("    NOTE - bivalves growing in all zones\n");
  }

  num_biv = 0;
  bgm_bivalve_load_params(dbase, nb, the_biv, x_c);

  for (bivalve_data_t& b : bivalves) {
    // Counts only the PHY prey, so id_phyin and id_phyip are packed. For prey PHY_a, OGM_b, PHY_c
    // the slots are 0 for PHY_a and 1 for PHY_c. calculate_benthic counts the same way, so the
    // name test and prey order must agree in both places.
    int32_t m = 0;
    for (int32_t k = 1; k <= b.num_prey; ++k) {
      const std::string pname = gen_string::trim_right(b.prey[static_cast<size_t>(k - 1)].bivalve_prey);
      b.id_prey[static_cast<size_t>(k - 1)] = bgm_locate_variable(pname);
      if (pname.rfind("PHY", 0) == 0) {
        ++m;
        b.id_phyin[static_cast<size_t>(m - 1)] = bgm_locate_variable(pname + "_IN");
        b.id_phyip[static_cast<size_t>(m - 1)] = bgm_locate_variable(pname + "_IP");
      }
    }
  }

  // A blank name turns the exchange off and leaves its id unset, so each use of such an id has to
  // be guarded by its switch.
  auto target = [](const std::string& name, bool& sw, int32_t& id) {
    sw = !gen_string::is_blank(name);
    if (sw) id = bgm_locate_variable(gen_string::trim_right(name));
  };
  target(dn, simdnexcr, id_nexctarget);
  target(dp, simdpexcr, id_pexctarget);
  target(dc, simdcexcr, id_cexctarget);
  target(pn, simpnexcr, id_nmorttarget);
  target(pp, simppexcr, id_pmorttarget);
  target(pc, simpcexcr, id_cmorttarget);
  // Unlike the other targets, oxygen has no switch: mortality reads it and respiration draws on
  // it, so a missing name stops the run, even with a fixed environment.
  if (gen_string::is_blank(dov)) fail("do_uptake_variable must name the dissolved oxygen variable");
  id_doupttarget = bgm_locate_variable(gen_string::trim_right(dov));
  target(ssv, simsslim, id_ssupttarget);

  if (simbivtracer) {
    id_bivtr = bgm_define_variable("filtfrac", "-", "fraction of water filtered by bivalves",
                                   {0.0, 0.0, nan_value(), nan_value()});
  }
  const bool bottom = false, no_zavg = false;
  auto sheet_diag = [&](const char* name, const char* units, const char* longname) {
    return bgm_define_sheet_diag_variable(name, units, longname, &bottom, &no_zavg);
  };
  if (initfromdensity) {
    // Registered at any diag_level, because initialisation and the kinetics read the density from
    // it. The mean mass beside it is output only.
    id_bnum = sheet_diag("num", "#/m**2", "mussel density");
    if (diag_level >= 1) id_x_c = sheet_diag("X_c", "mmolC/organism", "mean bivalve mass / organism");
  }
  if (diag_level >= 1) id_tbiv = sheet_diag("tbiv", "mmolC/m**2", "total bivalve mass");
  if (diag_level >= 2) {
    id_nmp = sheet_diag("nmp", "mmolC/m**2/d", "net mussel production");
    id_resp = sheet_diag("resp", "/d", "bivalve respiration");
  }
  if (diag_level >= 3) {
    const char* ln = "water column change due to grazing/excretion";
    id_3d_grz = bgm_define_diag_variable("net_c", "mmolC/m**3/day", ln);
    id_3d_exn = bgm_define_diag_variable("net_n", "mmolN/m**3/day", ln);
    id_3d_exp = bgm_define_diag_variable("net_p", "mmolP/m**3/day", ln);
  }
  // The levels are cumulative, and calculate_benthic tests the same thresholds before writing.
  // Moving a variable to another level means changing both places, or an unregistered id would be
  // used.
  if (diag_level >= 10) {
    id_fr = sheet_diag("FR", "m3/mmolC/m2/day", "filtration rate");
    id_ft = sheet_diag("fT", "-", "temp limitation");
    id_fd = sheet_diag("fD", "-", "density limitation");
    id_fg = sheet_diag("fG", "-", "grazing limitation");
    id_pf = sheet_diag("pf", "/d", "pseudofeaces production rate");
    id_grz = sheet_diag("grz", "/d", "bivalve grazing");
    id_mort = sheet_diag("mort", "/d", "bivalve mortality");
    id_egst = sheet_diag("egst", "/d", "bivalve egestion");
    id_excr = sheet_diag("excr", "/d", "bivalve excretion");
    id_excr_n = sheet_diag("excr_n", "/d", "bivalve excretion");
    id_excr_p = sheet_diag("excr_p", "/d", "bivalve excretion");
    id_egst_n = sheet_diag("egst_n", "/d", "bivalve excretion");
    id_egst_p = sheet_diag("egst_p", "/d", "bivalve excretion");
    id_grz_n = sheet_diag("grz_n", "/d", "bivalve excretion");
    id_grz_p = sheet_diag("grz_p", "/d", "bivalve excretion");
  }
  id_tem = bgm_locate_global("temperature");
  id_sal = bgm_locate_global("salinity");
  id_sed_zone = bgm_locate_sheet_global("sed_zone");
}

// Maximum grazing rate per second, before any limitation. With ing equal to 1 it scales with shell
// weight, where a length of 40 gives a weight of about 2.17; otherwise rgrz is used directly.
double max_grazing(const bivalve_params_t& b) {
  return b.ing == 1.0 ? b.wai * std::pow(shell_weight(b), b.wbi) : b.rgrz;
}

// Temperature factor from 0 to 1: zero at or beyond mint and maxt, 1 between tmin and tmax, and
// curved in between.
double ftemp_function_biv(const bgm_bivalve_data_t& data, int32_t biv, double t) {
  const bivalve_data_t& b = data.bivalves[static_cast<size_t>(biv - 1)];
  if (t >= b.maxt || t <= b.mint) return 0.0;
  if (t < b.tmin) {
    const auto q = [&](double x) { return 2.0 * (x - b.mint) / b.tmin - (x - b.mint) * (x - b.mint) / (b.tmin * b.tmin); };
    // Dividing by q(tmin) makes the rising branch reach exactly 1 at tmin. With mint = 5, tmin =
    // 15 and t = 10 it gives 0.556 / 0.889 = 0.625.
    return q(t) / q(b.tmin);
  }
  if (t <= b.tmax) return 1.0;
  // Same parabola as upper_limit: tmax = 25, maxt = 35 and t = 30 give 0.75. Equal tmax and maxt
  // do not reach this division, since one of the earlier returns applies.
  return ((t - b.maxt) * 2.0 * b.tmax + b.maxt * b.maxt - t * t) / ((b.tmax - b.maxt) * (b.tmax - b.maxt));
}

double fd_function(const bgm_bivalve_data_t& data, int32_t biv, double dens) {
  const bivalve_data_t& b = data.bivalves[static_cast<size_t>(biv - 1)];
  return upper_limit(dens, b.dmax, b.maxd);
}

double fss_function(const bgm_bivalve_data_t& data, int32_t biv, double ss) {
  const bivalve_data_t& b = data.bivalves[static_cast<size_t>(biv - 1)];
  return upper_limit(ss, b.ssmax, b.maxss);
}

// Multiplier on mortality, at least 1 for non-negative parameters and oxygen. Mode 0 is a step to
// 10 once oxygen falls below kdo. Mode 1 is smooth: 1 + k_bdo without oxygen, 1 + k_bdo / 2 when
// oxygen equals kdo. Other modes ignore oxygen.
double f_do(const bgm_bivalve_data_t& data, int32_t biv, double oxy) {
  const bivalve_data_t& b = data.bivalves[static_cast<size_t>(biv - 1)];
  if (b.fdo == 0.0) return b.kdo > oxy ? 10.0 : 1.0;
  if (b.fdo == 1.0) return 1.0 + b.k_bdo * b.kdo / (b.kdo + oxy);
  return 1.0;
}

// Respiration per unit of biomass. iteg is the assimilation left after egestion, which the caller
// must work out first; it counts only in mode 2, through sda. Salinity is accepted but not used.
double bgm_bivalve_respiration(const bgm_bivalve_data_t& data, int32_t biv_i, double iteg, double temp,
                               double /*sal*/) {
  const bivalve_data_t& b = data.bivalves[static_cast<size_t>(biv_i - 1)];
  const double r20 = b.fr20 == 1.0 ? b.war * std::pow(shell_weight(b), b.wbr) : b.rresp;
  if (b.fr == 1.0) return r20 * std::pow(b.theta_resp, temp - 20.0);
  if (b.fr == 2.0) {
    // Thermal performance curve of respiration rising to a peak at maxTR and falling to 0 at TmaxR.
    const double v = (b.tmaxr - temp) / (b.tmaxr - b.maxtr);
    const double lq = std::log(b.qresp);
    const double y = lq * (b.tmaxr - b.maxtr + 2.0);
    const double xr = (b.tmaxr - b.maxtr) * lq * (1.0 + std::sqrt(1.0 + 40.0 / y)) / 20.0;
    const double x = xr * xr;
    return b.sda * iteg + r20 * std::pow(v, x) * std::exp(x * (1.0 - v));
  }
  // Any other mode gives the plain rate, with neither the length scaling of r20 nor a temperature
  // effect.
  return b.rresp;
}

// Turns the density map into biomass by giving each group an equal share of the organisms. A
// density of 100 over 4 groups with x_ci = 2 sets each to 50. The early return also keeps the
// division away from zero groups.
void bgm_bivalve_data_t::initialize_benthic(column_list& column, int32_t /*layer_idx*/) {
  if (!initfromdensity || num_biv <= 0 || !zone_active(*this, column)) return;
  const double density = *column(id_bnum).cell_sheet;
  for (int32_t g = 1; g <= num_biv; ++g) {
    *column(id_biv[static_cast<size_t>(g - 1)]).cell_sheet =
        bivalves[static_cast<size_t>(g - 1)].x_ci * (density / num_biv);
  }
}

// Computes each group's grazing, losses and nutrient balance for layer k, then adds the rates to
// the bed and water fluxes. Fluxes are added to, not assigned, so contributions already present
// survive. In an inactive zone, or where density is below 0.001, nothing is written, diagnostics
// included.
void bgm_bivalve_data_t::calculate_benthic(column_list& column, int32_t k) {
  if (!zone_active(*this, column)) return;
  if (initfromdensity && *column(id_bnum).cell_sheet < 0.001) return;
  const double zone = *column(id_sed_zone).cell_sheet;

  double temp = 0, sal = 0, oxy = 0, food = 0, ss = 0;
  if (simfixedenv) {
    // The zone number shifts the temperature, so one run covers a range: fixed_temp = 15 gives 18
    // in zone 3. Suspended solids stay at 0 in this mode.
    temp = zone + fixed_temp;
    sal = fixed_sal;
    oxy = fixed_oxy;
    food = fixed_food;
  } else {
    temp = column(id_tem).cell(k);
    sal = column(id_sal).cell(k);
    oxy = column(id_doupttarget).cell(k);
    if (simsslim) ss = column(id_ssupttarget).cell(k);
  }
  const double pon = simpnexcr ? column(id_nmorttarget).cell(k) : 0.0;
  const double pop = simppexcr ? column(id_pmorttarget).cell(k) : 0.0;
  const double poc = simpcexcr ? column(id_cmorttarget).cell(k) : 0.0;

  auto sheet = [&](int32_t id) -> double& { return *column(id).cell_sheet; };
  auto layer = [&](int32_t id) -> double& { return column(id).cell(k); };
  // These diagnostics are summed over groups or prey, so they must start from zero on each call.
  // Clearing them before the num_biv test gives zeros for a model without groups.
  if (diag_level >= 1) sheet(id_tbiv) = 0.0;
  if (diag_level >= 3) layer(id_3d_grz) = layer(id_3d_exn) = layer(id_3d_exp) = 0.0;
  if (diag_level >= 10) {
    for (int32_t id : {id_grz_n, id_grz_p, id_excr_n, id_excr_p, id_egst_n, id_egst_p}) sheet(id) = 0.0;
  }

  const double f = id_bivtr > 0 ? layer(id_bivtr) : 0.0;
  const double rb = bt_renewal / sec_per_day * f;
  if (num_biv == 0) return;
  // Below this carbon level the ratios would come from dividing by almost nothing, so OGM prey
  // then supply carbon only. Otherwise pon = 16 and poc = 100 give nc = 0.16, and the cap of 2
  // bounds extreme ratios.
  const bool ogm_ratios = poc > 1e-6;
  const double nc = ogm_ratios ? std::min(pon / poc, 2.0) : 0.0;
  const double pc = ogm_ratios ? std::min(pop / poc, 2.0) : 0.0;
  const double f1 = std::min(f, 1.0);

  for (int32_t g = 1; g <= num_biv; ++g) {
    const bivalve_data_t& b = bivalves[static_cast<size_t>(g - 1)];
    const int32_t np = b.num_prey;
    const size_t gi = static_cast<size_t>(g - 1);
    // A slightly negative biomass is treated as none, which keeps grazing and losses from changing
    // sign.
    const double bio = std::max(sheet(id_biv[gi]), 0.0);
    if (!simfixedenv) {
      food = 0.0;
      for (int32_t p = 1; p <= np; ++p) {
        const int32_t id = b.id_prey[static_cast<size_t>(p - 1)];
        // A prey that was not located counts as zero food but keeps its position, so prey_conc
        // stays aligned with b.prey for the loops below.
        prey_conc[static_cast<size_t>(p - 1)] = id > 0 ? layer(id) : 0.0;
        food += prey_conc[static_cast<size_t>(p - 1)];
      }
    }
    const double fg = std::min(food / b.kgrz, 1.0);
    const double ft = ftemp_function_biv(*this, g, temp);
    const double fss = fss_function(*this, g, ss);
    const double fd = fd_function(*this, g, bio);
    double grz = fss * ft * fd * fg * max_grazing(b);
    // Below kgrz grazing is proportional to food, so clearance is constant; above it clearance
    // falls as 1 / food. It is taken before the food floor is applied, so that limit does not
    // reduce it.
    const double fr = grz / std::max(food, b.kgrz);  // clearance [m3 (mmol C)-1 s-1]

    // Leave np x cmin_grz of food ungrazed.
    double gt = 0.0;
    // With two prey, cmin_grz = 1 and food = 10, 8 is available. A demand of 0.5 x 20 = 10 is cut
    // to gt = 8 and grz to 0.4. Food below the floor stops grazing altogether.
    const double floor = np * b.cmin_grz;
    if (floor <= food) {
      const double avail = food - floor;
      gt = grz * bio;
      if (avail < gt) {
        grz = avail / std::max(bio, 0.01);
        gt = avail;
      }
    } else {
      grz = 0.0;
    }

    double ng = 0.0, pg = 0.0;
    if (!simfixedenv) {
      // Share the grazed carbon in preference order; what a prey cannot give passes on.
      double rest = gt;
      for (int32_t p = 1; p <= np; ++p) {
        // Each prey's share is its preference over the preferences still to come. With preferences
        // 0.6 and 0.4, gt = 10, cmin_grz = 1 and concentrations 4 and 20, the first is asked for 6
        // but yields 3, and the second is then asked for the remaining 7.
        double wsum = 0.0;
        for (int32_t q = p; q <= np; ++q) wsum += b.prey[static_cast<size_t>(q - 1)].pbiv_prey;
        const double s = wsum > 0.0 ? rest * b.prey[static_cast<size_t>(p - 1)].pbiv_prey / wsum : 0.0;
        const double pk = prey_conc[static_cast<size_t>(p - 1)];
        double gk = 0.0;
        if (pk - b.cmin_grz >= s) {
          gk = s;
        } else if (pk > b.cmin_grz) {
          gk = pk - b.cmin_grz;
        }
        prey_grazed[static_cast<size_t>(p - 1)] = gk;
        rest -= gk;
      }
      // Summed again from what the prey gave, because demand that the last prey cannot meet has
      // nowhere left to go.
      gt = 0.0;
      int32_t m = 0;
      for (int32_t p = 1; p <= np; ++p) {
        const size_t pi = static_cast<size_t>(p - 1);
        const double gk = prey_grazed[pi];
        gt += gk;
        const std::string& pname = b.prey[pi].bivalve_prey;
        if (pname.rfind("OGM", 0) == 0) {
          if (ogm_ratios) {
            ng += nc * gk;
            pg += pc * gk;
          }
        } else if (pname.rfind("PHY", 0) == 0) {
          const size_t mi = static_cast<size_t>(m++);
          const int32_t iin = b.id_phyin[mi], iip = b.id_phyip[mi];
          phy_in[mi] = iin > 0 ? layer(iin) : 0.0;
          phy_ip[mi] = iip > 0 ? layer(iip) : 0.0;
          // Phytoplankton carry their own nitrogen and phosphorus, so the nutrient taken is the
          // stored amount times the fraction of the prey's carbon grazed. The lower bound on
          // concentration keeps that fraction finite.
          ng += phy_in[mi] * gk / std::max(prey_conc[pi], 1e-6);
          pg += phy_ip[mi] * gk / std::max(prey_conc[pi], 1e-6);
        } else if (pname.rfind("ZOO", 0) == 0) {
          ng += b.inc * gk;
          pg += b.ipc * gk;
        }
      }
    } else {
      // No prey are read in this mode, so the nutrient intake follows from carbon alone: gt = 143
      // gives ng = 26 and pg = 1.1.
      ng = gt / 5.5;
      pg = gt / 130.0;
    }

    const double ing = b.fassim * grz;
    const double pf = (1.0 - b.fassim) * grz;
    double egst = 0.0, resp = 0.0, excr = 0.0, mort = 0.0;
    // At or below the minimum biomass the regular losses are all zero while ingestion continues,
    // so a small group is not driven further down by them.
    if (bio > b.min) {
      egst = b.regst * ing * std::exp(b.gegst * fg);
      const double assim = ing - egst;
      resp = bgm_bivalve_respiration(*this, g, assim, temp, sal);
      excr = b.rexcr * assim;
      // Low oxygen raises only the natural mortality; predation is added unscaled.
      mort = f_do(*this, g, oxy) * b.rmort + b.rpred;
    }

    // Carbon, nitrogen and phosphorus balance: tissue keeps its fixed N:C and P:C, so the
    // nutrient that would go negative sets extra carbon excretion.
    const double l = std::max(gt, 1e-10);
    const double net = ing - resp - mort - egst;
    const double cp = (pf + mort + egst) * bio;
    // Pseudofaeces leave with the N:C of the food just grazed, while dead and egested matter
    // leaves with that of the tissue. The lower bound in l covers the case of nothing grazed.
    const double npart = (ng / l * pf + b.inc * (mort + egst)) * bio;
    const double ppart = (pg / l * pf + b.ipc * (mort + egst)) * bio;
    const double w = (net - excr) * bio;
    // Nitrogen left for excretion once particulate losses and tissue growth w are met. A negative
    // value means the food holds too little nitrogen for that growth.
    double nx = ng - npart - b.inc * w;
    double px = pg - ppart - b.ipc * w;
    double kx = 0.0;
    if (nx < 0.0 || px < 0.0) {
      // The smaller ratio marks the nutrient that needs more carbon removed, which also leaves the
      // other non-negative. With inc = 0.2, ipc = 0.01, w = 10, ng - npart = 1 and pg - ppart =
      // 0.15, nx = -1 and px = 0.05. Nitrogen limits, so kx = 5, nx = 0 and px = 0.10.
      if (px / b.ipc <= nx / b.inc) {
        kx = -px / b.ipc;
        px = 0.0;
        nx = ng - npart - b.inc * (w - kx);
      } else {
        kx = -nx / b.inc;
        nx = 0.0;
        px = pg - ppart - b.ipc * (w - kx);
      }
    }
    const double excr_c = excr + kx / bio;

    // Static biomass skips only this update; grazing and excretion still act on the water when
    // feedback is on.
    if (!simstaticbiomass) *column(id_biv[gi]).flux_ben += bio * (net - excr_c);

    // Removes the grazed prey from the water and returns the waste. For nitrogen the balance above
    // gives ng = nx + npart + inc x (w - kx), so the terms added here must stay the same ones used
    // there.
    if (simbivfeedback) {
      // Restarts the PHY count, so phy_in and phy_ip are read from the slots filled earlier for
      // this same group. This has to run before the next group overwrites the work lists.
      int32_t m = 0;
      for (int32_t p = 1; p <= np; ++p) {
        const size_t pi = static_cast<size_t>(p - 1);
        const double gk = prey_grazed[pi];
        const std::string& pname = b.prey[pi].bivalve_prey;
        if (b.id_prey[pi] > 0) column(b.id_prey[pi]).flux_pel(k) -= gk;
        double nk = 0.0, pk = 0.0;
        if (pname.rfind("OGM", 0) == 0) {
          if (ogm_ratios) {
            nk = nc * gk;
            pk = pc * gk;
            if (simpnexcr) column(id_nmorttarget).flux_pel(k) -= nk;
            if (simppexcr) column(id_pmorttarget).flux_pel(k) -= pk;
          }
        } else if (pname.rfind("PHY", 0) == 0) {
          const size_t mi = static_cast<size_t>(m++);
          if (prey_conc[pi] > 1e-6) {
            nk = phy_in[mi] * gk / prey_conc[pi];
            pk = phy_ip[mi] * gk / prey_conc[pi];
          }
          if (b.id_phyin[mi] > 0) column(b.id_phyin[mi]).flux_pel(k) -= nk;
          if (b.id_phyip[mi] > 0) column(b.id_phyip[mi]).flux_pel(k) -= pk;
        }
        if (diag_level >= 3) {
          layer(id_3d_grz) -= gk * sec_per_day;
          layer(id_3d_exn) -= nk * sec_per_day;
          layer(id_3d_exp) -= pk * sec_per_day;
        }
        if (diag_level >= 10) {
          sheet(id_grz_n) += nk * sec_per_day;
          sheet(id_grz_p) += pk * sec_per_day;
        }
      }
      if (simdcexcr) {
        column(id_cexctarget).flux_pel(k) += bio * excr_c;
        if (diag_level >= 3) layer(id_3d_grz) += bio * excr_c * sec_per_day;
      }
      if (simdnexcr) {
        column(id_nexctarget).flux_pel(k) += nx;
        if (diag_level >= 3) layer(id_3d_exn) += nx * sec_per_day;
        // Excretion and egestion diagnostics are negative, as losses from the bivalves, while
        // grz_n and grz_p are positive as gains.
        if (diag_level >= 10) sheet(id_excr_n) -= nx * sec_per_day;
      }
      if (simdpexcr) {
        column(id_pexctarget).flux_pel(k) += px;
        if (diag_level >= 3) layer(id_3d_exp) += px * sec_per_day;
        if (diag_level >= 10) sheet(id_excr_p) -= px * sec_per_day;
      }
      if (simpcexcr) {
        column(id_cmorttarget).flux_pel(k) += cp;
        if (diag_level >= 3) layer(id_3d_grz) += cp * sec_per_day;
      }
      if (simpnexcr) {
        column(id_nmorttarget).flux_pel(k) += npart;
        if (diag_level >= 3) layer(id_3d_exn) += npart * sec_per_day;
        if (diag_level >= 10) sheet(id_egst_n) -= npart * sec_per_day;
      }
      if (simppexcr) {
        column(id_pmorttarget).flux_pel(k) += ppart;
        if (diag_level >= 3) layer(id_3d_exp) += ppart * sec_per_day;
        if (diag_level >= 10) sheet(id_egst_p) -= ppart * sec_per_day;
      }
      // Respiration takes one unit of oxygen per unit of carbon, whichever carbon targets are
      // switched on.
      column(id_doupttarget).flux_pel(k) -= resp * bio;
    }

    if (diag_level >= 1) sheet(id_tbiv) += bio;
    if (diag_level >= 2) {
      sheet(id_nmp) = bio * sec_per_day * (net - excr_c);
      sheet(id_resp) = resp * sec_per_day;
    }
    if (diag_level >= 10) {
      sheet(id_grz) = grz * sec_per_day;
      sheet(id_mort) = mort * sec_per_day;
      sheet(id_excr) = excr_c * sec_per_day;
      sheet(id_egst) = egst * sec_per_day;
      sheet(id_ft) = ft;
      sheet(id_fd) = fd;
      sheet(id_fg) = fg;
      sheet(id_fr) = fr;
      sheet(id_pf) = pf * sec_per_day;
    }
    // The total is still growing inside the loop, so the value is complete after the last group,
    // and tbiv must be updated first. Density is at least 0.001 here, because lower values
    // returned at the start.
    if (initfromdensity && diag_level >= 1) sheet(id_x_c) = sheet(id_tbiv) / sheet(id_bnum);
    // Only the share not yet filtered adds to the tracer, so its gain fades as the fraction nears
    // 1. Capping at 1 keeps that gain from turning negative, while rb lowers the fraction through
    // renewal.
    if (id_bivtr > 0) column(id_bivtr).flux_pel(k) += bio * (1.0 - f1) * fr - rb;
  }
}

}  // namespace bgm_bivalve
