// Vertex record outside the solver: cell-to-vertex interpolation for the output writers, the
// arrays the compute library registers, the vertex part of the geometry echo and of the debug
// dump.
#include <netcdf.h>

#include <algorithm>
#include <bit>
#include <functional>
#include <numbers>

#include "foundation/fverror_mod.hpp"
#include "foundation/fvfile_mod.hpp"
#include "foundation/fvglobal_mod.hpp"
#include "foundation/gen_string.hpp"
#include "foundation/ravlen_fvc.hpp"
#include "fvc/RAVLEN_FVC.h"
#include "mesh/fvnode_mod.hpp"

namespace fvnode_mod {

using fvnode_type::fvnode;
using fvnode_type::fvnode_cell_typ;

// Cell-to-vertex interpolation -----------------------------------------------------------------

namespace {

/// The common step over row entries e0 .. e0+n-1: out(0..nv-1) = sum of w(e) * value(e) over
/// the selected entries, divided by the sum of their weights; zeros when nothing is selected.
template <class Selected, class Value>
void row_mean(float* out, int64_t nv, int32_t e0, int32_t n, const fv::farray<float>& w, Selected selected,
              Value value) {
  for (int64_t m = 0; m < nv; ++m) out[m] = 0.0f;
  float s = 0.0f;
  for (int32_t e = e0; e < e0 + n; ++e) {
    if (!selected(e)) continue;
    const float we = w(e);
    s = s + we;
    const float* v = value(e);
    for (int64_t m = 0; m < nv; ++m) out[m] = out[m] + we * v[m];
  }
  if (s > 0.0f) {
    for (int64_t m = 0; m < nv; ++m) out[m] = out[m] / s;
  }
}

void shape(fv::farray<float, 2>& out, int64_t nv, int64_t n) {
  if (!out.allocated() || out.extent(1) != nv || out.extent(2) != n) out.allocate(nv, n);
}
void shape(fv::farray<float>& out, int64_t n) {
  if (!out.allocated() || out.extent(1) != n) out.allocate(n);
}

/// Value pointers into values(nv, cells) and values(cells), honouring the arrays' lower bounds.
auto column(const fv::farray<float, 2>& values) {
  return [&values](int32_t c) { return values.ptr(values.lbound(1), c); };
}
auto element(const fv::farray<float>& values) {
  return [&values](int32_t c) { return values.ptr(c); };
}

/// Row i of list l into out(0..nv-1): values by the entry's cell, the selection by the entry's
/// cell or, for the 3D rows of all entries, by the entry's column.
template <class Value>
void row_of(float* out, int64_t nv, const fvnode_cell_typ& l, int32_t i, const fv::farray<fv::flogical>& sel,
            bool by_column, Value value) {
  const fv::farray<int32_t>& key = by_column && l.col.allocated() ? l.col : l.idx;
  row_mean(
      out, nv, l.ptr(i), l.NVC(i), l.weights, [&](int32_t e) { return fv::is_true(sel(key(e))); },
      [&](int32_t e) { return value(l.idx(e)); });
}
/// Rows 1..n of list l into out, nv values per row.
template <class Value>
void all_rows(float* out, int64_t nv, const fvnode_cell_typ& l, int32_t n,
              const fv::farray<fv::flogical>& sel, bool by_column, Value value) {
  for (int32_t i = 1; i <= n; ++i) row_of(out + (i - 1) * nv, nv, l, i, sel, by_column, value);
}
/// Row i of list l (one of n rows) into out(nv); zeros for i outside 1..n.
void one_row(fv::farray<float>& out, const fvnode_cell_typ& l, int32_t n, int32_t i,
             const fv::farray<float, 2>& values, const fv::farray<fv::flogical>& sel) {
  const int64_t nv = values.extent(1);
  shape(out, nv);
  out.fill(0.0f);
  if (i >= 1 && i <= n) row_of(out.data(), nv, l, i, sel, false, column(values));
}
float one_value(const fvnode_cell_typ& l, int32_t n, int32_t i, const fv::farray<float>& values,
                const fv::farray<fv::flogical>& sel) {
  float v = 0.0f;
  if (i >= 1 && i <= n) row_of(&v, 1, l, i, sel, false, element(values));
  return v;
}

}  // namespace

void fvnode_cell2vert_all_2d_r2(fv::farray<float, 2>& out, const fvnode& node,
                                const fv::farray<float, 2>& values,
                                const fv::farray<fv::flogical>& selection) {
  const int64_t nv = values.extent(1);
  shape(out, nv, node.NV2);
  all_rows(out.data(), nv, node.cell2D, node.NV2, selection, false, column(values));
}

void fvnode_cell2vert_all_2d_r1(fv::farray<float>& out, const fvnode& node, const fv::farray<float>& values,
                                const fv::farray<fv::flogical>& selection) {
  shape(out, node.NV2);
  all_rows(out.data(), 1, node.cell2D, node.NV2, selection, false, element(values));
}

void fvnode_cell2vert_all_r2(fv::farray<float, 2>& out, const fvnode& node,
                             const fv::farray<float, 2>& values, const fv::farray<fv::flogical>& selection) {
  const int64_t nv = values.extent(1);
  shape(out, nv, node.NV3);
  all_rows(out.data(), nv, fvnode_type::fvnode_rows3d(node), node.NV3, selection, true, column(values));
}

void fvnode_cell2vert_all_r1(fv::farray<float>& out, const fvnode& node, const fv::farray<float>& values,
                             const fv::farray<fv::flogical>& selection) {
  shape(out, node.NV3);
  all_rows(out.data(), 1, fvnode_type::fvnode_rows3d(node), node.NV3, selection, true, element(values));
}

void fvnode_zface2vert_all_r1(fv::farray<float>& out, const fvnode& node, const fv::farray<float>& zface,
                              const fv::farray<fv::flogical>& selection) {
  shape(out, static_cast<int64_t>(node.NV3) + node.NV2);
  const fvnode_cell_typ& l = fvnode_type::fvnode_rows3d(node);
  using fvnode_type::fvnode_col;
  // Entry e of a 3D row is 3D cell b of column c: its top face is at b+c-1, its bottom at b+c.
  const auto selected = [&](int32_t e) { return fv::is_true(selection(fvnode_col(l, e))); };
  const auto top = [&](int32_t e) { return zface.ptr(l.idx(e) + fvnode_col(l, e) - 1); };
  const auto bottom = [&](int32_t e) { return zface.ptr(l.idx(e) + fvnode_col(l, e)); };
  for (int32_t i = 1; i <= node.NV2; ++i) {
    const int32_t e0 = node.idx3(i), nl = node.NL(i);
    if (nl < 1) continue;
    float* p = out.ptr(e0 + i - 1);
    for (int32_t k = 0; k < nl; ++k)
      row_mean(p + k, 1, l.ptr(e0 + k), l.NVC(e0 + k), l.weights, selected, top);
    const int32_t last = e0 + nl - 1;
    row_mean(p + nl, 1, l.ptr(last), l.NVC(last), l.weights, selected, bottom);
  }
}

float fvnode_cell2vert_1only_2d_r1(const fvnode& node, int32_t i, const fv::farray<float>& values,
                                   const fv::farray<fv::flogical>& selection) {
  return one_value(node.cell2D, node.NV2, i, values, selection);
}

void fvnode_cell2vert_1only_2d_r2(fv::farray<float>& out, const fvnode& node, int32_t i,
                                  const fv::farray<float, 2>& values,
                                  const fv::farray<fv::flogical>& selection) {
  one_row(out, node.cell2D, node.NV2, i, values, selection);
}

float fvnode_cell2vert_1only_r1(const fvnode& node, int32_t i, const fv::farray<float>& values,
                                const fv::farray<fv::flogical>& selection) {
  return one_value(fvnode_type::fvnode_rows3d(node), node.NV3, i, values, selection);
}

void fvnode_cell2vert_1only_r2(fv::farray<float>& out, const fvnode& node, int32_t i,
                               const fv::farray<float, 2>& values,
                               const fv::farray<fv::flogical>& selection) {
  one_row(out, fvnode_type::fvnode_rows3d(node), node.NV3, i, values, selection);
}

// Compute-library registration ---------------------------------------------------------------

std::vector<fvc_field> fvnode_fvcfields(fvnode& node) {
  std::vector<fvc_field> f;
  const auto add_i = [&f](std::string name, fv::farray<int32_t>& a) {
    if (a.allocated()) f.push_back({std::move(name), false, a.data(), static_cast<uint64_t>(a.size()) * 4u});
  };
  const auto add_r = [&f](std::string name, auto& a) {
    if (a.allocated()) f.push_back({std::move(name), true, a.data(), static_cast<uint64_t>(a.size()) * 4u});
  };
  // The external-mode copy shares the 2D lists and the entry map of the layered record, so it
  // registers only its own values and its 3D lists.
  const bool ext = node.ext;
  const std::string pre = ext ? "ext%node%" : "node%";
  const std::string list3 = ext ? "ext%node%" : "node%cell3D%";
  if (!ext) add_i("node%idx2", node.idx2);
  add_r(pre + "Zb", node.Zb);
  add_r(pre + "U", node.U);
  add_r(pre + "Uprim", node.Uprim);
  if (!ext) {
    add_i("node%cell2D%ptr", node.cell2D.ptr);
    add_i("node%cell2D%NVC", node.cell2D.NVC);
    add_i("node%cell2D%idx", node.cell2D.idx);
    add_r("node%cell2D%weights", node.cell2D.weights);
  }
  // A depth-averaged record registers its one list under both names.
  fvnode_type::fvnode_cell_typ& rows3 = fvnode_type::fvnode_rows3d(node);
  add_i(list3 + "ptr", rows3.ptr);
  add_i(list3 + "NVC", rows3.NVC);
  add_i(list3 + "idx", rows3.idx);
  add_r(list3 + "weights", rows3.weights);
  return f;
}

void fvnode_fvcregisterobject(fvnode& node, int32_t& status) {
  for (const fvc_field& f : fvnode_fvcfields(node)) {
    const ravlen_fvc::cstr_buffer name = ravlen_fvc::fvccstr(f.name);
    if (f.real) {
      fvcRegisterFieldR(name.data(), static_cast<float*>(f.host), &f.bytes, &status);
    } else {
      fvcRegisterFieldI(name.data(), static_cast<int32_t*>(f.host), &f.bytes, &status);
    }
  }
}

// Geometry echo --------------------------------------------------------------------------------

namespace {

constexpr std::string_view echo_sub = "fvnode_echo";

/// Route a NetCDF status through the status check; true when the echo must stop.
bool nc_failed(int status, std::string_view call) {
  fvfile_mod::checkncstatus(status, true, call);
  return fverror_mod::failed(echo_sub);
}

/// One variable of the echo: its name, type, dimensions and a writer of its whole array.
struct echo_var {
  const char* name;
  nc_type type;
  std::vector<int> dims;
  std::function<int(int, int)> put;  // (ncid, varid) -> status
};

}  // namespace

void fvnode_echo(const fvnode& node, int ncid, std::string_view format) {
  // Vertex coordinates per vertex x then y, in degrees on the sphere.
  std::vector<double> xy(static_cast<size_t>(2 * node.NV2));
  for (size_t k = 0; k < xy.size(); ++k) {
    const double v = node.coord.data()[k];
    xy[k] = fvglobal_mod::spherical ? v * 180.0 / std::numbers::pi : v;
  }
  if (gen_string::equal(format, "ASCII")) return;
  if (!gen_string::equal(format, "NETCDF")) {
    fverror_mod::fverr(echo_sub, "unexpected format request");
    return;
  }

  if (nc_failed(nc_redef(ncid), "nf90_redef")) return;
  const auto def_dim = [&](const char* name, size_t len, int& id) {
    return !nc_failed(nc_def_dim(ncid, name, len, &id), "nf90_def_dim");
  };
  int nv2 = 0, nv3 = 0, s2 = 0, s3 = 0, n2 = 0;
  const fvnode_type::fvnode_cell_typ& rows3 = fvnode_type::fvnode_rows3d(node);
  if (!def_dim("NV2", static_cast<size_t>(node.NV2), nv2) ||
      !def_dim("NV3", static_cast<size_t>(node.NV3), nv3) ||
      !def_dim("SUM_NVC2", static_cast<size_t>(node.cell2D.idx.size()), s2) ||
      !def_dim("SUM_NVC3", static_cast<size_t>(rows3.idx.size()), s3)) {
    return;
  }
  if (nc_failed(nc_inq_dimid(ncid, "N2", &n2), "nf90_inq_dimid")) return;

  const auto ints = [](const fv::farray<int32_t>& a) {
    return [&a](int id, int v) { return nc_put_var_int(id, v, a.data()); };
  };
  const auto reals = [](const fv::farray<float>& a) {
    return [&a](int id, int v) { return nc_put_var_float(id, v, a.data()); };
  };
  const std::vector<echo_var> vars = {
      {"node_NL", NC_DOUBLE, {nv2}, ints(node.NL)},
      {"node_idx2", NC_DOUBLE, {nv3}, ints(node.idx2)},
      {"node_idx3", NC_DOUBLE, {nv2}, ints(node.idx3)},
      {"node_coord",
       NC_DOUBLE,
       {nv2, n2},
       [&xy](int id, int v) { return nc_put_var_double(id, v, xy.data()); }},
      {"node_Zb", NC_DOUBLE, {nv2}, reals(node.Zb)},
      {"node_NVC2", NC_INT, {nv2}, ints(node.cell2D.NVC)},
      {"node_cell2d_idx", NC_INT, {s2}, ints(node.cell2D.idx)},
      {"node_cell2d_weights", NC_DOUBLE, {s2}, reals(node.cell2D.weights)},
      {"node_NVC3", NC_INT, {nv3}, ints(rows3.NVC)},
      {"node_cell3d_idx", NC_INT, {s3}, ints(rows3.idx)},
      {"node_cell3d_weights", NC_DOUBLE, {s3}, reals(rows3.weights)},
  };
  for (const echo_var& v : vars) {
    int id = 0;
    if (nc_failed(nc_def_var(ncid, v.name, v.type, static_cast<int>(v.dims.size()), v.dims.data(), &id),
                  "nf90_def_var")) {
      return;
    }
  }
  if (nc_failed(nc_enddef(ncid), "nf90_enddef")) return;
  for (const echo_var& v : vars) {
    int id = 0;
    if (nc_failed(nc_inq_varid(ncid, v.name, &id), "nf90_inq_varid")) return;
    if (nc_failed(v.put(ncid, id), "nf90_put_var")) return;
  }
}

// Debug dump -------------------------------------------------------------------------------------

void fvnode_wrt_debug(const fvnode& node, int32_t unit) {
  // An absent array is written as NU * NV3 quiet NaNs (sign, exponent and top fraction bit set).
  const float fill = std::bit_cast<float>(0xFFC00000u);
  const auto values = [&](const fv::farray<float, 2>& a) {
    fvfile_mod::record r;
    if (a.allocated()) {
      r.put(std::span<const float>(a.data(), static_cast<size_t>(a.size())));
    } else {
      const std::vector<float> nan(static_cast<size_t>(std::max<int64_t>(0, int64_t{node.NU} * node.NV3)),
                                   fill);
      r.put(std::span<const float>(nan));
    }
    return fvfile_mod::write_record(unit, r);
  };
  fvfile_mod::record counts;
  counts.put(node.NV2);
  counts.put(node.NV3);
  fvfile_mod::write_record(unit, counts);
  values(node.U);
  if (values(node.Uprim) != 0) fverror_mod::fverr("fvnode_wrt_debug", "error writing node debug info");
}

}  // namespace fvnode_mod
