// Readers of structure construction: the flux part with its property sets, tables, time series
// and vertical distributions; blockage and energy loss; the scalar function; the source/sink
// part; the bed adjustment; the destratification unit.  Imperial input is converted as it is
// stored, so every stored value is metric.
#include <algorithm>
#include <cstdio>
#include <cmath>
#include <limits>
#include <new>

#include "control/fvctrl_type.hpp"
#include "foundation/fverror_mod.hpp"
#include "foundation/fvfile_mod_csv.hpp"
#include "foundation/fvglobal_mod.hpp"
#include "foundation/fvlog_mod.hpp"
#include "foundation/gen_string.hpp"
#include "foundation/util_gen_mod_sort.hpp"
#include "solver/fvcell_type.hpp"
#include "structures/fvculvert_mod.hpp"
#include "structures/fvstruct_detail.hpp"
#include "structures/fvstruct_mod.hpp"

namespace fvstruct_mod {

namespace {

using fvctrl_type::structur;
using fvlog_mod::message;
using fvstruct_detail::count_of;
using fvstruct_detail::metric_length;
using fvstruct_detail::table_row;
using fvstruct_detail::view;
using gen_string::int2str_s;
using gen_string::real2str_s;
using namespace fvstruct_type;

bool failed() { return fverror_mod::errstat.load(); }

// A PROPERTIES value counts as given above -9000 (the default is -9999).
bool given(float v) { return v > -9000.0f; }

// Scans the columns of one row of a (row, sample) table. The search starts at -huge_r, so a table
// with no samples returns -huge_r rather than zero, and a not-a-number entry is passed over
// because the comparison with it is false.
float largest(const fv::farray<float, 2>& t, int32_t row) {
  float m = -huge_r;
  for (int32_t j = 1; j <= count_of(t); ++j) m = std::max(m, t(row, j));
  return m;
}

// A CSV time series: times in model seconds, the other columns as rows of dat.
void read_series(std::string_view fname, const std::vector<std::string>& cols, fv::farray<double>& time,
                 fv::farray<float, 2>& dat) {
  fvfile_mod::csvread_options<float> opt;
  // The time column goes to its own double array, so dat holds just the remaining columns. With
  // cols {"TIME", "Q"}, Q is therefore row 1 of dat, not row 2.
  opt.t = &time;
  opt.tfmt = fvglobal_mod::tform;
  opt.tref = fvglobal_mod::tzero;
  fvfile_mod::csvread_r(fname, cols, dat, opt);
}

// The names of the constituent columns, in the order of the conserved variables.
std::vector<std::string> constituent_names() {
  std::vector<std::string> names;
  // A constituent that is not simulated gets no name, so later names move up. With salinity on,
  // temperature off and two sediment fractions the list is SAL, SED_1, SED_2. The row numbers of
  // the scalar series follow from this order, so a change here shifts every later constituent.
  if (fvglobal_mod::incl_sal[0]) names.push_back("SAL");
  if (fvglobal_mod::incl_temp[0]) names.push_back("TEMP");
  for (int32_t k = 1; k <= fvglobal_mod::nsed; ++k) names.push_back("SED_" + int2str_s(k));
  for (int32_t k = 1; k <= fvglobal_mod::ntrace; ++k) names.push_back("TRACE_" + int2str_s(k));
  for (int32_t k = 1; k <= fvglobal_mod::nwq; ++k) names.push_back("WQ_" + int2str_s(k));
  return names;
}

// Loads one side's vertical weighting. A blank file name is not an error: the coordinate type is
// stored and the profile stays empty. The coordinate type also picks the heading expected in the
// file, with ELEVATION for a number outside 0 to 3.
void read_vdistr(fvstruct_vdistr& v, int32_t zcoord, std::string_view fname) {
  v.zcoord = zcoord;
  if (gen_string::is_blank(fname)) return;
  static constexpr const char* coord[] = {"ELEVATION", "DEPTH", "SIGMA", "HEIGHT"};
  const std::string c = zcoord >= 0 && zcoord <= 3 ? coord[zcoord] : "ELEVATION";
  fvfile_mod::csvread_r(fname, {c, "WEIGHT"}, v.profile);
  if (failed()) return;
  // Type 2 is SIGMA, a dimensionless coordinate, so its values must not be scaled. The other types
  // are lengths and go from feet to metres in imperial runs; the weights in row 2 are left alone
  // in every case.
  if (zcoord != 2) {
    for (int32_t j = 1; j <= count_of(v.profile); ++j) v.profile(1, j) = metric_length(v.profile(1, j));
  }
  v.z = table_row(v.profile, 1);
  v.w = table_row(v.profile, 2);
}

// Maximum open width of NONE and NLSWE structures from the blockage tables.
void open_width_from_blockage(fvstruct& s) {
  fvstruct_flux& f = *s.flux;
  // A width above 9999 is the marker for "not given", so a width set in the block takes precedence
  // over the tables. The blockage part must already be built at this point, or the marker simply
  // stays.
  if (f.max_open_width <= 9999.0f || !s.blockage) return;
  const fvstruct_blockage& b = *s.blockage;
  if (b.width_table.allocated()) {
    message("Calculating max open width using width table:");
    f.max_open_width = largest(b.width_table, 2);
  } else if (b.frac_table.allocated()) {
    message("Calculating max open width using blockage table:");
    float L = 0.0f;
    // Uses the longer of the first two nodestrings. For lengths of 20 m and 25 m and a largest
    // table fraction of 0.8, the width becomes 25 * 0.8 = 20 m.
    for (int32_t k = 1; k <= std::min<int32_t>(2, count_of(s.ns)); ++k) L = std::max(L, s.ns(k).length);
    message("Max nodestring length =" + real2str_s(L));
    f.max_open_width = L * largest(b.frac_table, 2);
  } else {
    return;
  }
  message("Max open width =" + real2str_s(f.max_open_width));
}

// Derives the width from the culvert's barrels when the block gave none, so it must run after
// fvculvert_construct. Blockage is a percentage: three barrels 1.2 m wide with 25 % blocked give
// 3.6 * 75 / 100 = 2.7 m.
void open_width_from_culvert(fvstruct& s) {
  fvstruct_flux& f = *s.flux;
  if (f.max_open_width <= 9999.0f || !s.culvert) return;
  const fvstruct_culvert& c = *s.culvert;
  f.max_open_width = ((static_cast<float>(c.nbarrel) * c.width) * (100.0f - c.blockage)) / 100.0f;
  message("Calculating max open width using culvert geometry:");
  message("Number of culverts = " + int2str_s(c.nbarrel));
  message("Diameter/width of culverts =" + real2str_s(c.width));
  message("Blockage ratio of culverts (%) =" + real2str_s(c.blockage));
  message("Max open width of culverts =" + real2str_s(f.max_open_width));
}

// Serves as the default crest or porous length. Two strings of 10 m and 14 m give 12 m; with fewer
// than two strings there is nothing to average and the result is zero.
float mean_length(const fvstruct& s) {
  if (count_of(s.ns) < 2) return 0.0f;
  return 0.5f * (s.ns(1).length + s.ns(2).length);
}

// The property set of a WEIR, POROUS or WAVE_PUMP structure; false after an error.
bool fill_properties(fvstruct& s, const structur& blk, std::string_view sub) {
  const fvstruct_flux& f = *s.flux;
  const auto& p = blk.properties;
  const bool weir = f.func == FF_WEIR || f.func == FF_WEIR_ADJUST;
  try {
    s.prop.allocate(1);
    // The two arrays are offset by one: v(k) is filled from p[k - 1]. Weirs keep seven values,
    // while POROUS and WAVE_PUMP keep three.
    s.prop(1).val.allocate(weir ? 7 : 3);
  } catch (const std::bad_alloc&) {
    fverror_mod::fverr(sub, "allocate error");
    return false;
  }
  fv::farray<float>& v = s.prop(1).val;
  // Records the error and returns false, so a branch below can report and leave in a single
  // statement.
  auto refuse = [&](std::string_view msg) {
    fverror_mod::fverr(sub, msg);
    return false;
  };
  if (weir) {
    // A crest elevation is compulsory for subfunc 1, the plain WEIR keys. The DZ keys set subfunc
    // 2 and fall back to zero.
    if (given(p[0])) {
      v(1) = metric_length(p[0]);
    } else if (f.subfunc == 1) {
      return refuse("Weir elevation property has not been set");
    } else {
      v(1) = 0.0f;
    }
    static constexpr float defaults[] = {1.705f, 1.5f, 8.55f, 0.556f, 0.7f};
    // Each value is defaulted on its own, so a block may override one and keep the rest. For k = 3
    // the input is p[2] and the default is defaults[1], which is 1.5.
    for (int32_t k = 2; k <= 6; ++k) v(k) = given(p[static_cast<size_t>(k - 1)]) ? p[static_cast<size_t>(k - 1)] : defaults[k - 2];
    // Far beyond every published weir law: C H^a overflows, and a negative exponent turns the
    // drowned factor into a source of water.
    struct bound {
      const char* what;
      float lo, hi;
    };
    static constexpr bound bounds[] = {{"coefficient C", 0.0f, 1000.0f},
                                       {"head exponent a", 0.0f, 10.0f},
                                       {"submergence exponent b", 0.0f, 100.0f},
                                       {"submergence exponent c", 0.0f, 100.0f},
                                       {"lowest submergence factor m", 0.0f, 1.0f}};
    for (int32_t k = 2; k <= 6; ++k) {
      const bound& b = bounds[k - 2];
      // The limits themselves are accepted: a lowest submergence factor of 1 passes and 1.01 is
      // refused. The test runs on the filled values, so the defaults have to lie within the bounds
      // too.
      if (!(v(k) >= b.lo && v(k) <= b.hi)) {
        char text[96];
        std::snprintf(text, sizeof text, " is %.7g: it must lie within %g and %g", static_cast<double>(v(k)),
                      static_cast<double>(b.lo), static_cast<double>(b.hi));
        return refuse("The weir " + std::string(b.what) + " (PROPERTIES value " + int2str_s(k) + ") of structure " +
                      gen_string::trim_right(blk.name) + text);
      }
    }
    // The crest length is a length like any other of the block: metres from feet.
    if (given(p[6])) {
      v(7) = metric_length(p[6]);
    } else {
      // The fallback lengths are already metric, so they are not converted again. Linked zones use
      // the open width because they have no nodestrings to measure.
      v(7) = s.loc_type == LOC_LINKEDZONES ? f.max_open_width : mean_length(s);
    }
  } else if (f.func == FF_POROUS) {
    if (!given(p[0])) return refuse("Porous structure hydraulic conductivity has not been specified");
    // Conductivity is a length per time. The time unit does not change between the systems, so the
    // length factor alone converts it.
    v(1) = metric_length(p[0]);
    if (!given(p[1])) return refuse("Porous structure width has not been specified");
    v(2) = metric_length(p[1]);
    if (given(p[2])) {
      v(3) = metric_length(p[2]);
    } else if (s.loc_type == LOC_LINKEDZONES) {
      // Linked zones have no nodestring lengths to fall back on.
      if (f.max_open_width > 9999.0f) {
        return refuse("Porous structure length (PROPERTIES value 3) must be specified for linked zone structures");
      }
      v(3) = f.max_open_width;
    } else {
      v(3) = mean_length(s);
    }
  } else {
    if (!given(p[0])) return refuse("Crest elevation property has not been set");
    v(1) = metric_length(p[0]);
    if (!given(p[1])) return refuse("Crest length property has not been set");
    v(2) = metric_length(p[1]);
    if (!given(p[2])) return refuse("Structure orientation property has not been set");
    // The orientation is not a length, so it is stored as given, unlike the two crest values
    // before it.
    v(3) = p[2];
  }
  return true;
}

}  // namespace

// Rebuilds one side's storage: n is the number of faces or cells, n3 the total of their layers and
// nu the number of conserved variables. Three of the nu are not constituents, hence nu - 3, held
// at zero or above so that a small nu cannot ask for a negative size. A failure is only recorded
// in the error state, so the caller has to check it.
void process_flow_properties(fvstruct_flow_properties& p, int32_t n, int32_t n3, int32_t nu) {
  try {
    p = fvstruct_flow_properties{};
    p.zb.allocate(n);
    p.wl.allocate(n);
    p.hs.allocate(n);
    p.tp.allocate(n);
    p.dir.allocate(n);
    p.U.allocate(nu, n);
    p.Um.allocate(nu);
    p.C.allocate(std::max(nu - 3, 0), n);
    p.Cm.allocate(std::max(nu - 3, 0));
    p.vwts.allocate(n3);
  } catch (const std::bad_alloc&) {
    fverror_mod::fverr("process_flow_properties", "allocate error");
  }
}

// Sizes both sides from the nodestrings or zones, sets the defaults, reads the vertical profiles,
// then picks the flux function and loads its data. The property set and the scalar series come
// last. Errors leave through the shared error state, and the part may then be partly filled, so
// callers must test that state before using it.
void process_flux_function(fvstruct& s, const fvcell_type::fvcell& cell, const structur& blk, int32_t nu) {
  constexpr std::string_view sub = "process_flux_function";
  int32_t nA = 0, nB = 0, nA3 = 0, nB3 = 0;
  auto sum = [](const fv::farray<int32_t>& a) {
    int32_t t = 0;
    for (int32_t v : a) t += v;
    return t;
  };
  if (fvstruct_detail::on_nodestrings(s.loc_type) && count_of(s.ns) >= 2) {
    nA = s.ns(1).nfaces;
    nB = s.ns(2).nfaces;
    // The plain counts size the depth-averaged arrays and the layer sums size the vertical
    // weights. Three faces with 4, 5 and 6 layers give nA = 3 and nA3 = 15.
    nA3 = sum(s.ns(1).NL);
    nB3 = sum(s.ns(2).NL);
  } else if ((s.loc_type == LOC_DESTRAT || s.loc_type == LOC_LINKEDZONES) && count_of(s.zn) >= 2) {
    nA = s.zn(1).ncells;
    nB = s.zn(2).ncells;
    nA3 = sum(s.zn(1).NL);
    nB3 = sum(s.zn(2).NL);
  } else {
    fverror_mod::fverr(sub, "NS or ZN component must be constructed prior to FLUX component");
    return;
  }
  if (!fvstruct_detail::create(s.flux, sub)) return;
  fvstruct_flux& f = *s.flux;
  process_flow_properties(f.A, nA, nA3, nu);
  process_flow_properties(f.B, nB, nB3, nu);
  if (failed()) return;
  try {
    f.FA0.allocate(3, nA);
    f.FB0.allocate(3, nB);
    f.FA.allocate(nu, nA);
    f.FB.allocate(nu, nB);
    f.FAacc.allocate(nA);
    f.FBacc.allocate(nB);
  } catch (const std::bad_alloc&) {
    fverror_mod::fverr(sub, "allocate error");
    return;
  }
  // Every location type except a single nodestring counts as linked from the start. Some of the
  // flux functions below also force the flag on, so this line must come before them.
  f.linked = s.loc_type != LOC_NODESTRING;
  f.bedload = blk.bedload_transport;
  // A given width is a length of the block (feet in imperial runs); the default stays a marker.
  f.max_open_width = blk.max_open_width > 9999.0f ? blk.max_open_width : metric_length(blk.max_open_width);
  // Starting at -huge_r means no lower limit on the flow, and the structure begins fully open.
  f.min_flow = -huge_r;
  f.fraction_open = 1.0f;
  f.Q = f.Qlim = 0.0f;
  f.flux_file = blk.flux_file;
  f.nA = nA;
  f.nB = nB;
  read_vdistr(f.vdistr_A, blk.vertical_coordinate_type, blk.vertical_distribution_file_a);
  if (failed()) return;
  read_vdistr(f.vdistr_B, blk.vertical_coordinate_type, blk.vertical_distribution_file_b);
  if (failed()) return;

  const std::string key = gen_string::upper_s(gen_string::strtrim(blk.flux_function));
  // The branches below only raise these two flags. They are acted on once, after the chain, when
  // func and subfunc are settled.
  bool ext_default = false;
  bool properties = false;
  if (key == "NONE" || key == "NLSWE") {
    f.func = FF_NLSWE;
    ext_default = true;
    if (s.loc_type == LOC_LINKEDZONES) {
      fverror_mod::fverr(sub, "Flux function must be specified for linked zone structures. The default NLSWE "
                              "flux function is not applicable.");
      return;
    }
    // Reads s.blockage, so process_struct_blockage has to run before this function for the tables
    // to set the width.
    open_width_from_blockage(s);
  } else if (key == "WALL") {
    f.func = FF_WALL;
    if (s.loc_type == LOC_LINKEDNODESTRINGS || s.loc_type == LOC_LINKEDZONES) {
      fverror_mod::fverr(sub, "Wall flux function is not applicable to linked nodestring or linked zone structures.");
      return;
    }
  } else if (key == "MATRIX") {
    f.func = FF_MATRIX;
    f.linked = true;
    if (!fvstruct_detail::create(f.flux_table, sub)) return;
    populate_struct_matrix(f.flux_file, *f.flux_table);
  } else if (key == "WEIR" || key == "WEIR_DZ" || key == "WEIR_ADJUST" || key == "WEIR_DZ_ADJUST") {
    f.func = (key == "WEIR" || key == "WEIR_DZ") ? FF_WEIR : FF_WEIR_ADJUST;
    // Separates the plain keys (1) from the DZ keys (2). fill_properties uses it to decide whether
    // a missing crest elevation is an error.
    f.subfunc = (key == "WEIR" || key == "WEIR_ADJUST") ? 1 : 2;
    ext_default = true;
    properties = true;
  } else if (key == "POROUS") {
    f.func = FF_POROUS;
    properties = true;
  } else if (key == "TIMESERIES") {
    f.func = FF_TIMESERIES;
    f.linked = true;
    if (!fvstruct_detail::create(f.flux_ts, sub)) return;
    fv::farray<float, 2> dat;
    read_series(f.flux_file, {"TIME", "Q"}, f.flux_ts->time, dat);
    if (failed()) return;
    f.flux_ts->flow = table_row(dat, 1);
    fvstruct_detail::metric_volumes(view(f.flux_ts->flow));
  } else if (key == "CULVERT") {
    f.func = FF_CULVERT;
    f.linked = true;
    ext_default = true;
    // Must come before open_width_from_culvert, which reads the barrel count, width and blockage
    // from s.culvert.
    fvculvert_mod::fvculvert_construct(s, blk.culvert_file, blk.culvert_id, cell);
    if (failed()) return;
    open_width_from_culvert(s);
  } else if (key == "WAVE_PUMP") {
    f.func = FF_WAVE_PUMP;
    f.linked = true;
    properties = true;
    // The pump spreads its flow over two zones.
    if (s.loc_type != LOC_LINKEDZONES) {
      fverror_mod::fverr(sub, "Wave pump flux function is applicable to linked zone structures only.");
      return;
    }
  } else {
    fverror_mod::fverr(sub, "Unrecognised flux function specification");
    return;
  }
  // Catches errors from branches that do not test for themselves, such as MATRIX, whose reader
  // returns nothing.
  if (failed()) return;
  // The value -1 means the user made no choice. Only then is the update switched on, so an
  // explicit setting in the block survives.
  if (ext_default && s.ext_update == -1) s.ext_update = 1;
  if (properties && !fill_properties(s, blk, sub)) return;

  if (!gen_string::is_blank(blk.scalar_file)) {
    if (!fvstruct_detail::create(f.scal_ts, sub)) return;
    fvstruct_scal_ts& ts = *f.scal_ts;
    std::vector<std::string> cols = {"TIME"};
    // TIME is taken out by read_series, so row k of ts.data belongs to constituent k.
    for (const std::string& c : constituent_names()) cols.push_back(c);
    read_series(blk.scalar_file, cols, ts.time, ts.data);
    if (failed()) return;
    try {
      ts.cval.allocate(std::max(nu - 3, 0));
      ts.row.allocate(count_of(ts.time));
    } catch (const std::bad_alloc&) {
      fverror_mod::fverr(sub, "allocate error");
      return;
    }
    // Starting from not-a-number keeps a concentration that has not been set yet from passing for
    // a real zero.
    ts.cval.fill(std::numeric_limits<float>::quiet_NaN());
    // The number of rows must match the constituents of the run: nu = 6 calls for three. A
    // mismatch would pair series with the wrong variables or leave some without one.
    if (count_of(ts.data, 1) != nu - 3) {
      fverror_mod::fverr(sub, "Scalar file " + gen_string::strtrim(blk.scalar_file) +
                                  " does not give one column for each simulated constituent");
    }
  }
}

// Reads the two water level axes and the flow table, then converts them in place. Each axis must
// ascend so that a level can be located between its neighbours. An error leaves the table partly
// converted, so the caller must stop on the error state.
void populate_struct_matrix(std::string_view fname, fvstruct_flux_table& table) {
  constexpr std::string_view sub = "populate_struct_matrix";
  fvfile_mod::read_matrix_file(table.wlu, table.wld, table.qtab, fname);
  if (fverror_mod::failed(sub)) return;
  fvstruct_detail::metric_lengths(view(table.wlu));
  if (!util_gen_mod::issorted_r(view(table.wlu), true)) {
    fverror_mod::fverr(sub, "upstream water levels for structure matrix not in ascending order");
    return;
  }
  fvstruct_detail::metric_lengths(view(table.wld));
  if (!util_gen_mod::issorted_r(view(table.wld), true)) {
    fverror_mod::fverr(sub, "downstream water levels for structure matrix not in ascending order");
    return;
  }
  // Every flow takes the same factor, so the table can be handled as one flat run of values
  // whatever its layout.
  fvstruct_detail::metric_volumes(std::span<float>(table.qtab.data(), static_cast<size_t>(table.qtab.size())));
}

// The loss tables need both their columns: a missing one would hold not-a-number, and a NaN
// width, fraction or head loss reaches the structure's fluxes.
const fvfile_mod::csvread_options<float> both_columns = [] {
  fvfile_mod::csvread_options<float> o;
  o.required = true;
  return o;
}();

// With neither file named, s.blockage stays empty, which open_width_from_blockage takes as "no
// tables". Both files may be given; the width table then takes precedence there.
void process_struct_blockage(fvstruct& s, const structur& blk) {
  constexpr std::string_view sub = "process_struct_blockage";
  if (gen_string::is_blank(blk.width_file) && gen_string::is_blank(blk.blockage_file)) return;
  if (!fvstruct_detail::create(s.blockage, sub, "Allocate error")) return;
  fvstruct_blockage& b = *s.blockage;
  if (!gen_string::is_blank(blk.width_file)) {
    fvfile_mod::csvread_r(blk.width_file, {"Z", "WIDTH"}, b.width_table, both_columns);
    if (fverror_mod::failed(sub)) return;
    // Both columns are lengths, so the whole table is converted in one go. In the blockage table
    // below only Z is, and its fractions must stay unscaled.
    fvstruct_detail::metric_lengths(std::span<float>(b.width_table.data(), static_cast<size_t>(b.width_table.size())));
    b.width_z = table_row(b.width_table, 1);
    b.width_w = table_row(b.width_table, 2);
  }
  if (!gen_string::is_blank(blk.blockage_file)) {
    fvfile_mod::csvread_r(blk.blockage_file, {"Z", "FRAC"}, b.frac_table, both_columns);
    if (fverror_mod::failed(sub)) return;
    for (int32_t j = 1; j <= count_of(b.frac_table); ++j) b.frac_table(1, j) = metric_length(b.frac_table(1, j));
    b.frac_z = table_row(b.frac_table, 1);
    b.frac_f = table_row(b.frac_table, 2);
  }
}

void process_struct_energy(fvstruct& s, const structur& blk) {
  constexpr std::string_view sub = "process_struct_energy";
  const std::string key = gen_string::upper_s(gen_string::strtrim(blk.energy_loss_function));
  // An empty or NONE key leaves s.energy_loss unset, so its presence alone tells that a loss was
  // requested.
  if (key == "NONE" || key.empty()) return;
  if (!fvstruct_detail::create(s.energy_loss, sub)) return;
  fvstruct_energy_loss& e = *s.energy_loss;
  if (key == "COEFFICIENT") {
    e.etype = 1;
    e.coef = blk.form_loss_coefficient;
  } else if (key == "TABLE") {
    e.etype = 2;
    e.loss_file = blk.energy_loss_file;
    fvfile_mod::csvread_r(e.loss_file, {"Q", "DH"}, e.loss_table, both_columns);
    if (fverror_mod::failed(sub)) return;
    for (int32_t j = 1; j <= count_of(e.loss_table); ++j) {
      // The two columns need different factors: Q is a volume per time and DH a length. The
      // separate columns are taken after this loop so that they hold metric values.
      e.loss_table(1, j) = fvstruct_detail::metric_volume(e.loss_table(1, j));
      e.loss_table(2, j) = metric_length(e.loss_table(2, j));
    }
    e.loss_q = table_row(e.loss_table, 1);
    e.loss_dh = table_row(e.loss_table, 2);
  } else {
    fverror_mod::fverr(sub, "Unrecognised structure energy loss specification");
  }
}

void process_scalar_function(fvstruct& s, const structur& blk) {
  constexpr std::string_view sub = "process_scalar_function";
  const int32_t nc = std::max(fvglobal_mod::nu - 3, 0);
  try {
    s.scal.emplace();
    s.scal->cmin.allocate(nc);
    s.scal->cmax.allocate(nc);
    s.scal->cfact.allocate(nc);
    s.scal->cout.allocate(nc);
  } catch (const std::bad_alloc&) {
    fverror_mod::fverr(sub, "allocate error");
    return;
  }
  fvstruct_scal& sc = *s.scal;
  // With no constituents there is nothing to limit or scale, so the function selection and the
  // check for a series are skipped as well.
  if (nc == 0) return;
  for (int32_t k = 1; k <= nc; ++k) {
    const size_t i = static_cast<size_t>(k - 1);
    // The length of scal_fact decides for all three lists, so min_conc and max_conc must be at
    // least as long. Constituents past its end get a minimum of 0, no practical maximum and a
    // factor of 1.
    const bool listed = i < blk.scal_fact.size();
    sc.cmin(k) = listed ? blk.min_conc[i] : 0.0f;
    sc.cmax(k) = listed ? blk.max_conc[i] : huge_r;
    sc.cfact(k) = listed ? blk.scal_fact[i] : 1.0f;
  }
  const std::string key = gen_string::upper_s(gen_string::strtrim(blk.scalar_function));
  // Any other text, blank included, selects function 1 and raises no error.
  sc.sfunc = key == "TIMESERIES" ? 2 : key == "SCALE_FACTOR" ? 3 : key == "TREATMENT" ? 4 : 1;
  // A prescribed outflow needs its series.
  if (sc.sfunc == 2 && s.flux && !s.flux->scal_ts) {
    fverror_mod::fverr(sub, "Scalar function TIMESERIES requires a SCALAR FILE");
  }
}

void process_source_sink(fvstruct& s, const fvcell_type::fvcell& cell) {
  constexpr std::string_view sub = "process_source_sink";
  if (count_of(s.zn) < 1) {
    fverror_mod::fverr(sub, "Zone component must first be allocated.");
    return;
  }
  int32_t m = 0;
  // Source terms are kept per layer, so m adds up the layers of the first zone's cells. Two cells
  // with 5 and 8 layers give 13 columns of NU values.
  for (int32_t j = 1; j <= s.zn(1).ncells; ++j) m += cell.NL(s.zn(1).cells(j));
  try {
    s.ss.emplace();
    s.ss->src.allocate(cell.NU, m);
  } catch (const std::bad_alloc&) {
    fverror_mod::fverr(sub, "Allocate error");
  }
}

void process_zb_adjust(fvstruct& s, const structur& blk, const fvcell_type::fvcell& cell,
                       const fvgeo_type::fvmesh& mesh) {
  constexpr std::string_view sub = "process_zb_adjust";
  if (count_of(s.zn) < 1) {
    fverror_mod::fverr(sub, "Structure 'zone' component must be constructed.");
    return;
  }
  // The location type is set here rather than by the caller, once a zone is known to exist.
  s.loc_type = LOC_ZB_ADJUST;
  const fvstruct_zone& z = s.zn(1);
  try {
    s.adjust_zb.emplace();
    s.adjust_zb->zb0.allocate(z.ncells);
    s.adjust_zb->zb1.allocate(z.ncells);
  } catch (const std::bad_alloc&) {
    fverror_mod::fverr(sub, "allocate error");
    return;
  }
  fvstruct_adjust_zb& a = *s.adjust_zb;
  const std::string key = gen_string::upper_s(gen_string::strtrim(blk.bed_adjust));
  // Text that matches none of the four keys means type 5, where the beds come from the bathymetry
  // database.
  a.zbtype = key == "ZB_ADJUST" ? 1 : key == "DZB_ADJUST" ? 2 : key == "ZB" ? 3 : key == "DZB" ? 4 : 5;
  if (a.zbtype == 5) {
    fvstruct_detail::read_bathy_database(a, blk.bathy_database, z, cell, mesh);
    if (fverror_mod::failed(sub)) return;
  }
  // Until a control sets a target the cells keep their own beds: a structure that is due copies
  // its targets into the cells whether or not a control has moved them.
  for (int32_t i = 1; i <= z.ncells; ++i) {
    a.zb0(i) = cell.Zb(z.cells(i));
    a.zb1(i) = a.zb0(i);
  }
  const float v = metric_length(blk.properties[0]);
  // Type 3 puts every cell at the same level v, while type 4 shifts each cell's own bed by v: a
  // bed at -2.0 m with v = 0.5 m goes to -1.5 m. The loop above must run first, as type 4 adds to
  // the copied bed. The remaining types do not use v.
  if (a.zbtype == 3) {
    a.zb0.fill(v);
    a.zb1.fill(v);
  } else if (a.zbtype == 4) {
    for (int32_t i = 1; i <= z.ncells; ++i) {
      a.zb0(i) += v;
      a.zb1(i) = a.zb0(i);
    }
  }
}

void process_destrat(fvstruct& s, const structur& blk, const fvcell_type::fvcell& cell) {
  constexpr std::string_view sub = "process_destrat";
  if (count_of(s.zn) < 1) {
    fverror_mod::fverr(sub, "Structure 'zone' component must be constructed.");
    return;
  }
  const fvstruct_zone& z = s.zn(1);
  // The unit acts on the column of the zone's first cell.
  if (z.ncells < 1) {
    fverror_mod::fverr(sub, "Destratification zone holds no cell.");
    return;
  }
  const int32_t nu = cell.NU;
  try {
    s.destrat.emplace();
    fvstruct_destrat& d = *s.destrat;
    d.nlay = cell.NL(z.cells(1));
    d.ent.allocate(nu, d.nlay);
    d.det.allocate(nu, d.nlay);
    d.sal.allocate(d.nlay);
    d.temp.allocate(d.nlay);
    d.rho.allocate(d.nlay);
    // These two arrays have one entry more than there are layers, so 10 layers need 11.
    d.z.allocate(d.nlay + 1);
    d.p.allocate(d.nlay + 1);
    d.cp.allocate(std::max(nu - 3, 0));
  } catch (const std::bad_alloc&) {
    fverror_mod::fverr(sub, "Allocate error");
    return;
  }
  fvstruct_destrat& d = *s.destrat;
  // The unit type arrives in the bed_adjust field of the block, and BUBBLER is the one accepted
  // value.
  if (gen_string::fit(gen_string::upper_s(gen_string::strtrim(blk.bed_adjust)), 30) != "BUBBLER") {
    fverror_mod::fverr(sub, "Unrecognised destratification unit type");
    return;
  }
  d.dtype = 1;
  const auto& p = blk.properties;
  // p[2] is left out because it becomes the port count below, so indices shift by one after it:
  // props[2] is the fourth value of the block.
  d.props = {metric_length(p[0]), fvstruct_detail::metric_volume(p[1]), p[3], p[4], p[5], p[6]};
  // The fraction is cut off and at least one port is kept: 2.9 gives 2, and 0 or the unset -9999
  // gives 1.
  d.nport = std::max(1, static_cast<int32_t>(p[2]));
  // The loop starts at 1 because the first property may be negative. A value left at its default
  // of -9999 is still negative after conversion, so this also catches properties that were never
  // given.
  for (size_t k = 1; k < d.props.size(); ++k) {
    if (d.props[k] < 0.0f) {
      fverror_mod::fverr(sub, "Bubbler properties have not been correctly specified.");
      return;
    }
  }
  // A plume needs air, entrainment and a release fraction; without them its mixing fractions
  // are undefined or a stalled plume never moves on.
  for (size_t k = 1; k < d.props.size(); ++k) {
    if (d.props[k] <= 0.0f) {
      fverror_mod::fverr(sub, "Bubbler properties 2, 4, 5, 6 and 7 must be greater than 0.");
      return;
    }
  }
}

}  // namespace fvstruct_mod
