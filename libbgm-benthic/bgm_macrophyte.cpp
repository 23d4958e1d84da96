// Macrophyte model: configuration, group table, growth, riparian terms and drag.
#include "libbgm-benthic/bgm_macrophyte.hpp"

#include <cmath>
#include <cstdio>

#include "foundation/gen_string.hpp"
#include "libbgm-benthic/bgm_param_nml.hpp"
#include "libbgm-water/bgm_bio_utils.hpp"
#include "libbgm-water/bgm_csv_reader.hpp"
#include "libbgm-water/bgm_nml.hpp"
#include "libbgm-water/bgm_util.hpp"

namespace bgm_macrophyte {

using namespace bgm_core;

namespace {

// Turns a namelist group and a parameter table into plant groups, then works out growth,
// respiration, die-back and drag for one column at a time. The define step reads and checks the
// settings, loads the groups and stores the variable ids through which the column steps find their
// cells, so it has to run first. The benthic and riparian steps add rates to the bed flux instead
// of changing biomass, and they overwrite the total diagnostics. The drag step reads the same
// biomass. Columns outside the active zones are left as they were by all three.
constexpr double sec_per_day = 86400.0;
// A first-order rate of half the biomass per day, about 5.8e-6 per second: 100 mmol C m-2 starts
// to lose 5.8e-4 mmol C m-2 s-1.
constexpr double dieback = 0.5 / sec_per_day;  // exposed growth-form-1 plants [s-1]

// Callers index arrays right after their checks without another test, so this must not return;
// bgm_stop ends the run after the message is printed.
[[noreturn]] void fail(const std::string& what) {
  std::printf(" ERROR in the macrophyte model: %s\n", what.c_str());
  bgm_stop("");
}

using P = macrophyte_params_t;
// Ties a table key to a field through a pointer to member, so one loop can fill fields of the same
// type and a new parameter needs a row instead of a branch.
struct real_key {
  const char* nml;  // component name of the namelist form
  const char* csv;  // key of the CSV form ("" when it has none)
  double P::*f;
};
struct int_key {
  const char* nml;
  const char* csv;
  int32_t P::*f;
};
// clang-format off
const real_key reals[] = {
    {"m0", "m0", &P::m0}, {"r_growth", "R_growth", &P::r_growth}, {"theta_growth", "theta_growth", &P::theta_growth},
    {"t_std", "T_std", &P::t_std}, {"t_opt", "T_opt", &P::t_opt}, {"t_max", "T_max", &P::t_max},
    {"i_k", "I_K", &P::i_k}, {"i_s", "I_S", &P::i_s}, {"kemac", "KeMAC", &P::kemac}, {"f_pr", "f_pr", &P::f_pr},
    {"r_resp", "R_resp", &P::r_resp}, {"theta_resp", "theta_resp", &P::theta_resp}, {"s_bep", "S_bep", &P::s_bep},
    {"s_maxsp", "S_maxsp", &P::s_maxsp}, {"s_opt", "S_opt", &P::s_opt}, {"k_cd", "K_CD", &P::k_cd},
    {"f_bg", "f_bg", &P::f_bg}, {"k_omega", "k_omega", &P::k_omega}, {"xcc", "Xcc", &P::xcc}, {"k_n", "K_N", &P::k_n},
    {"x_ncon", "X_ncon", &P::x_ncon}, {"k_p", "K_P", &P::k_p}, {"x_pcon", "X_pcon", &P::x_pcon}};
// The growth form has no CSV key: loading sets it from the entry number, whatever the table holds.
const int_key ints[] = {
    {"growthform", "", &P::growthform}, {"ft_method", "fT_Method", &P::ft_method},
    {"lightmodel", "lightModel", &P::lightmodel}, {"saltol", "salTol", &P::saltol}};
// clang-format on

void set_from_csv(P& p, const std::string& key, const std::string& v) {
  // Keys are compared exactly, case included, so "R_growth" sets the rate and "r_growth" matches
  // nothing. A key found in neither list is ignored without a message.
  for (const real_key& k : reals)
    if (key == k.csv) p.*(k.f) = bgm_csv_reader::extract_double(v);
  // The test on the key's first character keeps a field that has no CSV key from being matched by
  // a row with a blank key.
  for (const int_key& k : ints)
    if (*k.csv && key == k.csv) p.*(k.f) = bgm_csv_reader::extract_integer(v);
}

// Takes the zone from the column's own sheet cell. The column steps call it before touching
// anything, so a false result leaves fluxes, diagnostics and drag unchanged.
bool zone_active(const bgm_macrophyte_data_t& d, column_list& column) {
  return bgm_util::in_zone_set(*column(d.id_sed_zone).cell_sheet, d.active_zones);
}

}  // namespace

// The layout is built on the first call and shared afterwards, so the returned reference stays
// valid for the whole run. A field added to the record needs an entry here, at its place in the
// declaration order, before the namelist form can set it.
const bgm_nml::record_layout& table_layout() {
  static const bgm_nml::record_layout layout = [] {
    bgm_nml::record_layout l;
    l.add("growthform", &P::growthform).add("m_name", &P::m_name, 64).add("m0", &P::m0);
    l.add("r_growth", &P::r_growth).add("ft_method", &P::ft_method).add("theta_growth", &P::theta_growth);
    l.add("t_std", &P::t_std)
        .add("t_opt", &P::t_opt)
        .add("t_max", &P::t_max)
        .add("lightmodel", &P::lightmodel);
    l.add("i_k", &P::i_k).add("i_s", &P::i_s).add("kemac", &P::kemac).add("f_pr", &P::f_pr);
    l.add("r_resp", &P::r_resp).add("theta_resp", &P::theta_resp).add("saltol", &P::saltol);
    l.add("s_bep", &P::s_bep).add("s_maxsp", &P::s_maxsp).add("s_opt", &P::s_opt).add("k_cd", &P::k_cd);
    l.add("f_bg", &P::f_bg).add("k_omega", &P::k_omega).add("xcc", &P::xcc).add("k_n", &P::k_n);
    l.add("x_ncon", &P::x_ncon).add("k_p", &P::k_p).add("x_pcon", &P::x_pcon);
    return l;
  }();
  return layout;
}

// The vector must already hold max_table entries. The reader passes entry numbers from 2 up to at
// most that limit, so the index stays in range, and entry 1 is never filled from a CSV table.
int32_t load_csv(const std::string& dbase, std::vector<macrophyte_params_t>& md) {
  return bgm_param_nml::read_csv_table(
      dbase, max_table, "macrophyte",
      [&](int32_t e, const std::string& name, const std::string& key, const std::string& value) {
        macrophyte_params_t& p = md[static_cast<size_t>(e - 1)];
        // The name arrives again with each row, so it is simply rewritten; a header without rows
        // below it leaves the names as they were.
        p.m_name = name;
        set_from_csv(p, key, value);
      });
}

void bgm_macrophyte_data_t::bgm_macrophyte_load_params(const std::string& dbase, int32_t count,
                                                       std::span<const int32_t> list) {
  static std::vector<macrophyte_params_t> table(max_table);
  const std::string file = gen_string::trim_right(dbase);
  // The file kind decides which source is used: the lambda for CSV, or the record array with its
  // layout for a namelist.
  bgm_param_nml::load_table(file, "macrophyte", [&] { return load_csv(file, table); }, "macrophyte_data",
                            {"md", std::span<macrophyte_params_t>(table), table_layout()});
  num_mphy = count;
  mphydata.assign(static_cast<size_t>(count), macrophyte_params_t{});
  id_mphy.assign(static_cast<size_t>(count), 0);
  // The list maps group order to table entries: with the_mphy = 7, 2, group 1 copies entry 7 and
  // gets growth form 2, while group 2 copies entry 2 and gets form 1.
  for (int32_t i = 1; i <= count; ++i) {
    const int32_t e = list[static_cast<size_t>(i - 1)];
    // List places the namelist did not set are still 0, so a num_mphy larger than the list given
    // also stops here, before the table is indexed.
    if (e < 1 || e > max_table) {
      fail("the_mphy(" + std::to_string(i) + ") = " + std::to_string(e) + " names no table entry (1 to 256)");
    }
    macrophyte_params_t& g = mphydata[static_cast<size_t>(i - 1)];
    // This is a copy, so the divisions below leave the table in rates per day. Dividing in the
    // table itself would convert an entry twice when the list names it twice.
    g = table[static_cast<size_t>(e - 1)];
    // The table's first six entries are plants of growth form 1, the rest growth form 2.
    g.growthform = e <= 6 ? 1 : 2;
    // The fluxes are per second: 0.864 per day becomes 1e-5 per second.
    g.r_growth /= sec_per_day;
    g.r_resp /= sec_per_day;
    const bool bottom = false;
    id_mphy[static_cast<size_t>(i - 1)] = bgm_define_sheet_variable(
        gen_string::trim_right(g.m_name), "mmolC/m**2", "macrophyte", {g.m0, 0.0, nan_value(), nan_value()}, &bottom);
  }
}

void bgm_macrophyte_data_t::define(int32_t namlst) {
  int32_t nm = 0, nz = 0;
  std::vector<int32_t> the_mphy(max_table, 0), zones(max_table, 0);
  std::string dbase = "bgm_macrophyte_pars.nml";
  bool feedback = false, staticb = false;
  bgm_nml::read_group_or_stop(namlst, "bgm_macrophyte",
                              {{"num_mphy", nm},
                               {"the_mphy", std::span<int32_t>(the_mphy)},
                               {"dbase", dbase},
                               {"n_zones", nz},
                               {"active_zones", std::span<int32_t>(zones)},
                               {"simmacfeedback", feedback},
                               {"simstaticbiomass", staticb}});
  // A negative count would turn into a huge size in the vectors sized from it, and one above 256
  // would read past the end of the list, so this check comes before the load.
  if (nm < 0 || nm > max_table) fail("num_mphy = " + std::to_string(nm) + ", from 0 to 256 groups are allowed");
  if (nz > max_table) fail("n_zones = " + std::to_string(nz) + ", at most 256 zones are allowed");
  simmacfeedback = feedback;
  simstaticbiomass = staticb;
  n_zones = nz;
  // A zero or negative count leaves the zone list as it was.
  if (n_zones > 0) active_zones.assign(zones.begin(), zones.begin() + n_zones);
  bgm_macrophyte_load_params(dbase, nm, the_mphy);

  const bool bottom = false, no_zavg = false;
  auto sheet_diag = [&](const char* name, const char* units, const char* longname) {
    return bgm_define_sheet_diag_variable(name, units, longname, &bottom, &no_zavg);
  };
  id_diag_par = sheet_diag("par", "W/m**2", "benthic light intensity");
  id_gpp = sheet_diag("gpp", "/d", "benthic plant productivity");
  id_p2r = sheet_diag("p_r", "-", "macrophyte p:r ratio");
  id_mac = sheet_diag("mac", "mmolC/m2", "total macrophyte biomass");
  id_lai = sheet_diag("lai", "m2/m2", "macrophyte leaf area density");
  id_mac_ag = sheet_diag("mac_ag", "mmolC/m2", "total above ground macrophyte biomass");
  id_mac_bg = sheet_diag("mac_bg", "mmolC/m2", "total below ground macrophyte biomass");

  id_tem = bgm_locate_global("temperature");
  id_sal = bgm_locate_global("salinity");
  id_par = bgm_locate_global("par");
  id_i_0 = bgm_locate_sheet_global("par_sf");
  id_dz = bgm_locate_global("layer_ht");
  id_extc = bgm_locate_global("extc_coef");
  id_sed_zone = bgm_locate_sheet_global("sed_zone");
  id_atem = bgm_locate_sheet_global("air_temp");
}

namespace {

// Biomass totals, above- and below-ground shares and leaf area of the groups counted.
struct totals {
  double mac = 0, ag = 0, bg = 0, lai = 0;
  // With b = 100, f_bg = 0.25 and k_omega = 0.01, this adds 75 above ground, 25 below and 1 -
  // exp(-0.75) = 0.53 of leaf area. The exponential levels off, so for non-negative inputs a group
  // adds at most 1 to the leaf area, however dense it is.
  void add(const macrophyte_params_t& g, double b) {
    mac += b;
    ag += b * (1.0 - g.f_bg);
    bg += g.f_bg * b;
    lai += 1.0 - std::exp(-b * g.k_omega * (1.0 - g.f_bg));
  }
};

void store(const bgm_macrophyte_data_t& d, column_list& column, const totals& t) {
  *column(d.id_mac).cell_sheet = t.mac;
  *column(d.id_mac_ag).cell_sheet = t.ag;
  *column(d.id_mac_bg).cell_sheet = t.bg;
  *column(d.id_lai).cell_sheet = t.lai;
}

}  // namespace

void bgm_macrophyte_data_t::calculate_benthic(column_list& column, int32_t k) {
  if (!zone_active(*this, column)) return;
  const double temp = column(id_tem).cell(k), sal = column(id_sal).cell(k), par = column(id_par).cell(k);
  const double i0 = *column(id_i_0).cell_sheet;
  const double extc = column(id_extc).cell(k), dz = column(id_dz).cell(k);
  // Fixed brackish-to-hypersaline tolerance, the same for every group.
  const double fs = bgm_util::fsal_function(sal, 10.0, 72.0, 123.0, 230.0);
  totals t;
  double pp_sum = 0.0, r_sum = 0.0;
  for (int32_t g = 1; g <= num_mphy; ++g) {
    const macrophyte_params_t& p = mphydata[static_cast<size_t>(g - 1)];
    const int32_t id = id_mphy[static_cast<size_t>(g - 1)];
    const double b = *column(id).cell_sheet;
    const double fi = bgm_bio_utils::photosynthesis_irradiance(p.lightmodel, p.i_k, p.i_s, par, extc, i0, dz);
    const double pp = fi * p.r_growth * fs;
    const double r = bgm_bio_utils::bio_respiration(p.r_resp, p.theta_resp, temp);
    // Static biomass holds back only the flux; the totals and rates are still worked out and
    // stored.
    if (!simstaticbiomass) *column(id).flux_ben += (pp - r) * b;
    t.add(p, b);
    // These are sums of specific rates, not weighted by biomass, so a sparse group counts as much
    // as a dense one.
    pp_sum += pp;
    r_sum += r;
  }
  store(*this, column, t);
  *column(id_diag_par).cell_sheet = par;
  *column(id_gpp).cell_sheet = pp_sum * sec_per_day;
  *column(id_p2r).cell_sheet = pp_sum - r_sum;
}

// Here respiration follows the air temperature and growth carries no salinity factor, unlike the
// benthic step. The wet fraction picks the case: form 2 grows at the full rate above 0.8 and at a
// tenth otherwise, and form 1 dies back below 0.5. At 0.6, form 1 gets no flux and is missing from
// the totals.
void bgm_macrophyte_data_t::calculate_riparian(column_list& column, int32_t k, double pc_wet) {
  if (!zone_active(*this, column)) return;
  const double ta = *column(id_atem).cell_sheet, i0 = *column(id_i_0).cell_sheet;
  totals t;
  if (num_mphy > 0) {
    const bool wet = pc_wet > 0.8;
    const double light_factor = wet ? 1.0 : 0.1;
    // Under water the light enters the bottom layer as in the benthic step; in air it reaches
    // the plants unattenuated.
    const double dz = column(id_dz).cell(k);
    const double extc = wet ? column(id_extc).cell(k) : 0.0;
    for (int32_t g = 1; g <= num_mphy; ++g) {
      const macrophyte_params_t& p = mphydata[static_cast<size_t>(g - 1)];
      const int32_t id = id_mphy[static_cast<size_t>(g - 1)];
      const double b = *column(id).cell_sheet;
      if (p.growthform == 2) {
        // In air the plants get 0.45 of the surface light, taken from the sheet value instead of
        // the layer's own light.
        const double light = wet ? column(id_par).cell(k) : 0.45 * i0;
        const double fi = bgm_bio_utils::photosynthesis_irradiance(p.lightmodel, p.i_k, p.i_s, light, extc, i0, dz);
        const double pp = p.r_growth * fi * light_factor;
        const double r = bgm_bio_utils::bio_respiration(p.r_resp, p.theta_resp, ta);
        if (!simstaticbiomass) *column(id).flux_ben += (pp - r) * b;
        t.add(p, b);
      } else if (pc_wet < 0.5) {
        if (!simstaticbiomass) *column(id).flux_ben -= b * dieback;
        t.add(p, b);
      }
    }
  }
  store(*this, column, t);
  // The light diagnostic shows the full surface value once part of the cell is dry; a fully wet
  // cell keeps what was stored before.
  if (pc_wet < 1.0) *column(id_diag_par).cell_sheet = i0;
  *column(id_gpp).cell_sheet = 0.0;
}

// Adds to the drag the caller passes in, so earlier contributions survive. Above-ground biomass is
// spread over the layer thickness, which must not be zero: b = 100, f_bg = 0.25, h = 0.5 and k_cd
// = 0.01 add 1.5.
void bgm_macrophyte_data_t::bio_drag(column_list& column, int32_t k, double& drag) {
  if (!zone_active(*this, column) || num_mphy == 0) return;
  const double h = column(id_dz).cell(k);
  for (int32_t g = 1; g <= num_mphy; ++g) {
    const macrophyte_params_t& p = mphydata[static_cast<size_t>(g - 1)];
    const double b = *column(id_mphy[static_cast<size_t>(g - 1)]).cell_sheet;
    drag += b * (1.0 - p.f_bg) / h * p.k_cd;
  }
}

}  // namespace bgm_macrophyte
