// Mesh objects of the domain: the mesh read from the configuration, the working mesh, the vertex,
// cell and face objects with their geometry, the grid maps, the depth-averaged copies of the
// external mode, and the geometry echo "<run>_geo.nc".
#include <netcdf.h>

#include <new>
#include <string>

#include "control/fvctrl_type.hpp"
#include "foundation/fverror_mod.hpp"
#include "foundation/fvfile_mod.hpp"
#include "foundation/fvglobal_mod.hpp"
#include "foundation/fvlog_mod.hpp"
#include "foundation/fvrunlock_mod.hpp"
#include "foundation/fvstop_mod.hpp"
#include "foundation/gen_file_mod.hpp"
#include "foundation/gen_string.hpp"
#include "main/fvdomain_grids.hpp"
#include "main/fvdomain_mod.hpp"
#include "mesh/fvgeo_mod.hpp"
#include "mesh/fvgrid_mod.hpp"
#include "mesh/fvnode_mod.hpp"
#include "solver/fvcell_mod.hpp"
#include "solver/fvface_mod.hpp"

namespace fvdomain_mod {

namespace {

using fvlog_mod::message;
using gen_string::int2str_s;
// Name under which the builders below raise and test errors; the missing-mesh and locked-echo
// errors carry the names of their own routines instead.
constexpr std::string_view sub = "init_dmn";

// Also where a signal stops the set-up.
bool failed() {
  // Comes before the test, so that a stop raised here is already part of the error state the next
  // line reads.
  fvstop_mod::stop_setup(sub);
  return fverror_mod::failed(sub);
}

// The temporary mesh read from the files is released on every way out.
struct read_mesh {
  // Owned here and handed over by move in build_dmn; the destructor then runs on whatever the move
  // left behind.
  fvgeo_type::fvmesh mesh;
  ~read_mesh() { fvgeo_mod::fvmesh_destruct(mesh); }
};

// Fills node, cell and face of the main mesh in dependency order: nodes first, then cells, then
// faces, which take both the node index and the filled cells. Cells are completed last, because
// their face data and gradient weights need finished faces. Every step is followed by failed(), so
// no step works on a half-built predecessor. Failure is left in the error state, which build_dmn
// tests.
void build_main_objects(fvdomain& d, const fvctrl& ctrl) {
  const auto& m = d.mesh;
  message("Constructing node object... ", "(a\\)");
  fvnode_mod::fvnode_construct(d.node, m, fvglobal_mod::nu, false, ctrl.wave_coupled);
  if (failed()) return;
  message("OK", "(a)");

  message("Constructing cell object... ", "(a\\)");
  fvcell_mod::fvcell_construct(d.cell, {d.nc2, d.nc3}, {m.NG2, m.NG3}, fvglobal_mod::nu, m.Nmat, ctrl);
  if (failed()) return;
  fvcell_mod::fvcell_meshfill(d.cell, m);
  if (failed()) return;
  fvcell_mod::fvcell_matprops(d.cell, ctrl);
  if (failed()) return;
  message("OK", "(a)");

  message("Constructing face object... ", "(a\\)");
  fvface_mod::fvface_construct(d.face, {d.nf2, d.nf3}, fvglobal_mod::nu, ctrl);
  if (failed()) return;
  fvface_mod::fvface_fill(d.face, m, d.node.idx2, d.cell);
  if (failed()) return;
  fvface_mod::fvface_matprops(d.face, d.cell, ctrl);
  if (failed()) return;
  fvface_mod::fvface_getnodestr(d.face, m, d.node.idx2);
  if (failed()) return;
  // Takes the bed levels of the nodes, so it relies on the node object built at the start.
  fvface_mod::fvface_init_autoweir(d.face, d.node.Zb, d.node.idx2);
  if (failed()) return;
  message("OK", "(a)");

  // Second pass over the cells: the link from cell to face can only be made once the faces exist,
  // and the gradient weights after it use both.
  fvcell_mod::fvcell_facefill(d.cell, d.face);
  if (failed()) return;
  fvcell_mod::fvcell_grad_wts(d.cell, d.face, d.node);
  // The result is dropped because nothing follows; the call still gives a pending stop its chance,
  // and the caller reads the error state.
  failed();
}

// Builds one grid map per grid specification. Labels are compared before anything is allocated, so
// a duplicate costs no construction work.
void build_grids(fvdomain& d, const fvctrl& ctrl) {
  // A list that was never allocated counts as zero grids, the same as an empty one.
  const int64_t n = ctrl.grid_specs.allocated() ? ctrl.grid_specs.extent() : 0;
  if (n == 0) {
    // Leaves the array allocated with no elements rather than unallocated; d.bcv.grids is not set
    // on this path.
    d.grids.allocate(0);
    return;
  }
  message("Constructing gridmap object/s...", "(a)");
  // Compares each label with those before it: for three grids the pairs are (2,1), (3,1) and
  // (3,2). One grid makes no comparison.
  for (int64_t i = 2; i <= n; ++i) {
    for (int64_t j = 1; j < i; ++j) {
      if (gen_string::equal(ctrl.grid_specs(i).label, ctrl.grid_specs(j).label)) {
        fverror_mod::fverr(sub, "Duplicate grid labels are not permitted.");
        return;
      }
    }
  }
  // Covers only the array of grids itself; memory running out inside a grid's construction is
  // caught in build_dmn.
  try {
    d.grids.allocate(n);
  } catch (const std::bad_alloc&) {
    fverror_mod::fverr(sub, "allocate error");
    return;
  }
  for (int64_t i = 1; i <= n; ++i) {
    fvgrid_mod::fvgrid_construct(d.grids(i), ctrl.grid_specs(i), d.mesh);
    if (failed()) return;
  }
  // Set only after every grid is constructed, since a failure in the loop returns before this
  // line.
  d.bcv.grids = grid_view(d.grids);
  message("OK", "(a)");
}

// Repeats the sequence of build_main_objects on the same mesh, with the same cell and face counts,
// so the order of steps matters here for the same reasons. It passes 3 where the main objects pass
// nu, and 1 where they pass the mesh's material count. The face material properties and face
// nodestrings are not set here.
void build_external_objects(fvdomain& d, const fvctrl& ctrl) {
  const auto& m = d.mesh;
  auto& e = d.ext;
  message("Constructing external mode objects... ", "(a\\)");
  fvnode_mod::fvnode_construct(e.node, m, 3, true);
  if (failed()) return;
  fvcell_mod::fvcell_construct(e.cell, {d.nc2, d.nc3}, {m.NG2, m.NG3}, 3, 1, ctrl, true);
  if (failed()) return;
  fvcell_mod::fvcell_meshfill(e.cell, m);
  if (failed()) return;
  fvcell_mod::fvcell_matprops(e.cell, ctrl);
  if (failed()) return;
  fvface_mod::fvface_construct(e.face, {d.nf2, d.nf3}, 3, ctrl, true);
  if (failed()) return;
  fvface_mod::fvface_fill(e.face, m, e.node.idx2, e.cell);
  if (failed()) return;
  fvface_mod::fvface_init_autoweir(e.face, e.node.Zb, e.node.idx2);
  if (failed()) return;
  fvcell_mod::fvcell_facefill(e.cell, e.face);
  if (failed()) return;
  fvcell_mod::fvcell_grad_wts(e.cell, e.face, e.node);
  if (failed()) return;
  message("OK", "(a)");
}

// Reports a failed netCDF status and answers from the error state, not from the status, so an
// error raised earlier also gives false.
bool nc_ok(int status, const char* call) {
  fvfile_mod::checkncstatus(status, true, call);
  return !failed();
}

// Writes dimensions and the global attribute first, then lets cells, faces and nodes add their own
// data. Once the file is open, no failure returns early: ok turns false, the remaining steps are
// skipped and control still reaches the close.
void echo_geometry(fvdomain& d) {
  if (fvglobal_mod::is_imperial)
    fverror_mod::fvwarn("Warning: Geometry netCDF file records mesh geometry in metric units");
  const std::string name = gen_file_mod::fullfile(fvlog_mod::logdir, fvglobal_mod::fvc, "_geo.nc");
  const std::string full = gen_file_mod::fullfile(fvglobal_mod::path, name);
  message("Echoing geometry data:", "(a)");
  message("Trying to open file: " + name + " ... ", "(a\\)");
  // A viewer holding the echo open would see it cut before the create fails on its lock.
  if (const std::string refusal = fvrunlock_mod::claim_result(full); !refusal.empty()) {
    return (void)fverror_mod::fverr("echo_geometry", refusal);
  }
  int ncid = 0;
  fvrunlock_mod::replace_link(full);  // a link at the name is replaced, never written through
  // Returning directly is right only here, as no file is open yet to be closed.
  if (!nc_ok(nc_create(full.c_str(), NC_CLOBBER | NC_NETCDF4, &ncid), "nf90_create")) return;
  message("OK.", "(a)");
  bool ok = true;
  for (const char* dn : {"N1", "N2", "N3", "N4"}) {
    int id = 0;
    // The length is the digit in the name: "N3" gives '3' - '0' = 3.
    const size_t len = static_cast<size_t>(dn[1] - '0');
    ok = ok && nc_ok(nc_def_dim(ncid, dn, len, &id), "nf90_def_dim");
  }
  const char* sph = fvglobal_mod::spherical ? "true" : "false";
  // The length leaves out the terminating null: 4 for "true", 5 for "false".
  ok = ok && nc_ok(nc_put_att_text(ncid, NC_GLOBAL, "spherical", std::char_traits<char>::length(sph), sph),
                   "nf90_put_att");
  ok = ok && nc_ok(nc_enddef(ncid), "nf90_enddef");
  if (ok) {
    fvcell_mod::fvcell_echo(d.cell, ncid, "NETCDF");
    ok = !failed();
  }
  if (ok) {
    fvface_mod::fvface_echo(d.face, ncid, "NETCDF");
    ok = !failed();
  }
  if (ok) {
    fvnode_mod::fvnode_echo(d.node, ncid, "NETCDF");
    ok = !failed();
  }
  // Closed also after a failure, so that the file is never left unreadable.
  message("Closing file: " + name, "(a)");
  const int status = nc_close(ncid);
  // Checked only when all went well before, so a failing close does not add a second error to the
  // first.
  if (ok) nc_ok(status, "nf90_close");
}

}  // namespace

// Translates the run configuration into the settings the mesh builder takes. Each optional list is
// tested with allocated() before it is walked; one that was not given leaves the default in the
// settings.
fvgeo_mod::mesh_settings mesh_settings_of(const fvctrl& c) {
  fvgeo_mod::mesh_settings s;
  s.geometry2d = c.geometry_2d;
  s.fixed_grid = c.fixed_grid;
  s.grid_origin = c.grid_origin;
  s.grid_rotation = c.grid_rotation;
  s.cell_size = c.cell_size;
  s.grid_size = c.grid_size;
  s.echo2dm = c.echo_2dm;
  if (c.nsfile.allocated()) {
    for (const auto& n : c.nsfile) s.nsfile.push_back({n.file, n.id, n.boundary, n.gis});
  }
  s.read_gis_nodestring = c.read_gis_nodestring;
  // One id per boundary in configuration order, with repeated ids kept.
  if (c.boundary.allocated()) {
    for (const auto& b : c.boundary) s.bc_ids.push_back(b.id);
  }
  s.material_polygon = c.use_material_polygons;
  s.material_polygon_file = c.material_polygon_file;
  if (c.inactive_materials.allocated())
    s.inactive_materials.assign(c.inactive_materials.begin(), c.inactive_materials.end());
  // Either source of materials is enough to set this.
  s.material_input = c.read_gis_mat || c.set_mat;
  if (c.gis_mat_files.allocated()) s.material_inputs.assign(c.gis_mat_files.begin(), c.gis_mat_files.end());
  s.set_mat_id = c.set_mat_id;
  s.read_gis_sa = c.read_gis_sa;
  s.read_gis_zone = c.read_gis_zone;
  if (c.gis_sa_files.allocated()) s.gis_sa_files.assign(c.gis_sa_files.begin(), c.gis_sa_files.end());
  if (c.gis_zone_files.allocated()) s.gis_zone_files.assign(c.gis_zone_files.begin(), c.gis_zone_files.end());
  if (c.zfile.allocated()) {
    for (const auto& z : c.zfile) s.zfile.push_back({z.kind, z.file, z.zb, z.id});
  }
  s.echo_spatial = c.echo_geometry_csv;
  s.snap_tolerance = c.snap_tolerance;
  // Limits are pairs with the minimum first, here and for each material below.
  s.global_zb_min = c.global_bed_elevation_limits[0];
  s.global_zb_max = c.global_bed_elevation_limits[1];
  if (c.material.allocated()) {
    for (const auto& m : c.material) {
      fvgeo_mod::material_limits l;
      l.ids = m.id;
      l.group = m.material_group;
      l.zb_min = m.bed_elevation_limits[0];
      l.zb_max = m.bed_elevation_limits[1];
      s.materials.push_back(l);
    }
  }
  s.nsig = c.surface_sigma_layers;
  s.layer_face_file = c.layer_face_file;
  s.vert_mesh_typ = c.vert_mesh_typ;
  s.dzmin = c.dzmin;
  s.partition_file = c.partition_file;
  return s;
}

// Reads the mesh, moves it into the domain, then builds main objects, grid maps, external objects
// and the echo. Later stages use what earlier ones filled, so the first error ends the build.
void build_dmn(fvdomain& d, const fvctrl& ctrl) {
  message("Attempting to build model domain object/s:", "(a/)");
  message("Processing mesh geometry file/s:", "(a)");
  if (gen_string::is_blank(ctrl.geometry_2d)) {
    fverror_mod::fverr("build_dmn", "The control file " + fvglobal_mod::fvcfil +
                                        " names no mesh: give it as GEOMETRY 2D == <.2dm file>");
    return;
  }
  read_mesh rm;
  fvgeo_mod::fvmesh_construct(rm.mesh, mesh_settings_of(ctrl));
  if (failed()) return;
  // Logged before the move below, after which rm.mesh no longer holds the mesh to count.
  message("Found " + int2str_s(rm.mesh.NV2) + " nodes.", "(a)");
  message("Found " + int2str_s(rm.mesh.NC2) + " 2D cells.", "(a)");
  message("Found " + int2str_s(rm.mesh.Nns) + " nodestrings.", "(a)");
  fvgeo_mod::fvmesh_sub_domain(d.mesh, std::move(rm.mesh), d.rank);
  if (failed()) return;
  // Releases the remainder early instead of at the end of the build. The destructor of rm calls
  // the same routine again on return, so fvmesh_destruct has to accept a mesh it has already
  // released.
  fvgeo_mod::fvmesh_destruct(rm.mesh);
  message("Mesh geometry file/s succesfully processed.", "(a/)");

  // Taken from the domain's own mesh, not the one read, because the builders size cells and faces
  // from these counts.
  d.nl = d.mesh.NL;
  d.nc2 = d.mesh.NC2;
  d.nc3 = d.mesh.NC3;
  d.nf2 = d.mesh.NF2;
  d.nf3 = d.mesh.NF3;
  d.bathy_changed = true;
  message("Constructing domain, comprising:", "(a)");
  message(" " + int2str_s(d.nc2) + " 2D cells.", "(a)");
  message(" " + int2str_s(d.nc3) + " 3D cells.", "(a)");
  message(" " + int2str_s(d.nf3) + " 3D faces.", "(a)");

  build_main_objects(d, ctrl);
  if (fverror_mod::errstat) return;
  try {
    build_grids(d, ctrl);
  } catch (const std::bad_alloc&) {
    fverror_mod::fverr(sub, "allocate error");
  }
  if (failed()) return;
  // Needs mode splitting without transport mode; otherwise d.ext is not built here.
  if (fvglobal_mod::mode_split && !fvglobal_mod::transport_mode) {
    build_external_objects(d, ctrl);
    if (fverror_mod::errstat) return;
  }
  // Placed last because it writes out the finished cells, faces and nodes of the main mesh.
  if (ctrl.echo_geometry_netcdf) {
    echo_geometry(d);
    if (fverror_mod::errstat) return;
  }
  message("Successfully built model domain object/s.", "(/a/)");
}

}  // namespace fvdomain_mod
