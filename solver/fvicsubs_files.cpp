// Initial-condition files: CSV tables of values per 2D cell, per layer cell and per 2D cell of ice,
// and a depth profile of the scalars applied to every column.
//
// The 2D and 3D tables give, per row, a cell ID (a 2D cell's element id as the mesh file gives
// it, a layer cell's number), the water level and the primitive values of
// conserved components 2..NU (velocities, then the simulated scalars) in vector order; the state
// takes depth times each value.  An empty ID repeats the previous row's.  Checks beyond the
// layout, because a bad file would otherwise start the run from a silently wrong state:
//  - a NaN velocity, scalar or profile value is refused, naming the file and line (a NaN water
//    level keeps the cell's depth, and a NaN ice value keeps the ice value, by design);
//  - in a 3D table all rows of one column must give the same water level, since the depth is the
//    column's: the first level given sets the depth of every layer cell of the column (the
//    values of layer cells without a row are kept as concentrations).
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <utility>
#include <vector>

#include "foundation/fverror_mod.hpp"
#include "foundation/fvfile_mod_csv.hpp"
#include "foundation/fvglobal_mod.hpp"
#include "foundation/gen_string.hpp"
#include "foundation/util_gen_mod_interp.hpp"
#include "foundation/value_bounds.hpp"
#include "solver/fvicsubs_mod.hpp"

