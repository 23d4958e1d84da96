// Benthic habitat model: configuration and the riparian-step indices.
#include "libbgm-benthic/bgm_habitat_benthic.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <span>

#include "foundation/gen_string.hpp"
#include "libbgm-water/bgm_nml.hpp"
#include "libbgm-water/bgm_util.hpp"

namespace bgm_habitat_benthic {

using namespace bgm_core;

// Scores how well a cell suits Ruppia, Chara and galaxiid spawning, using piecewise linear factors
// between 0 and 1. The define step reads the switches, registers an output sheet for each index
// that is switched on and stores the ids of the links and environment variables;
// calculate_riparian then relies on those ids, so it must come later. For the plants, a matrix of
// factors by stage and kind is filled, the smallest factor of each row becomes the stage value,
// and the stage values are averaged into the index. Spawning averages five factors directly, one
// of them driven by wet and dry times that build up in their own sheets from call to call.
int32_t diag_level = 10;
bool extra_diag = false;

namespace {

// This is a fixed 15 minutes, not the model's time step, so the 2 day limits in calculate_riparian
// are reached after about 192 calls.
constexpr double quarter_hour = 1.0 / 96.0;  // [d], the advance of the wet and dry times per call

int32_t sheet_diag(const std::string& name, const char* longname, const char* units = "-") {
  return bgm_define_sheet_diag_variable(name, units, longname);
}

// Trapezoid response: 0 up to a, rising to 1 at b, 1 up to c, falling to 0 at d, 0 above;
// each interval open below and closed above.
double trapezoid(double x, double a, double b, double c, double d) {
  // The tests run in ascending order, so each line may assume that x lies above the previous
  // bound. With the limits 10, 30, 60, 85, x = 20 gives 10/20 = 0.5 and x = 72.5 gives 1 - 12.5/25
  // = 0.5. A NaN fails every comparison and comes out as 0.
  if (x <= a) return 0.0;
  if (x <= b) return (x - a) / (b - a);
  if (x <= c) return 1.0;
  if (x <= d) return 1.0 - (x - c) / (d - c);
  return 0.0;
}
// Rising from a to b, then 1.
double rising(double x, double a, double b) {
  if (x <= a) return 0.0;
  if (x <= b) return (x - a) / (b - a);
  return 1.0;
}
// 1 up to c, falling to 0 at d.
double falling(double x, double c, double d) {
  if (x <= c) return 1.0;
  if (x <= d) return 1.0 - (x - c) / (d - c);
  return 0.0;
}

// Light at the bed [% of the surface light].
double bed_light(double depth, double extc) { return depth < 0.1 ? 100.0 : 100.0 * std::exp(-extc * (depth - 0.08)); }

// The position is the row in limitation_t and must match the order of the output arguments and of
// the id arrays in calculate_riparian. The strings are also the keys compared in the response
// functions, so a changed spelling silently turns a factor into 1.
const char* const ruppia_stage[5] = {"adult", "flower", "seed", "turion", "sprout"};
const char* const chara_stage[5] = {"adult", "oospore", "seed", "turion", "sprout"};

// An unlisted stage gets 1, which is neutral because the stage value is a minimum over the
// factors. Turions need far saltier water than the rest: at 70 they score 0, while an adult
// already scores 1.
double ruppia_salinity(double x, const std::string& stage) {
  if (stage == "seed") return trapezoid(x, 10.0, 30.0, 60.0, 85.0);
  if (stage == "sprout") return trapezoid(x, 0.1, 20.0, 75.0, 130.0);
  if (stage == "adult") return trapezoid(x, 10.0, 31.0, 123.0, 230.0);
  if (stage == "flower") return trapezoid(x, 10.0, 35.0, 62.0, 100.0);
  if (stage == "turion") return trapezoid(x, 70.0, 124.0, 160.0, 230.0);
  return 1.0;
}
// All five stages share one temperature curve; the loop only separates known names from unknown
// ones.
double ruppia_temp(double x, const std::string& stage) {
  for (const char* s : ruppia_stage)
    if (stage == s) return trapezoid(x, 4.0, 10.0, 20.0, 30.0);
  return 1.0;
}
// Here x is a percentage of the surface light, not an absolute intensity; 15.75 % gives (15.75 -
// 7.5)/16.5 = 0.5.
double ruppia_light(double x, const std::string& stage) {
  return stage == "adult" || stage == "sprout" ? rising(x, 7.5, 24.0) : 1.0;
}
double ruppia_filalgae(double x, const std::string& stage) {
  return stage == "adult" || stage == "flower" ? falling(x, 25.0, 100.0) : 1.0;
}
// Adults and sprouts have no lower depth limit here; deep water restricts them through the light
// factor instead. Flowers do have one: at 0.7 m they score 1 - 0.3/0.6 = 0.5, and beyond 1 m
// nothing.
double ruppia_depth(double x, const std::string& stage) {
  if (stage == "adult") return rising(x, 0.1, 0.2);
  if (stage == "sprout") return rising(x, 0.01, 0.2);
  if (stage == "flower") return trapezoid(x, 0.01, 0.1, 0.4, 1.0);
  return 1.0;
}

// Seeds tolerate a wider range than the other stages: at 3 degrees they score 1/3 where the others
// score 0.
double charia_temp(double x, const std::string& stage) {
  if (stage == "sprout" || stage == "adult" || stage == "oospore" || stage == "turion")
    return trapezoid(x, 4.0, 10.0, 20.0, 30.0);
  if (stage == "seed") return trapezoid(x, 2.0, 5.0, 25.0, 40.0);
  return 1.0;
}
double charia_light(double x, const std::string& stage) {
  return stage == "adult" || stage == "sprout" ? rising(x, 10.0, 25.0) : 1.0;
}
double charia_depth(double x, const std::string& stage) {
  if (stage == "adult") return trapezoid(x, 0.1, 0.4, 9.0, 12.0);
  if (stage == "sprout") return trapezoid(x, 0.01, 0.1, 9.0, 12.0);
  return 1.0;
}
// The argument is the bed stress. Sprouts give way sooner than adults: at 0.25 a sprout scores 0
// and an adult still 0.5.
double charia_stress(double x, const std::string& stage) {
  if (stage == "adult") return falling(x, 0.1, 0.4);
  if (stage == "sprout") return falling(x, 0.04, 0.2);
  return 1.0;
}

// The weakest factor alone decides a stage, so a row of 1, 0.5, 1, 1, 0.2, 1 yields 0.2 and
// factors left at 1 have no effect. The pointer order has to follow the row order of the matrix.
void stage_minima(const limitation_t& l, double& s1, double& s2, double& s3, double& s4, double& s5) {
  double* out[5] = {&s1, &s2, &s3, &s4, &s5};
  for (size_t r = 0; r < 5; ++r) *out[r] = *std::min_element(l[r].begin(), l[r].end());
}

// The clamp keeps the end iterator inside the 256 entries that define allocates, and turns a
// negative count into an empty list. The values become double, the type of the zone number read
// from the sheet.
std::vector<double> zone_list(int32_t n, const std::vector<int32_t>& zones) {
  return std::vector<double>(zones.begin(), zones.begin() + std::clamp(n, 0, 256));
}

// A link read by the indices that is not available reads as 0; say so once, at set-up.
void note_unresolved(int32_t id, const char* what) {
  if (id <= 0) std::printf("    NOTE - benthic habitat: %s is not available and reads as 0\n", what);
}

}  // namespace

void ruppia_habitat_suitability(const bgm_habitat_benthic_data_t& /*data*/, double& rhpl, double& rhfl,
                                double& rhsd, double& rhtr, double& rhsp, double depth, double salt, double temp,
                                double extc, double fa, double /*io*/, double /*vel*/, double pc_wet,
                                limitation_t& limitation) {
  // Percentage of surface light, computed once because it is the same for all stages; at a depth
  // of 0.58 m and an extinction of 2 per metre it is 100 exp(-1), about 37 %.
  const double light = bed_light(depth, extc);
  for (size_t r = 0; r < 5; ++r) {
    const std::string stage = ruppia_stage[r];
    std::array<double, 6>& f = limitation[r];
    if (pc_wet < 0.1) {
      // In a dry cell only the depth column differs from 1, so it decides the minimum: 0.5 for
      // seeds and 0 for the others. The index of a dry cell is therefore 0.5/5 = 0.1.
      f = {1.0, 1.0, 1.0, 1.0, stage == "seed" ? 0.5 : 0.0, 1.0};
      continue;
    }
    // The whole row is reset to neutral values first, so nothing from an earlier cell or plant
    // survives in columns that the stage does not use.
    f = {ruppia_salinity(salt, stage), ruppia_temp(temp, stage), 1.0, 1.0, 1.0, 1.0};
    if (stage == "adult" || stage == "sprout") f[2] = ruppia_light(light, stage);
    if (stage == "adult" || stage == "flower") f[3] = ruppia_filalgae(fa, stage);
    if (stage == "adult" || stage == "flower" || stage == "sprout") f[4] = ruppia_depth(depth, stage);
  }
  stage_minima(limitation, rhpl, rhfl, rhsd, rhtr, rhsp);
}

void chara_habitat_suitability(const bgm_habitat_benthic_data_t& /*data*/, double& rhpl, double& rhfl, double& rhsd,
                               double& rhtr, double& rhsp, double depth, double /*salt*/, double temp, double extc,
                               double /*fa*/, double /*io*/, double vel, double pc_wet, double matz,
                               limitation_t& limitation) {
  const double light = bed_light(depth, extc);
  // The caller passes the sum of the two sediment fractions as matz, so this threshold is a
  // fraction and not a material zone number.
  const bool fines = matz >= 0.3;
  for (size_t r = 0; r < 5; ++r) {
    const std::string stage = chara_stage[r];
    std::array<double, 6>& f = limitation[r];
    if (pc_wet < 0.1) {
      // Unlike Ruppia, a dry cell keeps a seed value only where the bed is fine enough; on a
      // coarse bed all five stages are 0.
      f = {1.0, 1.0, 1.0, 1.0, stage == "seed" && fines ? 0.5 : 0.0, 1.0};
      continue;
    }
    // The salinity and algae columns stay at 1 for every stage, as neither influence is applied to
    // Chara. Oospores and turions are limited by temperature alone.
    f = {1.0, charia_temp(temp, stage), 1.0, 1.0, 1.0, 1.0};
    if (stage == "adult" || stage == "sprout") {
      f[2] = charia_light(light, stage);
      // A coarse bed zeroes the depth factor at any depth, and with it the adult and sprout
      // values. Since calculate_riparian requires both of these, the complete index becomes 0
      // there.
      f[4] = fines ? charia_depth(depth, stage) : 0.0;
      f[5] = charia_stress(vel, stage);
    } else if (stage == "seed") {
      f[4] = fines ? 1.0 : 0.0;
    }
  }
  stage_minima(limitation, rhpl, rhfl, rhsd, rhtr, rhsp);
}

// Only outputs whose switch is on are registered; the other ids keep their initial 0. Code that
// uses such an id must therefore test the same switch first, as calculate_riparian does.
void bgm_habitat_benthic_data_t::define(int32_t namlst) {
  bool fishtol = false, galaxiid = false, benthicprod = false, cyano = false, mosquito = false, crab = false,
       ruppia = false, chara = false, clearwater = false, metaltox = false;
  int32_t nz_fish = 0, nz_chara = 0;
  std::vector<int32_t> zones_fish(256, 0), zones_chara(256, 0);
  std::vector<std::string> mtox_vars(10);
  std::vector<double> mtox_lims(10, 0.0);
  std::string falg_link, salg_link;
  // These two variables belong to the namespace and are shared by all instances, so they are set
  // again to keep an earlier configuration from carrying over.
  diag_level = 10;
  extra_diag = false;
  bgm_nml::read_group_or_stop(namlst, "bgm_habitat_benthic",
                              {{"simfishtolerance", fishtol},
                               {"simgalaxiidspawning", galaxiid},
                               {"n_zones_fishspawn", nz_fish},
                               {"active_zones_fishspawn", std::span<int32_t>(zones_fish)},
                               {"simbenthicprod", benthicprod},
                               {"simcyanorisk", cyano},
                               {"simmosquitorisk", mosquito},
                               {"simcrabhabitat", crab},
                               {"simruppiahabitat", ruppia},
                               {"simcharahabitat", chara},
                               {"n_zones_chara", nz_chara},
                               {"active_zones_chara", std::span<int32_t>(zones_chara)},
                               {"simclearwater", clearwater},
                               {"simmetaltox", metaltox},
                               {"mtox_vars", std::span<std::string>(mtox_vars)},
                               {"mtox_lims", std::span<double>(mtox_lims)},
                               {"rhsi_falg_link", falg_link},
                               {"rhsi_salg_link", salg_link},
                               {"extra_diag", extra_diag},
                               {"diag_level", diag_level}});
  simfishtolerance = fishtol, simgalaxiidspawning = galaxiid, simbenthicprod = benthicprod, simcyanorisk = cyano;
  simmosquitorisk = mosquito, simcrabhabitat = crab, simruppiahabitat = ruppia, simcharahabitat = chara;
  simclearwater = clearwater, simmetaltox = metaltox;
  num_habitats = 0;
  for (bool s : {fishtol, galaxiid, benthicprod, cyano, mosquito, crab, ruppia, chara, clearwater, metaltox})
    num_habitats += s ? 1 : 0;
  // Raises the level above the threshold of 2 used below, so the flag brings in the single factor
  // sheets whatever level was read.
  if (extra_diag) diag_level = 10;

  if (simmetaltox) id_mtox = sheet_diag("toxicity", "Suitability");
  if (simcrabhabitat) {
    id_chsi = sheet_diag("crab_hsi", "Crab Habitat Suitability Index");
    id_chpl = sheet_diag("crab_hsi_larvae", "Crab Habitat Suitability - larval connectivity");
    id_chfl = sheet_diag("crab_hsi_wq", "Crab Habitat Suitability - water quality");
    id_chsd = sheet_diag("crab_hsi_ben", "Crab Habitat Suitability - benthic habitat");
    id_l_otrc = bgm_locate_variable("TRC_tr1");
    id_l_oxy = bgm_locate_variable("OXY_oxy");
    id_l_sav = bgm_locate_sheet_variable("MAC_mac");
  }
  if (simruppiahabitat) {
    id_rhsi = sheet_diag("ruppia_hsi", "Ruppia Habitat Suitability Index");
    id_rhpl = sheet_diag("ruppia_hsi_plant", "Ruppia Habitat Suitability - plant");
    id_rhfl = sheet_diag("ruppia_hsi_flower", "Ruppia Habitat Suitability - flowering");
    id_rhsd = sheet_diag("ruppia_hsi_seed", "Ruppia Habitat Suitability - seed germination");
    id_rhtr = sheet_diag("ruppia_hsi_turion", "Ruppia Habitat Suitability - turion");
    id_rhsp = sheet_diag("ruppia_hsi_sprout", "Ruppia Habitat Suitability - sprout");
    // The bed algae link is mandatory and is checked before any linking; the water column link may
    // stay unresolved and then counts as 0.
    if (gen_string::is_blank(falg_link)) {
      std::printf(" ERROR in the benthic habitat model: simruppiahabitat needs rhsi_falg_link\n");
      bgm_stop("");
    }
    // The flag follows how each value is read later: false for the link read per layer, true for
    // the one read from a sheet.
    id_l_salg = bgm_link(salg_link, false);
    id_l_falg = bgm_link(falg_link, true);
    note_unresolved(id_l_salg, "rhsi_salg_link");
    note_unresolved(id_l_falg, "rhsi_falg_link");
    // The suffix 1 to 5 is the stage in row order, stored one lower in the arrays;
    // ruppia_hsi_fsal_3 is the salinity factor of seeds.
    if (diag_level >= 2) {
      for (int32_t k = 1; k <= 5; ++k) {
        const std::string d = std::to_string(k);
        const size_t i = static_cast<size_t>(k - 1);
        id_d_rupfs[i] = sheet_diag("ruppia_hsi_fsal_" + d, "Ruppia Habitat Suitability - fSal");
        id_d_rupft[i] = sheet_diag("ruppia_hsi_ftem_" + d, "Ruppia Habitat Suitability - fTem");
        id_d_rupfl[i] = sheet_diag("ruppia_hsi_flgt_" + d, "Ruppia Habitat Suitability - fLgt");
        id_d_rupfa[i] = sheet_diag("ruppia_hsi_falg_" + d, "Ruppia Habitat Suitability - fAlg");
        id_d_rupfd[i] = sheet_diag("ruppia_hsi_fdep_" + d, "Ruppia Habitat Suitability - fDep");
      }
    }
  }
  // Chara and spawning both need these links, and each calls this itself so that it works with the
  // other switched off. A second call just looks up the same names again.
  auto link_bed = [&] {
    id_l_ncs1 = bgm_locate_sheet_variable("NCS_fs1");
    id_l_ncs2 = bgm_locate_sheet_variable("NCS_fs2");
    id_l_tau0 = bgm_locate_sheet_variable("NCS_tau_0");
  };
  if (simcharahabitat) {
    n_zones_chara = std::min(nz_chara, 256);
    // The index is tested against this list and not against the count, so an empty list is what
    // the zone test gets when no zones are given.
    active_zones_chara = zone_list(nz_chara, zones_chara);
    id_chhsi = sheet_diag("chara_hsi", "Chara Habitat Suitability Index");
    id_chhpl = sheet_diag("chara_hsi_plant", "Chara Habitat Suitability - plant growth");
    id_chhfl = sheet_diag("chara_hsi_oospore", "Chara Habitat Suitability - oospore production");
    id_chhsd = sheet_diag("chara_hsi_seed", "Chara Habitat Suitability - seed germination");
    id_chhtr = sheet_diag("chara_hsi_turion", "Chara Habitat Suitability - turion production");
    id_chhsp = sheet_diag("chara_hsi_sprout", "Chara Habitat Suitability - sprout establishment");
    link_bed();
    if (diag_level >= 2) {
      for (int32_t k = 1; k <= 5; ++k) {
        const std::string d = std::to_string(k);
        const size_t i = static_cast<size_t>(k - 1);
        id_d_chafs[i] = sheet_diag("chara_hsi_fsal_" + d, "Chara Habitat Suitability - fSal");
        id_d_chaft[i] = sheet_diag("chara_hsi_ftem_" + d, "Chara Habitat Suitability - fTem");
        id_d_chafl[i] = sheet_diag("chara_hsi_flgt_" + d, "Chara Habitat Suitability - fLgt");
        id_d_chafa[i] = sheet_diag("chara_hsi_falg_" + d, "Chara Habitat Suitability - fAlg");
        id_d_chafd[i] = sheet_diag("chara_hsi_fdep_" + d, "Chara Habitat Suitability - fDep");
        id_d_chafv[i] = sheet_diag("chara_hsi_fstr_" + d, "Chara Habitat Suitability - fStr");
      }
    }
  }
  if (simgalaxiidspawning) {
    n_zones_fishspawn = std::min(nz_fish, 256);
    active_zones_fishspawn = zone_list(nz_fish, zones_fish);
    id_fssi = sheet_diag("spawning_hsi", "Galaxiid Spawning Habitat Suitability Index");
    id_fsdp = sheet_diag("spawning_hsi_depth", "Galaxiid Spawning Habitat Suitability - depth trigger");
    id_fssd = sheet_diag("spawning_hsi_substrate", "Galaxiid Spawning Habitat Suitability - substrate quality");
    id_fsst = sheet_diag("spawning_hsi_temp", "Galaxiid Spawning Habitat Suitability - temperature trigger");
    id_fsls = sheet_diag("spawning_hsi_stress", "Galaxiid Spawning Habitat Suitability - egg stability");
    id_fsdw = sheet_diag("spawning_hsi_dewatering", "Galaxiid Spawning Habitat Suitability - egg dewatering");
    id_fsmt = sheet_diag("spawning_hsi_maturation", "Galaxiid Spawning Habitat Suitability - egg maturation");
    id_d_turb = bgm_locate_variable("TOT_turbidity");
    link_bed();
    id_wettime = sheet_diag("wettime", "time cell has been innundated", "d");
    id_drytime = sheet_diag("drytime", "time cell has been exposed", "d");
  }
  // Placed after both blocks so that a missing bed link is reported once, even when both models
  // asked for it.
  if (simcharahabitat || simgalaxiidspawning) {
    note_unresolved(id_l_ncs1, "NCS_fs1");
    note_unresolved(id_l_ncs2, "NCS_fs2");
    note_unresolved(id_l_tau0, "NCS_tau_0");
  }
  // Located whatever the switches say, because calculate_riparian reads depth, salinity,
  // temperature and the surface values before it tests any of them.
  id_e_salt = bgm_locate_global("salinity");
  id_e_extc = bgm_locate_global("extc_coef");
  id_e_temp = bgm_locate_global("temperature");
  id_e_depth = bgm_locate_global("layer_ht");
  id_e_bathy = bgm_locate_sheet_global("bathy");
  id_e_matz = bgm_locate_sheet_global("material");
  id_e_io = bgm_locate_sheet_global("par_sf");
  id_e_airtemp = bgm_locate_sheet_global("air_temp");
  id_e_stress = bgm_locate_sheet_global("taub");
  id_e_nearlevel = bgm_locate_sheet_global("nearest_depth");
}

void bgm_habitat_benthic_data_t::calculate_riparian(column_list& column, int32_t k, double pc_wet) {
  // Gives a writable reference and needs a registered id. Optional links go through sheet_or_0
  // instead, where an id of 0 or less yields 0.
  auto sheet = [&](int32_t id) -> double& { return *column(id).cell_sheet; };
  auto sheet_or_0 = [&](int32_t id) { return id > 0 ? *column(id).cell_sheet : 0.0; };
  const double depth = column(id_e_depth).cell(k), salt = column(id_e_salt).cell(k);
  const double temp = column(id_e_temp).cell(k), extc = column(id_e_extc).cell(k);
  const double io = sheet(id_e_io), air = sheet(id_e_airtemp), stress = sheet(id_e_stress);
  const double zone = sheet(id_e_matz);
  const double fines = sheet_or_0(id_l_ncs1) + sheet_or_0(id_l_ncs2), tau0 = sheet_or_0(id_l_tau0);
  // Shared by Ruppia and Chara in turn; this works because each suitability function rewrites all
  // rows and its results are stored before the next one runs.
  limitation_t lim{};
  std::array<double, 5> st{};

  if (simruppiahabitat) {
    const double wc_algae = id_l_salg > 0 ? column(id_l_salg).cell(k) : 0.0;
    // Depth times concentration turns suspended algae into an amount per area, which can be added
    // to the bed algae. With 0.5 m, 1000 in the water and 2000 on the bed, this is 2500 x 0.024 =
    // 60, an algae factor of 1 - 35/75, about 0.53.
    const double fa = (depth * wc_algae + sheet_or_0(id_l_falg)) * 0.024;
    ruppia_habitat_suitability(*this, st[0], st[1], st[2], st[3], st[4], depth, salt, temp, extc, fa, io, 0.0, pc_wet,
                               lim);
    const int32_t ids[5] = {id_rhpl, id_rhfl, id_rhsd, id_rhtr, id_rhsp};
    for (size_t s = 0; s < 5; ++s) sheet(ids[s]) = st[s];
    // A plain mean: one stage at 0 lowers the index by at most a fifth and does not cancel it, in
    // contrast to Chara.
    sheet(id_rhsi) = (st[0] + st[1] + st[2] + st[3] + st[4]) / 5.0;
    if (diag_level >= 2) {
      for (size_t s = 0; s < 5; ++s) {
        // The ids must stand in the column order of limitation_t. The sixth column, stress, is
        // left out because it is always 1 for Ruppia.
        const int32_t f[5] = {id_d_rupfs[s], id_d_rupft[s], id_d_rupfl[s], id_d_rupfa[s], id_d_rupfd[s]};
        for (size_t c = 0; c < 5; ++c) sheet(f[c]) = lim[s][c];
      }
    }
  }
  if (simcharahabitat) {
    chara_habitat_suitability(*this, st[0], st[1], st[2], st[3], st[4], depth, salt, temp, extc, 0.0, io, stress,
                              pc_wet, fines, lim);
    // These overrides come after the row minima, so a stage sheet can show 0 although none of its
    // factor sheets does. Either one also forces the index to 0 through the 0.05 test below.
    if (tau0 > 1.0) st[0] = 0.0;
    if (tau0 > 10.0) st[4] = 0.0;
    const int32_t ids[5] = {id_chhpl, id_chhfl, id_chhsd, id_chhtr, id_chhsp};
    for (size_t s = 0; s < 5; ++s) sheet(ids[s]) = st[s];
    // Cleared first so that cells outside the active zones hold 0; the stage values above are
    // written in every zone.
    sheet(id_chhsi) = 0.0;
    if (bgm_util::in_zone_set(zone, active_zones_chara)) {
      sheet(id_chhsi) = st[0] < 0.05 || st[4] < 0.05 ? 0.0 : (st[0] + st[1] + st[2] + st[3] + st[4]) / 5.0;
    }
    if (diag_level >= 2) {
      for (size_t s = 0; s < 5; ++s) {
        const int32_t f[6] = {id_d_chafs[s], id_d_chaft[s], id_d_chafl[s], id_d_chafa[s], id_d_chafd[s], id_d_chafv[s]};
        for (size_t c = 0; c < 6; ++c) sheet(f[c]) = lim[s][c];
      }
    }
  }
  if (simgalaxiidspawning) {
    const bool dry = pc_wet < 0.1;
    // An exposed cell is judged by air temperature, since the eggs then lie out of the water.
    const double t = dry ? air : temp;
    const bool active = bgm_util::in_zone_set(zone, active_zones_fishspawn);
    // Rises from 0 at 0.2 m to 1 at 0.4 m, stays there to 0.8 m and falls to 0 at 1.3 m; 1.05 m
    // gives 1 - 2 x 0.25 = 0.5.
    double d = 0.0;
    if (depth > 0.2 && depth <= 0.4) {
      d = (depth - 0.2) / 0.2;
    } else if (depth > 0.4 && depth <= 0.8) {
      d = 1.0;
    } else if (depth > 0.8 && depth <= 1.3) {
      d = 1.0 - 2.0 * (depth - 0.8);
    }
    double s = 0.0;
    if (active) {
      // A tau0 above 10 gives full marks whatever the fines are. Otherwise the score drops
      // linearly to 0 at a fraction of 0.65, so 0.35 gives 0.5.
      if (fines <= 0.05 || tau0 > 10.0) {
        s = 1.0;
      } else if (fines <= 0.65) {
        s = 1.0 - (fines - 0.05) / 0.6;
      }
    }
    const double p = trapezoid(t, 7.0, 10.0, 12.0, 15.0);
    const double e = falling(stress, 0.1, 0.5);
    // Each clock is cleared only once the opposite one exceeds 2 days, so a short spell does not
    // erase the history. The clocks thus hold totals since their last reset, not the length of the
    // current spell: dry spells of one day separated by brief wetting add up.
    if (dry) {
      sheet(id_drytime) += quarter_hour;
      if (sheet(id_drytime) > 2.0) sheet(id_wettime) = 0.0;
    } else {
      sheet(id_wettime) += quarter_hour;
      if (sheet(id_wettime) > 2.0) sheet(id_drytime) = 0.0;
    }
    // Taken after the clocks are advanced, so the current call counts. Up to 0.05 d (1.2 hours) of
    // exposure costs nothing, and 1.025 d gives 0.5.
    const double w = falling(sheet(id_drytime), 0.05, 2.0);
    sheet(id_fsdp) = d;
    sheet(id_fssd) = s;
    sheet(id_fsst) = p;
    sheet(id_fsls) = e;
    sheet(id_fsdw) = w;
    sheet(id_fsmt) = t;
    sheet(id_fssi) = 0.0;
    // Depth and substrate can veto the index, while the other three only enter the mean: 1, 0.5,
    // 1, 1 and 0 give 0.7, but a substrate score of 0.04 gives 0.
    if (active) sheet(id_fssi) = d < 0.05 || s < 0.05 ? 0.0 : (d + s + p + e + w) / 5.0;
  }
}

}  // namespace bgm_habitat_benthic
