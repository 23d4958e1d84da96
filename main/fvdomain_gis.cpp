// The driver's side of the GIS layers: settings, the after-build check layers and the plot
// layers, each filled from the domain's own objects into the narrow records of fvgis_mod.
#include "main/fvdomain_gis.hpp"

#include <algorithm>

#include "foundation/fvglobal_mod.hpp"
#include "foundation/fvlog_mod.hpp"
#include "foundation/gen_file_mod.hpp"
#include "foundation/gen_string.hpp"
#include "gis/fvcheck_mod.hpp"
#include "mesh/fvgeo_mod.hpp"
#include "output/fvvpc_mod.hpp"

namespace fvdomain_gis {

namespace {

// Collects the vertex coordinates in node order, so node i sits at entry i - 1 of x and y,
// followed by the column index of each of the NV3 nodes. An unallocated array leaves its part of
// the record empty.
fvgis_mod::check_nodes nodes_of(const fvdomain_type::fvdomain& d) {
  fvgis_mod::check_nodes n;
  const int64_t nv = d.node.coord.allocated() ? d.node.coord.ubound(2) : 0;
  for (int64_t i = 1; i <= nv; ++i) {
    n.x.push_back(d.node.coord(1, i));
    n.y.push_back(d.node.coord(2, i));
  }
  for (int32_t i = 1; i <= d.node.NV3 && d.node.idx2.allocated(); ++i) n.idx2.push_back(d.node.idx2(i));
  return n;
}

// Nodestrings of the mesh with node indices (into the vertex coordinates).
std::vector<fvgis_mod::check_nodestring> nodestrings_of(const fvgeo_type::fvmesh& mesh) {
  // The result keeps the mesh's order, one entry per nodestring even if it has no nodes;
  // write_check_files relies on this when it looks a nodestring up by its number.
  std::vector<fvgis_mod::check_nodestring> out;
  for (const fvgeo_type::nodestring& ns : mesh.ns) {
    fvgis_mod::check_nodestring c;
    c.id = gen_string::trim_right(ns.id);
    for (int64_t k = 1; k <= (ns.nd.allocated() ? ns.nd.extent() : 0); ++k)
      c.nodes.push_back(fvgeo_mod::fvmesh_nd_idx(mesh, ns.nd(k)));
    out.push_back(std::move(c));
  }
  return out;
}

}  // namespace

fvgis_mod::gis_settings gis_settings_of(const fvctrl_type::fvctrl& c) {
  fvgis_mod::gis_settings s;
  s.gis_format = c.gisf;
  s.mi_projection = c.mi_projection;
  s.shp_projection = c.shp_projection;
  s.gis_projection_check = c.gis_projection_check;
  s.write_empty_gis = c.write_empty_gis_only;
  // Folders named in the control file are relative to its folder.
  s.empty_gis_dir = gen_file_mod::fullpath(fvglobal_mod::path, c.write_empty_gis_files);
  s.write_check_files = c.write_check_files_on;
  s.check_dir = gen_file_mod::fullpath(fvglobal_mod::path, c.write_check_files);
  s.read_gis_zline = c.read_gis_z_line;
  s.autoweir = c.autoweir;
  return s;
}

// Copies the one-based domain arrays into zero-based vectors, so cell c is found at entry c - 1 of
// the per-column lists. Nodestrings are gathered before the boundaries, whose faces are cut from
// them, and the finished record is passed on in one call at the end.
void write_check_files(const fvdomain_type::fvdomain& d, const fvctrl_type::fvctrl& ctrl) {
  fvcheck_mod::check_domain cd;
  cd.nodes = nodes_of(d);
  const fvcell_type::fvcell& cell = d.cell;
  // This list runs over the NC3 layered cells; the lists filled in the next loop have one entry
  // per column.
  for (int32_t m = 1; m <= cell.NC3; ++m) cd.cells.idx2.push_back(cell.idx2(m));
  for (int32_t c = 1; c <= cell.NC2; ++c) {
    cd.cells.nv.push_back(cell.NV(c));
    // Starts as zeros, so a cell with three vertices fills the first three entries and leaves the
    // fourth at 0. The clamp below keeps the index inside the four entries whatever NV holds.
    std::array<int32_t, 4> v{};
    for (int k = 1; k <= std::clamp(cell.NV(c), 0, 4); ++k) v[static_cast<size_t>(k - 1)] = cell.vert2(k, c);
    cd.cells.nodes.push_back(v);
    cd.cells.cx.push_back(cell.ctrd(1, c));
    cd.cells.cy.push_back(cell.ctrd(2, c));
    // An absent material or roughness array still adds a 0, which keeps all per-column lists the
    // same length.
    cd.cells.mat.push_back(cell.material.allocated() ? cell.material(1, c) : 0);
    cd.cells.zb.push_back(cell.Zb(c));
    cd.cells.rough.push_back(cell.bot_rough.allocated() ? cell.bot_rough(c) : 0.0f);
  }
  cd.nodestrings = nodestrings_of(d.mesh);
  // A boundary's faces are the segments of its first nodestring: one check face per segment.
  for (int64_t b = 1; b <= (d.bc.allocated() ? d.bc.extent() : 0); ++b) {
    const fvbc_type::fvbc& bc = d.bc(b);
    fvgis_mod::check_boundary cb;
    cb.type = gen_string::trim_right(bc.type);
    cb.code = bc.code;
    cb.subtype = bc.subtype;
    cb.file = gen_string::trim_right(bc.file);
    // Control blocks are matched to boundaries by position; a boundary beyond the end of the
    // control list keeps the default block id.
    if (ctrl.boundary.allocated() && b <= ctrl.boundary.extent()) cb.block_id = ctrl.boundary(b).id;
    if (bc.ns.allocated() && bc.ns.extent() >= 1) {
      const fvbc_type::bc_nodestring& ns = bc.ns(1);
      cb.ns_id = gen_string::trim_right(ns.id);
      // nsidx counts from 1, and a value outside the gathered nodestrings gives the boundary no
      // faces.
      if (ns.nsidx >= 1 && static_cast<size_t>(ns.nsidx) <= cd.nodestrings.size()) {
        const std::vector<int32_t>& nodes = cd.nodestrings[static_cast<size_t>(ns.nsidx) - 1].nodes;
        // Nodes 10, 11, 12, 13 with nface 3 give the faces 10-11, 11-12 and 12-13; nface 2 would
        // stop after the second. Testing k + 1 against the size also copes with an empty list,
        // where size() - 1 would wrap round.
        for (size_t k = 0; k + 1 < nodes.size() && static_cast<int32_t>(k) < ns.nface; ++k) {
          cd.faces.node1.push_back(nodes[k]);
          cd.faces.node2.push_back(nodes[k + 1]);
          // The size just after the push is the one-based number of the new face. Numbering runs
          // on across boundaries: if the first adds three faces, the second starts at 4.
          cb.faces.push_back(static_cast<int32_t>(cd.faces.node1.size()));
        }
      }
    }
    if (bc.cell)
      for (int64_t k = 1; k <= (bc.cell->cells.allocated() ? bc.cell->cells.extent() : 0); ++k)
        cb.cells.push_back(bc.cell->cells(k));
    cd.boundaries.push_back(std::move(cb));
  }
  for (int64_t s = 1; s <= (d.structs.allocated() ? d.structs.extent() : 0); ++s) {
    fvgis_mod::check_structure cs;
    const auto& zn = d.structs(s).zn;
    for (int64_t z = 1; z <= (zn.allocated() ? zn.extent() : 0); ++z) {
      std::vector<int32_t> cells;
      for (int32_t k = 1; k <= zn(z).ncells; ++k) cells.push_back(zn(z).cells(k));
      // A zone without cells is still added, so zone positions match those of the structure.
      cs.zones.push_back(std::move(cells));
    }
    cd.structures.push_back(std::move(cs));
  }
  fvcheck_mod::fvcheck_checkfile(cd, gis_settings_of(ctrl));
}

void install_plot_writers() {
  auto control_of = [](const fvvpc_mod::vpc_record& r) {
    fvgis_mod::plot_control c;
    c.folder = r.folder;
    c.gis_name = r.gis_base;
    c.points = r.points;
    c.lines = r.lines;
    return c;
  };
  // The writers outlive this function, so control_of is captured by value.
  fvvpc_mod::plot_points_writer = [control_of](const fv::farray<fvout_type::fvout>& outputs,
                                               const fvgeo_type::fvmesh&, const fvvpc_mod::vpc_record& r) {
    std::vector<fvgis_mod::plot_output> outs;
    for (const fvout_type::fvout& o : outputs) {
      fvgis_mod::plot_output p;
      // The plot objects of a POINTS block share its point set.
      p.active = o.plot_output && o.type != fvout_type::FLUX;
      // Flux outputs get the code 4 in the plot record; other types keep their own.
      p.type = o.type == fvout_type::FLUX ? 4 : o.type;
      p.pointset = o.points_request;
      // Names come from the first list and coordinates from rows 1 and 2 of the first data block,
      // both by the same k, so ids, x and y stay aligned.
      if (p.active && o.lists.allocated() && o.data2d.allocated()) {
        const auto& names = o.lists(1).names;
        for (int64_t k = 1; k <= (names.allocated() ? names.extent() : 0); ++k) {
          p.ids.push_back(gen_string::trim_right(names(k)));
          p.x.push_back(o.data2d(1).dat(1, k));
          p.y.push_back(o.data2d(1).dat(2, k));
        }
      }
      // Inactive outputs are added too, without points, so the positions in outs match those in
      // outputs.
      outs.push_back(std::move(p));
    }
    fvgis_mod::fvgis_plot_points(outs, control_of(r));
  };
  fvvpc_mod::plot_lines_writer = [control_of](const fv::farray<fvout_type::fvout>&, const fvgeo_type::fvmesh& mesh,
                                              const fvvpc_mod::vpc_record& r) {
    fvgis_mod::check_nodes nodes;
    // Coordinates come from the mesh passed in, in vertex order, so that the node indices held by
    // the nodestrings address them.
    const int64_t nv = mesh.node.x.allocated() ? mesh.node.x.ubound(2) : 0;
    for (int64_t i = 1; i <= nv; ++i) {
      nodes.x.push_back(mesh.node.x(1, i));
      nodes.y.push_back(mesh.node.x(2, i));
    }
    fvgis_mod::fvgis_plot_lines(nodestrings_of(mesh), nodes, control_of(r));
  };
}

}  // namespace fvdomain_gis
