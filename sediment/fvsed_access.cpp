// The sediment model's initialisation, its bed restart and its outputs by variable name.
#include <algorithm>
#include <charconv>
#include <cmath>
#include <filesystem>
#include <limits>
#include <system_error>
#include <vector>

#include "foundation/fverror_mod.hpp"
#include "foundation/fvfile_mod.hpp"
#include "foundation/fvglobal_mod.hpp"
#include "foundation/fvlog_mod.hpp"
#include "foundation/gen_file_mod.hpp"
#include "foundation/gen_string.hpp"
#include "foundation/restart_values.hpp"
#include "foundation/util_gen_mod_sort.hpp"
#include "foundation/util_gen_mod_time.hpp"
#include "sediment/fvsed_mod.hpp"

namespace fvsed_mod {

namespace {

// The number after prefix in name (whole rest of the name, decimal, no leading zero); 0 if none.
int32_t number_after(std::string_view name, std::string_view prefix) {
  if (name.size() <= prefix.size() || name.substr(0, prefix.size()) != prefix) return 0;
  const std::string_view rest = name.substr(prefix.size());
  if (rest[0] == '0') return 0;
  int32_t n = 0;
  const auto [p, ec] = std::from_chars(rest.data(), rest.data() + rest.size(), n);
  return ec == std::errc() && p == rest.data() + rest.size() ? n : 0;
}

// A numbered name of the vocabulary: prefix followed by 1..hi.
int32_t numbered(std::string_view name, std::string_view prefix, int32_t hi) {
  const int32_t n = number_after(name, prefix);
  return n >= 1 && n <= hi ? n : 0;
}

}  // namespace

// Initialisation and restart ---------------------------------------------------------------------

void fvsed::initialise() {
  constexpr std::string_view sub = "fvsed_initialise";
  fvsed_ctrl& c = ctrl;
  const double t = fvglobal_mod::t;
  c.last_update_time = c.next_update_time = t;
  c.next_restart_time = t + static_cast<double>(c.restart_dt);
  if (!gen_string::is_blank(c.restart_file)) {
    read_restart(c.restart_file);
    if (fverror_mod::failed(sub)) return;
  }
  // a bed restart of this time gives the records as the last update left them
  const bool records = restart_records_restored;
  if (external_model.proc) {
    std::vector<float> d;
    for (const auto& g : grp) d.push_back(g.d50);
    if (external_model.name == "VANRIJN04" && !util_gen_mod::issorted_r(d, true)) {
      fverror_mod::fverr(sub,
                         "van Rijn 04 external model requires that sediment fraction particle sizes are sorted from "
                         "smallest to largest");
      return;
    }
    for (int32_t i = 1; i <= nc2 && !records; ++i) {
      fvsed_bed& b = bed[static_cast<size_t>(i - 1)];
      if (bedrough_model.proc) bedrough_model.proc(b, cell, grp, i, 1);
      external_model.proc(b, grp, cell, i, b.extres);
    }
  }
  for (int32_t i = 1; i <= nc2; ++i) {
    fvsed_bed& b = bed[static_cast<size_t>(i - 1)];
    recompute_bed(b, grp);
    if (b.thick > 100.0f) {
      fverror_mod::fverr(sub, "Maximum allowable bed thickness limit (100.0 m) is exceeded at cell " +
                                  gen_string::int2str_s(i));
      return;
    }
    // a restarted bed goes on measuring its change from where its run began
    const bool restored = restart_state_restored && restart_thick0.size() == static_cast<size_t>(nc2);
    b.thick0 = restored ? restart_thick0[static_cast<size_t>(i - 1)] : b.thick;
    if (deltazb.allocated()) deltazb(i) = b.thick - b.thick0;
  }
  for (int32_t i = 1; i <= nc2 && !records; ++i) {
    fvsed_bed& b = bed[static_cast<size_t>(i - 1)];
    if (bedrough_model.proc) bedrough_model.proc(b, cell, grp, i, b.top);
  }
}

std::string fvsed::restart_name() const { return restart_name(fvglobal_mod::t); }

std::string fvsed::restart_name(double time) const {
  std::string name = gen_string::trim_right(fvglobal_mod::fvc) + "_bed";
  if (!ctrl.restart_overwrite) name += "_" + util_gen_mod::restart_time_stamp(time, fvglobal_mod::tform, fvglobal_mod::tzero);
  return gen_file_mod::fullfile(fvlog_mod::logdir, name + ".rst");
}

namespace {

/// The restart tolerance of the hydrodynamic restart: 1e-4 s in single precision, widened.
constexpr double restart_tol = static_cast<double>(1.0e-4f);

/// The state the last update left in a column's bed record for the outputs and the update after
/// it, in the bed restart's order: roughness heights, reference height, stresses, near-bed
/// mixing, flow direction and slumping limits, then per fraction the critical stress, the pickup,
/// the bottom settling velocity, the deposition factor and the bed load, per layer and fraction
/// the layer's pickup, and the external model's results.  io(values, count) writes or reads them.
template <class B, class F>
void bed_record_state(B& b, int32_t nsed, F&& io) {
  const size_t n = static_cast<size_t>(std::max(nsed, 0));
  for (auto* v : {&b.ksc, &b.ksw, &b.ksa, &b.za, &b.tauc, &b.tauw, &b.taum, &b.taucw, &b.taumax, &b.epsw}) io(v, 1);
  io(b.flowdir.data(), 2);
  io(b.slump_lims.data(), 2);
  for (auto* v : {&b.taucr, &b.pickrate, &b.wsbed, &b.depf}) io(v->data(), std::min(v->size(), n));
  io(b.blvec.empty() ? nullptr : b.blvec.data()->data(), 2 * std::min(b.blvec.size(), n));
  for (int32_t l = 1; l <= b.nlayers; ++l) {
    auto& L = b.layers[static_cast<size_t>(l - 1)];
    io(L.laypick.data(), std::min(L.laypick.size(), n));
  }
  io(b.extres.data(), b.extres.size());
}

/// Floats of a column's bed-record state.
size_t bed_record_size(const fvsed_bed& b, int32_t nsed) {
  size_t k = 0;
  bed_record_state(b, nsed, [&](const float*, size_t count) { k += count; });
  return k;
}

}  // namespace

// The bed restart: the time, NC2, NC3 and the fraction count, then per column its index, its
// layer count and the masses of its layers [kg m-2].  Then, so that a continued run goes on bit
// for bit: per column and layer the mass changes the masses carry; the times of the last and the
// next bed update [s]; and per column the bed thickness its bed change is measured from [m], the
// bed change its run started from [m], the deposition of the interval since the last update
// [g m-2] and the bed load [g m-1 s-1, x and y] of the last update, one per fraction, and the
// consolidation rates [g m-2 s-1] of its layers, one per fraction: what the next update takes
// from the last.  Then the factors the last update left for the steps until the next (held over
// an update interval): the pickup [g m-2 s-1, per fraction and column], and per fraction and
// layer cell the deposition and diffusivity factors, the settling velocity [m s-1] and beta.  A
// reader of the masses alone stops before the second part; a bed restart without the factors (an
// earlier version's) leaves them to the first update.  Last, what the last update left in each
// column's bed record (bed_record_state) and the bed-load flux of every face [g s-1, per fraction
// and face], which hold between updates; a file without them leaves them to the first update.
bool fvsed::restart_due() const { return fvglobal_mod::t > ctrl.next_restart_time - restart_tol; }

void fvsed::write_restart(bool forced) {
  constexpr std::string_view sub = "fvsed_write_restart";
  fvsed_ctrl& c = ctrl;
  if (!c.ctrl_isactivated() || !constructed) return;
  const bool due = restart_due();
  if (!due && !forced) return;
  int32_t unit = 0;
  fvfile_mod::fvopen(unit, restart_name(), {.status = "REPLACE", .action = "WRITE", .form = "BINARY"});
  if (fverror_mod::failed(sub)) return;
  int32_t ios = 0;
  const auto put = [&](const void* p, size_t n) {
    if (ios == 0) ios = fvfile_mod::write_bytes(unit, p, n);
  };
  const size_t per_layer = 4 * static_cast<size_t>(nsed);
  const double t = fvglobal_mod::t;
  put(&t, 8);
  put(&nc2, 4);
  put(&nc3, 4);
  put(&nsed, 4);
  for (int32_t i = 1; i <= nc2; ++i) {
    const fvsed_bed& b = bed[static_cast<size_t>(i - 1)];
    put(&i, 4);
    put(&b.nlayers, 4);
    for (int32_t l = 1; l <= b.nlayers; ++l) put(b.layers[static_cast<size_t>(l - 1)].mass.data(), per_layer);
  }
  const std::vector<float> zeros(static_cast<size_t>(std::max(nsed, 1)), 0.0f);
  for (int32_t i = 1; i <= nc2; ++i) {
    const fvsed_bed& b = bed[static_cast<size_t>(i - 1)];
    for (int32_t l = 1; l <= b.nlayers; ++l) {
      const fvsed_bedlayer& L = b.layers[static_cast<size_t>(l - 1)];
      put(L.mass_carry.size() >= static_cast<size_t>(nsed) ? L.mass_carry.data() : zeros.data(), per_layer);
    }
  }
  put(&c.last_update_time, 8);
  put(&c.next_update_time, 8);
  for (int32_t i = 1; i <= nc2; ++i) {
    const float dzb0 = cell.dzb0.empty() ? 0.0f : cell.dzb0(i);
    put(&bed[static_cast<size_t>(i - 1)].thick0, 4);
    put(&dzb0, 4);
    for (int32_t j = 1; j <= nsed; ++j) {
      const float m = cell.mb.empty() ? 0.0f : cell.mb(j, i);
      put(&m, 4);
    }
    for (int32_t j = 1; j <= nsed; ++j) {
      put(&cell.bedload(1, j, i), 4);
      put(&cell.bedload(2, j, i), 4);
    }
    const fvsed_bed& b = bed[static_cast<size_t>(i - 1)];
    for (int32_t l = 1; l <= b.nlayers; ++l) {
      const fvsed_bedlayer& L = b.layers[static_cast<size_t>(l - 1)];
      put(L.consol.size() >= static_cast<size_t>(nsed) ? L.consol.data() : zeros.data(), per_layer);
    }
  }
  for (const fv::farray<float, 2>* a : held_factors()) put(a->data(), 4 * static_cast<size_t>(a->size()));
  for (const fvsed_bed& b : bed) bed_record_state(b, nsed, [&](const float* v, size_t n) { put(v, 4 * n); });
  if (face.bedload_flux.allocated()) put(face.bedload_flux.data(), 4 * static_cast<size_t>(face.bedload_flux.size()));
  fvfile_mod::fvclose(unit);
  if (ios != 0) {
    fverror_mod::fverr(sub, "error writing restart file " + gen_string::int2str_s(unit));
    return;
  }
  if (due) c.next_restart_time += static_cast<double>(c.restart_dt);
}

void fvsed::read_restart(std::string_view fname) {
  constexpr std::string_view sub = "fvsed_read_restart";
  constexpr std::string_view kind = "Bed restart file";
  if (!ctrl.ctrl_isactivated()) return;
  int32_t unit = 0;
  fvfile_mod::fvopen(unit, fname, {.status = "OLD", .action = "READ", .form = "BINARY"});
  if (fverror_mod::failed(sub)) return;
  const std::string file = fvfile_mod::unit_name(unit);
  std::error_code ec;
  const uint64_t size = std::filesystem::file_size(file, ec);
  int32_t ios = 0;
  uint64_t bytes = 0;
  bool cut = false;  // the file ends before a piece its counts ask for
  const auto get = [&](void* p, size_t n) {
    if (ios == 0 && !ec && bytes + n > size) cut = true, ios = -1;
    if (ios == 0) ios = fvfile_mod::read_bytes(unit, p, n);
    if (ios == 0) bytes += n;
    return ios == 0;
  };
  const auto refuse = [&](const std::string& msg) {
    fvfile_mod::fvclose(unit);
    fverror_mod::fverr(sub, msg);
  };
  const auto cut_short = [&](size_t n) {
    refuse(restart_values::cut_short(kind, file, size, bytes + n, "header and layer counts"));
  };
  // Masses [kg m-2] and the rest must be numbers, and masses not negative (as the sediment
  // control file holds them): a flipped bit is refused, not run on.
  constexpr double any = std::numeric_limits<double>::infinity();
  const auto bad = [&](const float* v, size_t n, double lo, std::string_view unit, const auto& what) {
    for (size_t k = 0; k < n; ++k) {
      const double x = v[k];
      const std::string why = restart_values::outside(x, lo, any, unit);
      if (why.empty()) continue;
      refuse(restart_values::damaged(kind, file, what(k), x, unit, why));
      return true;
    }
    return false;
  };
  double t = 0.0;
  int32_t n2 = 0, n3 = 0, ns = 0;
  get(&t, 8);
  get(&n2, 4);
  get(&n3, 4);
  if (cut) return cut_short(0);
  if (ios == 0 && n2 != nc2) {
    fvfile_mod::fvclose(unit);
    fverror_mod::fverr(sub, "restart file incompatible with sediment control file");
    return;
  }
  get(&ns, 4);
  if (ios == 0 && ns != ctrl.ngroups) {
    fvfile_mod::fvclose(unit);
    fverror_mod::fverr(sub, "incompatible number of sediment fractions in restart file");
    return;
  }
  const size_t per_layer = 4 * static_cast<size_t>(nsed);
  const auto fraction_of = [&](size_t k) {
    return "fraction " + gen_string::int2str_s(static_cast<int64_t>(k) + 1);
  };
  for (int32_t i = 1; i <= nc2 && ios == 0; ++i) {
    fvsed_bed& b = bed[static_cast<size_t>(i - 1)];
    int32_t idx = 0, nl = 0;
    get(&idx, 4);
    if (!get(&nl, 4)) break;
    // The layers are fixed at construction: more layers than the column has is refused.
    if (nl < 1 || static_cast<size_t>(nl) > b.layers.size()) {
      fvfile_mod::fvclose(unit);
      fverror_mod::fverr(sub, "restart file incompatible with sediment control file");
      return;
    }
    if (bytes + nl * per_layer > size) return cut_short(nl * per_layer);
    b.nlayers = nl;
    for (int32_t l = 1; l <= nl; ++l) {
      float* m = b.layers[static_cast<size_t>(l - 1)].mass.data();
      if (!get(m, per_layer)) break;
      if (bad(m, static_cast<size_t>(nsed), 0.0, "kg/m2", [&](size_t k) {
            return "the mass of " + fraction_of(k) + " in layer " + gen_string::int2str_s(l) + " of cell " +
                   gen_string::int2str_s(i);
          }))
        return;
    }
  }
  if (cut) return cut_short(8);
  // The second part, when the file holds it (one written by an earlier version does not) and
  // belongs to this time (a restart read at another start time starts its bed afresh).
  uint64_t layers = 0;
  for (int32_t i = 1; i <= nc2; ++i) layers += static_cast<uint64_t>(bed[static_cast<size_t>(i - 1)].nlayers);
  const uint64_t rest = 2 * layers * per_layer + 16 + static_cast<uint64_t>(nc2) * (8 + 3 * per_layer);
  restart_thick0.clear();
  restart_dzb0.clear();
  restart_mb.clear();
  uint64_t factors = 0;
  for (const fv::farray<float, 2>* a : held_factors()) factors += 4 * static_cast<uint64_t>(a->size());
  uint64_t records = face.bedload_flux.allocated() ? 4 * static_cast<uint64_t>(face.bedload_flux.size()) : 0;
  for (const fvsed_bed& b : bed) records += 4 * static_cast<uint64_t>(bed_record_size(b, nsed));
  const bool with_records = size == bytes + rest + factors + records;
  const bool with_factors = size == bytes + rest + factors || with_records;
  restart_records_restored = false;
  if (ios == 0 && !ec && size != bytes && size != bytes + rest && !with_factors) {
    // neither the masses alone nor any whole later part: cut short, or longer than any
    const uint64_t want = size < bytes + rest             ? bytes + rest
                          : size < bytes + rest + factors ? bytes + rest + factors
                                                          : bytes + rest + factors + records;
    return refuse(
        restart_values::wrong_size(kind, file, size, want, "time, columns, fractions and layer counts"));
  }
  if (ios == 0 && !ec && (size == bytes + rest || with_factors)) {
    for (int32_t i = 1; i <= nc2 && ios == 0; ++i) {
      fvsed_bed& b = bed[static_cast<size_t>(i - 1)];
      for (int32_t l = 1; l <= b.nlayers; ++l) {
        fvsed_bedlayer& L = b.layers[static_cast<size_t>(l - 1)];
        L.mass_carry.resize(std::max(L.mass_carry.size(), static_cast<size_t>(nsed)), 0.0f);
        get(L.mass_carry.data(), per_layer);
        if (ios == 0 && bad(L.mass_carry.data(), static_cast<size_t>(nsed), -any, "kg/m2", [&](size_t k) {
              return "the mass carry of " + fraction_of(k) + " in layer " + gen_string::int2str_s(l) +
                     " of cell " + gen_string::int2str_s(i);
            }))
          return;
      }
    }
    double last = 0.0, next = 0.0;
    get(&last, 8);
    get(&next, 8);
    if (ios == 0 && (!std::isfinite(last) || !std::isfinite(next)))
      return refuse(restart_values::damaged(kind, file, "the time of the last or next bed update",
                                            std::isfinite(last) ? next : last, "s", "not a finite number"));
    std::vector<float> thick0(static_cast<size_t>(nc2)), dzb0(static_cast<size_t>(nc2));
    std::vector<float> mb(static_cast<size_t>(nc2) * static_cast<size_t>(std::max(nsed, 0)));
    std::vector<float> load(2 * mb.size());
    std::vector<std::vector<float>> consol(static_cast<size_t>(nc2));
    for (int32_t i = 1; i <= nc2 && ios == 0; ++i) {
      const size_t k = static_cast<size_t>(i - 1) * static_cast<size_t>(std::max(nsed, 0));
      get(&thick0[static_cast<size_t>(i - 1)], 4);
      get(&dzb0[static_cast<size_t>(i - 1)], 4);
      if (nsed > 0) get(&mb[k], per_layer);
      if (nsed > 0) get(&load[2 * k], 2 * per_layer);
      auto& r = consol[static_cast<size_t>(i - 1)];
      r.resize(static_cast<size_t>(bed[static_cast<size_t>(i - 1)].nlayers) * static_cast<size_t>(std::max(nsed, 0)));
      if (!r.empty()) get(r.data(), 4 * r.size());
      if (ios != 0) break;
      const std::string cell_i = " of cell " + gen_string::int2str_s(i);
      const auto named = [&](const char* what) { return [&, what](size_t) { return what + cell_i; }; };
      const size_t per = static_cast<size_t>(std::max(nsed, 0));
      if (bad(&thick0[static_cast<size_t>(i - 1)], 1, 0.0, "m",
              named("the bed thickness the bed change counts from")) ||
          bad(&dzb0[static_cast<size_t>(i - 1)], 1, -any, "m",
              named("the bed change the run started from")) ||
          bad(mb.data() + k, per, -any, "g/m2", named("the deposition of the interval")) ||
          bad(load.data() + 2 * k, 2 * per, -any, "g/m/s", named("the bed load")) ||
          bad(r.data(), r.size(), -any, "g/m2/s", named("a consolidation rate")))
        return;
    }
    std::vector<std::vector<float>> held;
    if (with_factors) {
      for (const fv::farray<float, 2>* a : held_factors()) {
        held.emplace_back(static_cast<size_t>(a->size()));
        get(held.back().data(), 4 * held.back().size());
      }
    }
    std::vector<float> recs;
    if (with_records) {
      recs.resize(static_cast<size_t>(records / 4));
      get(recs.data(), records);
    }
    if (ios == 0 && t == fvglobal_mod::t) {
      size_t k = 0;
      for (fv::farray<float, 2>* a : held_factors()) {
        if (k < held.size()) std::copy(held[k].begin(), held[k].end(), a->data());
        ++k;
      }
      for (int32_t i = 1; i <= nc2; ++i) {
        const size_t k = static_cast<size_t>(i - 1) * static_cast<size_t>(std::max(nsed, 0));
        for (int32_t j = 1; j <= nsed; ++j) {
          cell.bedload(1, j, i) = load[2 * (k + static_cast<size_t>(j - 1))];
          cell.bedload(2, j, i) = load[2 * (k + static_cast<size_t>(j - 1)) + 1];
        }
        fvsed_bed& b = bed[static_cast<size_t>(i - 1)];
        const auto& r = consol[static_cast<size_t>(i - 1)];
        for (int32_t l = 1; l <= b.nlayers; ++l) {
          auto& c = b.layers[static_cast<size_t>(l - 1)].consol;
          c.resize(std::max(c.size(), static_cast<size_t>(nsed)), 0.0f);
          std::copy_n(r.begin() + static_cast<std::ptrdiff_t>(static_cast<size_t>(l - 1) * static_cast<size_t>(nsed)),
                      nsed, c.begin());
        }
      }
      if (!recs.empty()) {
        size_t k = 0;
        for (fvsed_bed& b : bed) {
          bed_record_state(b, nsed, [&](float* v, size_t n) {
            if (v != nullptr) std::copy_n(recs.begin() + static_cast<std::ptrdiff_t>(k), n, v);
            k += n;
          });
        }
        if (face.bedload_flux.allocated()) std::copy(recs.begin() + static_cast<std::ptrdiff_t>(k), recs.end(), face.bedload_flux.data());
        restart_records_restored = true;
      }
      ctrl.last_update_time = last;
      ctrl.next_update_time = next;
      restart_thick0 = std::move(thick0);
      restart_dzb0 = std::move(dzb0);
      restart_mb = std::move(mb);
    }
  }
  fvfile_mod::fvclose(unit);
  if (ios != 0) fverror_mod::fverr(sub, "error reading from restart file " + file);
}

void fvsed::restore_cell_state(float* dzb0, float* mb) {
  constexpr std::string_view sub = "fvsed_restore_cell_state";
  if (!ctrl.ctrl_isactivated() || !constructed || gen_string::is_blank(ctrl.restart_file)) return;
  // read again now that the hydrodynamic restart has set the model time
  read_restart(ctrl.restart_file);
  if (fverror_mod::failed(sub) || restart_thick0.size() != static_cast<size_t>(nc2)) return;
  for (int32_t i = 1; i <= nc2; ++i) {
    fvsed_bed& b = bed[static_cast<size_t>(i - 1)];
    recompute_bed(b, grp);
    b.thick0 = restart_thick0[static_cast<size_t>(i - 1)];
    if (deltazb.allocated()) deltazb(i) = b.thick - b.thick0;
    if (dzb0 != nullptr) dzb0[i - 1] = restart_dzb0[static_cast<size_t>(i - 1)];
  }
  if (mb != nullptr) std::copy(restart_mb.begin(), restart_mb.end(), mb);
  restart_state_restored = true;
}

// Outputs by name -----------------------------------------------------------------------------

std::span<float> fvsed::getptr(std::string_view name) {
  const auto first = [](auto& a) { return a.allocated() && a.size() > 0 ? std::span<float>(a.data(), 1) : std::span<float>(); };
  if (name == "deltazb") return first(deltazb);
  if (name == "ws") return first(ws);
  if (name == "depfactor") return first(depfactor);
  if (name == "difffactor") return first(difffactor);
  if (name == "pickup") return first(pickup);
  if (name == "beta") return first(beta);
  return {};
}

void fvsed::getdat_1d(std::span<float> data, std::string_view name_in, std::span<const int32_t> faces) {
  const std::string name = gen_string::lower_s(gen_string::trim_right(name_in));
  const auto fill = [&](float v) { std::fill(data.begin(), data.end(), v); };
  const size_t ns = std::min<size_t>(static_cast<size_t>(std::max(nsed, 0)), data.size());
  if (name == "rhos") {
    for (size_t s = 0; s < ns && s < grp.size(); ++s) data[s] = grp[s].rhos;
  } else if (name == "global_bed_mass") {
    // Summed in double precision and rounded once: a single-precision sum over many cells
    // drifts in the fifth digit, and the mass output is read for conservation.
    fill(0.0f);
    std::vector<double> total(ns, 0.0);
    for (int32_t c = 1; c <= nc2; ++c) {
      const fvsed_bed& b = bed[static_cast<size_t>(c - 1)];
      const double area = cell.area(c);
      for (int32_t l = 1; l <= b.nlayers; ++l)
        for (size_t s = 0; s < ns; ++s) total[s] += b.layers[static_cast<size_t>(l - 1)].mass[s] * area;
    }
    for (size_t s = 0; s < ns; ++s) data[s] = static_cast<float>(total[s]);
  } else if (name == "ksa") {
    for (int32_t c = 1; c <= nc2 && static_cast<size_t>(c) <= data.size(); ++c) data[static_cast<size_t>(c - 1)] = bed[static_cast<size_t>(c - 1)].ksa;
  } else if (name == "nodestring_bedload_flux") {
    fill(0.0f);
    for (int32_t f : faces) {
      const int32_t a = std::abs(f);
      if (a < 1 || a > face.nf) continue;
      for (size_t s = 0; s < ns; ++s) data[s] += (f > 0 ? 1.0f : -1.0f) * face.bedload_flux(static_cast<int64_t>(s) + 1, a);
    }
  } else if (const int32_t n = numbered(name, "nodestring_bedload_flux_sed_", 10); n > 0) {
    fill(0.0f);
    // A fraction the run does not have carries nothing.
    if (n > nsed || data.empty()) return;
    for (int32_t f : faces) {
      const int32_t a = std::abs(f);
      if (a >= 1 && a <= face.nf) data[0] += (f > 0 ? 1.0f : -1.0f) * face.bedload_flux(n, a);
    }
  } else {
    fill(nan32);
  }
}

void fvsed::getdat_2d(fv::farray<float, 2>& data, std::string_view name_in, std::span<const int32_t> columns) {
  if (!data.allocated()) return;
  if (!ctrl.ctrl_isactivated() || !constructed) {
    data.fill(nan32);
    return;
  }
  const std::string name = gen_string::lower_s(gen_string::trim_right(name_in));
  std::vector<int32_t> all;
  if (columns.empty()) {
    for (int32_t c = 1; c <= nc2; ++c) all.push_back(c);
    columns = all;
  }
  const int64_t nrow = data.extent(1), ncol = data.extent(2);
  const auto put = [&](int64_t r, int64_t k, float v) {
    if (r >= 1 && r <= nrow && k >= 1 && k <= ncol) data(r, k) = v;
  };
  const auto sum_layers = [&](const fvsed_bed& b, int32_t s) {
    float v = 0.0f;
    for (int32_t l = 1; l <= b.nlayers; ++l) v += b.layers[static_cast<size_t>(l - 1)].mass[static_cast<size_t>(s - 1)];
    return v;
  };
  const auto dep = [&](int32_t s, int32_t c) {
    const int32_t kb = cell.bottom(c);
    return ws(s, kb) * depfactor(s, kb) * std::max(cell.conc(s, kb), 0.0f);
  };
  const auto susp = [&](int32_t s, int32_t c, bool y) {
    float v = 0.0f;
    for (int32_t k = cell.idx3(c); k <= cell.bottom(c); ++k) v += (y ? cell.v(k) : cell.u(k)) * cell.conc(s, k) * cell.dz(k);
    return v;
  };
  const auto bl = [&](int32_t s, int32_t c, int32_t xy) { return cell.bedload(xy, s, c); };
  // Per-column scalar and per-fraction families.
  const auto per_col = [&](auto fn) {
    for (size_t k = 0; k < columns.size(); ++k) put(1, static_cast<int64_t>(k + 1), fn(columns[k], bed[static_cast<size_t>(columns[k] - 1)]));
  };
  const auto per_frac = [&](auto fn) {
    for (size_t k = 0; k < columns.size(); ++k)
      for (int32_t s = 1; s <= nsed; ++s) put(s, static_cast<int64_t>(k + 1), fn(s, columns[k]));
  };
  const auto pair_of = [&](auto fx, auto fy) {
    for (size_t k = 0; k < columns.size(); ++k) {
      put(1, static_cast<int64_t>(k + 1), fx(columns[k]));
      put(2, static_cast<int64_t>(k + 1), fy(columns[k]));
    }
  };
  // Sums over the fractions of a per-fraction value, one row per column or x and y rows.
  const auto frac_sum = [&](int32_t c, auto fn) {
    float v = 0.0f;
    for (int32_t s = 1; s <= nsed; ++s) v += fn(s, c);
    return v;
  };
  const auto per_col_sum = [&](auto fn) { per_col([&](int32_t c, const fvsed_bed&) { return frac_sum(c, fn); }); };
  const auto pair_sum = [&](auto fx, auto fy) {
    pair_of([&](int32_t c) { return frac_sum(c, fx); }, [&](int32_t c) { return frac_sum(c, fy); });
  };
  int32_t n = 0;
  const auto layer_value = [&](const fvsed_bed& b, int32_t l, float fvsed_bedlayer::*f) {
    return l <= b.nlayers ? b.layers[static_cast<size_t>(l - 1)].*f : nan32;
  };
  if (name == "ksc" || name == "ksw" || name == "ksa" || name == "tauc" || name == "tauw" || name == "taucw" ||
      name == "thick") {
    float fvsed_bed::*f = name == "ksc"    ? &fvsed_bed::ksc
                          : name == "ksw"  ? &fvsed_bed::ksw
                          : name == "ksa"  ? &fvsed_bed::ksa
                          : name == "tauc" ? &fvsed_bed::tauc
                          : name == "tauw" ? &fvsed_bed::tauw
                          : name == "taucw" ? &fvsed_bed::taucw
                                            : &fvsed_bed::thick;
    per_col([&](int32_t, const fvsed_bed& b) { return b.*f; });
  } else if ((n = numbered(name, "d10_layer_", 9)) > 0) {
    per_col([&](int32_t, const fvsed_bed& b) { return layer_value(b, n, &fvsed_bedlayer::d10); });
  } else if ((n = numbered(name, "d50_layer_", 9)) > 0) {
    per_col([&](int32_t, const fvsed_bed& b) { return layer_value(b, n, &fvsed_bedlayer::d50); });
  } else if ((n = numbered(name, "d90_layer_", 9)) > 0) {
    per_col([&](int32_t, const fvsed_bed& b) { return layer_value(b, n, &fvsed_bedlayer::d90); });
  } else if (name == "bed_mass") {
    data.fill(0.0f);
    per_frac([&](int32_t s, int32_t c) { return sum_layers(bed[static_cast<size_t>(c - 1)], s); });
  } else if (name == "bed_mass_total") {
    per_col([&](int32_t, const fvsed_bed& b) {
      float v = 0.0f;
      for (int32_t l = 1; l <= b.nlayers; ++l) {
        const fvsed_bedlayer& L = b.layers[static_cast<size_t>(l - 1)];
        float s = 0.0f;
        for (float m : L.mass) s += m;
        v += s + L.non_erodible_mass;
      }
      return v;
    });
  } else if ((n = numbered(name, "bed_mass_sed_", 10)) > 0) {
    per_col([&](int32_t, const fvsed_bed& b) { return n > nsed ? nan32 : sum_layers(b, n); });
  } else if (name.size() == 22 && name.rfind("bed_mass_layer_", 0) == 0 && name.substr(16, 5) == "_sed_" &&
             name[15] >= '1' && name[15] <= '5' && name[21] >= '1' && name[21] <= '5') {
    const int32_t L = name[15] - '0', S = name[21] - '0';
    per_col([&](int32_t, const fvsed_bed& b) {
      return L > b.nlayers || S > nsed ? nan32 : b.layers[static_cast<size_t>(L - 1)].mass[static_cast<size_t>(S - 1)];
    });
  } else if (name.size() == 22 && name.rfind("bed_mass_layer_", 0) == 0 && name.substr(16) == "_total" &&
             name[15] >= '1' && name[15] <= '9') {
    const int32_t L = name[15] - '0';
    per_col([&](int32_t, const fvsed_bed& b) {
      if (L > b.nlayers) return nan32;
      float v = 0.0f;
      for (float m : b.layers[static_cast<size_t>(L - 1)].mass) v += m;
      return v;
    });
  } else if ((n = numbered(name, "bed_mass_layer_", 9)) > 0) {
    for (size_t k = 0; k < columns.size(); ++k) {
      const fvsed_bed& b = bed[static_cast<size_t>(columns[k] - 1)];
      for (int32_t s = 1; s <= nsed; ++s)
        put(s, static_cast<int64_t>(k + 1), n > b.nlayers ? nan32 : b.layers[static_cast<size_t>(n - 1)].mass[static_cast<size_t>(s - 1)]);
    }
  } else if (name == "ws" || name == "setrate" || name == "beta" || name == "sed_beta" || name == "depfactor" ||
             name == "sed_depfactor" || name == "diffactor" || name == "sed_diffactor") {
    const fv::farray<float, 2>& a = name == "ws" || name == "setrate"          ? ws
                                    : name == "beta" || name == "sed_beta"     ? beta
                                    : name == "depfactor" || name == "sed_depfactor" ? depfactor
                                                                               : difffactor;
    int64_t r = 1;
    for (int32_t c : columns) {
      for (int32_t k = cell.idx3(c); k <= cell.bottom(c); ++k, ++r)
        for (int32_t s = 1; s <= nsed; ++s) put(s, r, a(s, k));
    }
  } else if ((n = numbered(name, "bedload_sed_", 10)) > 0) {
    pair_of([&](int32_t c) { return n > nsed ? nan32 : bl(n, c, 1); }, [&](int32_t c) { return n > nsed ? nan32 : bl(n, c, 2); });
  } else if (name == "bedload_x" || name == "bedload_y") {
    const int32_t xy = name == "bedload_x" ? 1 : 2;
    per_frac([&](int32_t s, int32_t c) { return bl(s, c, xy); });
  } else if (name == "bedload_total") {
    pair_sum([&](int32_t s, int32_t c) { return bl(s, c, 1); }, [&](int32_t s, int32_t c) { return bl(s, c, 2); });
  } else if ((n = numbered(name, "suspload_sed_", 10)) > 0) {
    pair_of([&](int32_t c) { return n > nsed ? nan32 : susp(n, c, false); },
            [&](int32_t c) { return n > nsed ? nan32 : susp(n, c, true); });
  } else if (name == "suspload_x" || name == "suspload_y") {
    const bool y = name == "suspload_y";
    per_frac([&](int32_t s, int32_t c) { return susp(s, c, y); });
  } else if (name == "suspload_total") {
    pair_sum([&](int32_t s, int32_t c) { return susp(s, c, false); }, [&](int32_t s, int32_t c) { return susp(s, c, true); });
  } else if ((n = numbered(name, "sedload_sed_", 10)) > 0) {
    pair_of([&](int32_t c) { return n > nsed ? nan32 : bl(n, c, 1) + susp(n, c, false); },
            [&](int32_t c) { return n > nsed ? nan32 : bl(n, c, 2) + susp(n, c, true); });
  } else if (name == "sedload_x" || name == "sedload_y") {
    const bool y = name == "sedload_y";
    per_frac([&](int32_t s, int32_t c) { return bl(s, c, y ? 2 : 1) + susp(s, c, y); });
  } else if (name == "sedload_total") {
    pair_sum([&](int32_t s, int32_t c) { return bl(s, c, 1) + susp(s, c, false); },
             [&](int32_t s, int32_t c) { return bl(s, c, 2) + susp(s, c, true); });
  } else if (name == "netsedrate") {
    per_frac([&](int32_t s, int32_t c) { return dep(s, c) - pickup(s, c); });
  } else if (name == "netsedrate_total") {
    per_col_sum([&](int32_t s, int32_t c) { return dep(s, c) - pickup(s, c); });
  } else if (name == "pickup") {
    per_frac([&](int32_t s, int32_t c) { return pickup(s, c); });
  } else if (name == "pickup_total") {
    per_col_sum([&](int32_t s, int32_t c) { return pickup(s, c); });
  } else if (name == "deposition") {
    per_frac([&](int32_t s, int32_t c) { return dep(s, c); });
  } else if (name == "deposition_total") {
    per_col_sum([&](int32_t s, int32_t c) { return dep(s, c); });
  } else {
    data.fill(nan32);
  }
}

}  // namespace fvsed_mod
