// Curtain output: a NetCDF file of the vertical section along a curtain polyline.  Its columns
// are the cells of the curtain's intervals, in order along the line (a cell the line enters
// twice appears twice); the chainage, curt_X and curt_Y give the section's points (the ends and
// the face crossings), so column k lies between points k and k + 1.
#include <netcdf.h>

#include <cmath>
#include <string>
#include <vector>

#include "foundation/fverror_mod.hpp"
#include "foundation/fvglobal_mod.hpp"
#include "output/fvout_internal.hpp"
#include "output/fvout_mod.hpp"
#include "solver/fvcell_mod.hpp"
#include "solver/fvcell_type.hpp"

namespace fvout_mod {

namespace {

using fvout_type::fvout;
using fvout_type::param_typ;

/// The section's columns and their layers in the file's own numbering.
struct section {
  // Columns of cells 4 and 9 with 3 and 2 layers give NL {3, 2}, idx3 {1, 4}, idx2 {1, 1, 1, 2, 2}
  // and NC3 = 5. Stored numbers are 1-based, though the vectors are indexed from 0.
  std::vector<int32_t> cell;   ///< 2D cell of column k (0-based k)
  std::vector<int32_t> NL, idx3, idx2;
  int32_t NC3 = 0;
};

// Layers are renumbered along the curtain, so a cell crossed twice gets two separate sets of
// positions. idx3 is taken before NC3 grows, which makes it the column's first layer.
section section_of(const fvout& out, const fvcell_type::fvcell& c) {
  section s;
  for (int32_t ci : out.lists(1).ids) {
    s.cell.push_back(ci);
    s.NL.push_back(c.NL(ci));
    s.idx3.push_back(s.NC3 + 1);
    for (int32_t l = 0; l < c.NL(ci); ++l) s.idx2.push_back(static_cast<int32_t>(s.cell.size()));
    s.NC3 += c.NL(ci);
  }
  return s;
}

/// The parameter keeps its 3D positions in the file.
bool kept_3d(const fvout& out, const param_typ& p) { return p.is_3d && out.vert_method == 0; }

// Defines dimensions, attributes and variables, closes the definitions, then writes the parts that
// don't change with time. Returns false at the first failure; the header flag is already set by
// then, so a later call won't repeat the definitions.
bool initialise_curtain(fvout& out, const section& s) {
  constexpr std::string_view sub = "initialise_curtain";
  using detail::nc_failed;
  out.header_written = true;
  out.nc->nrec = 0;
  const int ncid = out.unit;
  const size_t K = s.cell.size();
  int d2, d3, df, dlf, dsed, dcons, dt;
  // Each column has one more layer face than layers, so columns of 3 and 2 layers need 4 + 3 = 7,
  // which is K + NC3. The sediment dimension is at least 1, because NetCDF takes a length of 0 as
  // unlimited.
  const std::pair<const char*, std::pair<size_t, int*>> dims[] = {
      {"NumCells2D", {K, &d2}},
      {"NumCells3D", {static_cast<size_t>(s.NC3), &d3}},
      {"NumFaces", {K + 1, &df}},
      {"NumLayerFaces3D", {K + static_cast<size_t>(s.NC3), &dlf}},
      {"NumSedFrac", {static_cast<size_t>(std::max(fvglobal_mod::nsed, 1)), &dsed}},
      {"NumConserved", {static_cast<size_t>(fvglobal_mod::nu), &dcons}},
      {"Time", {NC_UNLIMITED, &dt}}};
  for (const auto& [name, d] : dims)
    if (nc_failed(nc_def_dim(ncid, name, d.first, d.second), "nf90_def_dim", sub)) return false;
  const bool sph = fvglobal_mod::spherical;
  if (!detail::nc_text(ncid, NC_GLOBAL, "Origin", "Created by RAVLENFV", sub) ||
      !detail::nc_text(ncid, NC_GLOBAL, "Type", "RAVLENFV curtain output", sub) ||
      !detail::nc_text(ncid, NC_GLOBAL, "spherical", sph ? "true" : "false", sub))
    return false;
  if (!detail::nc_restime(ncid, dt, out.nc->time_varid, sub)) return false;
  // Coordinates and chainage are written in the units of the output.
  const std::string xy_units = sph ? "decimal degrees" : (out.imperial ? "ft" : "m");
  // Chainage stays in radians on a spherical mesh, while the coordinates are turned into degrees.
  const std::string ch_units = sph ? "radians" : (out.imperial ? "ft" : "m");
  struct var_def {
    const char* name;
    int type;
    std::vector<int> dims;
    const char* long_name;
    std::string units;
    int id = 0;
  };
  // The position in this list matters: the code below picks the ids by index, 0 to 5 for the fixed
  // geometry, 6 for the layer faces and 7 for the status. Insert new entries at the end or
  // renumber those uses.
  std::vector<var_def> vars = {
      {"NL", NC_INT, {d2}, "Number of layers in profile", ""},
      {"idx2", NC_INT, {d3}, "Index from 3D to 2D arrays", ""},
      {"idx3", NC_INT, {d2}, "Index from 2D to 3D arrays", ""},
      {"chainage", NC_FLOAT, {df}, "Curtain Face Chainage", ch_units},
      {"curt_X", NC_FLOAT, {df}, "Curtain Face X-Coordinate", xy_units},
      {"curt_Y", NC_FLOAT, {df}, "Curtain Face Y-Coordinate", xy_units},
      {"layerface_Z", NC_FLOAT, {dt, dlf}, "Layer Face Z-Coordinates", "m"},
      {"stat", NC_INT, {dt, d2}, "Cell wet/dry status", "boolean"},
  };
  for (var_def& v : vars) {
    if (!detail::nc_var(ncid, v.name, v.type, v.dims, v.id, sub) || !detail::nc_text(ncid, v.id, "long_name", v.long_name, sub))
      return false;
    // Index variables have no units, and the attribute is left out instead of being written empty.
    if (!v.units.empty() && !detail::nc_text(ncid, v.id, "units", v.units, sub)) return false;
  }
  out.nc->lfz_varid(1) = vars[6].id;
  out.nc->stat_varid = vars[7].id;
  for (int32_t ip = 1; ip <= out.nparam; ++ip) {
    const param_typ& p = out.params(ip);
    // Time comes first, then the position along the section, then the conserved variable or
    // sediment fraction if there is one. This must match the order in which extract lays out its
    // values.
    std::vector<int> shape{dt};
    const bool k3 = kept_3d(out, p);
    const int cells = k3 ? d3 : d2;
    if (p.per_conserved) shape.insert(shape.end(), {cells, dcons});
    else if (p.per_sed_fraction) shape.insert(shape.end(), {cells, dsed});
    else if (k3 && p.at_layer_faces) shape.push_back(dlf);
    else shape.push_back(cells);
    int id = 0;
    if (!detail::nc_param_vars(ncid, p, shape, out.compress, out.imperial, id, "define_variables")) {
      fverror_mod::fverrchk(sub);
      return false;
    }
    // For a vector this is the x variable's id; the y variable follows directly and has no entry
    // of its own.
    out.nc->varid(ip, 1) = id;
  }
  if (nc_failed(nc_enddef(ncid), "nf90_enddef", sub)) return false;

  // Geometry, once.
  const fv::farray<double, 2>& pts = out.data2d(1).dat;
  // K columns are bounded by K + 1 points, so the point table needs that many columns, with
  // chainage, x and y in its three rows.
  std::vector<float> ch(K + 1), x(K + 1), y(K + 1);
  for (size_t k = 0; k <= K; ++k) {
    const int64_t p = static_cast<int64_t>(k) + 1;
    ch[k] = static_cast<float>(sph || !out.imperial ? pts(1, p) : pts(1, p) / detail::ft);
    x[k] = static_cast<float>(detail::coord_out(pts(2, p), out.imperial));
    y[k] = static_cast<float>(detail::coord_out(pts(3, p), out.imperial));
  }
  return !nc_failed(nc_put_var_int(ncid, vars[0].id, s.NL.data()), "nf90_put_var", sub) &&
         !nc_failed(nc_put_var_int(ncid, vars[1].id, s.idx2.data()), "nf90_put_var", sub) &&
         !nc_failed(nc_put_var_int(ncid, vars[2].id, s.idx3.data()), "nf90_put_var", sub) &&
         !nc_failed(nc_put_var_float(ncid, vars[3].id, ch.data()), "nf90_put_var", sub) &&
         !nc_failed(nc_put_var_float(ncid, vars[4].id, x.data()), "nf90_put_var", sub) &&
         !nc_failed(nc_put_var_float(ncid, vars[5].id, y.data()), "nf90_put_var", sub);
}

/// The values of the section's columns from values over the whole mesh: rows x positions in the
/// file's order.
std::vector<float> extract(const fv::farray<float, 2>& v, const section& s, const fvcell_type::fvcell& c,
                           int64_t rows) {
  // The number of columns in v tells what it holds: one per 2D cell, one per layer face, or one
  // per 3D cell. Rows or positions outside the array come out as missing.
  const int64_t L = v.extent(2), R = v.extent(1);
  std::vector<float> out;
  auto put = [&](int64_t j) {
    for (int64_t r = 1; r <= rows; ++r) out.push_back(r <= R && j >= 1 && j <= L ? v(r, j) : missing_value);
  };
  for (int32_t ci : s.cell) {
    // Tested first, which does no harm when every cell has one layer: NC2 then equals NC3 and both
    // branches pick the same column.
    if (L == c.NC2) {
      put(ci);
    } else if (L == c.zface.NF && L != c.NC3) {
      // Each earlier cell has one face more than it has layers, hence the shift of ci - 1. If cell
      // 1 has 3 layers, its faces are 1 to 4; cell 2 has idx3 = 4, so its faces start at 4 + 2 - 1
      // = 5.
      for (int32_t f = 0; f <= c.NL(ci); ++f) put(c.idx3(ci) + ci - 1 + f);
    } else {
      for (int32_t l = 0; l < c.NL(ci); ++l) put(c.idx3(ci) + l);
    }
  }
  return out;
}

}  // namespace

// Appends one record: time, wet status and layer faces, then the parameters. Parameter values are
// gathered over the whole mesh and cut down to the section by extract. The first call also defines
// the file.
void fvout_wrt_curtain(fvout& out, const model_state& state) {
  constexpr std::string_view sub = "fvout_wrt_curtain";
  using detail::nc_failed;
  if (state.cell == nullptr || !out.nc || !out.lists.allocated() || !out.data2d.allocated()) {
    fverror_mod::fverr(sub, "cell record and curtain section are needed to write " + out.file);
    return;
  }
  const fvcell_type::fvcell& cell = *state.cell;
  const section s = section_of(out, cell);
  if (!out.header_written && !initialise_curtain(out, s)) return (void)fverror_mod::fverrchk(sub);
  const int ncid = out.unit;
  // Counts from 1, as nc_put_record expects; the time write below needs the 0-based index. The
  // increment must follow the initialisation, which resets the count.
  const int32_t r = ++out.nc->nrec;
  const size_t it = static_cast<size_t>(r - 1);
  // Model time is in seconds and ResTime in hours: 5400 becomes 1.5.
  const double hours = detail::record_time(out) / 3600.0;
  if (nc_failed(nc_put_var1_double(ncid, out.nc->time_varid, &it, &hours), "nf90_put_var", sub)) return;
  const size_t K = s.cell.size();
  std::vector<int32_t> stat(K);
  // Wet columns are -1 and dry ones 0, with the same strict comparison as wet_column.
  for (size_t k = 0; k < K; ++k) stat[k] = cell.U(1, cell.idx3(s.cell[k])) > fvglobal_mod::h_dsp ? -1 : 0;
  if (!detail::nc_put_record(ncid, out.nc->stat_varid, r, {K}, stat.data(), sub)) return;
  // Room for NL + 1 faces in every cell of the mesh, which adds up to NC2 + NC3.
  fv::farray<float, 2> zf(1, cell.NC2 + cell.NC3);
  fvcell_mod::fvcell_layer_face_elev(std::span<float>(zf.data(), static_cast<size_t>(zf.size())), cell);
  const std::vector<float> lz = extract(zf, s, cell, 1);
  if (!detail::nc_put_record(ncid, out.nc->lfz_varid(1), r, {lz.size()}, lz.data(), sub)) return;

  fv::farray<float, 2> values, gathered;
  for (int32_t ip = 1; ip <= out.nparam; ++ip) {
    const param_typ& p = out.params(ip);
    // The layered values are gathered first and then averaged into one value per cell, so extract
    // takes its 2D branch.
    if (p.is_3d && !kept_3d(out, p)) {
      // An averaged output holds one value per column.
      fvout_getdat(gathered, p, state, out.imperial);
      if (fverror_mod::failed(sub)) return;
      fvout_vertav_sheet(values, gathered, out.vert_method, out.vert_lim, p.at_layer_faces, cell);
    } else {
      fvout_getdat(values, p, state, out.imperial);
      if (fverror_mod::failed(sub)) return;
    }
    const int varid = out.nc->varid(ip, 1);
    // Per-constituent parameters keep all their rows; otherwise a vector has two and a scalar one.
    // npos below is then the number of positions along the section.
    const int64_t rows = p.per_conserved || p.per_sed_fraction ? values.extent(1) : (p.is_vector ? 2 : 1);
    const std::vector<float> v = extract(values, s, cell, rows);
    const size_t npos = rows > 0 ? v.size() / static_cast<size_t>(rows) : 0;
    bool ok = true;
    // The values already run with the constituent fastest, as the variable's last dimension
    // requires, so one write is enough.
    if (p.per_conserved || p.per_sed_fraction) {
      ok = detail::nc_put_record(ncid, varid, r, {npos, static_cast<size_t>(rows)}, v.data(), "write_variables");
    } else {
      // A vector's values arrive as x1, y1, x2, y2, so each pass picks every second one into its
      // own row and writes it to varid or varid + 1.
      for (int64_t c = 1; c <= rows && ok; ++c) {
        std::vector<float> row(npos);
        for (size_t j = 0; j < npos; ++j) row[j] = v[j * static_cast<size_t>(rows) + static_cast<size_t>(c - 1)];
        ok = detail::nc_put_record(ncid, varid + static_cast<int>(c) - 1, r, {npos}, row.data(), "write_variables");
      }
    }
    if (!ok) return (void)fverror_mod::fverrchk(sub);
  }
  // Pushes the finished record to disk, so that the file can be read while the run goes on.
  nc_failed(nc_sync(ncid), "nf90_sync", sub, ncid);
}

}  // namespace fvout_mod
