// Zooplankton model: configuration, group table, grazing and losses.
#include "libbgm-water/bgm_zooplankton.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <optional>
#include <utility>

#include "foundation/gen_string.hpp"
#include "libbgm-water/bgm_csv_reader.hpp"
#include "libbgm-water/bgm_nml.hpp"
#include "libbgm-water/bgm_param_fields.hpp"
#include "libbgm-water/bgm_phytoplankton.hpp"
#include "libbgm-water/bgm_util.hpp"

namespace bgm_zooplankton {

using namespace bgm_core;

// Shared by all instances of the model; define sets it back to 10 before reading the namelist, so
// a value read for one instance does not carry over to the next.
int32_t diag_level = 10;

namespace {

constexpr int32_t max_groups = 256;
// Must not exceed the length of id_prey, id_phyin and id_phyip in zoop_data_t, which are filled by
// prey position without a further check.
constexpr int32_t max_prey = 10;
// A CSV table can name only its first three prey. A larger num_prey passes the range check but
// needs names for the further prey, which such a file cannot supply.
constexpr int32_t csv_prey = 3;
// Table rates are per day and the fluxes per second: loading divides by this and the diagnostics
// multiply by it again.
constexpr double sec_per_day = 86400.0;

// Relies on bgm_stop not returning; callers go on without a return value or a clean-up path after
// it.
[[noreturn]] void fail(const std::string& what) {
  std::printf(" ERROR in the zooplankton model: %s\n", what.c_str());
  bgm_stop("");
}

using field = bgm_param_fields::field<zoop_table_t>;

// clang-format off
const field fields[] = {
    {"zoop_initial", "zoop_initial", &zoop_table_t::zoop_initial},
    {"min_zoo", "min_zoo", &zoop_table_t::min_zoo},
    {"Rgrz_zoo", "rgrz_zoo", &zoop_table_t::rgrz_zoo},
    {"fassim_zoo", "fassim_zoo", &zoop_table_t::fassim_zoo},
    {"Kgrz_zoo", "kgrz_zoo", &zoop_table_t::kgrz_zoo},
    {"theta_grz_zoo", "theta_grz_zoo", &zoop_table_t::theta_grz_zoo},
    {"Rresp_zoo", "rresp_zoo", &zoop_table_t::rresp_zoo},
    {"Rmort_zoo", "rmort_zoo", &zoop_table_t::rmort_zoo},
    {"ffecal_zoo", "ffecal_zoo", &zoop_table_t::ffecal_zoo},
    {"fexcr_zoo", "fexcr_zoo", &zoop_table_t::fexcr_zoo},
    {"ffecal_sed", "ffecal_sed", &zoop_table_t::ffecal_sed},
    {"theta_resp_zoo", "theta_resp_zoo", &zoop_table_t::theta_resp_zoo},
    {"Tstd_zoo", "tstd_zoo", &zoop_table_t::tstd_zoo},
    {"Topt_zoo", "topt_zoo", &zoop_table_t::topt_zoo},
    {"Tmax_zoo", "tmax_zoo", &zoop_table_t::tmax_zoo},
    {"saltfunc_zoo", "saltfunc_zoo", nullptr, &zoop_table_t::saltfunc_zoo},
    {"Smin_zoo", "smin_zoo", &zoop_table_t::smin_zoo},
    {"Smax_zoo", "smax_zoo", &zoop_table_t::smax_zoo},
    {"Sint_zoo", "sint_zoo", &zoop_table_t::sint_zoo},
    {"INC_zoo", "inc_zoo", &zoop_table_t::inc_zoo},
    {"IPC_zoo", "ipc_zoo", &zoop_table_t::ipc_zoo},
    {"DOmin_zoo", "domin_zoo", &zoop_table_t::domin_zoo},
    {"Cmin_grz_zoo", "cmin_grz_zoo", &zoop_table_t::cmin_grz_zoo},
    {"num_prey", "num_prey", nullptr, &zoop_table_t::num_prey},
    {nullptr, "simdolim", nullptr, &zoop_table_t::simdolim},
};
// clang-format on

std::vector<zoop_table_t>& saved_table() {
  // The table lives as long as the program. load_csv writes only the members its rows name, so
  // anything else keeps what an earlier load left there.
  static std::vector<zoop_table_t> t(max_groups);
  return t;
}

// The namelist form: group "zoop_params", member "zoop_param", the 256 records.
void load_nml(const std::string& dbase, std::vector<zoop_table_t>& t) {
  const int32_t unit = bgm_util::find_free_lun();
  if (unit < 0 || !bgm_nml::open_old(unit, dbase)) fail("cannot open the parameter table " + dbase);
  bgm_nml::read_group_or_stop(unit, "zoop_params",
                              {{"zoop_param", std::span<zoop_table_t>(t), table_layout()}});
  bgm_nml::close(unit);
}

bool starts_with(const std::string& s, const char* p) { return s.rfind(p, 0) == 0; }

// The phytoplankton model and group whose biomass is registry entry `id`, if any.
std::optional<std::pair<const bgm_phytoplankton::bgm_phytoplankton_data_t*, size_t>> phyto_group(int32_t id) {
  // Walks the registered models and takes the first match. Models not yet on the list cannot be
  // found, so the result depends on the order in which the models are defined. The returned
  // pointer does not own the model.
  for (const bgm_model_data_t* m = model_list; m; m = m->next) {
    const auto* p = dynamic_cast<const bgm_phytoplankton::bgm_phytoplankton_data_t*>(m);
    if (!p) continue;
    for (size_t j = 0; j < p->id_p.size() && j < p->phytos.size(); ++j)
      if (p->id_p[j] == id) return std::pair{p, j};
  }
  return std::nullopt;
}

}  // namespace

// Built once, on the first call, from the same field list that the CSV reader uses, so a new entry
// in that list reaches both file forms.
const bgm_nml::record_layout& table_layout() {
  static const bgm_nml::record_layout layout = [] {
    bgm_nml::record_layout prey;
    prey.add("zoop_prey", &zoop_prey_t::zoop_prey, 64).add("pzoo_prey", &zoop_prey_t::pzoo_prey);
    bgm_nml::record_layout l;
    l.add("zoop_name", &zoop_table_t::zoop_name, 64);
    for (const field& f : fields) {
      // Fields are added one at a time so that the prey records can be slotted in directly after
      // num_prey, ahead of simdolim.
      bgm_param_fields::add_to_layout<zoop_table_t>(l, std::span<const field>(&f, 1));
      if (f.i == &zoop_table_t::num_prey) l.add("prey", &zoop_table_t::prey, prey);
    }
    l.add("ktn", &zoop_table_t::ktn).add("atn", &zoop_table_t::atn).add("btn", &zoop_table_t::btn);
    return l;
  }();
  return layout;
}

// The CSV form is transposed: each row is one parameter, labelled in column 1, and each further
// column is one group. Column 2 fills table[0], which the_zoops calls entry 1. Returns -1 when no
// header can be read, 0 otherwise.
int32_t load_csv(const std::string& dbase, std::vector<zoop_table_t>& table) {
  using namespace bgm_csv_reader;
  std::vector<std::string> header;
  int32_t ncols = 0;
  const int32_t h = bgm_csv_read_header(dbase, header, ncols);
  if (h < 1) return -1;
  // The label column does not count as a group, so 257 columns are still accepted and 258 are not.
  if (ncols - 1 > max_groups) {
    bgm_csv_close(h);
    fail("the parameter table " + dbase + " has " + std::to_string(ncols - 1) + " groups, at most " +
         std::to_string(max_groups) + " are allowed");
  }
  std::vector<bgm_symbol> values(static_cast<size_t>(ncols));
  while (ncols >= 2 && bgm_csv_read_row(h, values)) {
    std::string label;
    copy_name(values[0], label);
    label = gen_string::trim_right(label);
    const field* hit = bgm_param_fields::csv_field<zoop_table_t>(fields, label);
    for (int32_t c = 2; c <= ncols; ++c) {
      zoop_table_t& z = table[static_cast<size_t>(c - 2)];
      // The name comes from the header but is stored while rows are read, so a file without data
      // rows names no group.
      z.zoop_name = gen_string::trim_right(header[static_cast<size_t>(c - 1)]);
      const bgm_symbol& v = values[static_cast<size_t>(c - 1)];
      if (hit) {
        bgm_param_fields::set_from_csv(*hit, z, v);
        continue;
      }
      // Labels outside the field list are matched here by exact spelling, as in prey(1)%zoop_prey;
      // a label that matches nothing is ignored.
      for (int32_t k = 1; k <= csv_prey; ++k) {
        const std::string base = "prey(" + std::to_string(k) + ")%";
        zoop_prey_t& p = z.prey[static_cast<size_t>(k - 1)];
        if (label == base + "zoop_prey") {
          copy_name(v, p.zoop_prey);
          p.zoop_prey = gen_string::trim_right(p.zoop_prey);
        } else if (label == base + "Pzoo_prey") {
          p.pzoo_prey = extract_double(v);
        }
      }
    }
  }
  bgm_csv_close(h);
  return 0;
}

// Reads the whole table, then copies the entries chosen by list into the per-group records and
// registers one state variable for each. The caller must pass a count that is not negative and a
// list with at least that many entries, since neither is checked here.
void bgm_zooplankton_data_t::bgm_zooplankton_load_params(const std::string& dbase_in, int32_t count,
                                                         const std::vector<int32_t>& list) {
  const std::string dbase = gen_string::trim_right(dbase_in);
  std::vector<zoop_table_t>& table = saved_table();
  switch (bgm_util::param_file_type(dbase)) {
    case 1:
      if (load_csv(dbase, table) != 0) fail("cannot open the parameter table " + dbase);
      break;
    case 2: load_nml(dbase, table); break;
    default: fail("the parameter table " + dbase + " is neither a .csv nor a .nml file");
  }
  const size_t n = static_cast<size_t>(count);
  num_zoops = count;
  groups.assign(n, {});
  zoops.assign(n, {});
  id_zoo.assign(n, 0);
  for (size_t i = 0; i < n; ++i) {
    const int32_t pos = list[i];
    if (pos < 1 || pos > max_groups) {
      fail("the_zoops(" + std::to_string(i + 1) + ") = " + std::to_string(pos) + " names no table entry (1 to " +
           std::to_string(max_groups) + ")");
    }
    const zoop_table_t& t = table[static_cast<size_t>(pos - 1)];
    // Catches a position inside the table that no group of the file has filled.
    if (gen_string::is_blank(t.zoop_name)) {
      fail("the_zoops(" + std::to_string(i + 1) + ") = " + std::to_string(pos) + " names an empty entry of " + dbase);
    }
    // Must come before the prey loops below, which index arrays of max_prey entries up to
    // num_prey.
    if (t.num_prey < 0 || t.num_prey > max_prey) {
      fail("group " + t.zoop_name + " has num_prey = " + std::to_string(t.num_prey) + ", from 0 to " +
           std::to_string(max_prey) + " are allowed");
    }
    for (int32_t k = 0; k < t.num_prey; ++k) {
      if (gen_string::is_blank(t.prey[static_cast<size_t>(k)].zoop_prey)) {
        fail("group " + t.zoop_name + " has no name for prey " + std::to_string(k + 1) + " of " +
             std::to_string(t.num_prey));
      }
    }
    zoop_group_t& g = groups[i];
    static_cast<zoop_table_t&>(g) = t;
    // The saved table keeps its daily rates and only this copy is scaled, so loading the same
    // entry twice does not divide twice. A rate of 1.728 per day becomes 0.00002 per second.
    g.rgrz_zoo /= sec_per_day;
    g.rresp_zoo /= sec_per_day;
    g.rmort_zoo /= sec_per_day;
    // Coefficients read from the table are dropped; define fills them from the temperature fit.
    g.ktn = g.atn = g.btn = 0.0;
    // Largest preference first: ascending sort, taken in reverse.
    std::array<double, max_prey> key{};
    std::array<int32_t, max_prey> idx{};
    for (int32_t k = 0; k < t.num_prey; ++k) {
      key[static_cast<size_t>(k)] = t.prey[static_cast<size_t>(k)].pzoo_prey;
      idx[static_cast<size_t>(k)] = k + 1;
    }
    // With preferences 0.2, 0.7 and 0.1, idx becomes 3, 1, 2; read backwards it gives prey 2, 1,
    // 3, that is 0.7, 0.2, 0.1. Later code sees the prey in this order only.
    bgm_util::qsort(key, idx, 1, t.num_prey);
    g.prey = {};
    for (int32_t k = 0; k < t.num_prey; ++k) {
      g.prey[static_cast<size_t>(k)] = t.prey[static_cast<size_t>(idx[static_cast<size_t>(t.num_prey - 1 - k)] - 1)];
    }
    // The limitation helpers read zoops and not groups, so these four values have to be kept equal
    // in both.
    zoops[i].kgrz_zoo = g.kgrz_zoo;
    zoops[i].smin_zoo = g.smin_zoo;
    zoops[i].smax_zoo = g.smax_zoo;
    zoops[i].sint_zoo = g.sint_zoo;
    id_zoo[i] = bgm_define_variable(g.zoop_name, "mmolC/m**3", "zooplankton", {g.zoop_initial, g.min_zoo});
  }
}

// The order matters: the parameters must be loaded before the temperature fit, and the prey must
// be in their sorted order before their ids are looked up, because calculate pairs ids and prey by
// position.
void bgm_zooplankton_data_t::define(int32_t namlst) {
  // The start value -1 lies outside the accepted range, so a namelist that omits num_zoops is
  // rejected below.
  int32_t num = -1;
  std::vector<int32_t> the_zoops(max_groups, 0);
  std::string dn, pn, dp, pp, dc, pc, dbase = "bgm_zoop_pars.nml";
  bool feedback = true;
  double fudge = 3240.0;
  diag_level = 10;
  bgm_nml::read_group_or_stop(namlst, "bgm_zooplankton",
                              {{"num_zoops", num},
                               {"the_zoops", std::span<int32_t>(the_zoops)},
                               {"dn_target_variable", dn},
                               {"pn_target_variable", pn},
                               {"dp_target_variable", dp},
                               {"pp_target_variable", pp},
                               {"dc_target_variable", dc},
                               {"pc_target_variable", pc},
                               {"dbase", dbase},
                               {"simzoopfeedback", feedback},
                               {"zerolimitfudgefactor", fudge},
                               {"diag_level", diag_level}});
  if (num < 1 || num > max_groups) {
    fail("num_zoops must be given, from 1 to " + std::to_string(max_groups) + " (read " + std::to_string(num) + ")");
  }
  num_zoops = 0;
  simzoopfeedback = feedback;
  // Written as a negated comparison so that NaN is refused too; calculate divides by this time.
  if (!(fudge > 0.0)) fail("zerolimitfudgefactor must be above 0 s (read " + std::to_string(fudge) + ")");
  dtlim = fudge;
  bgm_zooplankton_load_params(dbase, num, the_zoops);

  const size_t n = groups.size();
  std::vector<double> theta(n), tstd(n), topt(n), tmax(n), atn(n), btn(n), ktn(n);
  std::vector<std::string> names(n);
  for (size_t i = 0; i < n; ++i) {
    theta[i] = groups[i].theta_resp_zoo;
    tstd[i] = groups[i].tstd_zoo;
    topt[i] = groups[i].topt_zoo;
    tmax[i] = groups[i].tmax_zoo;
    names[i] = groups[i].zoop_name;
  }
  if (n > 0) bgm_util::bgm_bio_temp_function(num_zoops, theta, tstd, topt, tmax, atn, btn, ktn, names);
  for (size_t i = 0; i < n; ++i) {
    // The temperatures are copied back along with the coefficients because the fit replaces
    // negative inputs by the ones it derives.
    groups[i].tstd_zoo = tstd[i];
    groups[i].topt_zoo = topt[i];
    groups[i].tmax_zoo = tmax[i];
    groups[i].atn = atn[i];
    groups[i].btn = btn[i];
    groups[i].ktn = ktn[i];
  }

  phyto_prey.assign(n, {});
  for (size_t i = 0; i < n; ++i) {
    // Counts the phytoplankton prey only. For prey PHY_a, OGM, PHY_b the slots are 0 and 1, not 0
    // and 2; calculate counts the same way, so both must keep the same prefix test and order.
    size_t p = 0;
    for (int32_t k = 0; k < groups[i].num_prey; ++k) {
      const std::string& name = groups[i].prey[static_cast<size_t>(k)].zoop_prey;
      const int32_t id = bgm_locate_variable(name);
      zoops[i].id_prey[static_cast<size_t>(k)] = id;
      if (!starts_with(name, "PHY")) continue;
      // A group of a phytoplankton model defined before: its internal pools, or the fixed
      // quotas of a group without them, and its silica.  A prey no model owns (yet) is linked
      // by the names its internal pools would have.
      if (const auto owner = phyto_group(id)) {
        const auto& [m, j] = *owner;
        const bgm_bio_utils::phyto_data_t& g = m->phytos[j];
        zoops[i].id_phyin[p] = m->id_in[j];
        zoops[i].id_phyip[p] = m->id_ip[j];
        phyto_prey_t& q = phyto_prey[i][p];
        // An internal pool with id 0 reads as 0 in calculate, so the fixed quota then supplies the
        // nutrient instead.
        if (m->id_in[j] == 0) q.n_per_c = g.x_ncon;
        if (m->id_ip[j] == 0) q.p_per_c = g.x_pcon;
        if (g.simsiuptake > 0 && m->do_siuptake) {
          q.si_per_c = g.x_sicon;
          // The mortality target goes before the excretion target; with neither, the id is 0 and
          // add drops the silica flux.
          q.id_si = m->do_simort ? m->id_simorttarget : m->do_siexc ? m->id_siexctarget : 0;
        }
      } else {
        zoops[i].id_phyin[p] = bgm_locate_variable(name + "_IN");
        zoops[i].id_phyip[p] = bgm_locate_variable(name + "_IP");
      }
      ++p;
    }
  }
  // A blank name switches the flux off and leaves the id as it was, so the flag has to be tested
  // before the id is used.
  auto link = [](const std::string& name, bool& on, int32_t& id) {
    on = !gen_string::is_blank(name);
    if (on) id = bgm_locate_variable(gen_string::trim_right(name));
  };
  link(dn, simdnexcr, id_nexctarget);
  link(dp, simdpexcr, id_pexctarget);
  link(dc, simdcexcr, id_cexctarget);
  link(pn, simpnexcr, id_nmorttarget);
  link(pp, simppexcr, id_pmorttarget);
  link(pc, simpcexcr, id_cmorttarget);
  id_grz = bgm_define_diag_variable("grz", "mmolC/m**3/d", "net zooplankton grazing");
  id_resp = bgm_define_diag_variable("resp", "mmolC/m**3/d", "net zooplankton respiration");
  id_mort = bgm_define_diag_variable("mort", "mmolC/m**3/d", "net zooplankton mortality");
  id_tem = bgm_locate_global("temperature");
  id_sal = bgm_locate_global("salinity");
  id_oxy = bgm_locate_variable("OXY_oxy");
  // Respired carbon returns to the inorganic pool when a model simulates one.
  id_dic = bgm_find_variable("CAR_dic");
}

}  // namespace bgm_zooplankton