namespace fvicsubs_mod {
namespace {

constexpr float depth_floor = 1.1920929e-7f;  // 2^-23
constexpr float near_dry = 1.1920929e-5f;     // 100 * 2^-23
constexpr double ft_to_m = static_cast<double>(0.3048f);

/// "SAL", "TEMP", "SED_n", "TRACE_n", "WQ_n" of the simulated scalars, in vector order.
std::vector<std::string> scalar_columns() {
  std::vector<std::string> c;
  if (fvglobal_mod::incl_sal[0]) c.emplace_back("SAL");
  if (fvglobal_mod::incl_temp[0]) c.emplace_back("TEMP");
  const auto numbered = [&c](const char* stem, int32_t n) {
    for (int32_t k = 1; k <= n; ++k) c.push_back(stem + gen_string::int2str_s(k));
  };
  // a family counts only where the layout places it
  numbered("SED_", fvglobal_mod::jsed1 > 0 ? fvglobal_mod::nsed : 0);
  numbered("TRACE_", fvglobal_mod::jtra1 > 0 ? fvglobal_mod::ntrace : 0);
  numbered("WQ_", fvglobal_mod::jwq1 > 0 ? fvglobal_mod::nwq : 0);
  return c;
}

/// Read the named columns with NaN for the ID and 0 for the first hundred value columns.
void read_cell_table(std::string_view fname, const std::vector<std::string>& cols,
                     fv::farray<float, 2>& dat) {
  std::vector<float> defaults(cols.size(), std::numeric_limits<float>::quiet_NaN());
  for (size_t k = 1; k < defaults.size() && k < 100; ++k) defaults[k] = 0.0f;
  fvfile_mod::csvread_options<float> opt;
  opt.defaults = defaults;
  fvfile_mod::csvread_r(fname, cols, dat, opt);
}

/// The text of an ID value as the messages show it.
std::string id_text(double v) {
  if (std::isnan(v)) return "NaN";
  if (std::fabs(v) < 2.0e9) return gen_string::int2str_s(static_cast<int64_t>(std::trunc(v)));
  return gen_string::strtrim(gen_string::real2str_s(static_cast<float>(v)));
}

/// ": file <name>, line <n>" of data row r (the header is line 1).
std::string where(std::string_view fname, int64_t r) {
  return ": file " + gen_string::trim_right(fname) + ", line " + gen_string::int2str_s(r + 1);
}

/// The cells a table's IDs name: 2D cells by the mesh's element ids (as the mesh file gives
/// them, in any order), layer cells by their number 1..n.
class cell_ids {
 public:
  /// Layer cells 1..n.
  explicit cell_ids(int32_t n) : n_(n) {}
  /// The columns 1..n by their element ids ids(1..n).
  cell_ids(const fv::farray<int32_t>& ids, int32_t n) : n_(n), mesh_ids_(true) {
    // Meshes mostly number their elements 1..n in order: then an ID is its cell, and a million
    // cells need no table.  Otherwise (ID, cell) pairs sorted by ID, the first cell of an ID kept.
    for (int32_t c = 1; c <= n && !by_id_; ++c) by_id_ = ids(c) != c;
    if (!by_id_) return;
    index_.reserve(static_cast<size_t>(n));
    for (int32_t c = 1; c <= n; ++c) index_.emplace_back(ids(c), c);
    std::stable_sort(index_.begin(), index_.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  }
  /// The cell of an ID; 0 when no cell has it.
  int32_t find(int64_t id) const {
    if (!by_id_) return id >= 1 && id <= n_ ? static_cast<int32_t>(id) : 0;
    if (id < INT32_MIN || id > INT32_MAX) return 0;
    const auto it = std::lower_bound(index_.begin(), index_.end(), static_cast<int32_t>(id),
                                     [](const auto& e, int32_t v) { return e.first < v; });
    return it != index_.end() && it->first == id ? it->second : 0;
  }
  /// What the IDs are, for the message of an ID no cell has.
  std::string what() const {
    return mesh_ids_ ? " It is not an element id of the mesh"
                  : " Layer cells are numbered 1 to " + gen_string::int2str_s(n_);
  }

 private:
  int32_t n_ = 0;
  bool mesh_ids_ = false;  ///< element ids of the mesh, not layer cell numbers
  bool by_id_ = false;     ///< IDs other than 1..n_ in order, looked up in index_
  std::vector<std::pair<int32_t, int32_t>> index_;
};

/// The cell of row r: its ID truncated toward zero, or the previous row's when the field is
/// empty.  0 (and the error "Incorrect <kind> cell ID specified, <id>." naming the file and line)
/// when no cell has it.
int32_t row_id(const fv::farray<float, 2>& dat, int64_t r, int32_t& previous, const cell_ids& cells,
               std::string_view fname, const char* sub, const char* kind) {
  const float v = dat(1, r);
  if (std::isnan(v) && previous > 0) return previous;
  const bool fits = std::fabs(v) < 2.0e9f;  // false for NaN and infinities too
  const int32_t c = fits ? cells.find(static_cast<int64_t>(std::trunc(static_cast<double>(v)))) : 0;
  if (c == 0) {
    fverror_mod::fverr(sub, std::string("Incorrect ") + kind + " cell ID specified, " + id_text(v) + "." +
                                (std::isnan(v) ? std::string(" The row has no ID and no row before it to repeat")
                                               : cells.what()) +
                                where(fname, r));
    return 0;
  }
  previous = c;
  return c;
}

/// Error when a value of columns first..last of row r is NaN (what) or infinite.
bool nan_in_row(const fv::farray<float, 2>& dat, int64_t r, int64_t first, int64_t last,
                std::string_view fname, const char* sub, std::string_view what) {
  for (int64_t k = first; k <= last; ++k) {
    if (std::isfinite(dat(k, r))) continue;
    const std::string text = std::isnan(dat(k, r)) ? std::string(what) : "Infinite value detected in initial conditions";
    fverror_mod::fverr(sub, text + where(fname, r));
    return true;
  }
  return false;
}

/// Error when a value of row r lies beyond what its column can hold: a level beyond ±1e5 m (as
/// the control file's levels), a speed beyond 1000 m/s, a salinity or temperature no water has
/// (value_bounds).  Such finite values (1e30, a "1d5" read as 100000) blew the run up at its
/// first step.
bool out_of_bounds_in_row(const fv::farray<float, 2>& dat, int64_t r, const std::vector<std::string>& cols,
                          std::string_view fname, const char* sub) {
  for (int64_t k = 2; k <= std::min<int64_t>(dat.extent(1), static_cast<int64_t>(cols.size())); ++k) {
    const float v = dat(k, r);
    const std::string& c = cols[static_cast<size_t>(k - 1)];
    const char* rule = value_bounds::column_rule(c, v);
    if (rule == nullptr) continue;
    fverror_mod::fverr(sub, "Initial condition beyond its bounds: column " + c + " holds " + gen_string::value_text(v) +
                                " (" + rule + ")" + where(fname, r));
    return true;
  }
  return false;
}

/// Rows WL, U and V from feet to metres (the product in double, rounded to single).
void imperial_to_metric(fv::farray<float, 2>& dat) {
  if (!fvglobal_mod::is_imperial) return;
  for (int64_t r = 1; r <= dat.extent(2); ++r) {
    for (int64_t k = 2; k <= 4; ++k) dat(k, r) = static_cast<float>(static_cast<double>(dat(k, r)) * ft_to_m);
  }
}

/// The header of the 2D and 3D tables.
std::vector<std::string> cell_columns() {
  std::vector<std::string> cols{"ID", "WL", "U", "V"};
  for (auto& s : scalar_columns()) cols.push_back(std::move(s));
  return cols;
}

/// The 2D or 3D table, in metric units.  False after a failed read.
bool read_cells(std::string_view fname, const char* sub, fv::farray<float, 2>& dat) {
  read_cell_table(fname, cell_columns(), dat);
  if (fverror_mod::failed(sub)) return false;
  imperial_to_metric(dat);
  return true;
}

/// row(dat, r, id) for the rows of a 2D or 3D table in file order, id the cell the row's ID names;
/// stops at the first error, the row's or row()'s (returning false).
template <class Row>
void for_each_row(std::string_view fname, const char* sub, const cell_ids& cells, int64_t nu, const char* kind,
                  const Row& row) {
  fv::farray<float, 2> dat;
  if (!read_cells(fname, sub, dat)) return;
  const std::vector<std::string> columns = cell_columns();
  int32_t previous = 0;
  for (int64_t r = 1; r <= dat.extent(2); ++r) {
    const int32_t id = row_id(dat, r, previous, cells, fname, sub, kind);
    if (id == 0 || nan_in_row(dat, r, 3, nu + 1, fname, sub, "NaN detected in initial conditions")) return;
    if (out_of_bounds_in_row(dat, r, columns, fname, sub)) return;
    if (!row(dat, r, id)) return;
  }
}

}  // namespace

void csv_2d_ic(fv::farray<float, 2>& U, std::string_view fname, const fv::farray<float>& Zb, int32_t NC2,
               const fv::farray<int32_t>& idx3, const fv::farray<int32_t>& NL, const fv::farray<int32_t>& ids) {
  const char* sub = "csv_2d_ic";
  const int64_t nu = U.extent(1);
  for_each_row(fname, sub, cell_ids(ids, NC2), nu, "2D", [&](const fv::farray<float, 2>& dat, int64_t r, int32_t id) {
    const int32_t c = idx3(id);
    const float wl = dat(2, r);
    const float h = std::isnan(wl) ? U(1, c) : wl - Zb(id);
    U(1, c) = std::max(h, depth_floor);
    for (int64_t k = 2; k <= nu; ++k) U(k, c) = dat(k + 1, r) * U(1, c);
    // the column starts uniform over depth
    for (int32_t l = c + 1; l < c + NL(id); ++l) {
      for (int64_t k = 1; k <= nu; ++k) U(k, l) = U(k, c);
    }
    return true;
  });
}

void csv_3d_ic(fv::farray<float, 2>& U, std::string_view fname, const fv::farray<float>& Zb, int32_t /*NC2*/,
               const fv::farray<int32_t>& idx2, const fv::farray<int32_t>& idx3,
               const fv::farray<int32_t>& NL) {
  const char* sub = "csv_3d_ic";
  const int64_t nu = U.extent(1);
  const int32_t c3 = static_cast<int32_t>(U.extent(2));
  // the water level each column has been given so far (NaN: none yet)
  std::vector<float> level(static_cast<size_t>(idx3.extent(1)), std::numeric_limits<float>::quiet_NaN());
  for_each_row(fname, sub, cell_ids(c3), nu, "3D", [&](const fv::farray<float, 2>& dat, int64_t r, int32_t id) {
    const int32_t col = idx2(id);
    const float wl = dat(2, r);
    float& seen = level[static_cast<size_t>(col - 1)];
    if (!std::isnan(wl) && !std::isnan(seen) && wl != seen) {
      fverror_mod::fverr(sub, "Different water levels for the layer cells of column " +
                                  gen_string::int2str_s(col) + where(fname, r));
      return false;
    }
    if (!std::isnan(wl) && std::isnan(seen)) {
      seen = wl;
      const float h = std::max(wl - Zb(col), depth_floor);
      for (int32_t l = idx3(col); l < idx3(col) + NL(col); ++l) {
        const float h_old = U(1, l);
        U(1, l) = h;
        for (int64_t k = 2; k <= nu; ++k) U(k, l) = h_old > near_dry ? U(k, l) * h / h_old : 0.0f;
      }
    }
    for (int64_t k = 2; k <= nu; ++k) U(k, id) = dat(k + 1, r) * U(1, id);
    return true;
  });
}

void csv_2d_ice_ic(fv::farray<float>& T_o, fv::farray<float>& RHO_S, fv::farray<float>& H_S,
                   fv::farray<float>& H_E, fv::farray<float>& H_I, std::string_view fname, int32_t NC2,
                   const fv::farray<int32_t>& ids) {
  const char* sub = "csv_2d_ice_ic";
  fv::farray<float, 2> dat;
  read_cell_table(fname, {"ID", "T_o", "RHO_S", "H_S", "H_E", "H_I"}, dat);
  if (fverror_mod::failed(sub)) return;
  fv::farray<float>* const arrays[5] = {&T_o, &RHO_S, &H_S, &H_E, &H_I};
  const cell_ids cells(ids, NC2);
  int32_t previous = 0;
  for (int64_t r = 1; r <= dat.extent(2); ++r) {
    const int32_t id = row_id(dat, r, previous, cells, fname, sub, "2D");
    if (id == 0) return;
    for (int64_t k = 0; k < 5; ++k) {
      if (!std::isnan(dat(k + 2, r))) (*arrays[k])(id) = dat(k + 2, r);
    }
  }
}

void global_scalar_profile_ic(fv::farray<float, 2>& U, std::string_view fname, int32_t NC2,
                              const fv::farray<int32_t>& idx3, const fv::farray<int32_t>& NL,
                              const fv::farray<float>& dZ) {
  const char* sub = "global_scalar_profile_ic";
  if (gen_string::is_blank(fname)) return;
  std::vector<std::string> cols{"DEPTH"};
  for (auto& s : scalar_columns()) cols.push_back(std::move(s));
  fv::farray<float, 2> dat;
  fvfile_mod::csvread_r(fname, cols, dat);
  if (fverror_mod::failed(sub)) return;
  const int64_t nu = U.extent(1), nrow = dat.extent(2), ncol = static_cast<int64_t>(cols.size());
  const char* nan_message = "NaN detected in global scalar profile initial conditions";
  if (nrow < 1) {
    fverror_mod::fverr(sub, std::string(nan_message) + ": no data rows in " + gen_string::trim_right(fname));
    return;
  }
  for (int64_t r = 1; r <= nrow; ++r) {
    if (nan_in_row(dat, r, 1, ncol, fname, sub, nan_message)) return;
  }
  // the profile columns as contiguous tables against the depth
  std::vector<std::vector<float>> table(static_cast<size_t>(ncol),
                                        std::vector<float>(static_cast<size_t>(nrow)));
  for (int64_t k = 1; k <= ncol; ++k) {
    for (int64_t r = 1; r <= nrow; ++r)
      table[static_cast<size_t>(k - 1)][static_cast<size_t>(r - 1)] = dat(k, r);
  }
  const std::span<const float> depth(table[0]);
  for (int32_t i = 1; i <= NC2; ++i) {
    float d = 0.0f;  // depth of the top of the current layer
    for (int32_t c = idx3(i); c < idx3(i) + NL(i); ++c) {
      const float mid = d + dZ(c) / 2.0f;
      for (int64_t k = 4; k <= nu && k - 3 < ncol; ++k) {
        U(k, c) = util_gen_mod::interp1_rs(depth, table[static_cast<size_t>(k - 3)], mid) * U(1, c);
      }
      d = d + dZ(c);
    }
  }
  for (int64_t c = 1; c <= U.extent(2); ++c) {
    for (int64_t k = 4; k <= nu; ++k) {
      if (std::isnan(U(k, c))) {
        fverror_mod::fverr(sub, nan_message);
        return;
      }
    }
  }
}

}  // namespace fvicsubs_mod
