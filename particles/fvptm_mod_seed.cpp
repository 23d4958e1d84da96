// Seed requests: their construction (groups, masses, particle counts, time series, positions)
// and their release during the run into the particle sets.
#include <algorithm>
#include <cmath>

#include "foundation/fverror_mod.hpp"
#include "foundation/fvfile_mod_csv.hpp"
#include "foundation/fvglobal_mod.hpp"
#include "foundation/fvlog_mod.hpp"
#include "foundation/gen_string.hpp"
#include "foundation/util_gen_mod_interp.hpp"
#include "foundation/util_gen_mod_rand.hpp"
#include "foundation/util_gen_mod_sort.hpp"
#include "foundation/util_gen_mod_time.hpp"
#include "foundation/util_geo_mod.hpp"
#include "particles/fvptm_detail.hpp"

namespace fvptm_mod {

namespace {

// The position helpers report errors under this name too, so a failure in one of them is
// attributed to the construction as a whole.
constexpr std::string_view sub = "fvptm_seed_construct";
using detail::nan64;
using fvlog_mod::message;

// Puts a space before and a comma after each name, so X and Y give " X, Y,".
std::string names_text(const std::vector<std::string>& v) {
  std::string s;
  for (const auto& n : v) s += " " + n + ",";
  return s;
}

// Particles needed to carry mass m in parcels of pm; a request must not divide by a zero mass.
int32_t particles_for(double m, double pm) { return static_cast<int32_t>(std::ceil(m / pm)); }

// Sets up a request given as a mass per group. Counts round up: 10 units of mass in parcels of 3
// take ceil(3.33) = 4 particles. The release period is then fitted to the window without reducing
// the mass, so a period cut at either end releases the same total in less time.
void init_seed_mass(fvptm_seed& s, const double window[2]) {
  for (int32_t j = 0; j < s.ngrp; ++j) {
    s.mtot[j] = static_cast<double>(s.gmass[j]);
    s.ntot[j] = particles_for(s.mtot[j], s.pmass[j]);
  }
  s.tstart = std::max(s.tstart, window[0]);
  // A request that ended before the window gets an end equal to its start: with a window from 100
  // to 200, a period of 50 to 80 becomes 100 to 100. fvptm_seed_update then finds no time before
  // the end and releases everything at its first call from that time on.
  s.tend = window[0] > s.tend ? s.tstart : std::min(s.tend, window[1]);
  message("  Seeding particles based on total mass specification.", "(a)");
  message("  Seeding start time is " + util_gen_mod::convert_time_out(s.tstart, ctrl.timeformat, ctrl.reftime), "(a)");
  message("  Seeding end time is " + util_gen_mod::convert_time_out(s.tend, ctrl.timeformat, ctrl.reftime), "(a)");
}

// Sets up a request whose mass flux comes from a CSV time series. It reads the columns, brings
// times and values to model terms, and integrates each flux over the window to get the group's
// total mass and the particle count that caps its release.
void init_seed_tseries(fvptm_seed& s, const double window[2]) {
  constexpr std::string_view tsub = "init_seed_tseries";
  // Holding a series, even one still empty, is what sends fvptm_seed_update into its time series
  // branch.
  s.ts.emplace();
  message("  Seeding particle mass flux from timeseries file.", "(a)");
  std::vector<std::string> std_names = {"TIME"};
  // A moving source carries its position in the first three value rows, so its fluxes start at row
  // 4 instead of row 1. fvptm_seed_update relies on the same layout.
  if (s.itype == 102) std_names.insert(std_names.end(), {"X", "Y", "Z"});
  for (int32_t j = 1; j <= s.ngrp; ++j) std_names.push_back("FLUX_GRP_" + gen_string::int2str_s(j));
  const size_t nvar = std_names.size();
  std::vector<std::string> cols(nvar);
  for (size_t k = 0; k < nvar; ++k) {
    if (gen_string::is_blank(s.tsheader[k])) s.tsheader[k] = std_names[k];
    cols[k] = s.tsheader[k];
  }
  // TIME has no offset, scale or default, hence nvar - 1 entries. The three request arrays must
  // hold at least that many.
  const std::span<const float> off(s.offset.data(), nvar - 1), scl(s.scale.data(), nvar - 1),
      dfl(s.defval.data(), nvar - 1);
  message("  Seed timeseries variable name/s = " + names_text(std_names), "(a)");
  message("  Seed timeseries file header/s = " + names_text(cols), "(a)");
  message("  Reference time = " + util_gen_mod::convert_time_out(s.tref, ctrl.timeformat), "(a)");
  message("  Time units = " + gen_string::trim_right(s.tunits), "(a)");
  message("  Timeseries variable offset/s = " + gen_string::real2str_v(off, "(ES9.2)"), "(a)");
  message("  Timeseries variable scale/s = " + gen_string::real2str_v(scl, "(ES9.2)"), "(a)");
  message("  Timeseries variable default/s = " + gen_string::real2str_v(dfl, "(ES9.2)"), "(a)");
  fv::farray<double> time;
  fvfile_mod::csvread_options<float> opt;
  opt.t = &time;
  opt.tfmt = ctrl.timeformat;
  opt.tref = ctrl.reftime;
  opt.defaults = dfl;
  ts_data& ts = *s.ts;
  fvfile_mod::csvread_r(s.tsfile, cols, ts.val, opt);
  if (fverror_mod::failed(tsub)) return;
  ts.time.assign(time.begin(), time.end());
  // NaN compares false with every number, so it is looked for separately and not left to the
  // ordering test.
  bool nan = false;
  for (double t : ts.time) nan = nan || std::isnan(t);
  if (nan || !util_gen_mod::issorted_d(ts.time, true)) {
    fverror_mod::fverr(tsub, "TIME column must be monotonically increasing");
    return;
  }
  // A 2 given in DAYS was read as 2 hours and needs the factor 24 to become 48 hours; 90 in
  // MINUTES becomes 1.5 hours. Any other unit text leaves the factor at 1.
  double f = 1.0;
  if (s.tunits == "DAYS") f = 24.0;
  if (s.tunits == "MINUTES") f = 1.0 / 60.0;
  if (s.tunits == "SECONDS") f = 1.0 / 3600.0;
  // Moves times counted from the request's own reference to the model's reference. It is added
  // after the unit factor, so it is not scaled itself.
  const double shift = s.tref - ctrl.reftime;
  // The reader took the numbers as hours; rescale them to the request's units.
  for (double& t : ts.time) t = t * f + shift;
  for (int32_t r = 1; r <= ts.val.extent(2); ++r) {
    // Scale first, then offset: a value of 2 with scale 3 and offset 1 becomes 7. For a moving
    // source this covers its position rows as well as the fluxes.
    for (int32_t k = 1; k <= ts.val.extent(1); ++k) ts.val(k, r) = ts.val(k, r) * s.scale[k - 1] + s.offset[k - 1];
  }
  for (int32_t j = 1; j <= s.ngrp; ++j) {
    const int32_t c = s.itype == 102 ? j + 3 : j;
    std::vector<double> flux(static_cast<size_t>(ts.val.extent(2)));
    for (size_t r = 0; r < flux.size(); ++r) flux[r] = ts.val(c, static_cast<int32_t>(r) + 1);
    // The integral over the whole window is the most the group can release; the updates later
    // integrate the same series piece by piece.
    s.mtot[j - 1] = util_gen_mod::trapz_d(ts.time, flux, std::array<double, 2>{window[0], window[1]});
    s.ntot[j - 1] = particles_for(s.mtot[j - 1], s.pmass[j - 1]);
  }
}

// Converts in place, and only for a spherical model, so it must be applied exactly once to each
// coordinate.
void to_radians(double& v) {
  if (fvglobal_mod::spherical) v *= detail::deg;
}

// Sums in 64 bits and caps the result, so two groups of 2,000,000,000 particles give 2,147,483,647
// and not a wrapped negative number.
int32_t total(const fvptm_seed& s) {
  int64_t n = 0;
  for (int32_t k : s.ntot) n += k;
  return static_cast<int32_t>(std::min<int64_t>(n, std::numeric_limits<int32_t>::max()));
}

// Reads explicit release positions. The third column is stored as given and keeps the meaning
// vcoord assigns to it; fvptm_lagrangian_initialise turns it into an elevation at release.
void init_seed_xyz(fvptm_seed& s) {
  static const char* third[] = {"Z", "DEPTH", "SIGMA", "HEIGHT"};
  const std::vector<std::string> std_names = {"X", "Y", third[std::clamp(s.vcoord, 0, 3)]};
  std::vector<std::string> cols(3);
  for (size_t k = 0; k < 3; ++k) {
    if (gen_string::is_blank(s.xyzheader[k])) s.xyzheader[k] = std_names[k];
    cols[k] = s.xyzheader[k];
  }
  fv::farray<double, 2> dat;
  fvfile_mod::csvread_d(s.geofile, cols, dat);
  if (fverror_mod::failed(sub)) return;
  // Rows beyond the number of particles or beyond maxnp would never be used or are not allowed, so
  // they are dropped. With fewer rows than particles the positions are reused in turn.
  s.npos = std::min({total(s), s.maxnp, static_cast<int32_t>(dat.extent(2))});
  s.ipos = 1;
  s.pos.allocate(3, s.npos);
  for (int32_t i = 1; i <= s.npos; ++i) {
    for (int32_t k = 1; k <= 3; ++k) s.pos(k, i) = dat(k, i);
    to_radians(s.pos(1, i));
    to_radians(s.pos(2, i));
  }
}

void init_seed_point(fvptm_seed& s, const fvptm_eulerian& eul) {
  // Keeps the coordinates as the user wrote them for the error text, since the next lines may turn
  // them into radians.
  const double x = s.xyz[0], y = s.xyz[1];
  to_radians(s.xyz[0]);
  to_radians(s.xyz[1]);
  const int32_t c = find_containing_cell(eul, s.xyz[0], s.xyz[1]);
  if (c == 0) {
    fverror_mod::fverr(sub, "Particle seed location is outside model domain: SEED PARTICLES == POINT, " +
                                gen_string::strtrim(gen_string::dbl2str_s(x)) + ", " +
                                gen_string::strtrim(gen_string::dbl2str_s(y)) + " of file " + ctrl.ctrlfile +
                                " lies in no cell of the mesh");
    return;
  }
  // Remembering the cell lets fvptm_lagrangian_source hand it to each particle, which saves a
  // search of the mesh per release.
  s.pcell = c;
  // Without a vertical distribution one position serves every particle. With one, each particle
  // needs its own entry to receive its own level.
  s.npos = gen_string::is_blank(s.vdistfile) ? 1 : std::min(total(s), s.maxnp);
  s.ipos = 1;
  s.pos.allocate(3, s.npos);
  for (int32_t i = 1; i <= s.npos; ++i) {
    for (int32_t k = 1; k <= 3; ++k) s.pos(k, i) = s.xyz[k - 1];
  }
}

// Spreads positions along a polyline or over a polygon whose vertices come from the geometry file,
// one position per particle up to maxnp.
void init_seed_line(fvptm_seed& s, bool polygon) {
  fv::farray<double, 2> dat;
  fvfile_mod::csvread_options<double> opt;
  opt.required = true;
  fvfile_mod::csvread_d(s.geofile, {"X", "Y"}, dat, opt);
  if (fverror_mod::failed(sub)) return;
  const int32_t nv = static_cast<int32_t>(dat.extent(2));
  std::vector<double> x(static_cast<size_t>(nv)), y(static_cast<size_t>(nv));
  for (int32_t i = 1; i <= nv; ++i) {
    x[i - 1] = dat(1, i);
    y[i - 1] = dat(2, i);
    to_radians(x[i - 1]);
    to_radians(y[i - 1]);
  }
  s.npos = std::min(total(s), s.maxnp);
  s.ipos = 1;
  s.pos.allocate(3, s.npos);
  // Only x and y are filled below. A third coordinate still NaN at release is taken as 0 by
  // fvptm_lagrangian_initialise, unless init_seed_vertical replaces it.
  s.pos.fill(nan64);
  std::vector<double> xs(static_cast<size_t>(s.npos)), ys(static_cast<size_t>(s.npos));
  if (polygon) {
    util_geo_mod::polygon_seed_d(xs, ys, x, y);
  } else {
    util_geo_mod::polyline_seed_d(xs, ys, x, y);
  }
  if (fverror_mod::failed(sub)) return;
  for (int32_t i = 1; i <= s.npos; ++i) {
    s.pos(1, i) = xs[i - 1];
    s.pos(2, i) = ys[i - 1];
  }
}

// Draws one level per position from the weighted distribution and overwrites the third coordinate.
// It needs npos and the allocated positions, so it runs after the horizontal set-up.
void init_seed_vertical(fvptm_seed& s) {
  if (gen_string::is_blank(s.vdistfile)) return;
  static const char* names[] = {"ELEVATION", "DEPTH", "SIGMA", "HEIGHT"};
  message("Vertical Distribution Type=" + gen_string::int2str_s(s.vcoord), "(a)");
  fv::farray<double, 2> dat;
  fvfile_mod::csvread_options<double> opt;
  opt.required = true;
  fvfile_mod::csvread_d(s.vdistfile, {names[std::clamp(s.vcoord, 0, 3)], "WEIGHT"}, dat, opt);
  if (fverror_mod::failed(sub)) return;
  std::vector<double> z(static_cast<size_t>(s.npos));
  util_gen_mod::pdf_seed_d(z, dat);
  for (int32_t i = 1; i <= s.npos; ++i) s.pos(3, i) = z[i - 1];
}

}  // namespace

void fvptm_seed_construct(fvptm_seed& seed, const fvptm_seed_ctrl& req, const fvptm_eulerian& eul,
                          const double window[2]) {
  fvptm_seed& s = seed;
  s = {};
  // Assigns only the request part of the seed; the working fields keep the defaults given by the
  // line before.
  static_cast<fvptm_seed_ctrl&>(s) = req;
  // The first release of a time series integrates from here, so the window's start has to be in
  // place before any update.
  s.tprev = window[0];
  // A value that is not positive means the cell is unknown, and the release then leaves the search
  // to fvptm_lagrangian_initialise.
  s.pcell = -9999;
  s.grpid = process_group_namelist(s.grpnames, "fvsed_process_group_namelist", s.grp_place);
  if (fverror_mod::failed(sub)) return;
  s.ngrp = static_cast<int32_t>(s.grpid.size());
  const size_t n = s.grpid.size();
  s.ntot.assign(n, 0);
  s.nrel.assign(n, 0);
  s.nseeded.assign(n, 0);
  s.pmass.assign(n, 0.0);
  s.mtot.assign(n, 0.0);
  s.relmass.assign(n, 0.0);
  s.carry.assign(n, 0.0);
  s.cummass.assign(n, 0.0);
  for (size_t j = 0; j < n; ++j) {
    const fvptm_group_ctrl& g = ctrl.groups[s.grpid[j] - 1];
    float m = 0.0f;
    for (float v : g.mass0) m += v;
    s.pmass[j] = m;
    // Written as a negated test so that NaN is refused along with zero and negative masses. Both
    // the counts and the releases divide by this mass.
    if (!(m > 0.0f)) {
      fverror_mod::fverr(sub, "Group \"" + g.name + "\" has a total INITIAL SCALAR MASS of " +
                                  gen_string::strtrim(gen_string::real2str_s(m)) +
                                  ": its particles cannot carry the seeded mass");
      return;
    }
  }
  if (gen_string::is_blank(s.tsfile)) {
    init_seed_mass(s, window);
  } else {
    init_seed_tseries(s, window);
  }
  if (fverror_mod::failed(sub)) return;
  // A request that comes to no particles is no error; it simply ends without positions.
  if (total(s) < 1) return;
  for (size_t j = 0; j < n; ++j) {
    const std::string& name = ctrl.groups[s.grpid[j] - 1].name;
    message("  Group " + name + " total mass = " + gen_string::dbl2str_s(s.mtot[j]), "(a)");
    message("  Group " + name + " total particles = " + gen_string::int2str_s(s.ntot[j]), "(a)");
  }
  switch (s.itype) {
    case 100:
      message("  Seeding particles from xyz file.", "(a)");
      init_seed_xyz(s);
      break;
    case 101:
      message("  Seeding particles at point source location.", "(a)");
      init_seed_point(s, eul);
      break;
    case 102:
      message("  Seeding particles using a moving point source.", "(a)");
      // One slot holds the moving position. It stays NaN until fvptm_seed_update interpolates the
      // series at the current time.
      s.npos = 1;
      s.ipos = 1;
      s.pos.allocate(3, 1);
      s.pos.fill(nan64);
      break;
    case 103:
      message("  Seeding particles using a polyline source.", "(a)");
      init_seed_line(s, false);
      break;
    case 104:
      message("  Seeding particles using a polygon source.", "(a)");
      init_seed_line(s, true);
      break;
    default:
      fverror_mod::fverr(sub, "Unrecognised seed particle type");
      return;
  }
  if (fverror_mod::failed(sub)) return;
  init_seed_vertical(s);
  fverror_mod::fverrchk(sub);
}

// Releases -----------------------------------------------------------------------------------

void fvptm_seed_update(fvptm_seed& s) {
  // Works out how many particles each group releases between tprev and the model time. The result
  // stays in nrel only until the next update, and nseeded already counts it, so
  // fvptm_lagrangian_source has to run for the sets in between.
  const double t = fvglobal_mod::t;
  const auto nearest = [](double x) { return static_cast<int32_t>(std::round(x)); };
  if (!s.ts) {
    for (size_t j = 0; j < s.grpid.size(); ++j) {
      if (t < s.tstart) {
        s.relmass[j] = 0.0;
        s.nrel[j] = 0;
        s.carry[j] = 0.0;
      } else if (t < s.tend) {
        // The step's share of the total is its part of the release period. With mass 10, parcels
        // of 1 and a period of 100, a step of 25 gives 2.5, which rounds to 3 particles and leaves
        // a carry of -0.5; the next step gives 2.5 - 0.5 = 2 particles and a carry of 0.
        const double span = s.tend - s.tstart;
        const double e = std::max(t - std::max(s.tprev, s.tstart), 0.0);
        const double f = e >= span ? 1.0 : e / span;
        s.relmass[j] = f * s.mtot[j];
        s.nrel[j] = nearest((s.relmass[j] + s.carry[j]) / s.pmass[j]);
        // Never more than the request's total before its end.
        s.nrel[j] = std::clamp(s.nrel[j], 0, s.ntot[j] - s.nseeded[j]);
        s.nseeded[j] += s.nrel[j];
        s.cummass[j] += s.relmass[j];
        s.carry[j] = s.cummass[j] - s.nseeded[j] * s.pmass[j];
      } else {
        // From the end time on, whatever rounding left over goes out at once, so the count meets
        // ntot exactly. Later calls find nothing left and release 0.
        s.relmass[j] = std::max(s.mtot[j] - s.cummass[j], 0.0);
        s.cummass[j] = s.mtot[j];
        s.nrel[j] = s.ntot[j] - s.nseeded[j];
        s.nseeded[j] = s.ntot[j];
        s.carry[j] = 0.0;
      }
    }
  } else {
    const ts_data& ts = *s.ts;
    const int32_t nt = static_cast<int32_t>(ts.time.size());
    const auto column = [&](int32_t c) {
      std::vector<float> v(static_cast<size_t>(nt));
      for (int32_t r = 1; r <= nt; ++r) v[r - 1] = ts.val(c, r);
      return v;
    };
    if (s.itype == 102 && s.npos >= 1 && nt >= 1) {
      // Taken from the series afresh at each update, so converting to radians below never acts on
      // converted values.
      for (int32_t k = 1; k <= 3; ++k) s.pos(k, 1) = util_gen_mod::interp1_ms(ts.time, column(k), t);
      to_radians(s.pos(1, 1));
      to_radians(s.pos(2, 1));
    }
    for (size_t j = 0; j < s.grpid.size(); ++j) {
      const int32_t c = s.itype == 102 ? static_cast<int32_t>(j) + 4 : static_cast<int32_t>(j) + 1;
      const std::vector<float> fr = column(c);
      const std::vector<double> flux(fr.begin(), fr.end());
      s.relmass[j] = nt >= 1 ? util_gen_mod::trapz_d(ts.time, flux, std::array<double, 2>{s.tprev, t}) : 0.0;
      s.nrel[j] = std::max(nearest((s.carry[j] + s.relmass[j]) / s.pmass[j]), 0);
      s.nseeded[j] += s.nrel[j];
      // Trims the step to the total: with ntot 10, 8 already out and 5 due, the sum 13 is 3 too
      // many, so 2 are released.
      if (s.nseeded[j] > s.ntot[j]) {
        s.nrel[j] -= s.nseeded[j] - s.ntot[j];
        s.nseeded[j] = s.ntot[j];
      }
      s.cummass[j] += s.relmass[j];
      s.carry[j] = s.cummass[j] - s.nseeded[j] * s.pmass[j];
    }
  }
  // Set after the loops because every group measures its step from the old value. A repeated call
  // at the same time then adds no new mass.
  s.tprev = t;
}

// Places the particles the last fvptm_seed_update made due for this set's group into the next free
// slots, then lets fvptm_lagrangian_initialise give them level, status and cell. A set whose group
// is not in the request is left alone.
void fvptm_lagrangian_source(fvptm_lagrangian& set, fvptm_seed& seed, const fvptm_eulerian& eul) {
  constexpr std::string_view ssub = "fvptm_lagrangian_source";
  const auto it = std::find(seed.grpid.begin(), seed.grpid.end(), set.id);
  if (it == seed.grpid.end()) return;
  const int32_t k = seed.nrel[static_cast<size_t>(it - seed.grpid.begin())];
  if (k < 1 || seed.npos < 1) return;
  // Both ends are included: with inext 3 and 4 particles, slots 3 to 6 are filled and inext
  // becomes 7. A release that does not fit is refused whole.
  const int32_t first = set.inext, last = set.inext + k - 1;
  if (last > set.np) {
    fverror_mod::fverr(ssub, "Requested upper limit exceeds particle group allocation. Group id = " +
                                 gen_string::int2str_s(set.id));
    return;
  }
  for (int32_t i = first; i <= last; ++i) {
    for (int32_t r = 1; r <= 3; ++r) set.xyz(r, i) = seed.pos(r, seed.ipos);
    // Runs through 1 to npos and starts again: with 3 positions 1, 2, 3, 1. The index belongs to
    // the seed, so the next group or step goes on where this one stopped.
    seed.ipos = seed.ipos % seed.npos + 1;
    if (seed.pcell > 0) set.istat(ROW_ICELL, i) = seed.pcell;
  }
  fvptm_lagrangian_initialise(set, eul, seed.vcoord, std::array<int32_t, 2>{first, last});
  if (fverror_mod::failed(ssub)) return;
  // Advanced only after the initialisation succeeded; until then the slots still count as free.
  set.inext += k;
}

}  // namespace fvptm_mod
