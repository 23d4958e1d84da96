// Operating controls of structures: their set-up from the CONTROL sub-blocks (rule files, samples),
// the per-update evaluation (samples, window means, response lag, increment limit, triggers), the
// oxygen saturation of DOSAT samples and the rows of the structure log.
#include <cmath>
#include <limits>
#include <new>

#include "control/fvctrl_type.hpp"
#include "foundation/fortran_io.hpp"
#include "foundation/fverror_mod.hpp"
#include "foundation/fvfile_mod.hpp"
#include "foundation/fvfile_mod_csv.hpp"
#include "foundation/fvglobal_mod.hpp"
#include "foundation/fvlog_mod.hpp"
#include "foundation/gen_string.hpp"
#include "foundation/util_gen_mod_interp.hpp"
#include "foundation/util_gen_mod_sort.hpp"
#include "foundation/util_gen_mod_time.hpp"
#include "mesh/fvgeo_mod.hpp"
#include "mesh/fvgeo_type.hpp"
#include "solver/fvcell_type.hpp"
#include "solver/fvface_type.hpp"
#include "structures/fvstruct_detail.hpp"
#include "structures/fvstruct_mod.hpp"

namespace fvstruct_mod {

namespace {

using fvctrl_type::control_spec;
using fvstruct_detail::count_of;
using fvstruct_detail::view;
using gen_string::int2str_s;
using gen_string::strtrim;
using gen_string::upper_s;
using namespace fvstruct_type;

// Marks a value that does not exist: an unused slot of a sample window, a log column with nothing
// to show, or the result of an empty rule table.
constexpr float nan_r = std::numeric_limits<float>::quiet_NaN();

// The readers and set-up routines used here report errors through this shared flag rather than a
// return value, so it has to be tested after such a call before its results are used.
bool failed() { return fverror_mod::errstat.load(); }

// Units of the values of a control file column in imperial runs.
enum class unit { none, length, volume };

// FRACTION_OPEN falls to the default and passes through unscaled; the remaining control parameters
// are lengths or, for MIN_FLOW, a volume rate.
unit control_unit(int32_t param) {
  switch (param) {
    case CP_WEIR_CREST:
    case CP_WEIR_DZ:
    case CP_ZB:
    case CP_DZB:
    case CP_BATHY_CONTROL: return unit::length;
    case CP_MIN_FLOW: return unit::volume;
    default: return unit::none;
  }
}

// The name must already be in upper case. A speed (V) and a flow are converted like a length and a
// volume because their time unit is the same in both systems.
unit sample_unit(std::string_view name) {
  if (name == "WL" || name == "V") return unit::length;
  if (name == "FLOW") return unit::volume;
  return unit::none;
}

float metric(float v, unit u) {
  return u == unit::length ? fvstruct_detail::metric_length(v)
         : u == unit::volume ? fvstruct_detail::metric_volume(v)
                             : v;
}

void metric_all(std::span<float> v, unit u) {
  for (float& x : v) x = metric(x, u);
}

// Turns the name into its position in the list, so WEIR_CREST gives 2. The result is compared with
// the CP_ constants in control_unit, so the order of the names has to follow those constants. An
// unknown name gives 0, which the set-up rejects.
int32_t param_code(std::string_view p) {
  static constexpr std::string_view names[] = {"FRACTION_OPEN", "WEIR_CREST", "WEIR_DZ",      "ZB",
                                               "DZB",           "MIN_FLOW",   "BATHY_CONTROL"};
  for (int32_t k = 0; k < 7; ++k)
    if (p == names[k]) return k + 1;
  return 0;
}

// An empty or unknown kind becomes CK_NONE, which ends in the default branch of the set-up and
// raises an error there.
int32_t kind_code(std::string_view k) {
  if (k == "TIMESERIES") return CK_TIMESERIES;
  if (k == "SAMPLE") return CK_SAMPLE;
  if (k == "SAMPLE_RULE") return CK_SAMPLE_RULE;
  if (k == "TARGET_RULE") return CK_TARGET_RULE;
  if (k == "TRIGGER") return CK_TRIGGER;
  return CK_NONE;
}

// A rule table (n, 2) from the two-row CSV columns abscissa, header.
bool read_rule(fvstruct_control& c, std::string_view abscissa, std::string_view sub) {
  // The reader delivers one row per CSV column. The table is stored transposed so that each of its
  // columns lies contiguous in memory and can be handed to the sort test and the interpolation as
  // a span.
  fv::farray<float, 2> dat;
  fvfile_mod::csvread_r(c.control_file, {std::string(abscissa), c.header}, dat);
  if (failed()) return false;
  const int32_t n = count_of(dat);
  try {
    c.rule.allocate(n, 2);
  } catch (const std::bad_alloc&) {
    fverror_mod::fverr(sub, "allocate error");
    return false;
  }
  for (int32_t i = 1; i <= n; ++i) {
    c.rule(i, 1) = dat(1, i);
    c.rule(i, 2) = dat(2, i);
  }
  // Interpolation needs ordered abscissae, so the table is refused here, before the caller
  // converts its units.
  if (!util_gen_mod::issorted_r(std::span<const float>(c.rule.ptr(1, 1), static_cast<size_t>(n)), true)) {
    fverror_mod::fverr(sub, std::string(abscissa) + " column must be monotonically increasing");
    return false;
  }
  return true;
}

// Interpolates the second column of the rule at x; a table without rows yields NaN instead of
// reading from it.
float rule_at(const fvstruct_control& c, float x) {
  const size_t n = static_cast<size_t>(count_of(c.rule, 1));
  if (n == 0) return nan_r;
  return util_gen_mod::interp1_rs(std::span<const float>(c.rule.ptr(1, 1), n),
                                  std::span<const float>(c.rule.ptr(1, 2), n), x);
}

// A time series (times in model seconds) of the header column.
bool read_timed(std::string_view fname, std::string_view col, fv::farray<double>& time, fv::farray<float>& val,
                std::string_view sub) {
  fv::farray<float, 2> dat;
  fvfile_mod::csvread_options<float> opt;
  // With this option the parsed times go straight into the caller's array and dat keeps just the
  // value column, which is why row 1 is taken below. The trigger branch of the set-up reads TIME
  // as a plain number instead and finds its values in row 2.
  opt.t = &time;
  opt.tfmt = fvglobal_mod::tform;
  opt.tref = fvglobal_mod::tzero;
  fvfile_mod::csvread_r(fname, {"TIME", std::string(col)}, dat, opt);
  if (failed()) return false;
  if (!util_gen_mod::issorted_d(view(time), true)) {
    fverror_mod::fverr(sub, "TIME column must be monotonically increasing");
    return false;
  }
  try {
    val = fvstruct_detail::table_row(dat, 1);
  } catch (const std::bad_alloc&) {
    fverror_mod::fverr(sub, "allocate error");
    return false;
  }
  return true;
}

// Numbered sample parameters "SED_k", "TRACE_k", "WQ_k": k (exactly as written) or 0.
int32_t numbered(std::string_view name, std::string_view prefix) {
  // Comparing the whole remainder with the printed number refuses forms such as SED_01 or SED_1A.
  // SED_12 gives 12, while a number above 100 gives 0 and is later reported as an unknown
  // parameter.
  if (name.substr(0, prefix.size()) != prefix) return 0;
  for (int32_t k = 1; k <= 100; ++k)
    if (name.substr(prefix.size()) == int2str_s(k)) return k;
  return 0;
}

// Window mean of the samples taken; NaN samples are left out.
void window_mean(sample_typ& sm) {
  float sum = 0.0f;
  int32_t n = 0;
  // All slots are visited, not just the first count ones; this works because unfilled slots hold
  // NaN. Samples 2, NaN and 4 give 6 / 2 = 3.
  for (float v : sm.val) {
    if (std::isnan(v)) continue;
    sum += v;
    ++n;
  }
  // The small term avoids a division by zero, so a window holding nothing but NaN gives 0 and not
  // NaN. It shifts other means negligibly.
  sm.value = sum / (static_cast<float>(n) + eps_r);
  // Empties the window for the next interval. The latest sample in sm.last is left alone, since
  // the trigger's reset test works on it.
  sm.val.fill(nan_r);
  sm.count = 0;
}

constexpr int32_t averaging_method[] = {3, 1, 4, 2};  // by vcoord: ELEVATION, DEPTH, SIGMA, HEIGHT

// One measurement at the model time; NaN when the quantity cannot be formed from the set.
float measure(const sample_typ& sm, std::span<float> prof, const fvcell_type::fvcell& cell,
              const fvface_type::fvface& face) {
  // A FLOW sample is a net flux: the layer fluxes of the listed faces are added up, each with the
  // sign stored in its index. With entries 5 and -12 and fluxes 3 and 4, the result is 3 - 4 = -1.
  if (sm.loc == 2) {
    float v = 0.0f;
    for (int32_t f : sm.idx) {
      const int32_t e = std::abs(f);
      const float sg = f > 0 ? 1.0f : -1.0f;
      for (int32_t j = face.idx3(e); j < face.idx3(e) + face.NL(e); ++j) {
        if (fv::is_true(face.stat(j))) v += sg * face.FL(1, j);
      }
    }
    return v;
  }
  const int32_t c = sm.idx(1);
  const int32_t k = cell.idx3(c);
  // The profile buffer was sized for this cell at set-up, so the layer count is capped to what
  // fits in it.
  const int32_t nl = std::min<int32_t>(cell.NL(c), static_cast<int32_t>(prof.size()));
  // The water level is one value per column and needs no vertical averaging.
  if (sm.name == "WL") return cell.Uprim(1, k);
  const bool dosat = sm.name == "DOSAT";
  // The highest variable index the quantity reads. If the solution holds fewer variables, the
  // measurement is NaN and the window mean leaves it out.
  const int32_t need = dosat ? std::max({fvglobal_mod::jtemp, fvglobal_mod::jsal, fvglobal_mod::jwq1}) : sm.jvar;
  if (need > cell.NU || nl < 1) return nan_r;
  for (int32_t i = 1; i <= nl; ++i) {
    const int32_t kk = k + i - 1;
    float v = 0.0f;
    if (sm.name == "V") {
      // Speed is the magnitude of the two velocity components. The set-up gives V the index 3, so
      // the check above covers both of them.
      v = std::sqrt(cell.Uprim(2, kk) * cell.Uprim(2, kk) + cell.Uprim(3, kk) * cell.Uprim(3, kk));
    } else if (dosat) {
      v = calc_dosat(cell.Uprim(fvglobal_mod::jtemp, kk), cell.Uprim(fvglobal_mod::jsal, kk),
                     cell.Uprim(fvglobal_mod::jwq1, kk));
    } else {
      v = cell.Uprim(sm.jvar, kk);
    }
    prof[static_cast<size_t>(i - 1)] = v;
  }
  const int32_t method = sm.vcoord >= 0 && sm.vcoord <= 3 ? averaging_method[sm.vcoord] : -1;
  return vertav_profile(prof.first(static_cast<size_t>(nl)), method, sm.vlimits, false, cell.Uprim(1, k),
                        cell.U(1, k), std::span<const float>(cell.dZ.ptr(k), static_cast<size_t>(nl)));
}

// The tolerance of a millisecond keeps rounding in the accumulated times from delaying an event by
// a whole step: a time of 3600.0005 is already due at 3600.
bool due(double t_next, double t) { return t_next - 0.001 < t; }

// One sample (do_control's do_sampling) into the window; false when the log row could not be
// written.  The window mean is formed by the control when it is due (window_mean).
bool do_sampling(fvstruct_control& c, std::string_view name, const fvcell_type::fvcell& cell,
                 const fvface_type::fvface& face) {
  sample_typ& sm = *c.sample;
  const double t = fvglobal_mod::t;
  const float v = measure(sm, view(sm.prof), cell, face);
  // The window holds n samples; a schedule that brings more keeps the latest n.
  if (sm.count >= sm.n) {
    // Drops the oldest sample: with n = 3, a window a, b, c becomes b, c and then takes the new
    // one as its third entry. Without the shift the next write would pass the end of the array.
    for (int32_t i = 1; i < sm.n; ++i) sm.val(i) = sm.val(i + 1);
    sm.count = sm.n - 1;
  }
  sm.val(++sm.count) = v;
  sm.last = v;
  // Sampling times missed during a long step are skipped, not made up. With a next time of 100, an
  // interval of 60 and a model time of 400, the new time is 400, so the next evaluation samples
  // again.
  sm.t_next = std::max(sm.t_next + static_cast<double>(sm.dt), t);
  if (logging) {
    // The state logged here is the one in force before any update that this sample may lead to.
    struct_log("SAMPLING", name, v, nan_r, c.state);
    if (failed()) return false;
  }
  return true;
}

}  // namespace

// Builds one control from its block. Checks that fail raise the error flag and return early,
// leaving the control partly filled, so the caller has to look at the flag. The parts array and
// its next index are touched just for FLOW samples.
void process_struct_control(fvstruct_control& c, fv::farray<fvstruct_nodestring>& parts, int32_t& next,
                            const control_spec& blk, const fvgeo_type::fvmesh& mesh, const fvface_type::fvface& face,
                            const fvcell_type::fvcell& cell, const fvnode_type::fvnode& node) {
  constexpr std::string_view sub = "process_struct_control";
  c.control_file = blk.control_file;
  c.target_file = blk.target_file;
  c.header = strtrim(blk.control_header);
  const std::string pname = upper_s(strtrim(blk.control_parameter));
  if (pname.empty()) {
    fverror_mod::fverr(sub, "Structure control parameter must be specified.");
    return;
  }
  c.param = param_code(pname);
  if (c.param == 0) {
    fverror_mod::fverr(sub, "Structure control parameter is not recognised: " + pname);
    return;
  }
  // Without a header of its own, the value column is looked up under the parameter's upper-case
  // name.
  if (c.header.empty()) c.header = pname;
  c.subtype = blk.sub_type;
  c.response = blk.response_given;
  c.t_resp = blk.response_parameters;
  const double t = fvglobal_mod::t;
  c.kind = kind_code(upper_s(strtrim(blk.kind)));
  // Hours to seconds, the unit of the model time: 0.25 h becomes 900 s. This must be set before
  // the sample is initialised, which derives its window from it.
  c.dt = blk.control_update_dt * 3600.0f;
  c.t_last = t;
  // Makes the first evaluation due at once instead of one interval later.
  c.t_next = t;
  c.max_inc = blk.max_opening_increment;
  const unit cu = control_unit(c.param);
  const unit su = sample_unit(upper_s(strtrim(blk.sample_parameter)));
  try {
    switch (c.kind) {
      case CK_TIMESERIES: {
        c.timed.emplace();
        if (!read_timed(c.control_file, c.header, c.timed->time, c.timed->val, sub)) return;
        metric_all(view(c.timed->val), cu);
        // A lagged control moves gradually away from its state, so it needs a given starting
        // point; without lag it starts on the series itself.
        c.state = c.response ? blk.start_control_state
                             : static_cast<float>(util_gen_mod::interp1_ms(view(c.timed->time), view(c.timed->val), t));
        break;
      }
      case CK_TRIGGER: {
        c.trigger.emplace();
        trigger_typ& tr = *c.trigger;
        fv::farray<float, 2> dat;
        fvfile_mod::csvread_r(c.control_file, {"TIME", c.header}, dat);
        if (failed()) return;
        const fv::farray<float> hours = fvstruct_detail::table_row(dat, 1);
        if (!util_gen_mod::issorted_r(view(hours), true)) {
          fverror_mod::fverr(sub, "TIME column must be monotonically increasing");
          return;
        }
        tr.time.allocate(hours.size());
        // The times of a trigger table count from the moment of firing, not from the model's time
        // origin, and are given in hours: 1.5 becomes 5400 s.
        for (int32_t i = 1; i <= count_of(hours); ++i) tr.time(i) = static_cast<double>(hours(i)) * 3600.0;
        tr.val = fvstruct_detail::table_row(dat, 2);
        tr.on = false;
        tr.reset_on = blk.trigger_reset_given;
        // The negated comparison also refuses NaN. The reset level is checked just when a reset
        // was asked for.
        if (!(blk.trigger_value > -9000.0f) || (tr.reset_on && !(blk.trigger_reset > -9000.0f))) {
          fverror_mod::fverr(sub, "A valid trigger value must be specified.");
          return;
        }
        // The thresholds are values of the sampled quantity, in its units.
        tr.value = metric(blk.trigger_value, su);
        tr.reset = metric(blk.trigger_reset, su);
        tr.t_on = std::numeric_limits<double>::max();
        metric_all(view(tr.val), cu);
        // Until it fires, the control rests at the value its table has at time zero; a reset
        // returns it to the same value.
        c.state = static_cast<float>(util_gen_mod::interp1_ms(view(tr.time), view(tr.val), 0.0));
        initialise_control_sample(c, parts, next, blk, mesh, face, cell, node);
        break;
      }
      case CK_SAMPLE:
      case CK_SAMPLE_RULE:
      case CK_TARGET_RULE: {
        initialise_control_sample(c, parts, next, blk, mesh, face, cell, node);
        if (failed()) return;
        if (c.kind == CK_SAMPLE_RULE) {
          if (!read_rule(c, "SAMPLE_VALUE", sub)) return;
        } else if (c.kind == CK_TARGET_RULE) {
          c.target.emplace();
          if (!read_timed(c.target_file, "TARGET_VALUE", c.target->time, c.target->val, sub)) return;
          if (!read_rule(c, "TARGET_DEFICIT", sub)) return;
          // Targets are compared with the sampled mean, so they take the units of the sample and
          // not those of the controlled parameter.
          metric_all(view(c.target->val), su);
        }
        const int32_t n = count_of(c.rule, 1);
        for (int32_t i = 1; i <= n; ++i) {
          // The first column is a sampled value or a difference of two such values, the second a
          // setting of the structure, hence the two units.
          c.rule(i, 1) = metric(c.rule(i, 1), su);
          c.rule(i, 2) = metric(c.rule(i, 2), cu);
        }
        c.state = blk.start_control_state;
        break;
      }
      default:
        fverror_mod::fverr(sub, "Unrecognised structural control specification");
        return;
    }
  } catch (const std::bad_alloc&) {
    fverror_mod::fverr(sub, "allocate error");
    return;
  }
  // Keeps the initial setting apart from c.state, which later updates overwrite.
  c.state0 = c.state;
  fverror_mod::fverrchk(sub);
}

// Resolves the sampled quantity to a variable index, finds the cell or faces to sample and lays
// out the window. The control's update interval must already be in seconds. Errors are left in the
// shared flag.
void initialise_control_sample(fvstruct_control& c, fv::farray<fvstruct_nodestring>& parts, int32_t& next,
                               const control_spec& blk, const fvgeo_type::fvmesh& mesh,
                               const fvface_type::fvface& face, const fvcell_type::fvcell& cell,
                               const fvnode_type::fvnode& node) {
  constexpr std::string_view sub = "initialise_control_sample";
  if (!fvstruct_detail::create(c.sample, sub)) return;
  sample_typ& sm = *c.sample;
  sm.name = upper_s(strtrim(blk.sample_parameter));
  // 1 samples a cell column, 2 the faces of a nodestring; measure branches on this.
  sm.loc = 1;
  const std::string field = gen_string::pad(sm.name, 30);
  const std::string& nm = sm.name;
  auto missing = [&] {
    fverror_mod::fverr(sub, field + " not included in simulation.");
    return false;
  };
  bool ok = true;
  if (nm == "WL") {
    sm.jvar = 1;
  } else if (nm == "V") {
    sm.jvar = 3;
  } else if (nm == "TEMP") {
    // The comma expression stores the index and yields true, while missing() reports the error and
    // yields false. The numbered parameters below follow the same pattern.
    ok = fvglobal_mod::incl_temp[0] && fvglobal_mod::jtemp > 0 ? (sm.jvar = fvglobal_mod::jtemp, true) : missing();
  } else if (nm == "SAL") {
    ok = fvglobal_mod::incl_sal[0] && fvglobal_mod::jsal > 0 ? (sm.jvar = fvglobal_mod::jsal, true) : missing();
  } else if (const int32_t k = numbered(nm, "SED_"); k > 0) {
    // Numbered variables lie next to each other: if the first sediment has index 6, SED_3 gets 6 +
    // 3 - 1 = 8.
    ok = k <= fvglobal_mod::nsed ? (sm.jvar = fvglobal_mod::jsed1 + k - 1, true) : missing();
  } else if (const int32_t k = numbered(nm, "TRACE_"); k > 0) {
    ok = k <= fvglobal_mod::ntrace ? (sm.jvar = fvglobal_mod::jtra1 + k - 1, true) : missing();
  } else if (const int32_t k = numbered(nm, "WQ_"); k > 0) {
    ok = k <= fvglobal_mod::nwq ? (sm.jvar = fvglobal_mod::jwq1 + k - 1, true) : missing();
  } else if (nm == "DOSAT") {
    // Saturation is formed from three variables, so all of them must be simulated; the first water
    // quality variable serves as the oxygen.
    if (!(fvglobal_mod::incl_temp[0] && fvglobal_mod::incl_sal[0] && fvglobal_mod::nwq >= 1)) {
      fverror_mod::fverr(sub, field + " requires salinity, temperature and DO to be included in simulation.");
      return;
    }
    sm.jvar = fvglobal_mod::jwq1;
  } else if (nm == "FLOW") {
    sm.loc = 2;
  } else {
    fverror_mod::fverr(sub, "Unknown sample parameter.");
    return;
  }
  if (!ok) return;

  if (sm.loc == 1) {
    double x = blk.sample_point[0], y = blk.sample_point[1];
    if (std::isnan(x) || std::isnan(y)) {
      fverror_mod::fverr(sub, "Error processing sampling coordinates for structure ");
      return;
    }
    // Sample points are given in degrees, whereas the search on a spherical mesh works in radians.
    if (fvglobal_mod::spherical) {
      x = x / 180.0 * 3.141592653589793;
      y = y / 180.0 * 3.141592653589793;
    }
    const int32_t cidx = fvgeo_mod::fvmesh_find_containing_cell(x, y, mesh);
    if (cidx < 1 || cidx > cell.NC2) {
      fverror_mod::fverr(sub, "Sample point for structure  is outside model domain.");
      return;
    }
    sm.idx.allocate(1);
    sm.idx(1) = cidx;
    fvlog_mod::message("Sample point for structure  is located in cell " + int2str_s(cell.id(cidx)));
    sm.vcoord = blk.sample_vertical_coordinate_type;
    sm.vlimits = blk.sample_vertical_limits;
    sm.prof.allocate(std::max(cell.NL(cidx), 1));
  } else {
    // Each FLOW sample uses up one entry of the shared parts array. The index moves on only after
    // the nodestring was processed without error.
    if (next < 1 || next > count_of(parts)) {
      fverror_mod::fverr(sub, "No nodestring part left for the FLOW sample of structure control");
      return;
    }
    fvstruct_nodestring& p = parts(next);
    process_nodestring(p, blk.sample_nodestring, "A", mesh, node, face, cell);
    if (failed()) return;
    sm.idx.allocate(p.nfaces);
    // Folds the orientation into the face number, which is possible because numbering starts at 1.
    // measure splits the two again.
    for (int32_t j = 1; j <= p.nfaces; ++j) sm.idx(j) = p.faces(j) * static_cast<int32_t>(p.fsign(j));
    ++next;
  }
  if (!(blk.sample_dt > 0.0f)) {
    fverror_mod::fverr(sub, "Sampling time has not been set for structure control");
    return;
  }
  const float D = c.dt;
  const float S = blk.sample_dt * 3600.0f;
  const float m = std::min(S, D);
  // Rounds up so that a whole number of samples fills the update interval. With D = 3600 and S =
  // 1000, 3.6 becomes 4 samples, 900 s apart. A sampling time longer than the interval gives one
  // sample per update, and a zero interval gives one at each evaluation.
  sm.n = m > 0.0f ? static_cast<int32_t>(std::ceil(D / m)) : 1;
  sm.dt = D / static_cast<float>(sm.n);
  sm.val.allocate(sm.n);
  sm.val.fill(nan_r);
  sm.t_next = fvglobal_mod::t;
  sm.count = 0;
}

// Evaluates one control at the current model time: first a sample if one is due, then, if the
// update is due, a new c.state. Sampling and updating run on separate schedules, so a call may do
// either, both or neither.
void do_control(fvstruct_control& c, std::string_view name, const fvcell_type::fvcell& cell,
                const fvface_type::fvface& face) {
  constexpr std::string_view sub = "do_control";
  const double t = fvglobal_mod::t;
  auto advance = [&] {
    // Has to run after the lag is applied, which measures the elapsed time from the previous
    // c.t_last.
    c.t_last = t;
    c.t_next = std::max(c.t_next + static_cast<double>(c.dt), t);
  };
  auto lag = [&](float v) {
    if (!c.response) return v;
    // Rising and falling values have separate response times. The floor keeps the division valid
    // when a time of zero is given.
    const float r = std::max(v > c.state ? c.t_resp[0] : c.t_resp[1], 0.001f);
    const float a = static_cast<float>(t - c.t_last) / r;
    // An implicit first-order step, which cannot overshoot v however long the interval is. From
    // state 0 towards 1 with 60 s elapsed and a response time of 60 s, a = 1 and the result is
    // 0.5. With no time elapsed the state stays as it is.
    return (v * a + c.state) / (a + 1.0f);
  };
  auto increment = [&](float v) {
    float d = v - c.state;
    // NaN means no limit. The limit applies per update, whatever the interval: from 0.2 towards
    // 0.9 with a limit of 0.1, the state becomes 0.3.
    if (!std::isnan(c.max_inc)) d = (d < 0.0f ? -1.0f : 1.0f) * std::min(std::fabs(d), c.max_inc);
    c.state += d;
  };
  auto log_row = [&](float value, float target) {
    if (!logging) return true;
    struct_log("UPDATING_CONTROL", name, value, target, c.state);
    fverror_mod::fverrchk(sub);
    return !failed();
  };
  // A sample when one is due; took tells whether one was taken in this evaluation.
  bool took = false;
  auto sample = [&] {
    // True also means that nothing was due; false is kept for a failed sampling, on which the
    // caller stops.
    if (!c.sample || !due(c.sample->t_next, t)) return true;
    took = true;
    if (do_sampling(c, name, cell, face)) return true;
    fverror_mod::fverrchk(sub);
    return false;
  };
  // The value a due control acts on: the mean of the samples taken since its last update.  When
  // no sample fell in that window (samples and updates need not share steps), one is taken now,
  // so a control never acts on a mean formed a whole interval earlier.
  auto window = [&] {
    sample_typ& sm = *c.sample;
    if (sm.count == 0 && !took) {
      took = true;
      if (!do_sampling(c, name, cell, face)) {
        fverror_mod::fverrchk(sub);
        return false;
      }
    }
    if (sm.count > 0) window_mean(sm);
    return true;
  };
  switch (c.kind) {
    case CK_TIMESERIES:
      if (!due(c.t_next, t)) return;
      // The lag comes first and the increment limit is then applied to the lagged value.
      increment(lag(static_cast<float>(util_gen_mod::interp1_ms(view(c.timed->time), view(c.timed->val), t))));
      advance();
      log_row(nan_r, nan_r);
      return;
    case CK_SAMPLE:
    case CK_SAMPLE_RULE: {
      // The order of the tests matters: sampling must happen even when no update is due, and the
      // window may be closed only when one is.
      if (!sample() || !due(c.t_next, t) || !window()) return;
      const float w = c.sample->value;
      // For CK_SAMPLE the mean itself is the new setting; otherwise it is looked up in the rule
      // table.
      increment(lag(c.kind == CK_SAMPLE ? w : rule_at(c, w)));
      advance();
      log_row(w, nan_r);
      return;
    }
    case CK_TARGET_RULE: {
      if (!sample() || !due(c.t_next, t) || !window()) return;
      const float w = c.sample->value;
      const float g = static_cast<float>(util_gen_mod::interp1_ms(view(c.target->time), view(c.target->val), t));
      // The table is entered with sample minus target, positive when the sample lies above it: 2.5
      // against 2.0 looks up 0.5. The result becomes the state directly, without lag or increment
      // limit.
      c.state = rule_at(c, w - g);
      advance();
      log_row(w, g);
      return;
    }
    case CK_TRIGGER: {
      if (!sample()) return;
      trigger_typ& tr = *c.trigger;
      sample_typ& sm = *c.sample;
      // Firing and reset act on the latest sample, at the sample that crosses the level: a reset
      // tested only at the control's updates, on a mean of its interval, came late.
      if (!tr.on) {
        if (took) window_mean(sm);  // while off, each sample is a window of its own
        if (!(sm.value > tr.value)) return;  // off, and due at every evaluation
        tr.on = true;
        tr.t_on = t;
        // Lets the due test below pass in this same evaluation, so the table is read at time zero
        // straight away.
        c.t_next = t;  // the response starts now
      } else if (took && tr.reset_on && sm.last < tr.reset) {
        tr.on = false;
        // Replaces the old mean by the sample that caused the reset; otherwise a value still above
        // the trigger level could fire the control again with no new sample.
        sm.value = sm.last;
        sm.count = 0;
        sm.val.fill(nan_r);
        c.state = static_cast<float>(util_gen_mod::interp1_ms(view(tr.time), view(tr.val), 0.0));
        return;
      }
      if (!due(c.t_next, t)) return;
      // While the trigger is on, the state depends on time alone; closing the window here just
      // starts a new one.
      if (sm.count > 0) window_mean(sm);
      // Reads the table at the time since firing: fired at 7200 s and now at 9000 s, it looks up
      // 1800 s.
      c.state = static_cast<float>(util_gen_mod::interp1_ms(view(tr.time), view(tr.val), t - tr.t_on));
      advance();
      log_row(nan_r, nan_r);
      return;
    }
    default:
      return;
  }
}

// L is the natural logarithm of a saturation concentration, built from absolute temperature in
// hundreds of kelvin and a salinity term; C is that concentration scaled. For 20 degrees Celsius
// and no salt, K is 2.9316, L about 1.85 and C about 9.07. At that temperature the salinity
// bracket is negative, so salt lowers C and raises the result for the same oxygen.
float calc_dosat(float temp, float sal, float oxy) {
  const float K = (temp + 273.16f) / 100.0f;
  float L = -173.4292f + 249.6339f / K;
  L = L + 143.3482f * std::log(K);
  L = L - 21.8492f * K;
  L = L + sal * (-0.033096f + 0.014259f * K - 0.0017f * K * K);
  const float C = std::exp(L) * 1.42763f;
  return oxy / C * 3.2f;
}

void struct_log(std::string_view operation, std::string_view name, float value, float target, float state) {
  // Without an open log file the call does nothing and raises no error.
  if (slfid == 0 || !fvfile_mod::is_open(slfid)) return;
  // Three decimals in 20 characters; a number too large for that field is written in
  // exponential form rather than as asterisks.
  auto num = [](float v) {
    std::string s = fortran_io::edit_f(static_cast<double>(v), 20, 3);
    if (s.find('*') != std::string::npos) s = fortran_io::edit_es(static_cast<double>(v), 20, 6);
    return strtrim(s);
  };
  const std::string time = strtrim(util_gen_mod::convert_time_out(fvglobal_mod::t, fvglobal_mod::tform, fvglobal_mod::tzero));
  const std::string row = time + "," + gen_string::trim_right(operation) + "," + gen_string::trim_right(name) + "," +
                          num(value) + "," + num(target) + "," + num(state);
  // Flushing after each row keeps the log current while the run goes on. A failure shows up in the
  // error flag, which do_sampling and log_row test after the call.
  if (fvfile_mod::write_line(slfid, row) != 0 || fvfile_mod::flush(slfid) != 0) {
    fverror_mod::fverr("struct_log", "error writing to structure log file");
  }
}

}  // namespace fvstruct_mod
