// Face part of the geometry echo (NetCDF "_geo.nc" or CSV text) and of the binary debug dump.
#include <netcdf.h>

#include <array>
#include <bit>
#include <cstdint>
#include <string>
#include <vector>

#include "foundation/fortran_io.hpp"
#include "foundation/fverror_mod.hpp"
#include "foundation/fvfile_mod.hpp"
#include "foundation/fvglobal_mod.hpp"
#include "foundation/gen_string.hpp"
#include "solver/fvface_grad_detail.hpp"
#include "solver/fvface_mod.hpp"

namespace fvface_mod {
namespace {

// A fixed bit pattern (sign bit, full exponent, top mantissa bit) gives the same quiet NaN on each
// run, so dumps can be compared byte by byte.
const float qnan = std::bit_cast<float>(0xFFC00000u);

// Work arrays shared by both echo forms.
struct echo_work {
  // Packed and zero-based while the face arrays count from 1: face i sits at 2(i-1) and 2(i-1)+1,
  // so face 3 fills entries 4 and 5.
  std::vector<double> ctrd;   // (2, NF2), degrees on the sphere
  std::vector<int32_t> weir;  // (NF2) 1 for an automatic weir
  std::vector<float> weirz;   // (NF2) mean crest level, NaN where no weir
};

echo_work make_work(const fvface_type::fvface& face) {
  echo_work w;
  const int32_t nf2 = face.NF2;
  // Spherical coordinates are held in radians, so a latitude of 1.5708 is echoed as 90; planar
  // coordinates pass through unchanged.
  const double scale = fvglobal_mod::spherical ? 180.0 / 3.141592653589793 : 1.0;
  w.ctrd.resize(2 * static_cast<size_t>(nf2));
  w.weir.assign(nf2, 0);
  w.weirz.assign(nf2, qnan);
  for (int32_t i = 1; i <= nf2; ++i) {
    w.ctrd[2 * (i - 1)] = fvglobal_mod::spherical ? face.ctrd(1, i) * scale : face.ctrd(1, i);
    w.ctrd[2 * (i - 1) + 1] = fvglobal_mod::spherical ? face.ctrd(2, i) * scale : face.ctrd(2, i);
    // Only the lowest bit of stat carries the flag, the same test the weir flux makes. Vertex
    // crest levels of 1.0 and 2.0 are echoed as 1.5.
    if (face.autoweir && (face.autoweir->stat(i) & 1) != 0) {
      w.weir[i - 1] = 1;
      w.weirz[i - 1] = (face.autoweir->zb(1, i) + face.autoweir->zb(2, i)) / 2.0f;
    }
  }
  return w;
}

// Writes one row per 2D face, taking layered quantities from its first layer face idx3(i). The
// order of the values below must stay that of the 13 names in the header line, since nothing else
// ties a column to its name.
void echo_ascii(const fvface_type::fvface& face, const echo_work& w, int32_t unit) {
  using fortran_io::edit_f;
  using fortran_io::edit_i;
  int32_t ios = fvfile_mod::write_line(unit, "ECHO FACE GEOMETRY");
  ios = fvfile_mod::write_line(
      unit, "id,ctrd_x,ctrd_y,n_x,n_y,length,cfl_dx,vert_A,vert_B,cell_L,cell_R,autoweir_stat,autoweir_z");
  for (int32_t i = 1; i <= face.NF2; ++i) {
    const int32_t g = face.idx3(i);
    std::string s = edit_i(i, 12);
    for (double v : {w.ctrd[2 * (i - 1)], w.ctrd[2 * (i - 1) + 1], double(face.n(1, g)), double(face.n(2, g)),
                     double(face.L(g)), double(face.CFL_dx(g))})
      s += "," + edit_f(v, 15, 7);
    for (int32_t v : {face.vert(1, g), face.vert(2, g), face.cell(1, g), face.cell(2, g), w.weir[i - 1]})
      s += "," + edit_i(v, 12);
    s += "," + edit_f(w.weirz[i - 1], 15, 7);
    ios = fvfile_mod::write_line(unit, s);
  }
  if (ios != 0) fverror_mod::fverr("fvface_echo", "error echoing internal face geometry " + gen_string::int2str_s(unit));
}

// NetCDF status check under the call name; true when the echo must stop.
bool nc_failed(int status, const char* call) {
  // The status is tested again after checkncstatus, so that the caller stops even when the check
  // returns.
  fvfile_mod::checkncstatus(status, true, call);
  return status != NC_NOERR;
}

void echo_netcdf(const fvface_type::fvface& face, const echo_work& w, int ncid) {
  const int32_t nf2 = face.NF2, nf3 = face.NF3;
  // An existing dataset takes new dimensions and variables only in define mode, and data only
  // after nc_enddef; hence all declarations come first and all values after.
  if (nc_failed(nc_redef(ncid), "nf90_redef")) return;
  int d2 = 0, dnf2 = 0, dnf3 = 0;
  // N2 is looked up, not created: the dataset must already hold this dimension, the pair index of
  // the two-column variables.
  if (nc_failed(nc_inq_dimid(ncid, "N2", &d2), "nf90_inq_dimid")) return;
  if (nc_failed(nc_def_dim(ncid, "NF2", static_cast<size_t>(nf2), &dnf2), "nf90_def_dim")) return;
  if (nc_failed(nc_def_dim(ncid, "NF3", static_cast<size_t>(nf3), &dnf3), "nf90_def_dim")) return;

  struct var {
    const char* name;
    nc_type type;
    int ndims;
    // Only the first ndims entries are read; the 0 in one-dimensional rows is filler.
    int dims[2];
  };
  // The C interface names the slowest dimension first, so {dnf2, d2} matches arrays whose pair
  // index runs fastest. The three index lists are declared double but written from int; the
  // library converts them, and a double holds each 32-bit integer exactly.
  const var vars[] = {{"face_NL", NC_DOUBLE, 1, {dnf2, 0}},     {"face_idx2", NC_DOUBLE, 1, {dnf3, 0}},
                      {"face_idx3", NC_DOUBLE, 1, {dnf2, 0}},   {"face_ctrd", NC_DOUBLE, 2, {dnf2, d2}},
                      {"face_n", NC_FLOAT, 2, {dnf2, d2}},      {"face_L", NC_FLOAT, 1, {dnf2, 0}},
                      {"face_cfl_dx", NC_FLOAT, 1, {dnf2, 0}},  {"face_vert", NC_INT, 2, {dnf3, d2}},
                      {"face_cells", NC_INT, 2, {dnf3, d2}},    {"autoweir_stat", NC_INT, 1, {dnf2, 0}},
                      {"autoweir_z", NC_FLOAT, 1, {dnf2, 0}}};
  for (const var& v : vars) {
    int id = 0;
    if (nc_failed(nc_def_var(ncid, v.name, v.type, v.ndims, v.dims, &id), "nf90_def_var")) return;
  }
  if (nc_failed(nc_enddef(ncid), "nf90_enddef")) return;

  // values of the first layer face of every 2D face
  std::vector<float> n2(2 * static_cast<size_t>(nf2)), L2(nf2), cfl2(nf2);
  // n, L and CFL_dx are stored per layer face, while their variables have NF2 entries, so the
  // values are gathered through idx3 first.
  for (int32_t i = 1; i <= nf2; ++i) {
    const int32_t g = face.idx3(i);
    n2[2 * (i - 1)] = face.n(1, g);
    n2[2 * (i - 1) + 1] = face.n(2, g);
    L2[i - 1] = face.L(g);
    cfl2[i - 1] = face.CFL_dx(g);
  }
  auto as_int = [](const fv::farray<int32_t>& a) { return std::vector<int>(a.begin(), a.end()); };
  // Finds the variable by name, since the ids from the definition loop are not kept, and returns
  // false on failure so that the caller's chain of writes ends there.
  auto put = [&](const char* name, auto&& write) {
    int id = 0;
    if (nc_failed(nc_inq_varid(ncid, name, &id), "nf90_inq_dimid")) return false;
    return !nc_failed(write(id), "nf90_put_var");
  };
  const std::vector<int> nl = as_int(face.NL), idx2 = as_int(face.idx2), idx3 = as_int(face.idx3);
  if (!put("face_NL", [&](int id) { return nc_put_var_int(ncid, id, nl.data()); })) return;
  if (!put("face_idx2", [&](int id) { return nc_put_var_int(ncid, id, idx2.data()); })) return;
  if (!put("face_idx3", [&](int id) { return nc_put_var_int(ncid, id, idx3.data()); })) return;
  if (!put("face_ctrd", [&](int id) { return nc_put_var_double(ncid, id, w.ctrd.data()); })) return;
  if (!put("face_n", [&](int id) { return nc_put_var_float(ncid, id, n2.data()); })) return;
  if (!put("face_L", [&](int id) { return nc_put_var_float(ncid, id, L2.data()); })) return;
  if (!put("face_cfl_dx", [&](int id) { return nc_put_var_float(ncid, id, cfl2.data()); })) return;
  if (!put("face_vert", [&](int id) { return nc_put_var_int(ncid, id, face.vert.data()); })) return;
  // A cell number of 0 marks a side without a cell; numbers above the real cell count are the
  // ghost cells of boundary faces.
  if (!put("face_cells", [&](int id) { return nc_put_var_int(ncid, id, face.cell.data()); })) return;
  if (!put("autoweir_stat", [&](int id) { return nc_put_var_int(ncid, id, w.weir.data()); })) return;
  put("autoweir_z", [&](int id) { return nc_put_var_float(ncid, id, w.weirz.data()); });
}

}  // namespace

// The meaning of file follows format: a text unit for ASCII, a NetCDF id for NETCDF. Trailing
// blanks are dropped, so a padded "ASCII   " matches, but the comparison is case-sensitive.
void fvface_echo(const fvface_type::fvface& face, int32_t file, std::string_view format) {
  while (!format.empty() && format.back() == ' ') format.remove_suffix(1);
  if (format != "ASCII" && format != "NETCDF") {
    fverror_mod::fverr("fvface_echo", "unexpected format request");
    return;
  }
  const echo_work w = make_work(face);
  if (format == "ASCII")
    echo_ascii(face, w, file);
  else
    echo_netcdf(face, w, file);
}

// The records carry no names, so a reader relies on their order and on absent float fields still
// being written. Adding, dropping or moving a record breaks existing readers.
void fvface_wrt_debug(const fvface_type::fvface& face, int32_t unit, const fvnode_type::fvnode* node) {
  // A negative count cast to size_t would ask for an enormous NaN vector, so both factors are held
  // at zero or above.
  const int64_t nf3 = face.NF3 > 0 ? face.NF3 : 0;
  const int64_t nu = face.NU > 0 ? face.NU : 0;
  // a field the set does not carry is written as NaN of the same size
  auto rec = [&](const auto& a, int64_t count) {
    fvfile_mod::record r;
    // An allocated field is written at its own size; count serves only the NaN substitute, such as
    // 30 values for NU = 3 and NF3 = 10.
    if (a.allocated()) {
      r.put(std::span<const float>(a.data(), static_cast<size_t>(a.size())));
    } else {
      const std::vector<float> nanv(static_cast<size_t>(count), qnan);
      r.put(std::span<const float>(nanv));
    }
    return fvfile_mod::write_record(unit, r);
  };
  {
    fvfile_mod::record r;
    r.put(face.NF2);
    r.put(face.NF3);
    fvfile_mod::write_record(unit, r);
  }
  // The reconstructed states go out when the set has them, otherwise the first-order ones; the
  // record does not say which.
  rec(face.ULk.allocated() ? face.ULk : face.UL, nu * nf3);
  rec(face.URk.allocated() ? face.URk : face.UR, nu * nf3);
  rec(face.FL, nu * nf3);
  rec(face.FR, nu * nf3);
  {
    fvfile_mod::record r;
    r.put(std::span<const int32_t>(face.stat.data(), static_cast<size_t>(face.stat.size())));
    fvfile_mod::write_record(unit, r);
  }
  rec(face.CFL_dt, 2 * nf3);
  rec(face.Dv, nf3);
  rec(face.Ds, 3 * nf3);
  // A second-order set on the host stores no face gradients: they are worked out from its states
  // as the reconstruction takes them.
  const bool worked = face.ULk.allocated() && face.ULp.allocated() && face.grad_wts.allocated() && node != nullptr;
  const auto gradients = [&](const fv::farray<float, 3>& stored, bool conserved) {
    // A stored gradient is written as it is; one that is neither stored nor computable falls
    // through to the NaN record. Past this line node is known to be non-null, which the
    // dereference below needs.
    if (stored.allocated() || !worked) return rec(stored, 2 * nu * nf3);
    fv::farray<float, 3> g;
    g.allocate(2, face.NU, face.NF3);
    for (int32_t f = 1; f <= face.NF3; ++f)
      for (int32_t k = 1; k <= face.NU; ++k) {
        const std::array<float, 2> v = conserved ? fvface_detail::conserved_gradient(face, *node, k, f)
                                                 : fvface_detail::primitive_gradient(face, *node, k, f);
        g(1, k, f) = v[0];
        g(2, k, f) = v[1];
      }
    return rec(g, 2 * nu * nf3);
  };
  // Conserved gradients come first, then primitive ones, each 2 x NU x NF3 values.
  gradients(face.gradU, true);
  gradients(face.gradUp, false);
  if (rec(face.dP, nf3) != 0) fverror_mod::fverr("fvface_wrt_debug", "error writing face debug info");
}

}  // namespace fvface_mod
