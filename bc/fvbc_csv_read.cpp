// CSV boundary-data reader: data items, column names, scale/offset/defaults, the table and its
// time axis, imperial conversion, and the vertical-distribution table of the layered sources.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "bc/fvbc_mod.hpp"
#include "control/fvctrl_type.hpp"
#include "foundation/fortran_io.hpp"
#include "foundation/fverror_mod.hpp"
#include "foundation/fvfile_mod_csv.hpp"
#include "foundation/fvglobal_mod.hpp"
#include "foundation/fvlog_mod.hpp"
#include "foundation/gen_string.hpp"
#include "foundation/value_bounds.hpp"
#include "foundation/util_gen_mod_sort.hpp"
#include "foundation/util_gen_mod_time.hpp"
#include "solver/fvcell_type.hpp"

namespace fvbc_mod {

namespace {

constexpr std::string_view sub = "init_bc_csv";
constexpr size_t max_columns = 100;
constexpr double flow_ft3_to_m3 = 0.028316847641901045;
constexpr double level_ft_to_m = 0.30480000376701355;

using fvbc_type::fvbc;

/// Names of the transported scalars, in vector order, each with a prefix and a suffix.
void scalar_names(std::vector<std::string>& out, const std::string& prefix, const std::string& suffix,
                  bool with_sal_temp, std::string_view sal, std::string_view temp) {
  using gen_string::int2str_s;
  if (with_sal_temp && fvglobal_mod::incl_sal[0]) out.push_back(prefix + std::string(sal) + suffix);
  if (with_sal_temp && fvglobal_mod::incl_temp[0]) out.push_back(prefix + std::string(temp) + suffix);
  for (int32_t n = 1; n <= fvglobal_mod::nsed; ++n) out.push_back(prefix + "SED_" + int2str_s(n) + suffix);
  for (int32_t n = 1; n <= fvglobal_mod::ntrace; ++n)
    out.push_back(prefix + "TRACE_" + int2str_s(n) + suffix);
  for (int32_t n = 1; n <= fvglobal_mod::nwq; ++n) out.push_back(prefix + "WQ_" + int2str_s(n) + suffix);
}

void plain(std::vector<std::string>& out) { scalar_names(out, "", "", true, "SAL", "TEMP"); }
void paired(std::vector<std::string>& out) {
  std::vector<std::string> p;
  plain(p);
  for (const auto& n : p) {
    out.push_back(n + "_A");
    out.push_back(n + "_B");
  }
}
void flux(std::vector<std::string>& out) { scalar_names(out, "FLUX_", "", true, "SAL", "HEAT"); }
void bed_flux(std::vector<std::string>& out) {
  for (int32_t n = 1; n <= fvglobal_mod::nsed; ++n) out.push_back("FLUX_SED_" + gen_string::int2str_s(n));
}

/// Types whose table has no time column.
bool untimed(int32_t code) { return code == 113 || code == 601 || code == 651; }
/// Layered sources that may carry a vertical-distribution table.
bool distributed(int32_t code) {
  switch (code) {
    case 301:
    case 302:
    case 304:
    case 305:
    case 351:
    case 352:
    case 354:
    case 355:
    case 701:
    case 702:
    case 704:
    case 705:
      return true;
    default:
      return false;
  }
}

/// The list joined by sep, cut to the 200 characters of the log buffer.
std::string joined(const std::vector<std::string>& names, std::string_view sep) {
  std::string s;
  for (size_t i = 0; i < names.size(); ++i) {
    if (i > 0) s += sep;
    s += gen_string::strtrim(names[i]);
  }
  return gen_string::fit(s, 200);
}

std::string joined_values(const fv::farray<float>& v) {
  std::string s;
  for (int64_t i = 1; i <= v.size(); ++i) {
    if (i > 1) s += ",";
    s += fortran_io::edit_es(v(i), 9, 2);
  }
  return s;
}

/// Rows (data columns) r of the table times factor, in single precision through a double product.
void convert_row(fv::farray<float, 2>& x, int64_t r, double factor) {
  if (r > x.extent(1)) return;
  for (int64_t j = 1; j <= x.extent(2); ++j)
    x(r, j) = static_cast<float>(static_cast<double>(x(r, j)) * factor);
}

/// Sum of the layer counts of the cell part.
int64_t layer_columns(const fvbc& bc) {
  int64_t s = 0;
  if (bc.cell) {
    for (int64_t i = 1; i <= bc.cell->nl.size(); ++i) s += bc.cell->nl(i);
  }
  return s;
}
int64_t cell_count(const fvbc& bc) { return bc.cell ? bc.cell->ncell : 0; }
int32_t first_nface(const fvbc& bc) { return bc.ns.size() > 0 ? bc.ns(1).nface : 0; }
int32_t first_nface3(const fvbc& bc) { return bc.ns.size() > 0 ? bc.ns(1).nface3 : 0; }

/// Name the data items of the code and size the current values; false for an unknown code.
bool make_items(fvbc& bc, int32_t ncol, int32_t L) {
  const int32_t nu = fvglobal_mod::nu, code = bc.code;
  const std::string cur = "current timestep data values";
  auto items2 = [&](std::initializer_list<const char*> names) {
    bc.dat2d.allocate(static_cast<int64_t>(names.size()));
    int64_t k = 0;
    for (const char* n : names) bc.dat2d(++k).name = n;
  };
  auto item1 = [&](int64_t n) {
    bc.dat1d.allocate(1);
    bc.dat1d(1).name = cur;
    bc.dat1d(1).x.allocate(n);
  };
  if (code >= 101 && code <= 105) {
    items2({cur.c_str(), "csv file timeseries data"});
    if (code == 101) {
      bc.dat2d(1).x.allocate(nu - 2, first_nface(bc));
    } else {
      bc.dat2d(1).x.allocate(nu, first_nface3(bc));
    }
  } else if (code == 113) {
    items2({cur.c_str(), "stage-discharge relationship"});
    bc.dat2d(1).x.allocate(nu - 2, first_nface(bc));
  } else if ((code >= 201 && code <= 299) || code == 401) {
    item1(code == 401 ? ncol + 1 : ncol - 1);
    items2({"csv file timeseries data"});
  } else if (code == 303 || code == 353 || code == 703) {
    items2({cur.c_str(), "csv file timeseries data"});
    bc.dat2d(1).x.allocate(fvglobal_mod::nsed, code == 353 ? cell_count(bc) : 1);
  } else if (distributed(code)) {
    items2({cur.c_str(), "csv file timeseries data", "vertical distribution data"});
    const bool poly = code >= 351 && code <= 355;
    const int64_t cols = poly ? layer_columns(bc) : L;
    switch (code % 10) {
      case 1:
        bc.dat2d(1).x.allocate(nu - 2, cols);
        break;
      case 2:
        bc.dat2d(1).x.allocate(nu - 3, cols);
        break;
      case 4:
        bc.dat2d(1).x.allocate(2, cols);
        break;
      default:
        bc.dat2d(1).x.allocate(1, poly ? cell_count(bc) + cols : L + 1);
        break;  // layer faces
    }
  } else if (code == 601 || code == 651) {
    item1(ncol);
    items2({"csv file profile data"});
  } else {
    return false;
  }
  return true;
}

}  // namespace

/// The columns (1-based positions of the family's default list) a boundary cannot do without:
/// the flow, level, wind, rate or position it is about.  A missing scalar column, the velocities
/// of OBC and the rain temperature may stay NaN; the cyclone track is left to its own checks.
std::vector<int32_t> required_columns(int32_t code) {
  switch (code) {
    case 101: case 102: case 104: case 202: case 204: case 205: case 206: case 207: case 208:
    case 209: case 210: case 211: case 212: case 301: case 351: case 305: case 355:
      return {2};
    case 103: case 201: case 304: case 354: case 702: case 703:
      return {2, 3};
    case 113:
      return {1, 2};
    case 601: case 651:
      return {1};
    case 701: case 705:
      return {2, 3, 4};
    case 704:
      return {2, 3, 4, 5};
    default:
      return {};
  }
}

namespace {

/// What a boundary does with a scalar its file does not give (NaN in the table): the readers of
/// the current values treat NaN as "not prescribed".  Empty for the boundaries whose readers would
/// put the NaN into the cells.
/// Number of scalar columns at the end of the family's default column list.
int32_t scalar_column_count(int32_t code) {
  const int32_t plain = (fvglobal_mod::incl_sal[0] ? 1 : 0) + (fvglobal_mod::incl_temp[0] ? 1 : 0) +
                        fvglobal_mod::nsed + fvglobal_mod::ntrace + fvglobal_mod::nwq;
  switch (code) {
    case 101: case 102: case 104: case 105: case 202: case 301: case 351: case 601: case 651: case 701:
    case 302: case 352: case 702:
      return plain;
    case 103:
      return 2 * plain;
    case 303: case 353: case 703:
      return fvglobal_mod::nsed;
    default:
      return 0;
  }
}

std::string absent_scalar_effect(int32_t code) {
  switch (code) {
    case 101: case 301: case 351: case 701:
      return "water entering through it carries none (a concentration of 0)";
    case 102: case 103: case 104: case 105:
      return "it takes the value of the cells inside the boundary";
    case 302: case 352: case 702: case 303: case 353: case 703:
      return "it adds none";
    default:
      return {};
  }
}

}  // namespace

namespace {

std::string number(float v) { return gen_string::strtrim(gen_string::real2str_s(v)); }

/// A stage-discharge table takes the sign of a flow boundary (positive into the model).  A table
/// whose inflow rises with the level feeds a rising level with more water: the boundary fills the
/// model without bound.  Such a table is a rating written as outflow, refused with its way out.
bool check_rating(const fvbc& bc, const fv::farray<float, 2>& table) {
  const int64_t n = table.extent(2);
  std::vector<int64_t> order(static_cast<size_t>(n));
  for (int64_t r = 0; r < n; ++r) order[static_cast<size_t>(r)] = r + 1;
  std::stable_sort(order.begin(), order.end(), [&](int64_t a, int64_t b) { return table(1, a) < table(1, b); });
  // The lowest flow at any level below each row: a positive flow above it rises with the level.
  float lowest = std::numeric_limits<float>::infinity(), h_low = 0.0f;
  for (size_t k = 0; k < order.size(); ++k) {
    const int64_t r = order[k];
    const float h = table(1, r), q = table(2, r);
    if (k > 0 && q > 0.0f && q > lowest && h > h_low) {
      fverror_mod::fverr(sub, "Q rises with H in boundary data file " + bc.file + " of the HQ boundary, to " +
                                  number(q) + " m3/s into the model at H = " + number(h) +
                                  " m: flows into the model are positive, so this rating would fill the model "
                                  "without bound; a rating curve gives the outflow: write its Q negative, "
                                  "falling as H rises (" + number(-q) + " at H = " + number(h) + ")");
      return false;
    }
    if (q < lowest) {
      lowest = q;
      h_low = h;
    }
  }
  return true;
}

}  // namespace

/// Columns absent from the file without a BC DEFAULT: a column the boundary cannot do without
/// (the flow, level, wind, rate or position it is about) is refused, and so is a scalar of a
/// boundary whose readers would put its NaN into the cells (QG, CP); any other absent scalar is
/// not prescribed, which the warning says.  False after an error.
bool check_missing_columns(fvbc& bc, const std::vector<std::string>& header, bool timed) {
  const int32_t code = bc.code, ncol = static_cast<int32_t>(header.size());
  std::vector<bool> found(header.size(), false);
  fvfile_mod::csv_checkhead(bc.file, header, false, &found);
  if (fverror_mod::failed(sub)) return false;
  const std::vector<int32_t> required = required_columns(code);
  const int32_t first_scalar = static_cast<int32_t>(default_csv_header(code).size()) -
                               static_cast<int32_t>(scalar_column_count(code)) + 1;
  for (int32_t col = 1; col <= ncol; ++col) {
    if (found[static_cast<size_t>(col - 1)]) continue;
    const int32_t k = timed ? col - 1 : col;  // its entry of the defaults
    if (code != 113 && k >= 1 && !std::isnan(bc.defaults(k))) continue;
    const std::string name = gen_string::upper_s(gen_string::strtrim(header[static_cast<size_t>(col - 1)]));
    const bool needed = std::find(required.begin(), required.end(), col) != required.end();
    const bool scalar = col >= first_scalar && scalar_column_count(code) > 0;
    // The names the file does have show a misspelt or renamed column at once.
    const auto not_found = [&] {
      return name + " column not found in boundary data file " + bc.file + " (" +
             fvfile_mod::csv_columns_found(bc.file) + ")";
    };
    if (needed) {
      fverror_mod::fverr(sub, not_found());
      return false;
    }
    if (!scalar) continue;
    const std::string effect = absent_scalar_effect(code);
    if (effect.empty()) {
      fverror_mod::fverr(sub, not_found() + ": a " +
                                  gen_string::trim_right(bc.type) +
                                  " boundary needs every scalar (give the column or a BC DEFAULT)");
      return false;
    }
    fverror_mod::fvwarn(name + " is not given by boundary data file " + bc.file + " of the " +
                        gen_string::trim_right(bc.type) + " boundary: " + effect +
                        " (give the column or a BC DEFAULT to prescribe it)");
  }
  return true;
}

std::vector<std::string> default_csv_header(int32_t code) {
  std::vector<std::string> h;
  auto fixed = [&](std::initializer_list<const char*> names) {
    for (const char* n : names) h.emplace_back(n);
  };
  switch (code) {
    case 101:
      fixed({"TIME", "Q"});
      plain(h);
      break;
    case 102:
      fixed({"TIME", "WL"});
      plain(h);
      break;
    case 103:
      fixed({"TIME", "WL_A", "WL_B"});
      paired(h);
      break;
    case 104:
      fixed({"TIME", "WL", "U", "V"});
      plain(h);
      break;
    case 105:
      fixed({"TIME"});
      plain(h);
      break;
    case 113:
      fixed({"H", "Q"});
      break;
    case 201:
      fixed({"TIME", "W10_X", "W10_Y"});
      break;
    case 202:
      fixed({"TIME", "Q/A"});
      plain(h);
      break;
    case 204:
      fixed({"TIME", "PRECIP", "PRECIP_TEMP"});
      break;
    case 205:
      fixed({"TIME", "AIR_TEMP"});
      break;
    case 206:
      fixed({"TIME", "REL_HUM"});
      break;
    case 207:
      fixed({"TIME", "SW_RAD"});
      break;
    case 208:
      fixed({"TIME", "LW_RAD"});
      break;
    case 209:
      fixed({"TIME", "CLOUD"});
      break;
    case 210:
      fixed({"TIME", "LW_NET"});
      break;
    case 211:
      fixed({"TIME", "SURF_TEMP"});
      break;
    case 212:
      fixed({"TIME", "SNOW"});
      break;
    case 301:
    case 351:
      fixed({"TIME", "Q"});
      plain(h);
      break;
    case 302:
    case 352:
      fixed({"TIME"});
      flux(h);
      break;
    case 303:
    case 353:
      fixed({"TIME"});
      bed_flux(h);
      break;
    case 304:
    case 354:
      fixed({"TIME", "FORCEX", "FORCEY"});
      break;
    case 305:
    case 355:
      fixed({"TIME", "TKE_RATE"});
      break;
    case 401:
      fixed({"TIME", "X", "Y", "P0", "PA", "RMAX", "B", "RHOA", "KM", "THETMAX", "DELTAFM", "WBGX", "WBGY"});
      break;
    case 601:
    case 651:
      fixed({"DEPTH"});
      plain(h);
      break;
    case 701:
      fixed({"TIME", "X", "Y", "Q"});
      plain(h);
      break;
    case 702:
      fixed({"TIME", "X", "Y"});
      flux(h);
      break;
    case 703:
      fixed({"TIME", "X", "Y"});
      bed_flux(h);
      break;
    case 704:
      fixed({"TIME", "X", "Y", "FORCEX", "FORCEY"});
      break;
    case 705:
      fixed({"TIME", "X", "Y", "TKE_RATE"});
      break;
    default:
      break;
  }
  return h;
}

void init_bc_csv(fvbc& bc, const fvctrl_type::boundary& block, const fvcell_type::fvcell& cell) {
  using gen_string::int2str_s;
  const int32_t code = bc.code;
  const std::vector<std::string> names = default_csv_header(code);
  const auto ncol = static_cast<int32_t>(names.size());
  const bool timed = !untimed(code);

  // The block's column lists hold 100 entries: more columns cannot be named or scaled.
  if (names.size() > max_columns) {
    fverror_mod::fverr(sub, "Boundary type " + bc.type + " needs " + int2str_s(ncol) +
                                " data columns; at most 100 are supported");
    return;
  }
  // 1. Data items and current values.
  try {
    if (names.empty() || !make_items(bc, ncol, cell.NL_max)) {
      fverror_mod::fverr(sub, "Unexpected bc type");
      return;
    }
  } catch (const std::bad_alloc&) {
    fverror_mod::fverr(sub, "allocate error");
    return;
  }

  // 2-4. Column names and per-column settings.
  const int32_t n = timed ? ncol - 1 : ncol;
  try {
    bc.header.allocate(ncol);
    bc.offsets.allocate(n);
    bc.scales.allocate(n);
    bc.defaults.allocate(n);
  } catch (const std::bad_alloc&) {
    fverror_mod::fverr(sub, "allocate error");
    return;
  }
  std::vector<std::string> header(names.size());
  for (int32_t i = 1; i <= ncol; ++i) {
    const std::string& given = block.bc_header[static_cast<size_t>(i - 1)];
    header[static_cast<size_t>(i - 1)] =
        gen_string::is_blank(given) ? names[static_cast<size_t>(i - 1)] : gen_string::adjustl(given);
    bc.header(i) = header[static_cast<size_t>(i - 1)];
  }
  fvlog_mod::message("BC variable name/s = " + joined(names, ", "), "(a)");
  fvlog_mod::message("BC file header/s = " + joined(header, ", "), "(a)");

  // 6. Reference time and units of the time axis.
  if (timed) {
    if (block.bc_reference_time > -9e99) bc.tref = block.bc_reference_time;
    if (!gen_string::is_blank(block.bc_time_units)) bc.tunits = gen_string::trim_right(block.bc_time_units);
    fvlog_mod::message("BC reference time = " + util_gen_mod::convert_time_out(bc.tref, fvglobal_mod::tform),
                       "(a)");
    fvlog_mod::message("BC time units = " + gen_string::trim_right(bc.tunits), "(a)");
  }

  // 7. Offsets, scales, defaults.
  for (int32_t k = 1; k <= n; ++k) {
    bc.offsets(k) = block.bc_offset[static_cast<size_t>(k - 1)];
    bc.scales(k) = block.bc_scale[static_cast<size_t>(k - 1)];
    bc.defaults(k) = block.bc_default[static_cast<size_t>(k - 1)];
  }
  fvlog_mod::message("BC variable offset/s = " + joined_values(bc.offsets), "(a)");
  fvlog_mod::message("BC variable scale/s = " + joined_values(bc.scales), "(a)");
  fvlog_mod::message("BC variable default/s = " + joined_values(bc.defaults), "(a)");

  // 9. The table.
  const bool profile = code == 601 || code == 651;
  const bool in_dat1 = (code >= 201 && code <= 299) || code == 401 || profile;
  fv::farray<float, 2>& table = in_dat1 ? bc.dat2d(1).x : bc.dat2d(2).x;
  fvfile_mod::csvread_options<float> opt;
  if (timed) {
    opt.t = &bc.time;
    opt.tfmt = fvglobal_mod::tform;
    opt.tref = fvglobal_mod::tzero;
  }
  if (code != 113) opt.defaults = std::span<const float>(bc.defaults.data(), static_cast<size_t>(n));
  // The model runs on these values: an empty field without a BC DEFAULT, or a NaN or infinite
  // value, stops here with the file, row and column rather than in the time loop.
  opt.strict = true;
  fvfile_mod::csvread_r(bc.file, header, table, opt);
  if (fverror_mod::failed(sub)) return;
  if (!check_missing_columns(bc, header, timed)) return;

  // 10. Scale and offset (the cyclone track is used as read).
  if (code != 401) {
    for (int64_t r = 1; r <= table.extent(2); ++r) {
      for (int64_t k = 1; k <= std::min<int64_t>(table.extent(1), n); ++k) {
        table(k, r) = table(k, r) * bc.scales(k) + bc.offsets(k);
      }
    }
  }

  // A BC SCALE or BC OFFSET can take a value out of the range of the model's numbers.
  for (int64_t r = 1; r <= table.extent(2); ++r) {
    for (int64_t k = 1; k <= std::min<int64_t>(table.extent(1), n); ++k) {
      const float v = table(k, r);
      const bool given = !std::isnan(v) || !std::isnan(bc.defaults(k));  // NaN only where a column is absent
      if (std::isinf(v) || (std::isnan(v) && given)) {
        fverror_mod::fverr(sub, "The BC SCALE and BC OFFSET of column " +
                                    gen_string::upper_s(gen_string::strtrim(header[static_cast<size_t>(timed ? k : k - 1)])) +
                                    " make row " + int2str_s(r) + " of boundary data file " + bc.file +
                                    " a value that is not a finite number");
        return;
      }
    }
  }

  // A salinity, a temperature, a level, a speed or a sediment concentration no water has: a
  // typing or unit error that would overflow the density and the fluxes of the cells the
  // boundary feeds (a level of 1e20 m gave NaN in the first step).
  for (int64_t k = 1; k <= std::min<int64_t>(table.extent(1), n); ++k) {
    const std::string col = gen_string::upper_s(gen_string::strtrim(header[static_cast<size_t>(timed ? k : k - 1)]));
    for (int64_t r = 1; r <= table.extent(2); ++r) {
      const float v = table(k, r);
      const char* rule = value_bounds::column_rule(col, v);
      if (rule == nullptr) continue;
      fverror_mod::fverr(sub, "Column " + col + " of boundary data file " + bc.file + " holds " +
                                  gen_string::value_text(v) + " in row " + int2str_s(r) + ": " + rule);
      return;
    }
  }

  // 11. Imperial input: flows and levels to metric.
  if (fvglobal_mod::is_imperial) {
    switch (code) {
      case 101:
      case 301:
      case 351:
        convert_row(table, 1, flow_ft3_to_m3);
        break;
      case 701:
        convert_row(table, 3, flow_ft3_to_m3);
        break;
      case 113:
        convert_row(table, 2, flow_ft3_to_m3);
        convert_row(table, 1, level_ft_to_m);
        break;
      case 102:
      case 104:
      case 204:
        convert_row(table, 1, level_ft_to_m);
        break;
      case 103:
        convert_row(table, 1, level_ft_to_m);
        convert_row(table, 2, level_ft_to_m);
        break;
      default:
        break;
    }
  }

  if (code == 113 && !check_rating(bc, table)) return;

  // 12. Time axis in model seconds.
  if (timed) {
    if (bc.time.size() < 1) {
      fverror_mod::fverr(sub, "No data records in boundary data file " + bc.file);
      return;
    }
    std::span<double> t(bc.time.data(), static_cast<size_t>(bc.time.size()));
    if (!util_gen_mod::issorted_d(t, true)) {
      fverror_mod::fverr(sub, "TIME column must be monotonically increasing in file " + gen_string::trim_right(bc.file) +
                                  util_gen_mod::order_break_d(t, true));
      return;
    }
    convert_bc_time(t, bc.tunits);
    const double shift = bc.tref - fvglobal_mod::tzero;
    for (double& v : t) v += shift;
  }

  // 13. Vertical distribution of the layered sources.
  if (distributed(code) && !gen_string::is_blank(bc.vfile)) {
    static constexpr const char* coord[] = {"ELEVATION", "DEPTH", "SIGMA", "HEIGHT"};
    if (bc.vcoord < 0 || bc.vcoord > 3) {
      fverror_mod::fverr(sub, "Unknown vertical coordinate type " + int2str_s(bc.vcoord));
      return;
    }
    const std::string cname = coord[bc.vcoord];
    fvlog_mod::message("Vertical Distribution Type=" + int2str_s(bc.vcoord) + " (" + cname + ")", "(a)");
    fv::farray<float, 2>& vd = bc.dat2d(3).x;
    fvfile_mod::csvread_r(bc.vfile, {cname, "WEIGHT"}, vd);
    if (fverror_mod::failed(sub)) return;
    if (std::any_of(vd.begin(), vd.end(), [](float v) { return std::isnan(v); })) {
      fverror_mod::fverr(sub, "Error processing vertical distribution file. NaN detected.");
      return;
    }
    if (fvglobal_mod::is_imperial && bc.vcoord != 2) convert_row(vd, 1, level_ft_to_m);
  }
}

void convert_bc_time(std::span<double> times, std::string_view units) {
  const std::string u = gen_string::trim_right(units);
  double mult = 1.0, div = 1.0;
  if (u == "DAYS") {
    mult = 24.0;
  } else if (u == "MINUTES") {
    div = 60.0;
  } else if (u == "SECONDS") {
    div = 3600.0;
  } else {
    return;
  }
  for (double& v : times) v = v * mult / div;
}

}  // namespace fvbc_mod