namespace bgm_zooplankton {

namespace {
// An unlinked variable, with an id of 0 or below, reads as zero, so optional links need no test at
// the point of use.
double val(column_list& c, int32_t id, int32_t k) { return id > 0 ? c(id).cell(k) : 0.0; }
// Adds to the flux and does not replace it, because several groups and processes contribute to the
// same variable.
void add(column_list& c, int32_t id, int32_t k, double f) {
  if (id > 0) c(id).flux_pel(k) += f;
}
}  // namespace

// Works on one cell and changes concentrations nowhere: it reads the current values and adds flux
// terms per second. For each group it sets the grazing demand, shares it among the prey, gathers
// the nutrients that come with it, takes off the losses, balances nitrogen and phosphorus against
// growth, and then books the fluxes.
void bgm_zooplankton_data_t::calculate(column_list& column, int32_t k) {
  if (num_zoops < 1) return;
  const double temp = val(column, id_tem, k), sal = val(column, id_sal, k), oxy = val(column, id_oxy, k);
  const double pon = simpnexcr ? val(column, id_nmorttarget, k) : 0.0;
  const double pop = simppexcr ? val(column, id_pmorttarget, k) : 0.0;
  const double poc = simpcexcr ? val(column, id_cmorttarget, k) : 0.0;
  const bgm_zoop_utils::zoops_t zt(zoops);
  for (size_t i = 0; i < groups.size(); ++i) {
    const zoop_group_t& g = groups[i];
    const bgm_zoop_utils::zoop_data_t& z = zoops[i];
    const int32_t gi = static_cast<int32_t>(i + 1);
    const size_t n = static_cast<size_t>(g.num_prey);
    const double zc = val(column, id_zoo[i], k);
    // grazed starts at zero and stays so for a prey at its floor. in and ip are indexed by
    // phytoplankton slot, the other arrays by prey position.
    std::array<double, max_prey> prey{}, grazed{}, in{}, ip{}, frac{};
    double food = 0.0;
    for (size_t p = 0; p < n; ++p) {
      prey[p] = val(column, z.id_prey[p], k);
      food += prey[p];
    }
    const double ff = bgm_zoop_utils::fprey_limitation(zt, gi, food);
    const double ft =
        bgm_util::ftemp_function(1, g.tmax_zoo, g.tstd_zoo, g.theta_grz_zoo, g.atn, g.btn, g.ktn, temp);
    // Grazing is a rate: the food above the floor can give at most 0.99 of itself over dtlim,
    // so that no step of that length takes a prey below its floor.
    const double most = 0.99 / dtlim;
    double rate = 0.0, total = 0.0;
    const double floor_food = static_cast<double>(n) * g.cmin_grz_zoo;
    // Below one floor for each prey, rate and total stay 0 and the group does not graze.
    if (food >= floor_food) {
      rate = ff * ft * g.rgrz_zoo;
      total = zc * rate;
      // With two prey, a floor of 1, food of 5 and dtlim of 3240 s, at most 3 * 0.99 / 3240 =
      // 0.00092 can be taken per second. The rate is lowered with the total so that growth uses
      // the same figure.
      if (total > (food - floor_food) * most) {
        total = (food - floor_food) * most;
        rate = zc > 0.0 ? total / zc : 0.0;
      }
    }
    // Each prey gives its preference share of what is still wanted, down to the floor; what
    // it cannot give passes on to the next.
    for (size_t p = 0; p < n; ++p) {
      // Only the preferences from this prey onward count, so the last one with a preference is
      // asked for all that is left. With total 10 and preferences 0.7 and 0.3, a first prey that
      // can give only 4 leaves 6, and the second is asked for 6 * 0.3 / 0.3 = 6.
      double rest_pref = 0.0;
      for (size_t q = p; q < n; ++q) rest_pref += g.prey[q].pzoo_prey;
      const double share = rest_pref != 0.0 ? total * g.prey[p].pzoo_prey / rest_pref : 0.0;
      // Negative for a prey below its floor, which then matches neither branch and gives nothing.
      const double can = (prey[p] - g.cmin_grz_zoo) * most;
      if (can >= share) grazed[p] = share;
      else if (can > 0.0) grazed[p] = can;
      total -= grazed[p];
    }
    // What no prey could give is not eaten: the rate follows what was grazed, so no carbon
    // is made from nothing.
    if (total > 0.0 && zc > 0.0) rate -= total / zc;
    // Nitrogen and phosphorus that come with the grazed carbon.  Internal phytoplankton
    // nutrients are already in mmol, so the grazed share passes on unscaled.
    double gn = 0.0, gp = 0.0;
    std::array<double, max_prey> gsi{};  // silica of the grazed phytoplankton prey
    // Has to advance exactly as the slot counter in define does, once for each prey whose name
    // begins with PHY.
    size_t phy = 0;
    for (size_t p = 0; p < n; ++p) {
      const std::string& name = g.prey[p].zoop_prey;
      if (name == "OGM") {
        // Grazed organic matter brings nutrients in the ratio of the particulate pools: with
        // carbon 100, nitrogen 15 and 2 grazed, 0.3 of nitrogen comes along. Without a linked
        // carbon pool poc is 0, which would be the divisor, and nothing is credited.
        if (poc > 0.0) {
          gn += pon * grazed[p] / poc;
          gp += grazed[p] * pop / poc;
        }
      } else if (starts_with(name, "PHY")) {
        in[phy] = val(column, z.id_phyin[phy], k);
        ip[phy] = val(column, z.id_phyip[phy], k);
        // The pools shrink by the same fraction as the carbon: 5 grazed from 50 takes 0.1 of the
        // internal nitrogen and phosphorus.
        frac[p] = prey[p] != 0.0 ? grazed[p] / prey[p] : 0.0;
        // A group with fixed quotas has no internal pools: its nutrients go with its carbon.
        const phyto_prey_t& q = phyto_prey[i][phy];
        gn += in[phy] * frac[p] + q.n_per_c * grazed[p];
        gp += frac[p] * ip[phy] + q.p_per_c * grazed[p];
        gsi[phy] = q.si_per_c * grazed[p];
        ++phy;
      } else if (starts_with(name, "bgm_zooplankton") || starts_with(name, "ZOO_")) {
        // Zooplankton prey is credited with the ratios of the grazer, not its own. A prey with any
        // other name brings carbon but no nutrients.
        gn += g.inc_zoo * grazed[p];
        gp += g.ipc_zoo * grazed[p];
      }
    }
    // Raises or lowers respiration outside the tolerated range: with smin_zoo 10, sint_zoo 3 and
    // salinity 5 the factor is 1 + 2 * 25 / 100 = 1.5.
    const double fs = bgm_zoop_utils::fsalinity_limitation(zt, gi, sal);
    // Low oxygen raises mortality: with domin_zoo 50 and oxygen 20 the factor is 1 + 30 / 50 =
    // 1.6, and it reaches 2 at oxygen 0.
    const double fdo = g.domin_zoo > oxy ? 1.0 + (g.domin_zoo - oxy) / g.domin_zoo : 1.0;
    const double theta_t = std::pow(g.theta_grz_zoo, temp - 20.0);
    double resp = fs * g.rresp_zoo * theta_t, mort = g.rmort_zoo * theta_t * fdo;
    // At or below its minimum a group has no losses but may still graze, so it can recover.
    if (zc <= g.min_zoo) resp = mort = 0.0;
    // fp is the part of respiration that goes to the particulate pools, after the ffecal_sed share
    // is taken off.
    const double fa = g.fassim_zoo, fp = (1.0 - g.ffecal_sed) * g.ffecal_zoo * resp;
    double dc_group = (fa * rate - resp - mort) * zc;
    // Particulate nitrogen is the unassimilated part of what was grazed plus the group's own
    // biomass lost through mortality and fp, converted by its fixed ratio; phosphorus follows the
    // same rule.
    const double ponx = gn * (1.0 - fa) + zc * g.inc_zoo * (mort + fp);
    const double popx = gp * (1.0 - fa) + zc * g.ipc_zoo * (mort + fp);
    const double gn1 = gn - ponx, gp1 = gp - popx;
    // What growth does not store is excreted. With gn1 0.5 and a ratio of 0.2, growth of 2 leaves
    // 0.1 to excrete, while growth of 4 would need 0.3 more than there is.
    double dnx = gn1 - g.inc_zoo * dc_group, dpx = gp1 - g.ipc_zoo * dc_group, dcx = 0.0;
    // Where food is short of a nutrient, growth is held to what that nutrient allows and the
    // surplus carbon is excreted, so no excretion turns negative.
    auto n_correction = [&] {
      // dcx is negative here. In the example with growth of 4 it is 0.5 / 0.2 - 4 = -1.5, so
      // growth drops to 2.5, which uses up the nitrogen exactly.
      dcx = gn1 / g.inc_zoo - dc_group;
      dnx = 0.0;
      dpx = gp1 - g.ipc_zoo * (dc_group + dcx);
    };
    auto p_correction = [&] {
      dcx = gp1 / g.ipc_zoo - dc_group;
      dpx = 0.0;
      dnx = gn1 - g.inc_zoo * (dc_group + dcx);
    };
    if (dnx < 0.0 && dpx >= 0.0 && g.inc_zoo > 0.0) n_correction();
    else if (dnx >= 0.0 && dpx < 0.0 && g.ipc_zoo > 0.0) p_correction();
    else if (dnx < 0.0 && dpx < 0.0 && g.inc_zoo > 0.0 && g.ipc_zoo > 0.0) {
      // When both fall short, the nutrient that allows less carbon decides; the lower growth then
      // leaves the other one in balance or in surplus.
      if (gn1 / g.inc_zoo <= gp1 / g.ipc_zoo) n_correction();
      else p_correction();
    }
    dc_group += dcx;
    add(column, id_zoo[i], k, dc_group);
    // Without feedback the group still grows and declines, but its prey and the nutrient, carbon
    // and silica pools are not touched.
    if (simzoopfeedback) {
      size_t ph = 0;
      for (size_t p = 0; p < n; ++p) {
        add(column, z.id_prey[p], k, -grazed[p]);
        const std::string& name = g.prey[p].zoop_prey;
        if (name == "OGM" && poc > 0.0) {
          // Takes out the same amounts that were credited to gn and gp above, so what the grazer
          // gains leaves the particulate pools.
          if (simpnexcr) add(column, id_nmorttarget, k, -grazed[p] * pon / poc);
          if (simppexcr) add(column, id_pmorttarget, k, -grazed[p] * pop / poc);
        } else if (starts_with(name, "PHY")) {
          add(column, z.id_phyin[ph], k, -in[ph] * frac[p]);
          add(column, z.id_phyip[ph], k, -frac[p] * ip[ph]);
          // The grazers keep no silica: the frustules return where the group's own losses go.
          add(column, phyto_prey[i][ph].id_si, k, gsi[ph]);
          ++ph;
        }
      }
      // dcx is zero or negative, so subtracting it adds the carbon that growth could not use to
      // the excreted share of respiration.
      if (simdcexcr) add(column, id_cexctarget, k, g.fexcr_zoo * zc * resp - dcx);
      if (simdnexcr) add(column, id_nexctarget, k, dnx);
      if (simdpexcr) add(column, id_pexctarget, k, dpx);
      // The carbon counterpart of ponx and popx: unassimilated food, fp and mortality.
      if (simpcexcr) add(column, id_cmorttarget, k, ((1.0 - fa) * rate + fp + mort) * zc);
      if (simpnexcr) add(column, id_nmorttarget, k, ponx);
      if (simppexcr) add(column, id_pmorttarget, k, popx);
      // What is neither excreted nor egested is respired.
      add(column, id_dic, k, (1.0 - g.fexcr_zoo - g.ffecal_zoo) * zc * resp);
    }
    // rate was already lowered to what the prey could give, so this reports carbon actually
    // grazed, turned from per second into per day.
    if (id_grz > 0) column(id_grz).cell(k) = rate * zc * sec_per_day;
    if (id_resp > 0) column(id_resp).cell(k) = resp * zc * sec_per_day;
    if (id_mort > 0) column(id_mort).cell(k) = mort * zc * sec_per_day;
  }
}

}  // namespace bgm_zooplankton
