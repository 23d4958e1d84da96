// Cell geometry echo (a comma-separated table, or the cell variables of the "_geo.nc" geometry
// file) and the cell part of the binary debug dump.  Ghost cells are not echoed.
#include <netcdf.h>

#include <bit>
#include <cmath>
#include <numbers>
#include <vector>

#include "foundation/fortran_io.hpp"
#include "foundation/fverror_mod.hpp"
#include "foundation/fvfile_mod.hpp"
#include "foundation/fvglobal_mod.hpp"
#include "foundation/gen_string.hpp"
#include "solver/fvcell_mod.hpp"

namespace fvcell_mod {

namespace {

/// The vertices of the layer cells: a depth-averaged record keeps only its 2D list.
const fv::farray<int32_t, 2>& vertices_3d(const fvcell_type::fvcell& cell) {
  return cell.vert.allocated() ? cell.vert : cell.vert2;
}

/// Centroid coordinate as echoed: degrees on a spherical mesh.
double echo_coord(double v) { return fvglobal_mod::spherical ? v * 180.0 / std::numbers::pi : v; }

// Writes one row per real 2D cell. The loop stops at the first failed write, and the failure is
// reported once, after the loop.
void echo_ascii(const fvcell_type::fvcell& cell, int32_t unit) {
  using fortran_io::edit_e;
  using fortran_io::edit_i;
  bool ok = fvfile_mod::write_line(unit, "ECHO CELL GEOMETRY") == 0;
  // The write stands before "&& ok", so the heading is attempted even if the title line failed,
  // and that earlier failure is still remembered.
  ok =
      fvfile_mod::write_line(unit,
                             "id,ctrd_x,ctrd_y,area,elev,material,drag_coeff,vert(1),vert(2),vert(3),vert(4),"
                             "face(1),face(2),face(3),face(4)") == 0 &&
      ok;
  const bool rough = cell.bot_rough.allocated();
  for (int32_t c = 1; c <= cell.NC2 && ok; ++c) {
    // Vertices and faces are looked up by layer cell, here the column's first one; the other
    // values go by column. Without layers j equals c, which is why the 2D vertex list can be
    // indexed with j too.
    const int32_t j = cell.idx3(c);
    std::string line = edit_i(cell.id(c), 12);
    line += "," + edit_e(echo_coord(cell.ctrd(1, c)), 15, 7);
    line += "," + edit_e(echo_coord(cell.ctrd(2, c)), 15, 7);
    line += "," + edit_e(cell.A(c), 15, 7);
    line += "," + edit_e(cell.Zb(c), 15, 7);
    // Only the first material group is echoed, with 0 where the record holds no groups.
    line += "," + edit_i(cell.material.extent(1) > 0 ? cell.material(1, c) : 0, 12);
    line += "," + edit_e(rough ? cell.bot_rough(c) : 0.0f, 15, 7);
    for (int32_t k = 1; k <= 4; ++k) line += "," + edit_i(vertices_3d(cell)(k, j), 12);
    for (int32_t k = 1; k <= 4; ++k) line += "," + edit_i(cell.faces(k, j), 12);
    ok = fvfile_mod::write_line(unit, line) == 0;
  }
  if (!ok) fverror_mod::fverr("fvcell_echo", "error echoing cell geometry " + gen_string::int2str_s(unit));
}

// Adds the cell dimensions and variables to a netCDF file that is already open, then fills them.
// All definitions come first, because the data is written after define mode has ended. Each failed
// call ends the function at once, leaving the later steps undone.
void echo_netcdf(const fvcell_type::fvcell& cell, int ncid) {
  const char* sub = "fvcell_echo";
  // Returns true when the caller may go on: the status is handed to the error module first, which
  // is then asked whether this routine has failed.
  const auto check = [sub](int status, const char* call) {
    fvfile_mod::checkncstatus(status, true, call);
    return !fverror_mod::failed(sub);
  };
  const int32_t nc2 = cell.NC2, nc3 = cell.NC3;
  if (!check(nc_redef(ncid), "nf90_redef")) return;
  int d2 = 0, d3 = 0, dn2 = 0, dn4 = 0;
  if (!check(nc_def_dim(ncid, "NC2", static_cast<size_t>(nc2), &d2), "nf90_def_dim")) return;
  if (!check(nc_def_dim(ncid, "NC3", static_cast<size_t>(nc3), &d3), "nf90_def_dim")) return;
  // N2 and N4 are looked up, not defined, so the file must have them before this function is
  // called.
  if (!check(nc_inq_dimid(ncid, "N2", &dn2), "nf90_inq_dimid")) return;
  if (!check(nc_inq_dimid(ncid, "N4", &dn4), "nf90_inq_dimid")) return;

  // Only the first ndims entries of dims are used; the 0 in the one-dimensional rows is a filler.
  struct var {
    const char* name;
    nc_type type;
    int ndims;
    int dims[2];
  };
  // The netCDF C interface names the slowest-varying dimension first. {d2, dn2} therefore matches
  // ctrd in memory, where the two coordinates of one cell lie side by side.
  const var vars[] = {
      {"cell_NL", NC_INT, 1, {d2, 0}},       {"cell_idx2", NC_INT, 1, {d3, 0}},
      {"cell_idx3", NC_INT, 1, {d2, 0}},     {"cell_ctrd", NC_DOUBLE, 2, {d2, dn2}},
      {"cell_area", NC_FLOAT, 1, {d2, 0}},   {"cell_Zb", NC_FLOAT, 1, {d2, 0}},
      {"cell_material", NC_INT, 1, {d2, 0}}, {"cell_bot_rough", NC_FLOAT, 1, {d2, 0}},
      {"cell_vert", NC_INT, 2, {d3, dn4}},   {"cell_faces", NC_INT, 2, {d3, dn4}},
  };
  for (const auto& v : vars) {
    int id = 0;
    if (!check(nc_def_var(ncid, v.name, v.type, v.ndims, v.dims, &id), "nf90_def_var")) return;
  }
  if (!check(nc_enddef(ncid), "nf90_enddef")) return;

  // A copy is needed because the coordinates may be converted to degrees. Ghost columns are stored
  // after the real ones, so the first 2*NC2 values are exactly the real cells.
  std::vector<double> ctrd(static_cast<size_t>(2 * nc2));
  for (size_t k = 0; k < ctrd.size(); ++k) ctrd[k] = echo_coord(cell.ctrd.data()[k]);
  // Gathers the first group into a contiguous list, since the groups of one cell are adjacent in
  // the array. Without groups the zeros are written.
  std::vector<int32_t> mat(static_cast<size_t>(nc2), 0);
  if (cell.material.extent(1) > 0) {
    for (int32_t c = 1; c <= nc2; ++c) mat[static_cast<size_t>(c - 1)] = cell.material(1, c);
  }
  std::vector<float> rough(static_cast<size_t>(nc2), 0.0f);
  if (cell.bot_rough.allocated()) std::copy_n(cell.bot_rough.data(), nc2, rough.begin());

  // Finds the variable again by name and picks the netCDF call from the pointer type. The length
  // comes from the variable's dimensions, so data must hold their full product: cell_vert, for
  // instance, reads 4*NC3 integers.
  const auto put = [&](const char* name, const auto* data) {
    int id = 0;
    if (!check(nc_inq_varid(ncid, name, &id), "nf90_inq_varid")) return false;
    int status;
    using T = std::remove_cv_t<std::remove_pointer_t<decltype(data)>>;
    if constexpr (std::is_same_v<T, int32_t>) {
      status = nc_put_var_int(ncid, id, data);
    } else if constexpr (std::is_same_v<T, float>) {
      status = nc_put_var_float(ncid, id, data);
    } else {
      status = nc_put_var_double(ncid, id, data);
    }
    return check(status, "nf90_put_var");
  };
  if (!put("cell_NL", cell.NL.data())) return;
  if (!put("cell_idx2", cell.idx2.data())) return;
  if (!put("cell_idx3", cell.idx3.data())) return;
  if (!put("cell_ctrd", ctrd.data())) return;
  if (!put("cell_area", cell.A.data())) return;
  if (!put("cell_Zb", cell.Zb.data())) return;
  if (!put("cell_material", mat.data())) return;
  if (!put("cell_bot_rough", rough.data())) return;
  if (!put("cell_vert", vertices_3d(cell).data())) return;
  put("cell_faces", cell.faces.data());
}

}  // namespace

// The meaning of unit depends on format: a text file unit for "ASCII", a netCDF file id for
// "NETCDF". The comparison is exact, so lower case is rejected as an error.
void fvcell_echo(const fvcell_type::fvcell& cell, int32_t unit, std::string_view format) {
  if (format == "ASCII") {
    echo_ascii(cell, unit);
  } else if (format == "NETCDF") {
    echo_netcdf(cell, unit);
  } else {
    fverror_mod::fverr("fvcell_echo", "unexpected format request");
  }
}

// Writes a raw sequence of arrays without names or separators, so a reader must follow this order
// and these lengths. NU and the face count are not written here and must be known to the reader.
void fvcell_wrt_debug(const fvcell_type::fvcell& cell, int32_t unit) {
  const float missing = std::bit_cast<float>(uint32_t{0xFFC00000u});
  const size_t nu = static_cast<size_t>(cell.NU), nc2 = static_cast<size_t>(cell.NC2),
               nc3 = static_cast<size_t>(cell.NC3), nf = static_cast<size_t>(cell.zface.NF);
  bool ok = true;
  // Later writes are still attempted after a failure; ok stays false once it is false, and one
  // error is raised at the end.
  const auto bytes = [&](const void* p, size_t n) { ok = fvfile_mod::write_bytes(unit, p, n) == 0 && ok; };
  // n reals from p, or quiet NaNs in place of an array the record does not hold.
  const auto reals = [&](const float* p, size_t n) {
    if (p != nullptr) {
      bytes(p, n * sizeof(float));
    } else {
      const std::vector<float> fill(n, missing);
      bytes(fill.data(), n * sizeof(float));
    }
  };
  // A null pointer is the signal for reals to write the fill, which keeps the later arrays at the
  // same offsets whether or not this one is allocated.
  const auto data = [](const auto& a) -> const float* { return a.allocated() ? a.data() : nullptr; };
  const int32_t counts[2] = {cell.NC2, cell.NC3};
  bytes(counts, sizeof counts);
  // Cells vary slowest, so stopping at NC3 leaves out the ghosts. With NU = 3 and NC3 = 100 this
  // is 300 reals, or 1200 bytes.
  reals(data(cell.U), nu * nc3);
  reals(data(cell.F), nu * nc3);
  reals(data(cell.Sf), nc2);
  reals(data(cell.S), nu * nc3);
  reals(data(cell.Uprim), nu * nc3);
  bytes(cell.stat.data(), nc2 * sizeof(fv::flogical));
  reals(data(cell.gradU), 2 * nu * nc3);
  reals(data(cell.dh), nc2);
  reals(data(cell.sigma), nc3);
  // A reader can tell whether this part follows from the two counts, as fvcell_meshfill sets
  // layered exactly when NC2 < NC3.
  if (cell.layered) {
    reals(data(cell.dZ), nc3);
    reals(data(cell.zface.FiV), nu * nf);
    // These two hold one component fewer per face than FiV.
    reals(data(cell.zface.FvV), (nu - 1) * nf);
    reals(data(cell.zface.Nu), (nu - 1) * nf);
  }
  if (!ok) fverror_mod::fverr("fvcell_wrt_debug", "error writing cell debug info");
}

}  // namespace fvcell_mod
