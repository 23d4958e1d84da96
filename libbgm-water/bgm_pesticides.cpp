// Pesticide model.
#include "libbgm-water/bgm_pesticides.hpp"

#include <cmath>
#include <cstdio>

#include "foundation/gen_string.hpp"
#include "libbgm-water/bgm_csv_reader.hpp"
#include "libbgm-water/bgm_nml.hpp"
#include "libbgm-water/bgm_util.hpp"

namespace bgm_pesticides {

using namespace bgm_core;

// Follows pesticides as one dissolved pool and up to nine sorbed pools per group, which decay by
// hydrolysis, receive a fixed flux at the bed and sink with their sorbents. define reads the
// namelist, loads the parameters, registers the variables and then looks up the sorbents named in
// the table. The per-step methods use the ids gathered there, so define has to come first. Rates
// are given per day in the table, held per second in the model, and turned back to per day for the
// diagnostics.
int32_t diag_level = 10;

namespace {

// Size of the parameter table; it bounds the CSV columns used and the entries a group may name.
constexpr int32_t max_groups = 256;
constexpr double sec_per_day = 86400.0;

// Prints the reason before stopping. Callers have no return after it, so bgm_stop must not come
// back.
[[noreturn]] void fail(const std::string& what) {
  std::printf(" ERROR in the pesticide model: %s\n", what.c_str());
  bgm_stop("");
}

}  // namespace

// Each row holds one parameter and each column after the first holds one group. Returns false only
// when the file does not open. `table` must have max_groups records, since columns up to that
// count are written without a size check.
bool load_csv(const std::string& dbase, std::vector<pesticide_param_t>& table) {
  using namespace bgm_csv_reader;
  std::vector<std::string> header;
  int32_t ncols = 0;
  const int32_t h = bgm_csv_read_header(dbase, header, ncols);
  if (h <= 0) return false;
  std::vector<bgm_symbol> values(static_cast<size_t>(ncols));
  while (bgm_csv_read_row(h, values)) {
    std::string label;
    copy_name(values[0], label);
    // Columns beyond the 256th group are passed over, which keeps the index inside the table.
    // Column 2 fills table[0].
    for (int32_t c = 2; c <= ncols && c - 1 <= max_groups; ++c) {
      pesticide_param_t& p = table[static_cast<size_t>(c - 2)];
      p.name = header[static_cast<size_t>(c - 1)];
      const bgm_symbol& v = values[static_cast<size_t>(c - 1)];
      // Labels must match exactly, case included. A row with an unknown label changes nothing but
      // the group name.
      if (label == "Rhydrol") p.rhydrol = extract_double(v);
      else if (label == "Rphoto") p.rphoto = extract_double(v);
      else if (label == "Ruptake") p.ruptake = extract_double(v);
      else if (label == "theta_hydrol") p.theta_hydrol = extract_double(v);
      else if (label == "K_gpp") p.k_gpp = extract_double(v);
      else if (label == "Fsed_pst") p.fsed_pst = extract_double(v);
      else if (label == "coef_light_kb_vis") p.coef_light_kb_vis = extract_double(v);
      else if (label == "coef_light_kb_uva") p.coef_light_kb_uva = extract_double(v);
      else if (label == "coef_light_kb_uvb") p.coef_light_kb_uvb = extract_double(v);
      else if (label == "sorption_model") p.sorption_model = extract_integer(v);
      else if (label == "num_sorb") p.num_sorb = extract_integer(v);
      else {
        // Sorbent rows carry a one-based index in their label: "sorb(2)%Kpst_sorb" sets kpst_sorb
        // of sorbents[1].
        for (int k = 1; k <= 3; ++k) {
          const std::string base = "sorb(" + std::to_string(k) + ")%";
          if (label == base + "pest_sorbent") copy_name(v, p.sorbents[static_cast<size_t>(k - 1)].pest_sorbent);
          if (label == base + "Kpst_sorb") p.sorbents[static_cast<size_t>(k - 1)].kpst_sorb = extract_double(v);
        }
      }
    }
  }
  bgm_csv_close(h);
  return true;
}

// Copies the chosen table entries into the model, converts their rates and registers the
// variables. It reads num_pesticides, simsediment and diag_level, so define sets them beforehand,
// and the_pesticides needs at least num_pesticides entries.
void bgm_pesticides_data_t::bgm_pesticides_load_params(const std::string& dbase,
                                                       const std::vector<int32_t>& the_pesticides) {
  std::vector<pesticide_param_t> table(max_groups);
  const int32_t kind = bgm_util::param_file_type(dbase);
  if (kind == 1) {
    if (!load_csv(dbase, table)) fail("cannot open the parameter table " + gen_string::trim_right(dbase));
  } else if (kind != 2) {
    fail("the parameter table " + gen_string::trim_right(dbase) + " is neither a .csv nor a .nml file");
  }
  const size_t n = static_cast<size_t>(num_pesticides);
  pesticides.resize(n);
  id_pstd.assign(n, 0);
  id_psta.assign(n, {});
  if (simsediment) id_psts.assign(n, 0);
  // Below level 2 these lists are not sized here and no diagnostics are registered, so nothing may
  // index them.
  if (diag_level >= 2) {
    for (auto* l : {&id_atmvolat, &id_sedflux, &id_sorption, &id_photolysis, &id_hydrolysis, &id_uptake, &id_settling,
                    &id_resus, &id_total})
      l->assign(n, 0);
  }
  for (size_t j = 0; j < n; ++j) {
    const int32_t entry = the_pesticides[j];
    // Each group names a table entry from 1 to 256.
    if (entry < 1 || entry > max_groups) {
      fail("the_pesticides(" + std::to_string(j + 1) + ") = " + std::to_string(entry) + " names no table entry (1 to " +
           std::to_string(max_groups) + ")");
    }
    pesticide_data_t& p = pesticides[j];
    // Assigns only the parameter part of the record. The sorbent ids in the derived part are
    // filled later by define.
    static_cast<pesticide_param_t&>(p) = table[static_cast<size_t>(entry - 1)];
    // The upper limit keeps the name suffix below a single digit: '0' + 9 is '9', and a tenth
    // would give ':'.
    if (p.num_sorb < 0 || p.num_sorb > 9) {
      fail("group " + p.name + " has num_sorb = " + std::to_string(p.num_sorb) + ", from 0 to 9 are allowed");
    }
    // Done on the group's own copy, so two groups that pick the same entry are each converted
    // once. A rate of 8.64 per day becomes 1e-4 per second.
    p.rhydrol /= sec_per_day;
    p.rphoto /= sec_per_day;
    p.ruptake /= sec_per_day;
    p.fsed_pst /= sec_per_day;
    const std::string g = gen_string::trim_right(p.name);
    id_pstd[j] = bgm_define_variable(g + "_d", "mmol/m3", "pesticide dissolved concentration", {1e-8, 1e-8});
    for (int32_t k = 1; k <= p.num_sorb; ++k) {
      // A group named X with num_sorb 2 gets X_1 and X_2, stored at indexes 0 and 1. The same
      // index later pairs each pool with its sorbent's velocity.
      id_psta[j][static_cast<size_t>(k - 1)] =
          bgm_define_variable(g + "_" + static_cast<char>('0' + k), "mmol/m3", "pesticide sorbed concentration",
                              {1e-8, 1e-8, nan_value(), 0.0});
    }
    if (simsediment) {
      const bool surf = false;
      id_psts[j] = bgm_define_sheet_variable(g + "_s", "mmol/m2", "pesticides in sediment", {}, &surf);
      std::printf("WARNING: simSediment is not complete\n");
    }
    if (diag_level >= 2) {
      id_atmvolat[j] = bgm_define_sheet_diag_variable(g + "_atm", "mmol/m2/d", "volatilisation");
      id_sedflux[j] = bgm_define_sheet_diag_variable(g + "_dsf", "mmol/m2/d", "dissolved sediment flux");
      id_resus[j] = bgm_define_sheet_diag_variable(g + "_res", "mmol/m2/d", "resuspension flux");
      id_settling[j] = bgm_define_diag_variable(g + "_set", "mmol/m3/d", "settling rate");
      id_sorption[j] = bgm_define_diag_variable(g + "_srp", "mmol/m3/d", "sorption rate");
      id_photolysis[j] = bgm_define_diag_variable(g + "_pht", "mmol/m3/d", "photolysis rate");
      id_hydrolysis[j] = bgm_define_diag_variable(g + "_hyd", "mmol/m3/d", "hydrolysis rate");
      id_uptake[j] = bgm_define_diag_variable(g + "_upt", "mmol/m3/d", "uptake rate");
      id_total[j] = bgm_define_diag_variable(g + "_tot", "mmol/m3", "total pesticide concentration");
    }
  }
}

// Reads the settings, stores them, loads the parameters and only then resolves the links, because
// the names of the sorbents come from the table.
void bgm_pesticides_data_t::define(int32_t namlst) {
  int32_t n = 1, resus = 0;
  std::vector<int32_t> the(max_groups, 0);
  std::string oxy_variable, gpp_variable, dbase = "bgm_pesticide_pars.csv";
  bool sed = false, xdiag = false;
  // Reset because the variable is global; a level set by an earlier define would otherwise remain
  // when the namelist gives none.
  diag_level = 10;
  bgm_nml::read_group_or_stop(namlst, "bgm_pesticides",
                              {{"num_pesticides", n},
                               {"the_pesticides", std::span<int32_t>(the)},
                               {"oxy_variable", oxy_variable},
                               {"simsediment", sed},
                               {"resuspension", resus},
                               {"dbase", dbase},
                               {"extra_diag", xdiag},
                               {"diag_level", diag_level},
                               {"gpp_variable", gpp_variable}});
  // Must precede the load, which registers diagnostics according to this level.
  if (xdiag) diag_level = 10;
  if (n < 0 || n > max_groups) fail("num_pesticides = " + std::to_string(n) + ", from 1 to 256 are allowed");
  // These two members steer the load: one sets how many groups are read, the other whether
  // sediment variables are registered.
  num_pesticides = n;
  simsediment = sed;
  simphotolysis = simresuspension = simsorption = simvolatilisation = simuptake = false;
  resuspension = resus;
  bgm_pesticides_load_params(gen_string::fit(dbase, 128), the);
  for (pesticide_data_t& p : pesticides) {
    for (int32_t k = 0; k < p.num_sorb; ++k) {
      const std::string s = gen_string::trim_right(p.sorbents[static_cast<size_t>(k)].pest_sorbent);
      p.id_sorb[static_cast<size_t>(k)] = bgm_locate_variable(s);
      // The sinking speed of a sorbent is expected under its own name plus "_vvel", so sorbent s1
      // is paired with s1_vvel.
      p.id_sorbv[static_cast<size_t>(k)] = bgm_locate_variable(s + "_vvel");
    }
  }
  // A blank name means no link and is stored as -1 without a lookup.
  id_oxy = gen_string::is_blank(oxy_variable) ? -1 : bgm_locate_variable(gen_string::fit(oxy_variable, 64));
  id_gpp = gen_string::is_blank(gpp_variable) ? -1 : bgm_locate_variable(gen_string::fit(gpp_variable, 64));
  id_i_0 = bgm_locate_sheet_global("par_sf");
  id_tem = bgm_locate_global("temperature");
  id_sal = bgm_locate_global("salinity");
  id_par = bgm_locate_global("par");
  id_nir = bgm_locate_global("nir");
  id_uva = bgm_locate_global("uva");
  id_uvb = bgm_locate_global("uvb");
  // The bed stress is needed only with resuspension, so it is not looked up otherwise.
  if (resuspension > 0) id_taub = bgm_locate_sheet_global("taub");
}

void bgm_pesticides_data_t::calculate_surface(column_list& col, int32_t /*k*/) {
  for (size_t j = 0; j < pesticides.size(); ++j) {
    *col(id_pstd[j]).flux_atm = 0.0;
    // The diagnostic ids exist only when diagnostics were registered, so the guard also protects
    // the index.
    if (diagnostics()) *col(id_atmvolat[j]).cell_sheet = 0.0;
  }
}

// Applies one first-order hydrolysis rate to the dissolved pool and to each sorbed pool of a
// group, so their proportions are not changed by it.
void bgm_pesticides_data_t::calculate(column_list& col, int32_t k) {
  const double t = col(id_tem).cell(k);
  for (size_t j = 0; j < pesticides.size(); ++j) {
    const pesticide_data_t& p = pesticides[j];
    // The factor is 1 at 20 degC. With theta 1.08 and 30 degC it is about 2.16, so 0.1 per day
    // becomes about 0.216 per day, held as 2.5e-6 per second.
    const double rate = std::pow(p.theta_hydrol, t - 20.0) * p.rhydrol;
    const double cd = col(id_pstd[j]).cell(k);
    double ca = 0.0;
    // Subtracts from the flux instead of setting it, which keeps contributions already made to it
    // in this step.
    col(id_pstd[j]).flux_pel(k) -= rate * cd;
    for (int32_t s = 0; s < p.num_sorb; ++s) {
      bgm_column_t& a = col(id_psta[j][static_cast<size_t>(s)]);
      // Gathers the sorbed total for the diagnostics while the losses are applied.
      ca += a.cell(k);
      a.flux_pel(k) -= rate * a.cell(k);
    }
    if (diagnostics()) {
      col(id_total[j]).cell(k) = cd + ca;
      // Converted to a daily amount over all pools: at 0.216 per day, 4 dissolved and 1 sorbed
      // give about 1.08 mmol per m3 and day.
      col(id_hydrolysis[j]).cell(k) = sec_per_day * rate * (cd + ca);
      col(id_photolysis[j]).cell(k) = 0.0;
      col(id_uptake[j]).cell(k) = 0.0;
    }
  }
}

void bgm_pesticides_data_t::calculate_benthic(column_list& col, int32_t k) {
  for (size_t j = 0; j < pesticides.size(); ++j) {
    // The flux enters the bottom layer in both modes: the driver applies no bed flux of a
    // variable with layers, so a flux put there would be lost.
    const double f = pesticides[j].fsed_pst;
    // A positive fsed_pst adds pesticide to the water and a negative one removes it. The value was
    // converted to seconds at load and does not depend on concentration or temperature.
    col(id_pstd[j]).flux_pel(k) += f;
    if (diagnostics()) {
      *col(id_sedflux[j]).cell_sheet = sec_per_day * f;
      *col(id_resus[j]).cell_sheet = 0.0;
    }
  }
}

// Leaves the column as it is; the pools change only through the fluxes set by the other methods.
void bgm_pesticides_data_t::equilibrate(column_list& /*column*/, int32_t /*layer_idx*/) {}

// Pesticides add no shading, so the caller's sum is returned unchanged.
void bgm_pesticides_data_t::light_extinction(column_list& /*column*/, int32_t /*layer_idx*/, double& /*ext*/) {}

// Gives each sorbed pool the speed of its sorbent, converted from per day to per second. The
// dissolved pool is not written.
void bgm_pesticides_data_t::mobility(column_list& col, int32_t k, col_view mob) {
  for (size_t j = 0; j < pesticides.size(); ++j) {
    const pesticide_data_t& p = pesticides[j];
    // Cleared first because the loop below sums over the sorbed pools; without it the values of
    // earlier steps would pile up.
    if (diagnostics()) col(id_settling[j]).cell(k) = 0.0;
    for (int32_t s = 0; s < p.num_sorb; ++s) {
      const int32_t v = p.id_sorbv[static_cast<size_t>(s)];
      // A sorbent without a velocity variable leaves its pool at rest. A stored speed of -0.864 m
      // per day gives -1e-5 m per second.
      const double w = v > 0 ? col(v).cell(k) / sec_per_day : 0.0;
      const int32_t a = id_psta[j][static_cast<size_t>(s)];
      mob(a) = w;
      // The sign follows the velocity, so downward movement appears as a negative value.
      if (diagnostics()) col(id_settling[j]).cell(k) += sec_per_day * w * col(a).cell(k);
    }
  }
}

}  // namespace bgm_pesticides
