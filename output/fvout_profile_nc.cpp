// Profile output: a NetCDF-4 file with one group per output point inside the mesh, named after
// the point, holding the vertical profile of every parameter in the point's cell at every output
// time, the cell's layer-face elevations and its position; the time lies in the root group.
#include <netcdf.h>

#include <string>
#include <vector>

#include "foundation/fverror_mod.hpp"
#include "foundation/fvglobal_mod.hpp"
#include "foundation/gen_string.hpp"
#include "output/fvout_internal.hpp"
#include "output/fvout_mod.hpp"
#include "solver/fvcell_type.hpp"

namespace fvout_mod {

namespace {

using fvout_type::fvout;
using fvout_type::param_typ;

/// The parameter keeps its vertical profile in the file.
bool kept_3d(const fvout& out, const param_typ& p) { return p.is_3d && out.vert_method == 0; }

// Lays out the whole file before the first record, in three passes over the points: groups and
// layer dimensions, then variables, then the fixed coordinates. The first NetCDF failure ends it
// with false, and fvout_wrt_profile then writes no record in that call.
bool initialise_profile(fvout& out, const fvcell_type::fvcell& cell) {
  constexpr std::string_view sub = "initialise_profile";
  using detail::nc_failed;
  // Set before anything is defined, so a failed layout is not attempted again while the flag stays
  // set.
  out.header_written = true;
  fvout_type::netcdf_info& nc = *out.nc;
  nc.nrec = 0;
  const int root = out.unit;
  const fv::farray<int32_t>& cells = out.lists(1).ids;
  const int64_t npts = cells.extent();
  // One slot more than there are points, so the 1-based point number indexes directly; slot 0
  // stays unused.
  std::vector<int> dl(static_cast<size_t>(npts) + 1), dlf(static_cast<size_t>(npts) + 1);
  for (int64_t i = 1; i <= npts; ++i) {
    const int32_t c = cells(i);
    // A point outside the mesh has cell 0 and gets no group. Every later loop over the points
    // repeats this test, because the ids of such a point are not set here.
    if (c < 1) continue;
    const std::string name = gen_string::trim_right(out.lists(1).names(i));
    if (nc_failed(nc_def_grp(root, name.c_str(), &nc.grpid(i)), "nf90_def_grp", sub)) return false;
    // Layer counts differ from cell to cell, so these dimensions belong to the group: a cell with
    // 4 layers gets NumLayers 4 and NumLayerFaces 5.
    if (nc_failed(nc_def_dim(nc.grpid(i), "NumLayers", static_cast<size_t>(cell.NL(c)), &dl[static_cast<size_t>(i)]),
                  "nf90_def_dim", sub) ||
        nc_failed(nc_def_dim(nc.grpid(i), "NumLayerFaces", static_cast<size_t>(cell.NL(c)) + 1,
                             &dlf[static_cast<size_t>(i)]),
                  "nf90_def_dim", sub))
      return false;
  }
  int d1, dsed, dcons, dt;
  // Dimensions defined in the root are visible in its groups, so the points share them. The
  // minimum of 1 for NumSedFrac matters because a length of 0 is NC_UNLIMITED to NetCDF and would
  // create a second unlimited dimension.
  if (nc_failed(nc_def_dim(root, "N1", 1, &d1), "nf90_def_dim", sub) ||
      nc_failed(nc_def_dim(root, "NumSedFrac", static_cast<size_t>(std::max(fvglobal_mod::nsed, 1)), &dsed),
                "nf90_def_dim", sub) ||
      nc_failed(nc_def_dim(root, "NumConserved", static_cast<size_t>(fvglobal_mod::nu), &dcons), "nf90_def_dim", sub) ||
      nc_failed(nc_def_dim(root, "Time", NC_UNLIMITED, &dt), "nf90_def_dim", sub))
    return false;
  const bool sph = fvglobal_mod::spherical;
  if (!detail::nc_text(root, NC_GLOBAL, "Origin", "Created by RAVLENFV", sub) ||
      !detail::nc_text(root, NC_GLOBAL, "Type", "RAVLENFV profile output", sub) ||
      !detail::nc_text(root, NC_GLOBAL, "spherical", sph ? "true" : "false", sub) ||
      !detail::nc_restime(root, dt, nc.time_varid, sub))
    return false;
  const std::string xy_units = sph ? "decimal degrees" : (out.imperial ? "ft" : "m");
  std::vector<int> xid(static_cast<size_t>(npts) + 1), yid(static_cast<size_t>(npts) + 1);
  for (int64_t i = 1; i <= npts; ++i) {
    if (cells(i) < 1) continue;
    const int g = nc.grpid(i);
    const size_t k = static_cast<size_t>(i);
    // A reference into the output's own record, so the id stored on definition is still there when
    // fvout_wrt_profile writes the faces.
    int& zid = nc.lfz_varid(i);
    if (!detail::nc_var(g, "X", NC_FLOAT, {d1}, xid[k], sub) ||
        !detail::nc_text(g, xid[k], "long_name", "Profile X-Coordinate", sub) ||
        !detail::nc_text(g, xid[k], "units", xy_units, sub) || !detail::nc_var(g, "Y", NC_FLOAT, {d1}, yid[k], sub) ||
        !detail::nc_text(g, yid[k], "long_name", "Profile Y-Coordinate", sub) ||
        !detail::nc_text(g, yid[k], "units", xy_units, sub) ||
        !detail::nc_var(g, "layerface_Z", NC_FLOAT, {dt, dlf[k]}, zid, sub) ||
        !detail::nc_text(g, zid, "long_name", "Profile Layer Face Z-Coordinates", sub) ||
        !detail::nc_text(g, zid, "units", "m", sub))
      return false;
    for (int32_t ip = 1; ip <= out.nparam; ++ip) {
      const param_typ& p = out.params(ip);
      const bool k3 = kept_3d(out, p);
      // Dimensions run from slowest to fastest. In a cell of 4 layers a kept 3D parameter is
      // (Time, 4), or (Time, 4, 3) per sediment fraction with 3 fractions; a 2D or averaged one
      // has length 1 in place of the layers. Face values swap the layers for the 5 faces.
      std::vector<int> shape{dt, k3 ? dl[k] : d1};
      if (p.per_conserved) shape.push_back(dcons);
      else if (p.per_sed_fraction) shape.push_back(dsed);
      else if (k3 && p.at_layer_faces) shape = {dt, dlf[k]};
      int id = 0;
      if (!detail::nc_param_vars(g, p, shape, out.compress, out.imperial, id, "define_variables")) {
        fverror_mod::fverrchk(sub);
        return false;
      }
      // One id is kept per parameter. write_variables reaches the second component of a vector as
      // this id plus one, so the two variables must have consecutive ids.
      nc.varid(ip, i) = id;
    }
  }
  // Ends the definitions; what follows is data.
  if (nc_failed(nc_enddef(root), "nf90_enddef", sub)) return false;
  for (int64_t i = 1; i <= npts; ++i) {
    const int32_t c = cells(i);
    if (c < 1) continue;
    // The position does not change with time, so it is written once here and not with the records.
    const float x = static_cast<float>(detail::coord_out(cell.ctrd(1, c), out.imperial));
    const float y = static_cast<float>(detail::coord_out(cell.ctrd(2, c), out.imperial));
    if (nc_failed(nc_put_var_float(nc.grpid(i), xid[static_cast<size_t>(i)], &x), "nf90_put_var", sub) ||
        nc_failed(nc_put_var_float(nc.grpid(i), yid[static_cast<size_t>(i)], &y), "nf90_put_var", sub))
      return false;
  }
  return true;
}

/// One parameter's profile at one point for record r; values(rows, levels) as gathered (or as
/// averaged into one level).
bool write_variables(int g, int varid, int32_t r, const param_typ& p, const fv::farray<float, 2>& v) {
  constexpr std::string_view sub = "write_variables";
  const size_t rows = static_cast<size_t>(v.extent(1)), cols = static_cast<size_t>(v.extent(2));
  // The first index of v varies fastest in memory, which is the last dimension in NetCDF order.
  // The block therefore fits (level, fraction) as it stands and goes out in one call.
  if (p.per_conserved || p.per_sed_fraction) return detail::nc_put_record(g, varid, r, {cols, rows}, v.data(), sub);
  const int64_t comps = p.is_vector ? 2 : 1;
  for (int64_t c = 1; c <= comps; ++c) {
    // Components lie interleaved, so each is copied out to a row of its own: with 2 rows,
    // component 2 at the fourth level (j = 3) is element 3 * 2 + 1 = 7. A component without a row
    // in v is written as missing_value.
    std::vector<float> row(cols, missing_value);
    for (size_t j = 0; j < cols; ++j)
      if (static_cast<size_t>(c) <= rows) row[j] = v.data()[j * rows + static_cast<size_t>(c - 1)];
    if (!detail::nc_put_record(g, varid + static_cast<int>(c) - 1, r, {cols}, row.data(), sub)) return false;
  }
  return true;
}

}  // namespace

// Appends one record to the file, laying the file out first if that has not been done. Any error
// leaves the rest of the record unwritten.
void fvout_wrt_profile(fvout& out, const model_state& state) {
  constexpr std::string_view sub = "fvout_wrt_profile";
  using detail::nc_failed;
  // Three data2d entries are required because entry 2 holds the offsets from the cell centre and
  // entry 3 the vertical limits, both filled by place_points.
  if (state.cell == nullptr || !out.nc || !out.lists.allocated() || out.data2d.extent() < 3) {
    fverror_mod::fverr(sub, "cell record and point lists are needed to write " + out.file);
    return;
  }
  const fvcell_type::fvcell& cell = *state.cell;
  if (!out.header_written && !initialise_profile(out, cell)) return (void)fverror_mod::fverrchk(sub);
  fvout_type::netcdf_info& nc = *out.nc;
  // Records count from 1 but NetCDF indexes from 0, so the first record has r = 1 and it = 0.
  const int32_t r = ++nc.nrec;
  const size_t it = static_cast<size_t>(r - 1);
  // Seconds to hours: 5400 becomes 1.5.
  const double hours = detail::record_time(out) / 3600.0;
  if (nc_failed(nc_put_var1_double(out.unit, nc.time_varid, &it, &hours), "nf90_put_var", sub)) return;
  const fv::farray<int32_t>& cells = out.lists(1).ids;
  fv::farray<float, 2> profile, reduced;
  fv::farray<float> mean;
  for (int64_t i = 1; i <= cells.extent(); ++i) {
    const int32_t c = cells(i);
    if (c < 1) continue;
    const int g = nc.grpid(i);
    const int32_t top = cell.idx3(c), nl = cell.NL(c);
    std::vector<float> z(static_cast<size_t>(nl) + 1);
    // Faces are built downwards by subtracting thicknesses: a top at 1.0 with layers of 0.5, 0.5
    // and 1.0 gives 1.0, 0.5, 0.0, -1.0. The layers of a column are consecutive from idx3(c).
    z[0] = cell.Uprim(1, top);
    for (int32_t k = 1; k <= nl; ++k) z[static_cast<size_t>(k)] = z[static_cast<size_t>(k - 1)] - cell.dZ(top + k - 1);
    if (!detail::nc_put_record(g, nc.lfz_varid(i), r, {z.size()}, z.data(), sub)) return;
    const float dx = static_cast<float>(out.data2d(2).dat(1, i)), dy = static_cast<float>(out.data2d(2).dat(2, i));
    for (int32_t ip = 1; ip <= out.nparam; ++ip) {
      const param_typ& p = out.params(ip);
      fvout_get_profile(profile, p, state, c, dx, dy, out.imperial);
      if (fverror_mod::failed(sub)) return;
      // Points at the full profile unless averaging replaces it below, so that one write call
      // serves both cases.
      const fv::farray<float, 2>* v = &profile;
      if (p.is_3d && !kept_3d(out, p)) {
        // An averaged output holds one value per point.
        const float lim[2] = {static_cast<float>(out.data2d(3).dat(1, i)), static_cast<float>(out.data2d(3).dat(2, i))};
        fvout_vertav_profile(mean, profile, out.vert_method, lim, p.at_layer_faces, cell.Uprim(1, top), cell.U(1, top),
                             std::span<const float>(&cell.dZ(top), static_cast<size_t>(nl)));
        // The averaged values, one per row, become a matrix with a single level, which matches the
        // length-1 dimension defined for such parameters.
        reduced.allocate(mean.extent(), 1);
        for (int64_t k = 1; k <= mean.extent(); ++k) reduced(k, 1) = mean(k);
        v = &reduced;
      }
      if (!write_variables(g, nc.varid(ip, i), r, p, *v)) return (void)fverror_mod::fverrchk(sub);
    }
  }
  // Flushes after every record, so that what has been written so far can be read while the run
  // goes on.
  nc_failed(nc_sync(out.unit), "nf90_sync", sub, out.unit);
}

}  // namespace fvout_mod
