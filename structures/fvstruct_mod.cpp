// Construction of the structure list from the STRUCTURE blocks: locations on nodestrings and
// zones, the readers of the other parts in their fixed order, the controls, the volume limit and
// the structure log; and teardown.
#include <algorithm>
#include <cmath>
#include <new>
#include <unordered_map>

#include "control/fvctrl_type.hpp"
#include "foundation/fortran_io.hpp"
#include "foundation/fverror_mod.hpp"
#include "foundation/fvfile_mod.hpp"
#include "foundation/fvfile_mod_csv.hpp"
#include "foundation/fvglobal_mod.hpp"
#include "foundation/fvlog_mod.hpp"
#include "foundation/gen_file_mod.hpp"
#include "foundation/gen_string.hpp"
#include "foundation/util_gen_mod_interp.hpp"
#include "foundation/util_gen_mod_sort.hpp"
#include "foundation/util_geo_mod.hpp"
#include "mesh/fvgeo_mod.hpp"
#include "mesh/fvgeo_type.hpp"
#include "mesh/fvnode_type.hpp"
#include "solver/fvcell_type.hpp"
#include "solver/fvface_type.hpp"
#include "structures/fvstruct_detail.hpp"
#include "structures/fvstruct_mod.hpp"

namespace fvstruct_mod {

// Set by initialise_struct_logging as the last step of construction, once the whole list has been
// built without an error.
bool logging = false;
// Zero means that no log file is open; fvstruct_destruct closes the file and puts the zero back.
int32_t slfid = 0;

namespace {

using fvctrl_type::structur;
using fvlog_mod::message;
using fvstruct_detail::metric_length;
using gen_string::int2str_s;
using gen_string::strtrim;
using gen_string::upper_s;
using namespace fvstruct_type;

constexpr std::string_view csub = "fvstruct_construct";

// The readers report errors through this shared flag, not through return values, so a step tests
// it before using what the step before it built.
bool failed() { return fverror_mod::errstat.load(); }

// The domain's objects every inner step of construction reads.
struct domain_refs {
  // These are references, not copies: the struct lives on the stack of fvstruct_construct and must
  // not be kept in a structure.
  const fvctrl_type::fvctrl& ctrl;
  const fvgeo_type::fvmesh& mesh;
  const fvface_type::fvface& face;
  const fvcell_type::fvcell& cell;
  const fvnode_type::fvnode& node;
};

// Locations ----------------------------------------------------------------------------------

// A structure side needs a real cell beside every face.
void check_side_cells(const fvstruct_nodestring& p) {
  // process_nodestring stores cell 0, with zero area, where a face has no 2D cell on the wanted
  // side. The flux limit takes depth and area from these cells, so such a side is refused here, at
  // the first bad segment.
  for (int32_t j = 1; j <= p.nfaces; ++j) {
    if (p.cell(j) == 0) {
      fverror_mod::fverr(csub, "Nodestring " + strtrim(p.id) + ", segment " + int2str_s(j) +
                                   " lies on the model boundary: a structure needs cells on both sides.");
      return;
    }
  }
}

void initialise_nodestring_type(fvstruct& s, const structur& blk, const domain_refs& d) {
  message("Nodestring Structure Type.");
  message("Nodestring ID: " + strtrim(blk.nodestring_ids[0]));
  // The same nodestring is processed twice, so both parts have the same faces, lengths and normals
  // and differ in the cells they take. The unlinked flux limit relies on this when it pairs face i
  // of side A with face i of side B.
  for (int32_t k = 1; k <= 2 && !failed(); ++k) {
    process_nodestring(s.ns(k), blk.nodestring_ids[0], k == 1 ? "A" : "B", d.mesh, d.node, d.face, d.cell);
    if (!failed()) check_side_cells(s.ns(k));
  }
  if (failed()) return;
  echo_spatial("NODESTRING", &s, &d.cell);
}

void initialise_linkednodestring_type(fvstruct& s, const structur& blk, const domain_refs& d) {
  message("Nodestring Structure Type.");
  message("Upstream Nodestring ID: " + strtrim(blk.nodestring_ids[0]));
  message("Downstream Nodestring ID: " + strtrim(blk.nodestring_ids[1]));
  // Here each nodestring supplies one side: the first its A cells, the second its B cells. The
  // direction in which a string's nodes run therefore decides which row of cells beside it is
  // used, and the two strings may differ in their number of faces.
  for (int32_t k = 1; k <= 2 && !failed(); ++k) {
    process_nodestring(s.ns(k), blk.nodestring_ids[static_cast<size_t>(k - 1)], k == 1 ? "A" : "B", d.mesh,
                       d.node, d.face, d.cell);
    if (!failed()) check_side_cells(s.ns(k));
  }
  if (failed()) return;
  echo_spatial("NODESTRING", &s, &d.cell);
}

void initialise_zone_type(fvstruct& s, const structur& blk, const domain_refs& d) {
  message("Zone Structure Type.");
  // A single cell is stored as a zone of one cell, so later code can treat CELL and ZONE alike.
  if (blk.location_type == "CELL") {
    int32_t id = 0;
    // The blank test stands beside the read status so that an empty id is refused whatever the
    // list read reports for it.
    if (!fortran_io::read_list(blk.zone_ids[0], {id}).ok() || gen_string::is_blank(blk.zone_ids[0])) {
      fverror_mod::fverr(csub, "Unable to read cell id");
      return;
    }
    // The id must name a cell of the mesh before any cell data is read.
    const int32_t c = fvgeo_mod::fvmesh_cell_idx(d.mesh, id);
    if (c < 1 || c > d.cell.NC2) {
      fverror_mod::fverr(csub, "Structure cell id " + int2str_s(id) + " is not a cell of the mesh.");
      return;
    }
    fvstruct_zone& z = s.zn(1);
    try {
      z.cells.allocate(1);
      z.NL.allocate(1);
      z.area.allocate(1);
    } catch (const std::bad_alloc&) {
      fverror_mod::fverr(csub, "allocate error");
      return;
    }
    // NL and area are copied from the mesh cell, and the total area is that one cell's area.
    z.cells(1) = c;
    z.NL(1) = d.cell.NL(c);
    z.area(1) = d.cell.A(c);
    z.area_total = z.area(1);
    z.ncells = 1;
  } else {
    s.polygon_file = blk.polygon_file;
    process_polygon(s.zn(1), blk.zone_ids[0], s.polygon_file, d.cell, d.mesh);
  }
}

void initialise_linkedzones_type(fvstruct& s, const structur& blk, const domain_refs& d) {
  message("Linked Zones Structure Type.");
  // A width above 9999 counts as not given. A culvert may go on with defaults; other flux
  // functions are refused, because the open-water limit of linked zones multiplies by this width
  // and the energy loss uses it too.
  if (blk.max_open_width > 9999.0f) {
    if (upper_s(blk.flux_function) == "CULVERT") {
      message("Structure max open width of culvert is not defined. Using default values.");
    } else {
      fverror_mod::fverr(csub, "Structure max open width MUST be defined for linked zone structure type.");
      return;
    }
  }
  // NaN marks an orientation that was not given. Both are tested before use, since a NaN angle
  // would give a NaN unit vector and spread into the momentum fluxes.
  if (std::isnan(blk.zone_orientation[0]) || std::isnan(blk.zone_orientation[1])) {
    fverror_mod::fverr(csub, "Zone inlet/outlet orientation must be set for linked zone structure type.");
    return;
  }
  for (int32_t k = 1; k <= 2; ++k) {
    // Degrees are turned into radians, measured anticlockwise from the x axis: 0 gives (1, 0) and
    // 90 gives (0, 1) to rounding. The vector is set before process_polygon runs, which carries it
    // over when it resets the part.
    const float a = blk.zone_orientation[static_cast<size_t>(k - 1)] / 180.0f * 3.1415927f;
    s.zn(k).orient = {std::cos(a), std::sin(a)};
  }
  s.polygon_file = blk.polygon_file;
  for (int32_t k = 1; k <= 2 && !failed(); ++k) {
    process_polygon(s.zn(k), blk.zone_ids[static_cast<size_t>(k - 1)], s.polygon_file, d.cell, d.mesh);
  }
}

// Controls, volume limit, log ------------------------------------------------------------------

std::string_view param_name(int32_t p) {
  // The names serve the error message of check_control_targets; a code not listed gives an empty
  // name.
  switch (p) {
    case CP_FRACTION_OPEN: return "FRACTION_OPEN";
    case CP_WEIR_CREST: return "WEIR_CREST";
    case CP_WEIR_DZ: return "WEIR_DZ";
    case CP_ZB: return "ZB";
    case CP_DZB: return "DZB";
    case CP_MIN_FLOW: return "MIN_FLOW";
    case CP_BATHY_CONTROL: return "BATHY_CONTROL";
    default: return "";
  }
}

// A control must act on a part that its structure has; the update never applies it to a missing
// part.
void check_control_targets(const fvstruct& s, int32_t istruct) {
  // Checking stops at the first control without a target, so one error is raised per structure
  // even if several controls are wrong.
  for (int32_t k = 1; k <= s.ncontrol; ++k) {
    const int32_t p = s.control(k).param;
    std::string missing;
    if ((p == CP_FRACTION_OPEN || p == CP_MIN_FLOW) && !s.flux) missing = "flux function";
    if ((p == CP_WEIR_CREST || p == CP_WEIR_DZ) && (!s.prop.allocated() || s.prop.extent() < 1))
      missing = "flux function with properties";
    if ((p == CP_ZB || p == CP_DZB) && !s.adjust_zb) missing = "bed adjustment";
    if (p == CP_BATHY_CONTROL && (!s.adjust_zb || !s.adjust_zb->zb_db.allocated()))
      missing = "bathymetry database";
    if (missing.empty()) continue;
    fverror_mod::fverr(csub, "Control " + int2str_s(k) + " of structure " + int2str_s(istruct) + " sets " +
                                 std::string(param_name(p)) + ", but the structure has no " + missing +
                                 " for it to act on.");
    return;
  }
}

void initialise_structure_control(fvstruct& s, const structur& blk, int32_t istruct, const domain_refs& d) {
  // The count is held between zero and the number of control blocks present, so the loop below
  // cannot index past blk.controls. With ncontrol 5 and 3 blocks, 3 controls are made.
  s.ncontrol = std::clamp(blk.ncontrol, 0, static_cast<int32_t>(blk.controls.size()));
  try {
    s.control.allocate(s.ncontrol);
  } catch (const std::bad_alloc&) {
    fverror_mod::fverr("initialise_structure", "allocate error");
    return;
  }
  const bool ns_type = blk.location_type == "NODESTRING" || blk.location_type == "LINKEDNODESTRINGS";
  // On nodestring types slots 1 and 2 of s.ns hold sides A and B, so parts for FLOW samples start
  // at 3; on other types they start at 1. construct_one sized the array by the same rule: two
  // sides and two FLOW samples give 4 slots, with 3 and 4 for the samples.
  int32_t next = ns_type ? 3 : 1;
  for (int32_t k = 1; k <= s.ncontrol; ++k) {
    process_struct_control(s.control(k), s.ns, next, blk.controls[static_cast<size_t>(k - 1)], d.mesh, d.face,
                           d.cell, d.node);
    if (failed()) return;
  }
  // The flux, property and bed parts must exist by now, which is why construct_one runs the
  // controls after the readers of those parts.
  check_control_targets(s, istruct);
}

void initialise_structure_volume_limit(fvstruct& s, const structur& blk) {
  // Without a file s.vollim stays empty, and the limiting step then skips the volume check for
  // this structure.
  if (gen_string::is_blank(blk.volume_limit_file)) return;
  message("Initialising Structure Volume Limits.");
  if (!fvstruct_detail::create(s.vollim, csub, "Allocate error")) return;
  fvstruct_vollim& v = *s.vollim;
  fv::farray<float, 2> dat;
  fvfile_mod::csvread_options<float> opt;
  // Times go into v.time, read with the model's own format and reference, because they are later
  // compared directly with the model time fvglobal_mod::t.
  opt.t = &v.time;
  opt.tfmt = fvglobal_mod::tform;
  opt.tref = fvglobal_mod::tzero;
  fvfile_mod::csvread_r(blk.volume_limit_file, {"TIME", "VOLUME"}, dat, opt);
  if (failed()) return;
  // Interpolation at the model time, here and at every check of the limit, needs the times in
  // order.
  if (!util_gen_mod::issorted_d(fvstruct_detail::view(v.time), true)) {
    fverror_mod::fverr(csub, "TIME column must be monotonically increasing");
    return;
  }
  try {
    // TIME went to v.time through the options, so the volume is the first row of the table.
    v.volume = fvstruct_detail::table_row(dat, 1);
  } catch (const std::bad_alloc&) {
    fverror_mod::fverr(csub, "allocate error");
    return;
  }
  // This must come before the interpolation below: the limit is compared with a volume summed from
  // the model's fluxes, in the model's units.
  fvstruct_detail::metric_volumes(fvstruct_detail::view(v.volume));
  v.vlim = static_cast<float>(
      util_gen_mod::interp1_ms(fvstruct_detail::view(v.time), fvstruct_detail::view(v.volume), fvglobal_mod::t));
  message("Volume Limits Initialised.");
}

void initialise_struct_logging(const fvctrl_type::fvctrl& ctrl) {
  logging = ctrl.structure_logging;
  if (!logging) return;
  const std::string fname = gen_file_mod::fullfile(fvlog_mod::logdir, fvglobal_mod::fvc, ".slf");
  fvfile_mod::open_settings opt;
  // A log of the same name from an earlier run is overwritten.
  opt.status = "REPLACE";
  opt.action = "WRITE";
  opt.form = "FORMATTED";
  fvfile_mod::fvopen(slfid, fname, opt);
  if (failed()) return;
  // The header is flushed at once, so that a log that cannot be written stops construction here
  // and not in the middle of a run.
  if (fvfile_mod::write_line(slfid, "Time,Operation,Name,Value,Target,Fraction_Open") != 0 ||
      fvfile_mod::flush(slfid) != 0) {
    fverror_mod::fverr(csub, "error writing to structure log file");
  }
}

// One structure ------------------------------------------------------------------------------

int32_t flow_samples(const structur& blk) {
  // The samples are counted before any control is processed, because the nodestring array is
  // allocated once, ahead of the controls that use its extra slots. The loop bound matches the one
  // in initialise_structure_control.
  int32_t n = 0;
  for (int32_t k = 0; k < std::min<int32_t>(blk.ncontrol, static_cast<int32_t>(blk.controls.size())); ++k) {
    if (upper_s(strtrim(blk.controls[static_cast<size_t>(k)].sample_parameter)) == "FLOW") ++n;
  }
  return n;
}

void construct_one(fvstruct& s, const structur& blk, int32_t i, const domain_refs& d) {
  message("Structure " + int2str_s(i) + ".");
  s.stat = false;
  // The first update falls due at the control's current time, not one interval later.
  s.t_next = d.ctrl.t;
  // The interval is given in hours and kept in seconds: 0.25 becomes 900.
  s.dt = static_cast<double>(blk.update_dt * 3600.0f);
  s.name = blk.name;
  s.nlswe_limit = blk.nlswe_limit;
  s.culvert_id = blk.culvert_id;
  // Three states are kept: 1 for yes, 0 for no, and -1 when the block did not say, so that a
  // missing setting can be told from an explicit no.
  s.ext_update = blk.external_loop_update_given ? (blk.external_loop_update ? 1 : 0) : -1;
  s.bedload = blk.bedload_transport;

  const std::string& loc = blk.location_type;
  const bool ns_type = loc == "NODESTRING" || loc == "LINKEDNODESTRINGS";
  // Flow types need two nodestring parts for their sides, and each FLOW sample adds one. A ZONE
  // structure with one FLOW sample gets a single nodestring part.
  s.nns = (ns_type ? 2 : 0) + flow_samples(blk);
  s.nzn = (loc == "CELL" || loc == "ZONE") ? 1 : (loc == "NODESTRING" || loc == "LINKEDZONES") ? 2 : 0;
  try {
    s.ns.allocate(s.nns);
    s.zn.allocate(s.nzn);
  } catch (const std::bad_alloc&) {
    fverror_mod::fverr(csub, "allocate error");
    return;
  }

  const int32_t nu = d.cell.NU;
  // The three flow types share these readers, run after their locations are known. Each one is
  // skipped once an error has been raised, so none works on a half-built structure.
  auto flow_readers = [&] {
    process_struct_blockage(s, blk);
    if (!failed()) process_flux_function(s, d.cell, blk, nu);
    if (!failed()) process_struct_energy(s, blk);
  };
  if (loc == "NODESTRING") {
    s.loc_type = LOC_NODESTRING;
    initialise_nodestring_type(s, blk, d);
    if (!failed()) flow_readers();
  } else if (loc == "LINKEDNODESTRINGS") {
    s.loc_type = LOC_LINKEDNODESTRINGS;
    initialise_linkednodestring_type(s, blk, d);
    if (!failed()) flow_readers();
  } else if (loc == "CELL" || loc == "ZONE") {
    // This is provisional: the kind of bed adjustment below replaces it, and a kind that matches
    // neither group leaves the structure as a bare location.
    s.loc_type = LOC_NONE;
    initialise_zone_type(s, blk, d);
    const std::string kind = upper_s(strtrim(blk.bed_adjust));
    // The empty branch stops the tests below from starting a reader after the location has failed.
    if (failed()) {
    } else if (kind == "ZB_ADJUST" || kind == "DZB_ADJUST" || kind == "ZB" || kind == "DZB" ||
               kind == "BATHY_DATABASE") {
      s.loc_type = LOC_ZB_ADJUST;
      process_zb_adjust(s, blk, d.cell, d.mesh);
    } else if (kind == "BUBBLER" || kind == "PUMP" || kind == "JET") {
      s.loc_type = LOC_DESTRAT;
      process_destrat(s, blk, d.cell);
      if (!failed()) process_source_sink(s, d.cell);
    }
  } else if (loc == "LINKEDZONES") {
    s.loc_type = LOC_LINKEDZONES;
    initialise_linkedzones_type(s, blk, d);
    if (!failed()) flow_readers();
  } else {
    fverror_mod::fverr(csub, "Unrecognised structure type");
    return;
  }
  if (failed()) return;
  initialise_structure_control(s, blk, i, d);
  if (failed()) return;
  initialise_structure_volume_limit(s, blk);
  if (failed()) return;
  process_scalar_function(s, blk);
  if (failed()) return;
  message("Structure " + int2str_s(i) + " is OK.", "(a/)");
}

}  // namespace

void fvstruct_construct(struct_array& structs, const fvctrl_type::fvctrl& ctrl, const fvgeo_type::fvmesh& mesh,
                        const fvface_type::fvface& face, const fvcell_type::fvcell& cell,
                        const fvnode_type::fvnode& node) {
  // Any earlier list is dropped and its log closed first, so construction can be repeated.
  fvstruct_destruct(structs);
  // A negative count is treated as none, which leaves an allocated list of length zero.
  const int32_t n = std::max(ctrl.nstruct, 0);
  try {
    structs.allocate(n);
  } catch (const std::bad_alloc&) {
    fverror_mod::fverr(csub, "allocate error");
    return;
  }
  // No structures: no geometry echo and no structure log.
  if (n == 0) return;
  const domain_refs d{ctrl, mesh, face, cell, node};
  // The echo is opened before the loop because the location initialisers write to it as they go;
  // it is closed on both the failing and the normal way out.
  const bool echo = ctrl.echo_geometry_csv;
  if (echo) {
    echo_spatial("INITIALISE");
    if (fverror_mod::failed(csub)) return;
  }
  for (int32_t i = 1; i <= n; ++i) {
    construct_one(structs(i), ctrl.structur(i), i, d);
    if (failed()) {
      if (echo) echo_spatial("CLOSE");
      fverror_mod::fverrchk(csub);
      return;
    }
  }
  if (echo) echo_spatial("CLOSE");
  // This is tested after the close, so an error raised while closing the echo also prevents the
  // log from being opened.
  if (fverror_mod::failed(csub)) return;
  initialise_struct_logging(ctrl);
}

void fvstruct_destruct(struct_array& structs) {
  structs.deallocate();
  // The handle is tested for being open as well as non-zero, so calling this twice, or after a
  // failed open, does not close a file that is not there.
  if (slfid != 0 && fvfile_mod::is_open(slfid)) fvfile_mod::fvclose(slfid);
  slfid = 0;
}

// Nodestring and zone parts ----------------------------------------------------------------------

void process_nodestring(fvstruct_nodestring& part, std::string_view id, std::string_view side,
                        const fvgeo_type::fvmesh& mesh, const fvnode_type::fvnode& node,
                        const fvface_type::fvface& face, const fvcell_type::fvcell& cell) {
  constexpr std::string_view sub = "process_nodestring";
  if (side != "A" && side != "B") {
    fverror_mod::fverr(sub, "Nodestring side must be specified as 'A' or 'B'.");
    return;
  }
  // Mesh indices count from 1 and a result below 1 means not found; the mesh's vector counts from
  // 0, hence the shift by one below.
  const int32_t k = fvgeo_mod::fvmesh_ns_idx(mesh, id);
  if (k < 1) {
    fverror_mod::fverr(sub, "Unexpected structure nodestring id, " + strtrim(id) + ".");
    return;
  }
  const fvgeo_type::nodestring& ns = mesh.ns[static_cast<size_t>(k - 1)];
  // A string of n nodes has n - 1 faces. With fewer than two nodes the part ends up with no faces
  // and the default normal (1, 0).
  const int32_t nn = fvstruct_detail::count_of(ns.nd);
  const int32_t nf = std::max(nn - 1, 0);
  // The part is reset because length and area_total are built up by addition in the loop below.
  part = fvstruct_nodestring{};
  try {
    part.faces.allocate(nf);
    part.NL.allocate(nf);
    part.fsign.allocate(nf);
    part.seglen.allocate(nf);
    part.cell.allocate(nf);
    part.area.allocate(nf);
    part.znode.allocate(nf, 2);
  } catch (const std::bad_alloc&) {
    fverror_mod::fverr(sub, "allocate error");
    return;
  }
  part.id = strtrim(id);
  part.nfaces = nf;

  // The first 2D face of each node pair, as a linear search in face order would find it.
  auto key = [](int32_t a, int32_t b) {
    // The key ignores the order of the nodes: the smaller index fills the upper 32 bits, so (7, 3)
    // and (3, 7) give the same key. A segment thus finds its face whichever way the face's
    // vertices run.
    return (static_cast<uint64_t>(static_cast<uint32_t>(std::min(a, b))) << 32) |
           static_cast<uint32_t>(std::max(a, b));
  };
  // Face vertices are translated to 2D node indices where the mesh has such a table, to match the
  // indices looked up below. Zero passes through, as the table counts from 1.
  auto vertex = [&](int32_t v) { return v != 0 && node.idx2.allocated() ? node.idx2(v) : v; };
  std::unordered_map<uint64_t, int32_t> face_of;
  try {
    // One pass over the 2D faces builds the table, so that each segment needs one lookup and not a
    // search through the whole mesh.
    face_of.reserve(static_cast<size_t>(face.NF2));
    for (int32_t f = 1; f <= face.NF2; ++f) {
      const int32_t e = face.idx3(f);
      face_of.emplace(key(vertex(face.vert(1, e)), vertex(face.vert(2, e))), f);
    }
  } catch (const std::bad_alloc&) {
    fverror_mod::fverr(sub, "allocate error");
    return;
  }

  std::array<float, 2> sum{0.0f, 0.0f};
  const bool with_z = ns.zs.allocated();
  for (int32_t j = 1; j <= nf; ++j) {
    const int32_t ia = fvgeo_mod::fvmesh_nd_idx(mesh, ns.nd(j));
    const int32_t ib = fvgeo_mod::fvmesh_nd_idx(mesh, ns.nd(j + 1));
    // The length is the difference of consecutive ch values, while len below, from the
    // coordinates, serves to scale the normal.
    part.seglen(j) = ns.ch(j + 1) - ns.ch(j);
    part.length += part.seglen(j);
    const auto hit = face_of.find(key(ia, ib));
    // The node indices are tested together with the lookup, so a hit found with an invalid index
    // is never used.
    if (ia < 1 || ib < 1 || hit == face_of.end()) {
      fverror_mod::fverr(sub, "Nodestring " + strtrim(id) + ", segment " + int2str_s(j) +
                                  " does not correspond to any model face.");
      return;
    }
    const int32_t f = hit->second;
    const int32_t e = face.idx3(f);
    // Differences are taken in double precision, since large map coordinates would lose the length
    // of a short segment in single precision.
    const double dx = mesh.node.x(1, ib) - mesh.node.x(1, ia);
    const double dy = mesh.node.x(2, ib) - mesh.node.x(2, ia);
    const double len = std::sqrt(dx * dx + dy * dy);
    // The unit normal points to the right of the string's direction, from side A to side B. A
    // segment running north, (0, 1), gives (1, 0), so A lies to the west and B to the east. A
    // segment of zero length gets (1, 0).
    const std::array<float, 2> m = len > 0.0 ? std::array<float, 2>{static_cast<float>(dy / len),
                                                                     static_cast<float>(-dx / len)}
                                             : std::array<float, 2>{1.0f, 0.0f};
    const bool along = face.n(1, e) * m[0] + face.n(2, e) * m[1] > 0.0f;
    // The flux limit multiplies the face's own normal by this sign to get the direction from A to
    // B.
    part.fsign(j) = along ? 1.0f : -1.0f;
    // Side A takes the face's first cell where the face normal points from A to B.
    const int32_t slot = (along == (side == "A")) ? 1 : 2;
    // Slot 1 is taken when both tests agree. For a face normal pointing from B to A, side A takes
    // slot 2 and side B slot 1.
    const int32_t c3 = face.cell(slot, e);
    // An index outside the range of 3D cells gives cell 0. That is no error here; check_side_cells
    // refuses it for the sides of a structure.
    const int32_t c = (c3 >= 1 && c3 <= cell.NC3) ? cell.idx2(c3) : 0;
    part.faces(j) = f;
    part.cell(j) = c;
    sum[0] += m[0];
    sum[1] += m[1];
    part.NL(j) = c > 0 ? cell.NL(c) : 0;
    part.area(j) = c > 0 ? cell.A(c) : 0.0f;
    // A triangle with two faces on the string is counted twice, so this total can exceed the plan
    // area of the distinct cells.
    part.area_total += part.area(j);
    part.znode(j, 1) = with_z ? ns.zs(j) : 0.0f;
    part.znode(j, 2) = with_z ? ns.zs(j + 1) : 0.0f;
  }
  // Every segment's unit normal counts equally, whatever its length: (1, 0) and (0, 1) give about
  // (0.707, 0.707). Where the normals cancel exactly, (1, 0) stands in to avoid a division by
  // zero.
  const float sl = std::sqrt(sum[0] * sum[0] + sum[1] * sum[1]);
  part.normal = sl > 0.0f ? std::array<float, 2>{sum[0] / sl, sum[1] / sl} : std::array<float, 2>{1.0f, 0.0f};
}

void process_polygon(fvstruct_zone& part, std::string_view id, std::string_view polygon_file,
                     const fvcell_type::fvcell& cell, const fvgeo_type::fvmesh& mesh) {
  constexpr std::string_view sub = "process_polygon";
  // Ids are compared in upper case without surrounding blanks, both in the file and among the mesh
  // regions.
  const std::string zid = upper_s(strtrim(id));
  std::vector<double> xs, ys;
  if (!gen_string::is_blank(polygon_file)) {
    fv::farray<double, 2> xy;
    fvfile_mod::csvread_d(polygon_file, {"X", "Y"}, xy);
    if (failed()) return;
    fv::farray<std::string, 2> ids;
    fvfile_mod::csvread_str(polygon_file, {"ID"}, ids, 30);
    if (failed()) return;
    // Coordinates and ids come from two reads of the same file and are paired by row, so the
    // shorter of the two sets the number of rows.
    const int32_t nrow = std::min(fvstruct_detail::count_of(xy), fvstruct_detail::count_of(ids));
    for (int32_t r = 1; r <= nrow; ++r) {
      // Rows of other polygons are skipped; matching rows form one polygon in file order, even if
      // they are not adjacent.
      if (upper_s(strtrim(ids(1, r))) != zid) continue;
      double x = xy(1, r), y = xy(2, r);
      if (fvglobal_mod::spherical) {
        // The vertices are compared directly with the cell centroids below, so they must be in the
        // same units as cell.ctrd.
        x = x * 3.141592653589793 / 180.0;
        y = y * 3.141592653589793 / 180.0;
      }
      if (fvglobal_mod::is_imperial) {
        x *= static_cast<double>(fvstruct_detail::ft_to_m);
        y *= static_cast<double>(fvstruct_detail::ft_to_m);
      }
      xs.push_back(x);
      ys.push_back(y);
    }
    if (xs.empty()) {
      fverror_mod::fverr(sub, "No polygon corresponding to ID, " + strtrim(id) + ", found in file.");
      return;
    }
  } else {
    const fvgeo_type::region* reg = nullptr;
    // Without a polygon file the zone comes from the mesh's own regions, and the first match wins.
    for (const auto& r : mesh.regions) {
      if (r.kind == "GIS ZN" && upper_s(strtrim(r.id)) == zid) {
        reg = &r;
        break;
      }
    }
    if (reg == nullptr) {
      fverror_mod::fverr(sub, "No zone corresponding to ID, " + strtrim(id) + ", found in any GIS ZN file.");
      return;
    }
    // The last two stored points are left out: a region of 5 points gives 3 vertices, the fewest
    // accepted below.
    const int32_t n = fvstruct_detail::count_of(reg->poly) - 2;
    for (int32_t j = 1; j <= n; ++j) {
      xs.push_back(reg->poly(1, j));
      ys.push_back(reg->poly(2, j));
    }
    if (n < 3) {
      fverror_mod::fverr(sub, "Zone ID, " + strtrim(id) + "has fewer than 3 vertices.");
      return;
    }
  }
  std::vector<int32_t> inside;
  for (int32_t c = 1; c <= cell.NC2; ++c) {
    // A cell belongs to the zone when its centroid lies inside, even if part of the cell lies
    // outside. The scan keeps the list in ascending cell order.
    if (util_geo_mod::inpoly_d(cell.ctrd(1, c), cell.ctrd(2, c), xs, ys)) inside.push_back(c);
  }
  const int32_t nc = static_cast<int32_t>(inside.size());
  // The reset below would lose the orientation that initialise_linkedzones_type has already set,
  // so it is saved and put back.
  const std::array<float, 2> orient = part.orient;
  part = fvstruct_zone{};
  part.orient = orient;
  try {
    part.cells.allocate(nc);
    part.NL.allocate(nc);
    part.area.allocate(nc);
  } catch (const std::bad_alloc&) {
    fverror_mod::fverr(sub, "allocate error");
    return;
  }
  part.ncells = nc;
  for (int32_t j = 1; j <= nc; ++j) {
    const int32_t c = inside[static_cast<size_t>(j - 1)];
    part.cells(j) = c;
    part.NL(j) = cell.NL(c);
    part.area(j) = cell.A(c);
    part.area_total += part.area(j);
  }
  const std::string text = "Found " + int2str_s(nc) + " cell-centroids in polygon";
  if (nc > 0) {
    message(text);
  } else {
    // A polygon that holds no centroid is a warning and not an error: the zone stays, with zero
    // cells and zero area, and later code must cope with that.
    fverror_mod::fvwarn(text);
  }
}

// Views ----------------------------------------------------------------------------------------

std::vector<int32_t> fvstruct_locations(const struct_array& structs) {
  std::vector<int32_t> codes;
  if (!structs.allocated()) return codes;
  // One code is given per structure, in list order, so position k - 1 belongs to structure k.
  for (const auto& s : structs) codes.push_back(s.loc_type);
  return codes;
}

int32_t own_nodestring_parts(const fvstruct& s) { return fvstruct_detail::own_nodestring_parts(s); }

std::vector<int32_t> fvstruct_attached_cells(const struct_array& structs) {
  std::vector<int32_t> cells;
  if (!structs.allocated()) return cells;
  for (const auto& s : structs) {
    // The parts of FLOW samples only measure: their cells keep their reconstruction.
    for (int32_t k = 1; k <= fvstruct_detail::own_nodestring_parts(s); ++k) {
      const auto& p = s.ns(k);
      for (int32_t j = 1; j <= p.nfaces; ++j) {
        // Cells are listed by structure, side and face without removing repeats: a cell with two
        // faces on a string, or beside two structures, appears more than once.
        if (p.cell(j) > 0) cells.push_back(p.cell(j));
      }
    }
  }
  return cells;
}

}  // namespace fvstruct_mod
