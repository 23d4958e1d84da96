// Main NetCDF result files, cell-centred (NETCDF) and node-centred (NETCDFV): the definitions
// and static geometry on the first write, then one record along Time per write.
#include <netcdf.h>

#include <algorithm>
#include <string>
#include <vector>

#include "foundation/fverror_mod.hpp"
#include "foundation/fvfile_mod.hpp"
#include "foundation/fvglobal_mod.hpp"
#include "foundation/gen_string.hpp"
#include "foundation/util_gen_mod_time.hpp"
#include "mesh/fvnode_mod.hpp"
#include "mesh/fvnode_type.hpp"
#include "output/fvout_internal.hpp"
#include "output/fvout_mod.hpp"
#include "solver/fvcell_mod.hpp"
#include "solver/fvcell_type.hpp"

namespace fvout_mod {

namespace {

using fvout_type::fvout;
using fvout_type::param_typ;

using detail::nc_failed;
using detail::nc_put_record;
using detail::pi;

constexpr double ft = detail::ft;
constexpr double ft2 = 0.09290304229637147;     // the square of 0.3048 held in single precision [m2]

bool put_text(int ncid, int varid, const char* name, const std::string& value, std::string_view sub) {
  return detail::nc_text(ncid, varid, name, value, sub);
}

/// The parameter is written as it lives in 3D (not averaged over the column by this output).
bool kept_3d(const param_typ& p) { return p.is_3d && !p.depth_average; }

/// Ids of the file's dimensions.
struct dims {
  // initialise_netcdf fills these ids through its dimension table and then hands them to
  // define_variables, so the nc_def_dim loop has to finish before a variable shape is built. c2
  // and c3 count cells in plan and in 3D, v2 and v3 do the same for vertices, and the kind of file
  // decides which pair the parameters use.
  int c2, c3, v2, v3, maxv, lf, sed, cons, time;
};

// Defines parameter ip while the file is still in define mode: one variable for a scalar, two for
// a vector. False means that a netCDF call failed, and the caller then gives up the remaining
// definitions.
bool define_variables(fvout& out, int32_t ip, const dims& d, bool vertex) {
  constexpr std::string_view sub = "define_variables";
  const int ncid = out.unit;
  const param_typ& p = out.params(ip);
  const int d2 = vertex ? d.v2 : d.c2, d3 = vertex ? d.v3 : d.c3;
  std::vector<int> shape{d.time};
  if (kept_3d(p)) {
    // NetCDF lists the slowest dimension first, whereas the value arrays keep the rows of a column
    // together. The cells or vertices therefore go before the constituents: values of shape (3,
    // 100), 3 fractions in 100 cells, need {Time, 100, 3}. write_values passes its extents in the
    // same order, and the two must change together.
    if (p.per_conserved) shape.insert(shape.end(), {d3, d.cons});
    else if (p.per_sed_fraction) shape.insert(shape.end(), {d3, d.sed});
    else if (p.at_layer_faces) shape.push_back(d.lf);
    else shape.push_back(d3);
  } else {
    if (p.per_conserved) shape.insert(shape.end(), {d2, d.cons});
    else if (p.per_sed_fraction) shape.insert(shape.end(), {d2, d.sed});
    else shape.push_back(d2);
  }
  const std::string name = gen_string::trim_right(p.name);
  std::vector<std::pair<std::string, std::string>> vars;  // variable name, long name
  if (p.is_vector) {
    vars = {{name + "_x", "x_" + p.long_name}, {name + "_y", "y_" + p.long_name}};
  } else {
    vars = {{name, p.long_name}};
  }
  std::string vertical;
  const float l1 = out.vert_lim[0], l2 = out.vert_lim[1];
  auto range = [&](const char* what) {
    // each limit in its whole 15-character field; only the text's own trailing blanks go
    return gen_string::trim_right(std::string(what) + gen_string::pad(gen_string::real2str_s(l1), 15) + " to " +
                                  gen_string::pad(gen_string::real2str_s(l2), 15));
  };
  switch (out.vert_method) {
    // Limits of 0 and 99999 under method 1 get the fixed text depth-all; other limits are spelled
    // out. A method outside 1 to 4 leaves the text empty, and no vertical_average attribute is
    // written.
    case 1: vertical = (l1 == 0.0f && l2 == 99999.0f) ? "depth-all" : range("depth-range = "); break;
    case 2: vertical = range("height-range = "); break;
    case 3: vertical = range("elevation-range = "); break;
    case 4: vertical = range("sigma-range = "); break;
    default: break;
  }
  const std::string units = gen_string::trim_right(out.imperial ? p.imperial_units : p.units);
  for (size_t v = 0; v < vars.size(); ++v) {
    int varid = 0;
    if (nc_failed(nc_def_var(ncid, vars[v].first.c_str(), NC_FLOAT, static_cast<int>(shape.size()), shape.data(),
                             &varid),
                  "nf90_def_var", sub)) {
      return false;
    }
    // Shuffle on, deflate on, level 1. NetCDF takes this setting after nc_def_var and before
    // define mode ends, so it has to stay in this loop, and it needs a file of the netCDF-4 kind.
    if (out.compress && nc_failed(nc_def_var_deflate(ncid, varid, 1, 1, 1), "nf90_def_var", sub)) return false;
    // The id of the first component stands for both. NetCDF numbers variables in the order of
    // their definition, so the _y variable has the next id and write_values reaches it as varid +
    // 1. A variable defined between the two would receive the y values.
    if (v == 0) out.nc->varid(ip, 1) = varid;
    if (!put_text(ncid, varid, "long_name", gen_string::trim_right(vars[v].second), sub)) return false;
    if (!put_text(ncid, varid, "units", units, sub)) return false;
    if (v == 0 && !vertical.empty() && !put_text(ncid, varid, "vertical_average", vertical, sub)) return false;
  }
  return true;
}

/// Write count values of a variable as record r.
template <class T>
bool put_record(int ncid, int varid, int32_t r, std::initializer_list<size_t> extents, const T* v,
                std::string_view sub) {
  return nc_put_record(ncid, varid, r, std::vector<size_t>(extents), v, sub);
}

/// The values (rows, columns) of one parameter written as record r.
bool write_values(const fvout& out, int32_t ip, int32_t r, const fv::farray<float, 2>& a, std::string_view sub) {
  const param_typ& p = out.params(ip);
  const int ncid = out.unit;
  const int varid = out.nc->varid(ip, 1);
  const size_t rows = static_cast<size_t>(a.extent(1)), cols = static_cast<size_t>(a.extent(2));
  if (p.is_vector) {
    std::vector<float> row(cols);
    for (int32_t c = 1; c <= 2; ++c) {
      // The array is column-major, so component c of column j sits at j * rows + c - 1: with two
      // rows, the y value of the third column (j = 2) is element 5. A component for which the
      // array has no row is written as missing.
      for (size_t j = 0; j < cols; ++j) row[j] = c <= static_cast<int32_t>(rows) ? a.data()[j * rows + c - 1] : missing_value;
      if (!put_record(ncid, varid + c - 1, r, {cols}, row.data(), sub)) return false;
    }
    return true;
  }
  if (p.per_sed_fraction || p.per_conserved) return put_record(ncid, varid, r, {cols, rows}, a.data(), sub);
  if (rows == 1) return put_record(ncid, varid, r, {cols}, a.data(), sub);
  std::vector<float> row(cols);
  // A scalar normally has one row and was sent above as it stands. From a taller array the first
  // row is picked out; an array without rows gives missing values, so the record is still
  // complete.
  for (size_t j = 0; j < cols; ++j) row[j] = rows > 0 ? a.data()[j * rows] : missing_value;
  return put_record(ncid, varid, r, {cols}, row.data(), sub);
}

void write_variables(const fvout& out, int32_t ip, int32_t r, const fv::farray<float, 2>& values) {
  write_values(out, ip, r, values, "write_variables");
}

// Brings cell values to the vertices before writing them, by the interpolation that suits their
// shape: 2D or averaged columns, layer faces, or 3D cells. mask marks the columns that may
// contribute. The kept_3d test is the one define_variables used, so the interpolation follows the
// dimension the variable was given.
void write_variables_vert(const fvout& out, int32_t ip, int32_t r, const fv::farray<float, 2>& values,
                          const fvnode_type::fvnode& node, const fv::farray<fv::flogical>& mask) {
  const param_typ& p = out.params(ip);
  fv::farray<float, 2> vert;
  if (!kept_3d(p)) {
    fvnode_mod::fvnode_cell2vert_all_2d_r2(vert, node, values, mask);
  } else if (p.at_layer_faces) {
    fv::farray<float> faces(values.extent(2));
    std::copy(values.begin(), values.begin() + faces.size(), faces.begin());
    fv::farray<float> out1;
    fvnode_mod::fvnode_zface2vert_all_r1(out1, node, faces, mask);
    vert.allocate(1, out1.extent());
    std::copy(out1.begin(), out1.end(), vert.begin());
  } else {
    fvnode_mod::fvnode_cell2vert_all_r2(vert, node, values, mask);
  }
  write_values(out, ip, r, vert, "write_variables_vert");
}

}  // namespace

// fvout_wrtnetcdf calls this while header_written is false. Dimensions come first because
// variables refer to their ids, and static arrays come last because they need the finished
// definitions. A failed call returns at once without a return value; the caller looks at the
// shared error state.
void initialise_netcdf(fvout& out, const fvcell_type::fvcell& cell, const fvnode_type::fvnode& node, bool vertex) {
  constexpr std::string_view sub = "initialise_netcdf";
  out.header_written = true;
  out.nc->nrec = 0;
  const int ncid = out.unit;
  const int32_t NC2 = cell.NC2, NC3 = cell.NC3, NV2 = node.NV2, NV3 = node.NV3;
  const bool sph = fvglobal_mod::spherical;
  dims d{};
  struct dim_def {
    const char* name;
    size_t len;
    int* id;
  };
  // A column has one more face than layers, so the face count is the 3D count plus the 2D count: 2
  // columns of 3 layers give 6 + 2 = 8. NumSedFrac is kept at 1 or more because netCDF reads a
  // length of 0 as NC_UNLIMITED, which would make a second record dimension in a run without
  // sediment.
  const dim_def dd[] = {
      {"NumCells2D", static_cast<size_t>(NC2), &d.c2},
      {"NumCells3D", static_cast<size_t>(NC3), &d.c3},
      {"NumVert2D", static_cast<size_t>(NV2), &d.v2},
      {"NumVert3D", static_cast<size_t>(NV3), &d.v3},
      {"MaxNumCellVert", 4, &d.maxv},
      {"NumLayerFaces3D", static_cast<size_t>(vertex ? NV3 + NV2 : NC3 + NC2), &d.lf},
      {"NumSedFrac", static_cast<size_t>(std::max(fvglobal_mod::nsed, 1)), &d.sed},
      {"NumConserved", static_cast<size_t>(fvglobal_mod::nu), &d.cons},
      {"Time", NC_UNLIMITED, &d.time},
  };
  for (const dim_def& x : dd)
    if (nc_failed(nc_def_dim(ncid, x.name, x.len, x.id), "nf90_def_dim", sub)) return;

  if (!put_text(ncid, NC_GLOBAL, "Origin", "Created by RAVLENFV", sub)) return;
  if (!put_text(ncid, NC_GLOBAL, "Type", vertex ? "Node-centred RAVLENFV output" : "Cell-centred RAVLENFV output",
                sub))
    return;
  if (!put_text(ncid, NC_GLOBAL, "spherical", sph ? "true" : "false", sub)) return;
  const float h_dsp = fvglobal_mod::h_dsp;
  if (nc_failed(nc_put_att_float(ncid, NC_GLOBAL, "Dry depth", NC_FLOAT, 1, &h_dsp), "nf90_put_att", sub)) return;

  // Time axis: hours, since the reference date under the date formats.
  std::string time_long = "output time", time_units = "hours";
  // With a time format other than 0 the descriptions name the reference date tzero; the stored
  // numbers are hours in either case.
  if (fvglobal_mod::tform != 0) {
    time_long = "output time relative to " + util_gen_mod::convert_time_out(0.0, 1, fvglobal_mod::tzero);
    time_units = "hours since " + util_gen_mod::convert_time_out(0.0, 2, fvglobal_mod::tzero);
  }
  const int d2 = vertex ? d.v2 : d.c2, d3 = vertex ? d.v3 : d.c3;
  const std::string xy_units = sph ? "decimal degrees" : (out.imperial ? "ft" : "m");
  const std::string z_units = out.imperial ? "ft" : "m";
  struct var_def {
    const char* name;
    nc_type type;
    std::vector<int> shape;
    const char* long_name;
    std::string units;  // empty: no attribute
    int id = 0;
  };
  // The code below addresses these entries by position: 0 is the time axis, 1 to 12 are static
  // fields, 13 the layer faces, 14 the wet/dry status and 15 the element ids. A new variable
  // belongs at the end, since inserting one earlier would shift the indices.
  std::vector<var_def> vars = {
      {"ResTime", NC_DOUBLE, {d.time}, "", time_units},
      {"cell_Nvert", NC_INT, {d.c2}, "Cell number of vertices", ""},
      {"cell_node", NC_INT, {d.c2, d.maxv}, "Cell node connectivity", ""},
      {"NL", NC_INT, {d2}, "Number of layers in profile", ""},
      {"idx2", NC_INT, {d3}, "Index from 3D to 2D arrays", ""},
      {"idx3", NC_INT, {d2}, "Index from 2D to 3D arrays", ""},
      {"cell_X", NC_DOUBLE, {d.c2}, "Cell Centroid X-Coordinate", xy_units},
      {"cell_Y", NC_DOUBLE, {d.c2}, "Cell Centroid Y-Coordinate", xy_units},
      {"cell_Zb", NC_FLOAT, {d.c2}, "Cell Bed Elevation", z_units},
      {"cell_A", NC_FLOAT, {d.c2}, "Cell Area", out.imperial ? "ft^2" : "m^2"},
      {"node_X", sph ? NC_FLOAT : NC_DOUBLE, {d.v2}, "Node X-Coordinate", xy_units},
      {"node_Y", sph ? NC_FLOAT : NC_DOUBLE, {d.v2}, "Node Y-Coordinate", xy_units},
      {"node_Zb", NC_FLOAT, {d.v2}, "Node Bed Elevation", z_units},
      {"layerface_Z", NC_FLOAT, {d.time, d.lf}, "Layer Face Z-Coordinates", "m"},
      {"stat", NC_INT, {d.time, d.c2}, "Cell wet/dry status", "boolean"},
      // The mesh file's own element ids, which need not be 1..N in file order: what a user's
      // cell-keyed tables (initial conditions, elevations) name the cells by.
      {"cell_ID", NC_INT, {d.c2}, "Cell element id", ""},
  };
  for (var_def& v : vars) {
    if (nc_failed(nc_def_var(ncid, v.name, v.type, static_cast<int>(v.shape.size()), v.shape.data(), &v.id),
                  "nf90_def_var", sub))
      return;
    const std::string ln = std::string(v.name) == "ResTime" ? time_long : std::string(v.long_name);
    if (!put_text(ncid, v.id, "long_name", ln, sub)) return;
    if (!v.units.empty() && !put_text(ncid, v.id, "units", v.units, sub)) return;
  }
  out.nc->time_varid = vars[0].id;
  out.nc->lfz_varid(1) = vars[13].id;
  out.nc->stat_varid = vars[14].id;
  for (int32_t ip = 1; ip <= out.nparam; ++ip) {
    if (!define_variables(out, ip, d, vertex)) return (void)fverror_mod::fverrchk(sub);
  }
  // In the classic netCDF formats data calls are refused until define mode ends, so the static
  // arrays must come after this and new definitions before it.
  if (nc_failed(nc_enddef(ncid), "nf90_enddef", sub)) return;

  // Static data.
  auto put_int = [&](int id, const int32_t* v) { return !nc_failed(nc_put_var_int(ncid, id, v), "nf90_put_var", sub); };
  auto put_dbl = [&](int id, const std::vector<double>& v) {
    return !nc_failed(nc_put_var_double(ncid, id, v.data()), "nf90_put_var", sub);
  };
  auto put_flt = [&](int id, const std::vector<float>& v) {
    return !nc_failed(nc_put_var_float(ncid, id, v.data()), "nf90_put_var", sub);
  };
  // Spherical coordinates go from radians to degrees whatever the output units: pi / 2 gives 90.
  // Otherwise metres are divided by ft for imperial output, so 30.48 m gives about 100.
  auto horizontal = [&](double x) { return sph ? x / pi * 180.0 : (out.imperial ? x / ft : x); };
  std::vector<double> cx(NC2), cy(NC2), nx(NV2), ny(NV2);
  std::vector<float> czb(NC2), ca(NC2), nzb(NV2);
  for (int32_t i = 1; i <= NC2; ++i) {
    cx[i - 1] = horizontal(cell.ctrd(1, i));
    cy[i - 1] = horizontal(cell.ctrd(2, i));
    czb[i - 1] = out.imperial ? static_cast<float>(cell.Zb(i) / ft) : cell.Zb(i);
    // An area needs the squared factor: 929.03 m2 gives about 10000 ft2, where dividing by ft
    // would give about 3048.
    ca[i - 1] = out.imperial ? static_cast<float>(cell.A(i) / ft2) : cell.A(i);
  }
  for (int32_t i = 1; i <= NV2; ++i) {
    nx[i - 1] = horizontal(node.coord(1, i));
    ny[i - 1] = horizontal(node.coord(2, i));
    nzb[i - 1] = out.imperial ? static_cast<float>(node.Zb(i) / ft) : node.Zb(i);
  }
  std::vector<int32_t> ids(static_cast<size_t>(NC2));
  for (int32_t i = 1; i <= NC2; ++i) ids[i - 1] = cell.id.allocated() ? cell.id(i) : i;
  if (!put_int(vars[1].id, cell.NV.data()) || !put_int(vars[2].id, cell.vert2.data()) ||
      !put_int(vars[15].id, ids.data()))
    return;
  // This must make the same choice as d2 and d3 above. nc_put_var_int takes the number of values
  // from the variable's dimensions and cannot see the length of the array, so cell arrays under
  // vertex dimensions would be cut short or read past their end.
  if (vertex) {
    if (!put_int(vars[3].id, node.NL.data()) || !put_int(vars[4].id, node.idx2.data()) ||
        !put_int(vars[5].id, node.idx3.data()))
      return;
  } else if (!put_int(vars[3].id, cell.NL.data()) || !put_int(vars[4].id, cell.idx2.data()) ||
             !put_int(vars[5].id, cell.idx3.data())) {
    return;
  }
  if (!put_dbl(vars[6].id, cx) || !put_dbl(vars[7].id, cy) || !put_flt(vars[8].id, czb) || !put_flt(vars[9].id, ca))
    return;
  if (sph) {
    const std::vector<float> fx(nx.begin(), nx.end()), fy(ny.begin(), ny.end());
    if (!put_flt(vars[10].id, fx) || !put_flt(vars[11].id, fy)) return;
  } else if (!put_dbl(vars[10].id, nx) || !put_dbl(vars[11].id, ny)) {
    return;
  }
  put_flt(vars[12].id, nzb);
}

// Writes one record along Time per call: time, status, layer faces, then the parameters in list
// order, all under the same record number r. A failure returns at once and leaves the rest of the
// record unwritten, although nrec has already moved on.
void fvout_wrtnetcdf(fvout& out, const model_state& state, bool vertex) {
  constexpr std::string_view sub = "fvout_wrtnetcdf";
  if (state.cell == nullptr || state.node == nullptr || !out.nc) {
    fverror_mod::fverr(sub, "cell and vertex records are needed to write " + out.file);
    return;
  }
  const fvcell_type::fvcell& cell = *state.cell;
  const fvnode_type::fvnode& node = *state.node;
  if (!out.header_written) {
    initialise_netcdf(out, cell, node, vertex);
    if (fverror_mod::failed(sub)) return;
  }
  const int ncid = out.unit;
  fvout_type::netcdf_info& nc = *out.nc;
  const int32_t r = ++nc.nrec;

  const double T = detail::record_time(out);
  const double hours = T / 3600.0;
  // nc_put_var1_double counts from 0, so record 1 goes to index 0, while put_record is handed r
  // itself, counted from 1.
  const size_t it = static_cast<size_t>(r - 1);
  if (nc_failed(nc_put_var1_double(ncid, nc.time_varid, &it, &hours), "nf90_put_var", sub)) return;

  // Wet test of the columns, shared by the status record and the vertex interpolation.
  const int32_t NC2 = cell.NC2;
  fv::farray<fv::flogical> wet(NC2), every(NC2);
  fv::farray<int32_t> stat(NC2);
  for (int32_t i = 1; i <= NC2; ++i) {
    // The depth in the column's first 3D cell decides, and a depth equal to h_dsp counts as dry.
    // The file stores wet as -1 and dry as 0.
    const bool w = cell.U(1, cell.idx3(i)) > fvglobal_mod::h_dsp;
    wet(i) = fv::to_flogical(w);
    every(i) = fv::ftrue;
    stat(i) = w ? -1 : 0;
  }
  if (!put_record(ncid, nc.stat_varid, r, {static_cast<size_t>(NC2)}, stat.data(), sub)) return;

  fv::farray<float> zface(cell.NC3 + NC2);
  fvcell_mod::fvcell_layer_face_elev(std::span<float>(zface.data(), static_cast<size_t>(zface.size())), cell);
  if (vertex) {
    fv::farray<float> vz;
    // Elevations use the mask with all columns set, so dry cells contribute to the layer faces at
    // a vertex too.
    fvnode_mod::fvnode_zface2vert_all_r1(vz, node, zface, every);
    if (!put_record(ncid, nc.lfz_varid(1), r, {static_cast<size_t>(vz.size())}, vz.data(), sub)) return;
  } else if (!put_record(ncid, nc.lfz_varid(1), r, {static_cast<size_t>(zface.size())}, zface.data(), sub)) {
    return;
  }

  fv::farray<float, 2> values, gathered;
  for (int32_t ip = 1; ip <= out.nparam; ++ip) {
    const param_typ& p = out.params(ip);
    // An averaged parameter is gathered over its full column first and then reduced within
    // vert_lim. Imperial units are already requested from fvout_getdat, so values must not be
    // converted again afterwards.
    if (p.depth_average) {
      fvout_getdat(gathered, p, state, out.imperial);
      if (fverror_mod::failed(sub)) return;
      fvout_vertav_sheet(values, gathered, out.vert_method, out.vert_lim, p.at_layer_faces, cell);
    } else {
      fvout_getdat(values, p, state, out.imperial);
      if (fverror_mod::failed(sub)) return;
    }
    if (vertex) {
      // Bed quantities and the atmosphere's forcing are interpolated from dry cells too.
      write_variables_vert(out, ip, r, values, node, detail::active_everywhere(p.name) ? every : wet);
      if (fverror_mod::failed(sub)) return;
    } else {
      write_variables(out, ip, r, values);
      if (fverror_mod::failed(sub)) return;
    }
  }
  // Syncing at each write lets another program follow the file during the run, and an aborted run
  // keeps the records synced so far.
  nc_failed(nc_sync(ncid), "nf90_sync", sub, ncid);
}

}  // namespace fvout_mod
