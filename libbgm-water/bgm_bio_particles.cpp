// Bio-particle model: configuration and the exchange of one particle with its cell layer.
#include "libbgm-water/bgm_bio_particles.hpp"

#include <cstdio>
#include <string>

#include "libbgm-water/bgm_nml.hpp"

namespace bgm_bio_particles {

using namespace bgm_core;

// Takes one particle per call, lets it lose mass in proportion to what it has, and returns the
// lost carbon, with matching nitrogen and phosphorus, to the cell layer as oxygen demand,
// nutrients and dissolved matter. define has to run first: it converts the daily settings to
// per-second values and obtains the ids that particle_bgc writes through. The caller's counter
// ties the calls for a layer together, since a zero starts new sums and later particles add to
// them. The two settings below are shared by all instances of the model, so the latest define
// decides them.
int32_t diag_level = 10;
bool extra_diag = false;

namespace {

constexpr double sec_per_day = 86400.0;
constexpr double decay_interval = 900.0;          // [s] the particle model's fixed step
constexpr double mmol_per_g_c = 83.33333333333333;  // 1000 / 12
constexpr double respired = 0.7;                  // share of released carbon that is respired
constexpr double dissolved = 0.30000000000000004;  // the rest, 1 - 0.7, as dissolved organic matter
constexpr int32_t n_props = 16;

// Particle properties reported through the "bioptm" diagnostics.
bool reported(int32_t p) { return p <= 13 || p == 16; }

std::string two_digits(int32_t p) { return (p < 10 ? "0" : "") + std::to_string(p); }

// Hands back a reference, so callers can assign or accumulate in place. The id is used unchecked,
// so an id that may be absent has to be tested beforehand.
double& cell(column_list& c, int32_t id, int32_t k) { return c(id).cell(k); }

}  // namespace

void bgm_bio_particles_data_t::define(int32_t namlst) {
  double vn = 0.0, vo = 0.0, dn = 0.0, dold = 0.0, limit = 10.0, dwww = 1.0, cdw = 0.5, nc = 0.1, pc = 0.01;
  // Reset before reading; otherwise a second define would start from what an earlier one left in
  // these shared settings.
  diag_level = 10;
  extra_diag = false;
  bgm_nml::read_group_or_stop(namlst, "bgm_bio_particles",
                              {{"vvel_new", vn},
                               {"vvel_old", vo},
                               {"decay_rate_new", dn},
                               {"decay_rate_old", dold},
                               {"mass_limit", limit},
                               {"extra_diag", extra_diag},
                               {"diag_level", diag_level},
                               {"x_dwww", dwww},
                               {"x_cdw", cdw},
                               {"x_nc", nc},
                               {"x_pc", pc}});
  if (extra_diag) diag_level = 10;
  mass_limit = limit;
  x_dwww = dwww;
  x_cdw = cdw;
  x_nc = nc;
  x_pc = pc;
  // Settings are per day, particle_bgc works per second: 86.4 m per day becomes 0.001 m/s.
  vvel_new = vn / sec_per_day;
  vvel_old = vo / sec_per_day;
  decay_rate_new = dn / sec_per_day;
  decay_rate_old = dold / sec_per_day;

  id_ptm_00 = bgm_define_diag_variable("total_count", "#", "particle count");
  id_ptm_14 = bgm_define_diag_variable("total_vvel", "m/s", "sum of particle vvel");
  id_ptm_15 = bgm_define_diag_variable("total_mass", "g", "sum of particle mass");
  id_ptm_17 = bgm_define_diag_variable("total_birth", "day", "sum of birth date");
  id_ptm_18 = bgm_define_diag_variable("total_age", "days", "sum of particle age");
  id_ptm114 = bgm_define_diag_variable("vvel", "m/s", "last particle vvel");
  id_ptm115 = bgm_define_diag_variable("mass", "g", "last particle mass");
  id_ptm117 = bgm_define_diag_variable("birth", "day", "last particle birth time");
  id_ptm118 = bgm_define_diag_variable("age", "days", "last particle age");
  id_ptm_sum.fill(0);
  id_ptm_last.fill(0);
  // particle_bgc writes these ids under the same threshold without checking them, so the two tests
  // must stay alike.
  if (diag_level >= 10) {
    for (int32_t p = 1; p <= n_props; ++p)
      if (reported(p))
        id_ptm_sum[size_t(p - 1)] =
            bgm_define_diag_variable("bioptm" + two_digits(p), "", "bio_particles " + two_digits(p));
    for (int32_t p = 1; p <= n_props; ++p)
      if (reported(p))
        id_ptm_last[size_t(p - 1)] = bgm_define_diag_variable("bioptm1" + two_digits(p), "",
                                                              "bio_particles1" + two_digits(p));
  }
  id_d_oxy = bgm_define_diag_variable("oxy_flux", "mmol O2/m3/day", "oxygen consumption");
  id_d_dc = bgm_define_diag_variable("dc_flux", "mmol DOC/m3/day", "dissolved C release");
  id_d_dn = bgm_define_diag_variable("dn_flux", "mmol N/m3/day", "dissolved N release");
  id_d_dp = bgm_define_diag_variable("dp_flux", "mmol P/m3/day", "dissolved P release");

  id_oxy = bgm_locate_variable("OXY_oxy");
  id_amm = bgm_locate_variable("NIT_amm");
  id_nit = bgm_locate_variable("NIT_nit");
  id_frp = bgm_locate_variable("PHS_frp");
  id_doc = bgm_locate_variable("OGM_doc");
  id_don = bgm_locate_variable("OGM_don");
  id_dop = bgm_locate_variable("OGM_dop");
  id_larea = bgm_locate_sheet_global("layer_area");
  id_lht = bgm_locate_global("layer_ht");
}

void bgm_bio_particles_data_t::particle_bgc(column_list& column, int32_t k, int32_t& ppid, col_view partcl) {
  const bool props = diag_level >= 10;
  // The last-particle diagnostics need no clearing, because each call overwrites them.
  if (ppid == 0) {
    for (int32_t id : {id_ptm_14, id_ptm_15, id_ptm_17, id_ptm_18, id_d_oxy, id_d_dc, id_d_dn, id_d_dp})
      cell(column, id, k) = 0.0;
    if (props)
      for (int32_t id : id_ptm_sum)
        if (id > 0) cell(column, id, k) = 0.0;
  }
  ++ppid;
  cell(column, id_ptm_00, k) = ppid;

  const double age = partcl(18) - partcl(17);  // [s]
  // One day separates young from old for both decay rate and velocity; an age of exactly 86400 s
  // counts as old.
  const bool young = age < sec_per_day;
  // Without an area or height id the volume becomes 0, which turns decay off further down.
  const double area = id_larea > 0 ? *column(id_larea).cell_sheet : 0.0;
  const double dz = id_lht > 0 ? column(id_lht).cell(k) : 0.0;
  const double volume = area * dz;
  // A layer without volume cannot take the released matter: the particle keeps its mass
  // rather than losing it to nowhere.
  const double r = volume > 0.0 ? (young ? decay_rate_new : decay_rate_old) : 0.0;
  // Explicit step over the fixed interval: at 0.1 per day, a 96 g particle loses 96 * 0.1 * 900 /
  // 86400 = 0.1 g.
  const double d = r * decay_interval * partcl(15);
  partcl(15) = partcl(15) - d;
  // Tested on the mass after the loss, so a particle that reaches the limit in this call is
  // flagged at once.
  if (partcl(15) <= mass_limit) partcl(19) = -1.0;

  // Carbon release in mmol per m3 and second. Losing 0.1 g in 900 s with x_dwww 1 and x_cdw 0.5 in
  // 100 m3 gives about 4.63e-5, or 4 per day, of which 2.8 is respired and 1.2 dissolved.
  const double c = volume > 0.0 ? x_dwww * mmol_per_g_c * (d / decay_interval) * x_cdw / volume : 0.0;
  const double resp = respired * c, diss = dissolved * c;
  auto add = [&](int32_t id, double f) {
    if (id > 0) column(id).flux_pel(k) += f;
  };
  add(id_oxy, -resp);
  add(id_amm, x_nc * resp);
  add(id_frp, x_pc * resp);
  add(id_doc, diss);
  add(id_don, x_nc * diss);
  add(id_dop, x_pc * diss);
  // Oxygen is a demand (negative); the releases count positive.
  cell(column, id_d_oxy, k) -= sec_per_day * resp;
  cell(column, id_d_dc, k) += sec_per_day * diss;
  // Uses the whole of c because this diagnostic covers both the ammonium and the organic nitrogen
  // released above.
  cell(column, id_d_dn, k) += sec_per_day * x_nc * c;
  cell(column, id_d_dp, k) += sec_per_day * c * x_pc;

  const double v = young ? vvel_new : vvel_old;
  partcl(14) = v;
  cell(column, id_ptm_14, k) += v;
  cell(column, id_ptm_15, k) += partcl(15);
  cell(column, id_ptm_17, k) += partcl(17);
  cell(column, id_ptm_18, k) += age / sec_per_day;
  cell(column, id_ptm114, k) = v;
  cell(column, id_ptm115, k) = partcl(15);
  cell(column, id_ptm117, k) = partcl(17);
  cell(column, id_ptm118, k) = age / sec_per_day;
  if (props) {
    for (int32_t p = 1; p <= n_props; ++p) {
      // Properties 14 and 15 have their own diagnostics and hold id 0 in these arrays, so they
      // must not reach the writes below.
      if (!reported(p)) continue;
      cell(column, id_ptm_sum[size_t(p - 1)], k) += partcl(p);
      cell(column, id_ptm_last[size_t(p - 1)], k) = partcl(p);
    }
  }
}

}  // namespace bgm_bio_particles
