// Transport file: at every write the depth and momentum of every 3D cell, the mean over the
// interval of the volume flux through every 3D face and, with EXTERNAL vertical mixing in a
// layered model, the vertical diffusivity at the layer faces; a later run reads it back as a
// TRANSPORT boundary and moves its scalars with these values.
#include <netcdf.h>

#include <vector>

#include "foundation/fverror_mod.hpp"
#include "foundation/fvglobal_mod.hpp"
#include "output/fvout_internal.hpp"
#include "output/fvout_mod.hpp"
#include "solver/fvcell_type.hpp"
#include "solver/fvface_type.hpp"

namespace fvout_mod {

namespace {

constexpr std::string_view sub = "fvout_wrt_transport";

/// The diffusivity is written for layered models with external vertical mixing.
bool with_diffusivity(const fvcell_type::fvcell& cell) {
  return cell.layered && fvglobal_mod::vert_mix_mod == 2 && cell.zface.Nu.allocated();
}

/// Row of the layer-face mixing coefficients written as "Diffusivity": salinity's, else
/// temperature's, else the first scalar's, else momentum's.
int32_t diffusivity_row() {
  using namespace fvglobal_mod;
  if (incl_sal[0] && jsal > 0) return jsal;
  if (incl_temp[0] && jtemp > 0) return jtemp;
  return nu > 3 ? 4 : 2;
}

bool define(fvout_type::fvout& out, const fvcell_type::fvcell& cell, const fvface_type::fvface& face) {
  using detail::nc_failed;
  const int ncid = out.unit;
  out.header_written = true;
  out.nc->nrec = 0;
  int dc = 0, df = 0, dnu = 0, dz = 0, dt = 0;
  if (nc_failed(nc_def_dim(ncid, "NumCells3D", static_cast<size_t>(cell.NC3), &dc), "nf90_def_dim", sub) ||
      nc_failed(nc_def_dim(ncid, "NumFaces3D", static_cast<size_t>(face.NF3), &df), "nf90_def_dim", sub) ||
      nc_failed(nc_def_dim(ncid, "NU", 3, &dnu), "nf90_def_dim", sub) ||
      nc_failed(nc_def_dim(ncid, "NumZface3D", static_cast<size_t>(cell.NC2 + cell.NC3), &dz), "nf90_def_dim", sub) ||
      nc_failed(nc_def_dim(ncid, "Time", NC_UNLIMITED, &dt), "nf90_def_dim", sub))
    return false;
  if (!detail::nc_text(ncid, NC_GLOBAL, "Origin", "Created by RAVLENFV", sub) ||
      !detail::nc_text(ncid, NC_GLOBAL, "Type", "RAVLEN-FV transport output", sub))
    return false;
  int id = 0;
  if (!detail::nc_var(ncid, "Time", NC_DOUBLE, {dt}, id, sub)) return false;
  out.nc->time_varid = id;
  if (!detail::nc_text(ncid, id, "units", "hours", sub)) return false;
  struct data_var {
    const char* name;
    std::vector<int> dims;
    int32_t slot;
  };
  std::vector<data_var> vars = {{"U", {dt, dc, dnu}, 1}, {"F", {dt, df}, 2}};
  if (with_diffusivity(cell)) vars.push_back({"Diffusivity", {dt, dz}, 3});
  std::vector<int> ids;
  for (const data_var& v : vars) {
    if (!detail::nc_var(ncid, v.name, NC_FLOAT, v.dims, id, sub)) return false;
    // Without compression the variables are stored plain (deflate level 0, no shuffle).
    if (nc_failed(nc_def_var_deflate(ncid, id, out.compress ? 1 : 0, out.compress ? 1 : 0, out.compress ? 1 : 0),
                  "nf90_def_var", sub))
      return false;
    ids.push_back(id);
  }
  out.nc->varid(1, 1) = ids[0];
  out.nc->varid(2, 1) = ids[1];
  out.nc->stat_varid = ids.size() > 2 ? ids[2] : -1;  // the diffusivity's id, when it is written
  return !nc_failed(nc_enddef(ncid), "nf90_enddef", sub);
}

}  // namespace

void fvout_wrt_transport(fvout_type::fvout& out, const fvcell_type::fvcell& cell, const fvface_type::fvface& face) {
  using detail::nc_failed;
  if (!out.nc || out.data1d.extent() < 2) {
    fverror_mod::fverr(sub, "transport output has no accumulator");
    return;
  }
  if (!out.header_written && !define(out, cell, face)) return (void)fverror_mod::fverrchk(sub);
  const int ncid = out.unit;
  const int32_t r = ++out.nc->nrec;
  fv::farray<float>& sums = out.data1d(1).dat;
  fv::farray<float>& tsum = out.data1d(2).dat;
  const float elapsed = tsum.extent() > 0 ? tsum(1) : 0.0f;
  if (elapsed > zero_threshold)
    for (float& f : sums) f = f / elapsed;

  const size_t it = static_cast<size_t>(r - 1);
  const double hours = fvglobal_mod::t / 3600.0;
  if (nc_failed(nc_put_var1_double(ncid, out.nc->time_varid, &it, &hours), "nf90_put_var", sub)) return;
  std::vector<float> u(static_cast<size_t>(cell.NC3) * 3);
  for (int32_t k = 1; k <= cell.NC3; ++k)
    for (int32_t j = 1; j <= 3; ++j) u[static_cast<size_t>(k - 1) * 3 + static_cast<size_t>(j - 1)] = cell.U(j, k);
  if (!detail::nc_put_record(ncid, out.nc->varid(1, 1), r, {static_cast<size_t>(cell.NC3), 3}, u.data(), sub)) return;
  if (!detail::nc_put_record(ncid, out.nc->varid(2, 1), r, {static_cast<size_t>(sums.extent())}, sums.data(), sub))
    return;
  if (out.nc->stat_varid >= 0 && with_diffusivity(cell)) {
    const int32_t row = diffusivity_row();
    const fv::farray<float, 2>& Nu = cell.zface.Nu;
    const int32_t nf = cell.NC2 + cell.NC3;
    std::vector<float> d(static_cast<size_t>(nf), missing_value);
    if (row >= Nu.lbound(1) && row <= Nu.ubound(1))
      for (int32_t f = 1; f <= nf && f <= Nu.ubound(2); ++f) d[static_cast<size_t>(f - 1)] = Nu(row, f);
    if (!detail::nc_put_record(ncid, out.nc->stat_varid, r, {static_cast<size_t>(nf)}, d.data(), sub)) return;
  }
  sums.fill(0.0f);
  tsum.fill(0.0f);
  nc_failed(nc_sync(ncid), "nf90_sync", sub, ncid);
}

}  // namespace fvout_mod
