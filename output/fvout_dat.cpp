// DAT and DATV outputs: one Quarn binary dataset per parameter, a time step per output time with
// the values at the cell centres (DAT) or interpolated to the mesh vertices (DATV).
#include <cmath>
#include <optional>
#include <string>

#include "foundation/fverror_mod.hpp"
#include "foundation/fvfile_mod.hpp"
#include "foundation/fvfile_mod_dat.hpp"
#include "foundation/fvglobal_mod.hpp"
#include "foundation/gen_string.hpp"
#include "mesh/fvnode_mod.hpp"
#include "mesh/fvnode_type.hpp"
#include "output/fvout_internal.hpp"
#include "output/fvout_mod.hpp"
#include "solver/fvcell_type.hpp"

namespace fvout_mod {

namespace detail {

// The result has one column per 2D cell, whichever branch fills it. False means an error is
// recorded against sub, and the caller must then leave values unused.
bool map_values(fv::farray<float, 2>& values, const fvout_type::fvout& out, const fvout_type::param_typ& p,
                const model_state& state, std::string_view sub) {
  if (!p.is_3d) {
    fvout_getdat(values, p, state, out.imperial);
    return !fverror_mod::failed(sub);
  }
  // A 3D quantity is averaged over the column (a quantity already held per column is copied).
  fv::farray<float, 2> gathered;
  fvout_getdat(gathered, p, state, out.imperial);
  if (fverror_mod::failed(sub)) return false;
  fvout_vertav_sheet(values, gathered, out.vert_method, out.vert_lim, p.at_layer_faces, *state.cell);
  return true;
}

// The time origin in seconds becomes days, less half a day: a tzero of 172800 gives 2 - 0.5 = 1.5.
// With tform other than 1 there is no calendar origin, so the writer receives an empty value.
std::optional<double> julian_reftime() {
  if (fvglobal_mod::tform != 1) return std::nullopt;
  return fvglobal_mod::tzero / 86400.0 - 0.5;
}

std::string dataset_name(const fvout_type::param_typ& p) {
  return gen_string::trim_right(fvglobal_mod::fvc) + "_" + gen_string::trim_right(p.name);
}

}  // namespace detail

// Writes the first parameter of the output as one time step. Failures are recorded through fverr
// and not returned, so callers have to look at the error state.
void fvout_wrtdat(fvout_type::fvout& out, const model_state& state, bool vertex) {
  constexpr std::string_view sub = "fvout_wrtdat";
  if (state.cell == nullptr || (vertex && state.node == nullptr) || out.nparam < 1) {
    fverror_mod::fverr(sub, "cell and vertex records and a parameter are needed to write " + out.file);
    return;
  }
  const fvcell_type::fvcell& cell = *state.cell;
  const fvout_type::param_typ& p = out.params(1);
  fv::farray<float, 2> values;
  if (!detail::map_values(values, out, p, state, sub)) return;

  // A quantity active everywhere keeps its dry cells, and cells with a missing value, flagged as
  // active.
  const bool bed = detail::active_everywhere(p.name);
  fv::farray<fv::flogical> active(cell.NC2);
  for (int32_t c = 1; c <= cell.NC2; ++c) {
    // Row 1 alone decides whether a cell has a value. The extent tests come first, so that a short
    // or empty result is not read out of bounds.
    const bool value_ok = values.extent(1) >= 1 && c <= values.extent(2) && !std::isnan(values(1, c));
    active(c) = fv::to_flogical(bed || (detail::wet_column(cell, c) && value_ok));
  }
  const double T = detail::record_time(out);
  const std::span<const fv::flogical> flags(active.data(), static_cast<size_t>(active.size()));
  if (vertex) {
    fv::farray<float, 2> vert;
    // The cell flags go into the interpolation together with the values. The record below still
    // carries flags per cell, although its values are per vertex.
    fvnode_mod::fvnode_cell2vert_all_2d_r2(vert, *state.node, values, active);
    fvfile_mod::wrtdat(out.unit, out.header_written, detail::dataset_name(p), T, flags, vert,
                       detail::julian_reftime());
  } else {
    fvfile_mod::wrtdat(out.unit, out.header_written, detail::dataset_name(p), T, flags, values,
                       detail::julian_reftime());
  }
  if (fverror_mod::failed(sub)) return;
  // Flushing after each record makes a write failure show up at this time step instead of at the
  // close.
  if (const int32_t ios = fvfile_mod::flush(out.unit)) fverror_mod::fverr(sub, fvfile_mod::write_failed(out.unit, ios));
}

}  // namespace fvout_mod
