// The particle restart file (status, position and masses of every slot, then what else a
// continued run takes: the slots' whole state, the clocks and what each seed has released) and the
// particle model's initialise: restart particles, releases due at the start, Eulerian fields,
// clocks.
#include <algorithm>
#include <cmath>
#include <filesystem>
#include <system_error>

#include "foundation/fverror_mod.hpp"
#include "foundation/fvfile_mod.hpp"
#include "foundation/fvglobal_mod.hpp"
#include "foundation/fvstate_mod.hpp"
#include "foundation/fvlog_mod.hpp"
#include "foundation/gen_file_mod.hpp"
#include "foundation/gen_string.hpp"
#include "foundation/restart_values.hpp"
#include "foundation/util_gen_mod_time.hpp"
#include "foundation/value_bounds.hpp"
#include "particles/fvptm_detail.hpp"

namespace fvptm_mod {

namespace {

/// The text that opens the second part of the file.
constexpr char state_mark[9] = "PTMSTATE";

/// A list of records: its length, then each record's fields; false when the length read is not one.
template <class T, class F>
bool records(fvstate_mod::archive& a, std::vector<T>& v, int64_t most, F&& fields) {
  auto n = static_cast<int64_t>(v.size());
  a.io(n);
  if (!a.ok() || n < 0 || n > most) return false;
  if (a.reading()) v.resize(static_cast<size_t>(n));
  for (T& r : v) fields(r);
  return a.ok();
}

/// The second part's fields, in the order one function writes and reads them.
void state_fields(fvstate_mod::archive& a, fvptm_restart_state& st) {
  a.io(st.window0);
  a.io(st.tlast);
  a.io(st.tnextlag);
  a.io(st.tnexteul);
  const bool groups = records(a, st.groups, max_groups, [&](fvptm_restart_state::group& g) {
    a.io(g.inext);
    a.io(g.istat);
    a.io(g.tpart);
    a.io(g.prop);
  });
  if (!groups) return a.fail();
  if (!records(a, st.seeds, 1000000, [&](fvptm_restart_state::seed& sd) {
    a.io(sd.itype);
    a.io(sd.grpid);
    a.io(sd.nseeded);
    a.io(sd.cummass);
    a.io(sd.carry);
    a.io(sd.tprev);
    a.io(sd.ipos);
  }))
    a.fail();
}

/// A seed goes on from the restart's record of it: the same kind and groups, released no more than
/// it holds.
bool same_seed(const fvptm_seed& s, const fvptm_restart_state::seed& r) {
  if (s.itype != r.itype || s.grpid != r.grpid) return false;
  const size_t n = s.grpid.size();
  if (r.nseeded.size() != n || r.cummass.size() != n || r.carry.size() != n) return false;
  for (size_t j = 0; j < n; ++j)
    if (r.nseeded[j] < 0 || r.nseeded[j] > s.ntot[j]) return false;
  return true;
}

/// The slots 1..n of a set take the state the restart holds; false when it holds other rows.
bool take_slots(fvptm_lagrangian& s, const fvptm_restart_state::group& r, int32_t n) {
  const auto fits = [&](const auto& from, const auto& to) {
    return from.allocated() && to.allocated() && from.extent(1) == to.extent(1) && from.extent(2) >= n;
  };
  if (!fits(r.istat, s.istat) || !fits(r.tpart, s.tpart) || !fits(r.prop, s.prop)) return false;
  for (int32_t p = 1; p <= n; ++p) {
    for (int32_t k = 1; k <= s.istat.extent(1); ++k) s.istat(k, p) = r.istat(k, p);
    for (int32_t k = 1; k <= s.tpart.extent(1); ++k) s.tpart(k, p) = r.tpart(k, p);
    for (int32_t k = 1; k <= s.prop.extent(1); ++k) s.prop(k, p) = r.prop(k, p);
  }
  return true;
}

}  // namespace

bool fvptm_seeds_continue(const std::vector<fvptm_seed>& seeds, const fvptm_restart_state& st) {
  if (!st.present || st.seeds.size() != seeds.size()) return false;
  for (size_t i = 0; i < seeds.size(); ++i)
    if (!same_seed(seeds[i], st.seeds[i])) return false;
  return true;
}

void fvptm::initialise() {
  constexpr std::string_view sub = "fvptm_initialise";
  if (!ctrl.activated) return;
  fvlog_mod::message("Initialising particle locations... ", "(a\\)");
  const bool held = restart.present && static_cast<int32_t>(restart.groups.size()) == ngroup;
  if (!gen_string::is_blank(ctrl.rstfile)) {
    std::vector<int32_t> counts(static_cast<size_t>(ngroup), 0);
    fvptm_read_restart(&lag, counts, ctrl.rstfile);
    if (fverror_mod::failed(sub)) return;
    for (int32_t g = 1; g <= ngroup; ++g) {
      fvptm_lagrangian& s = lag[g - 1];
      const int32_t n = std::min(counts[g - 1], s.np);
      // the slots as the run that wrote the restart left them, where the file holds their state
      if (held && take_slots(s, restart.groups[g - 1], n)) {
        if (seeds_continue) s.inext = std::clamp(restart.groups[g - 1].inext, 1, s.np + 1);
        else s.inext += n;
        continue;
      }
      s.inext += n;
      if (n >= 1) fvptm_lagrangian_initialise(s, eul, 0, std::array<int32_t, 2>{1, n});
      if (fverror_mod::failed(sub)) return;
    }
  }
  for (size_t i = 0; i < seeds.size(); ++i) {
    fvptm_seed& sd = seeds[i];
    if (seeds_continue) {
      // what the seed released by the restart's time is in the restart: it goes on from there
      const fvptm_restart_state::seed& r = restart.seeds[i];
      sd.nseeded = r.nseeded;
      sd.cummass = r.cummass;
      sd.carry = r.carry;
      sd.tprev = r.tprev;
      sd.ipos = sd.npos >= 1 ? std::clamp(r.ipos, 1, sd.npos) : r.ipos;
      continue;
    }
    fvptm_seed_update(sd);
    if (fverror_mod::failed(sub)) return;
    for (auto& s : lag) {
      fvptm_lagrangian_source(s, sd, eul);
      if (fverror_mod::failed(sub)) return;
    }
  }
  fvptm_eulerian_update(eul, lag);
  if (fverror_mod::failed("fvptm_eulerian_initialise")) return;
  fvptm_bed_mass_update(eul);
  if (fverror_mod::failed("fvptm_eulerian_initialise")) return;
  if (fverror_mod::failed(sub)) return;
  fvptm_bed_flux_update(eul);
  if (fverror_mod::failed(sub)) return;
  const double t = fvglobal_mod::t;
  ctrl.tlast = ctrl.tnextlag = ctrl.tnexteul = t;
  if (held) {
    ctrl.tlast = restart.tlast;
    ctrl.tnextlag = restart.tnextlag;
    ctrl.tnexteul = restart.tnexteul;
  }
  ctrl.tnextrst = t + ctrl.dtrst;
  // the slots' state is in the particles now
  restart.groups.clear();
  // the outputs were built before a restart set the model time
  for (auto& o : outputs) fvptm_output_start(o, t);
  fvlog_mod::message("Finished.", "(a)");
}

std::string fvptm::restart_name(double t) const {
  std::string name = fvglobal_mod::fvc;
  if (!ctrl.rstoverwrite) name += "_" + util_gen_mod::restart_time_stamp(t, fvglobal_mod::tform, fvglobal_mod::tzero);
  return gen_file_mod::fullfile(fvlog_mod::logdir, name + "_ptm", ".rst");
}

void fvptm::write_restart() {
  constexpr std::string_view sub = "fvptm_write_restart";
  if (!ctrl.activated) return;
  const double t = fvglobal_mod::t;
  const std::string file = restart_name(t);
  int32_t unit = 0, ios = 0;
  fvfile_mod::fvopen(unit, file, {"", "SEQUENTIAL", "WRITE", "BINARY"}, &ios);
  if (ios != 0) return;
  const int32_t ng = ngroup, nv = ctrl.nscalar;
  int32_t st = fvfile_mod::write_bytes(unit, &t, 8);
  if (st == 0) st = fvfile_mod::write_bytes(unit, &ng, 4);
  if (st == 0) st = fvfile_mod::write_bytes(unit, &nv, 4);
  for (const auto& s : lag) {
    if (st != 0) break;
    const int32_t n = s.np;
    st = fvfile_mod::write_bytes(unit, &n, 4);
    std::vector<int32_t> stat(static_cast<size_t>(n));
    std::vector<float> mass(static_cast<size_t>(n) * static_cast<size_t>(nv), 0.0f);
    for (int32_t p = 1; p <= n; ++p) {
      stat[p - 1] = s.istat(ROW_STAT, p);
      for (int32_t k = 1; k <= std::min(nv, s.nmass); ++k) mass[(p - 1) * nv + (k - 1)] = s.mass(k, p);
    }
    if (st == 0) st = fvfile_mod::write_bytes(unit, stat.data(), 4 * stat.size());
    if (st == 0) st = fvfile_mod::write_bytes(unit, s.xyz.data(), 24 * static_cast<size_t>(n));
    if (st == 0) st = fvfile_mod::write_bytes(unit, mass.data(), 4 * mass.size());
  }
  // the second part: what a continued run takes besides status, positions and masses
  fvptm_restart_state rs;
  rs.window0 = window0;
  rs.tlast = ctrl.tlast;
  rs.tnextlag = ctrl.tnextlag;
  rs.tnexteul = ctrl.tnexteul;
  for (const auto& s : lag) rs.groups.push_back({s.inext, s.istat, s.tpart, s.prop});
  for (const auto& sd : seeds) rs.seeds.push_back({sd.itype, sd.grpid, sd.nseeded, sd.cummass, sd.carry, sd.tprev, sd.ipos});
  fvstate_mod::archive a;
  state_fields(a, rs);
  const auto nbytes = static_cast<int64_t>(a.bytes().size());
  if (st == 0) st = fvfile_mod::write_bytes(unit, state_mark, 8);
  if (st == 0) st = fvfile_mod::write_bytes(unit, &nbytes, 8);
  if (st == 0) st = fvfile_mod::write_bytes(unit, a.bytes().data(), a.bytes().size());
  fvfile_mod::fvclose(unit);
  if (st != 0) fverror_mod::fverr(sub, "error writing restart file " + gen_string::int2str_s(unit));
}

void fvptm_read_restart(std::vector<fvptm_lagrangian>* sets, std::vector<int32_t>& counts, std::string_view fname,
                        fvptm_restart_state* state) {
  constexpr std::string_view sub = "fvptm_read_restart";
  constexpr std::string_view kind = "Particle restart file";
  if (state != nullptr) *state = {};
  if (gen_string::is_blank(fname)) return;
  int32_t unit = 0;
  fvfile_mod::fvopen(unit, fname, {"OLD", "SEQUENTIAL", "READ", "BINARY"});
  if (fverror_mod::failed(sub)) return;
  const std::string file = fvfile_mod::unit_name(unit);
  std::error_code ec;
  const uint64_t size = std::filesystem::file_size(file, ec);
  uint64_t at = 0;
  const auto fail = [&](std::string_view msg) {
    fvfile_mod::fvclose(unit);
    fverror_mod::fverr(sub, msg);
  };
  // A piece beyond the file's end is a file cut short, named with its length.
  const auto get = [&](void* p, size_t n) {
    if (!ec && at + n > size) return false;
    if (fvfile_mod::read_bytes(unit, p, n) != 0) return false;
    at += n;
    return true;
  };
  const auto short_or_unread = [&](size_t n) {
    if (!ec && at + n > size)
      return fail(restart_values::cut_short(kind, file, size, at + n, "header and particle counts"));
    fail("error reading from restart file " + file);
  };
  double tfile = 0.0;
  int32_t ng = 0, nv = 0;
  if (!get(&tfile, 8)) return short_or_unread(8);
  if (!std::isfinite(tfile))
    return fail(restart_values::damaged(kind, file, "its time", tfile, "s", "not a finite number"));
  if (ctrl.usersttime) {
    if (tfile < fvglobal_mod::t) return fail("Restart file time must be after specified start time.");
    fvglobal_mod::update_t(tfile);
  }
  if (!get(&ng, 4)) return short_or_unread(4);
  const int32_t have = static_cast<int32_t>(counts.size());
  if (sets != nullptr && ng != have) return fail("Restart file incompatible with number of particle groups");
  if (!get(&nv, 4)) return short_or_unread(4);
  if (nv != ctrl.nscalar) {
    fverror_mod::fvwarn("Number of conserved variables in restart file does not match current model configuration");
  }
  for (int32_t g = 1; g <= std::min(ng, have); ++g) {
    int32_t n = 0;
    if (!get(&n, 4)) return short_or_unread(4);
    if (n < 0 || nv < 0) return fail("error reading from restart file " + file);
    const size_t bytes = static_cast<size_t>(n) * (4 + 24 + 4 * static_cast<size_t>(nv));
    if (!ec && at + bytes > size) return short_or_unread(bytes);
    counts[g - 1] = n;
    std::vector<int32_t> stat;
    std::vector<double> xyz;
    std::vector<float> mass;
    try {
      stat.resize(static_cast<size_t>(n));
      xyz.resize(3 * static_cast<size_t>(n));
      mass.resize(static_cast<size_t>(nv) * static_cast<size_t>(n));
    } catch (const std::bad_alloc&) {
      return fail("Allocate error");
    }
    if (!get(stat.data(), 4 * stat.size()) || !get(xyz.data(), 8 * xyz.size()) ||
        !get(mass.data(), 4 * mass.size()))
      return short_or_unread(0);
    // A particle in the model (in the water, stranded or on the bed) has a place on the Earth and
    // masses that are numbers; one not released or lost has neither.
    for (int32_t p = 1; p <= n; ++p) {
      const std::string who =
          " of particle " + gen_string::int2str_s(p) + " of group " + gen_string::int2str_s(g);
      const int32_t st = stat[static_cast<size_t>(p - 1)];
      if (st < -9 || st > 3)
        return fail(std::string(kind) + " " + file + " is damaged: the status" + who + " is " +
                    gen_string::int2str_s(st) +
                    ", none a particle has (-9 lost, -1 not released, 1 in the water, 2 "
                    "stranded, 3 on the bed)");
      if (st < 1) continue;
      for (int32_t k = 0; k < 3; ++k) {
        const double x = xyz[3 * static_cast<size_t>(p - 1) + static_cast<size_t>(k)];
        const double bound = k < 2 ? 1.0e9 : static_cast<double>(value_bounds::level_max);
        if (const std::string why = restart_values::outside(x, -bound, bound, "m"); !why.empty())
          return fail(restart_values::damaged(kind, file,
                                              std::string(k == 0   ? "x"
                                                          : k == 1 ? "y"
                                                                   : "z") +
                                                  who,
                                              x, "m", why));
      }
      for (int32_t k = 1; k <= nv; ++k) {
        const float x =
            mass[static_cast<size_t>(p - 1) * static_cast<size_t>(nv) + static_cast<size_t>(k - 1)];
        if (!std::isfinite(x))
          return fail(restart_values::damaged(kind, file, "mass " + gen_string::int2str_s(k) + who, x, "",
                                              "not a finite number"));
      }
    }
    if (sets == nullptr) continue;
    fvptm_lagrangian& s = (*sets)[g - 1];
    for (int32_t p = 1; p <= std::min(n, s.np); ++p) {
      s.istat(ROW_STAT, p) = stat[p - 1];
      for (int32_t k = 1; k <= 3; ++k) s.xyz(k, p) = xyz[3 * (p - 1) + (k - 1)];
      for (int32_t k = 1; k <= std::min(nv, s.nmass); ++k) s.mass(k, p) = mass[(p - 1) * nv + (k - 1)];
    }
  }
  // The second part, where the file has one (one written before the restart held it ends here);
  // one that is not whole, or not of these groups, is refused as the first part is.
  char mark[8] = {};
  int64_t nbytes = 0;
  if (state != nullptr && ng == have && get(mark, 8) && std::equal(mark, mark + 8, state_mark)) {
    if (!get(&nbytes, 8) || nbytes < 0 || (!ec && at + static_cast<uint64_t>(nbytes) > size))
      return fail(restart_values::cut_short(kind, file, size, at + static_cast<uint64_t>(std::max<int64_t>(nbytes, 8)),
                                            "particle states"));
    std::string bytes;
    try {
      bytes.resize(static_cast<size_t>(nbytes));
    } catch (const std::bad_alloc&) {
      return fail("Allocate error");
    }
    if (!get(bytes.data(), bytes.size())) return short_or_unread(bytes.size());
    fvstate_mod::archive a(bytes);
    fvptm_restart_state st;
    state_fields(a, st);
    if (!a.ok() || !a.at_end() || static_cast<int32_t>(st.groups.size()) != ng)
      return fail(std::string(kind) + " " + file + " is damaged: its particle states (after \"PTMSTATE\") are not "
                  "those of its " + gen_string::int2str_s(ng) + " groups");
    *state = std::move(st);
    state->present = true;
  }
  fvfile_mod::fvclose(unit);
}

}  // namespace fvptm_mod
