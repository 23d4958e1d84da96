// The mesh construction sequence: mesh file or fixed grid, coordinate check and conversion,
// inactive cells, faces, id maps, nodestrings, cell geometry, spatial inputs, layers, partitions
// and the mesh echo, in that order, with an error check between the steps.
#include <algorithm>
#include <vector>

#include "foundation/fverror_mod.hpp"
#include "foundation/fvglobal_mod.hpp"
#include "foundation/fvlog_mod.hpp"
#include "foundation/gen_file_mod.hpp"
#include "foundation/gen_string.hpp"
#include "gis/fvgis_mod.hpp"
#include "mesh/fvfile_2dm.hpp"
#include "mesh/fvgeo_detail.hpp"
#include "mesh/fvgeo_mod.hpp"

namespace fvgeo_mod {

using fvgeo_type::fvmesh;

namespace {

constexpr std::string_view sub = "fvmesh_construct";

bool check() { return fverror_mod::failed(sub); }

void build_maps(fvmesh& mesh) {
  const auto counts = [](const fv::farray<int32_t>& a) { return a.allocated() ? &a : nullptr; };
  construct_memmap(mesh.node.map, mesh.node.id, counts(mesh.node.NL), mesh.src.node_line, mesh.src.file);
  construct_memmap(mesh.cell.map, mesh.cell.id, counts(mesh.cell.NL), mesh.src.cell_line, mesh.src.file);
  construct_memmap(mesh.face.map, mesh.face.id, counts(mesh.face.NL));
}

// SET MAT and READ GIS MAT, in control-file order, on the first material of each cell.
void apply_material_inputs(const mesh_settings& ctrl, fvmesh& mesh) {
  const size_t nc = static_cast<size_t>(std::max(mesh.NC2, 0));
  std::vector<double> x(nc), y(nc);
  std::vector<int32_t> mat(nc);
  for (size_t c = 1; c <= nc; ++c) {
    x[c - 1] = mesh.cell.ctrd(1, c);
    y[c - 1] = mesh.cell.ctrd(2, c);
    mat[c - 1] = mesh.cell.mat(1, c);
  }
  fvgis_mod::material_settings m;
  m.inputs = ctrl.material_inputs;
  m.set_mat_id = ctrl.set_mat_id;
  for (const material_limits& l : ctrl.materials) m.block_ids.push_back(l.ids);
  m.inactive = ctrl.inactive_materials;
  fvgis_mod::fvgis_material(m, {x, y, mat});
  for (size_t c = 1; c <= nc; ++c) mesh.cell.mat(1, c) = mat[c - 1];
}

}  // namespace

void check_element_nodes(const fvmesh& mesh) {
  static constexpr std::string_view esub = "check_element_nodes";
  for (int32_t c = 1; c <= mesh.NC2; ++c) {
    for (int k = 1; k <= std::clamp(mesh.cell.NV(c), 0, 4); ++k) {
      const int32_t id = mesh.cell.nd(k, c);
      if (fvmesh_nd_idx(mesh, id) == 0) {
        fverror_mod::fverr(esub, "Element " + gen_string::int2str_s(mesh.cell.id(c)) + " refers to node id " +
                                     gen_string::int2str_s(id) + ", which is not a node of the mesh" +
                                     fvmesh_cell_where(mesh, c));
        return;
      }
    }
  }
}

void fvmesh_construct(fvmesh& mesh, const mesh_settings& ctrl) {
  // 1. Initial state.
  fvmesh_destruct(mesh);
  mesh = fvmesh{};

  // 2. Nodestring slots for polyline nodestrings: one per input (GIS layers: one per line).
  // A scan error is caught by the check after the mesh is made.
  std::vector<int32_t> ns_lines(ctrl.nsfile.size(), 0);
  for (size_t k = 0; k < ctrl.nsfile.size(); ++k) {
    if (ctrl.read_gis_nodestring && ctrl.nsfile[k].gis) ns_lines[k] = fvgis_mod::fvgis_scan_nsfile(ctrl.nsfile[k].file);
  }
  const int32_t reserve = external_nodestring_reserve(ns_lines);

  // 3. The mesh itself.
  if (ctrl.fixed_grid) {
    fvmesh_fixedgrid(mesh, ctrl.grid_origin, ctrl.grid_rotation, ctrl.cell_size, ctrl.grid_size, reserve);
  } else {
    fvmesh_rd2dm(mesh, ctrl.geometry2d, reserve);
  }
  if (check()) return;
  // An empty file, or one of nodes only, would otherwise be reported as a mesh made inactive by
  // its materials.
  if (!ctrl.fixed_grid && mesh.NC2 < 1) {
    fverror_mod::fverr(sub, "No elements found in mesh file " + gen_string::trim_right(ctrl.geometry2d));
    return;
  }

  // 4. Coordinates as given.
  fvmesh_check_coordinates(mesh);
  if (check()) return;

  // 5. Cells without a material, or with an inactive one, take no part in the model.
  bool any_active = false;
  for (int32_t c = 1; c <= mesh.NC2; ++c) {
    const int32_t m = mesh.Nmat >= 1 ? mesh.cell.mat(1, c) : 0;
    if (m == 0 || std::find(ctrl.inactive_materials.begin(), ctrl.inactive_materials.end(), m) !=
                      ctrl.inactive_materials.end()) {
      mesh.cell.active(c) = fv::ffalse;
    }
    any_active = any_active || fv::is_true(mesh.cell.active(c));
  }
  if (!any_active) {
    fverror_mod::fverr(sub, "Entire mesh has been set inactive.  Check material types");
    return;
  }

  // 6. Model units: radians on the sphere, metres in imperial runs.
  if (fvglobal_mod::spherical) {
    for (int32_t i = 1; i <= mesh.NV2; ++i) {
      mesh.node.x(1, i) = mesh.node.x(1, i) / 180.0 * detail::pi;
      mesh.node.x(2, i) = mesh.node.x(2, i) / 180.0 * detail::pi;
    }
  }
  if (fvglobal_mod::is_imperial) {
    for (int32_t i = 1; i <= mesh.NV2; ++i)
      for (int r = 1; r <= 3; ++r) mesh.node.x(r, i) *= detail::ft_to_m;
  }

  // 7. Faces.
  construct_face(mesh);
  if (check()) return;

  // 8. Id maps with 2D positions; every element must name existing nodes.
  mesh.node.NL.fill(1);
  mesh.cell.NL.fill(1);
  if (mesh.face.NL.allocated()) mesh.face.NL.fill(1);
  build_maps(mesh);
  if (check()) return;
  check_element_nodes(mesh);
  if (check()) return;

  // 9. Polyline nodestrings into the reserved slots, then unique ids.
  if (!ctrl.nsfile.empty()) {
    external_nodestring(mesh, ctrl.nsfile, ns_lines);
    if (check()) return;
    check_external_nodestring_numbering(mesh);
    if (check()) return;
  }

  // 10. Nodestring overlaps, then cell geometry.
  check_nodestring_overlap(mesh, ctrl.bc_ids);
  fvmesh_process_cell_geometry(mesh);
  if (check()) return;

  // 11-14. Materials and GIS objects.
  if (ctrl.material_polygon) set_material_polygon(ctrl.material_polygon_file, mesh, ctrl.inactive_materials);
  if (check()) return;
  if (ctrl.material_input) {
    apply_material_inputs(ctrl, mesh);
    if (check()) return;
  }
  if (ctrl.read_gis_sa || ctrl.read_gis_zone) {
    process_gis_objects(ctrl, mesh);
    if (check()) return;
  }
  // One name per kind of GIS object.
  const auto check_ids = [&](const auto& list, std::initializer_list<std::string_view> kinds) {
    std::vector<std::string> ids, types;
    for (const auto& o : list) ids.push_back(o.id), types.push_back(o.kind);
    for (std::string_view k : kinds) {
      check_gis_object_id(ids, types, k);
      if (check()) return false;
    }
    return true;
  };
  if (!mesh.regions.empty() && !check_ids(mesh.regions, {"SA Polygon", "GIS ZN"})) return;
  if (!mesh.points.empty() && !check_ids(mesh.points, {"SA Point"})) return;

  // 15-17. Bed levels.
  const bool echo = ctrl.echo_spatial;
  if (echo) echo_spatial("INITIALISE", ctrl.geometry2d, mesh);
  if (check()) return;
  if (!ctrl.zfile.empty()) {
    fvmesh_set_elev(mesh, ctrl.zfile, echo, ctrl.snap_tolerance);
    if (check()) return;
  }
  fvmesh_limit_elev(mesh, ctrl);
  if (check()) return;

  // 18-20. Layers, 3D id maps, nodestring geometry.
  mesh.Nsig = ctrl.nsig;
  if (!gen_string::is_blank(ctrl.layer_face_file)) {
    process_layers(mesh, ctrl.layer_face_file, ctrl.vert_mesh_typ, ctrl.dzmin);
  }
  build_maps(mesh);
  process_nodestring(mesh);
  if (check()) return;

  // 21. Partitions.
  if (!gen_string::is_blank(ctrl.partition_file)) {
    fvmesh_rdpart(mesh, ctrl.partition_file);
    if (check()) return;
  }

  // 22. Echoes.
  if (ctrl.echo2dm) {
    fvfile_mod::wrt2dm(gen_file_mod::fullfile(fvlog_mod::logdir, fvglobal_mod::fvc, "_out.2dm"), mesh,
                       fvglobal_mod::spherical);
    if (check()) return;
  }
  if (echo) {
    echo_spatial("UPDATE", ctrl.geometry2d, mesh);
    if (check()) return;
    echo_spatial("CLOSE", ctrl.geometry2d, mesh);
    if (check()) return;
  }
}

}  // namespace fvgeo_mod
