// Named places of GIS layers: SA polygons and points and ZN zones, stored by name in the mesh's
// region and point lists for the inputs that refer to them; one name per kind.
#include <algorithm>
#include <array>
#include <vector>

#include "foundation/fverror_mod.hpp"
#include "foundation/fvlog_mod.hpp"
#include "foundation/gen_string.hpp"
#include "gis/fvgis_mod.hpp"
#include "mesh/fvgeo_mod.hpp"

namespace fvgeo_mod {

using fvgeo_type::fvmesh;

namespace {

// Copies the named objects of GIS SA and ZN layers into the mesh's region and point lists.
// process_gis_objects works in two passes: it scans the layers for their counts and sizes both
// lists once, then reads the layers in the same order and fills the slots through running
// positions. SA regions come before ZN regions in the one region list. Errors in these steps are
// raised under this name, and the helpers return false so that the caller stops at once.
// check_gis_object_id works apart from this, on lists of names and kinds handed to it.
constexpr std::string_view sub = "process_gis_safile";

// Coordinates are kept at single precision, as the users of these objects compare them.
double single(double v) { return static_cast<double>(static_cast<float>(v)); }

// Replaces whatever objs held with one blank record per counted object, points (counts[0]) and
// regions (counts[1]) together, before the reader gets the list. False means an error is already
// raised.
bool read_layer(const std::string& file, const std::array<int32_t, 2>& counts,
                std::vector<fvgis_mod::fvgis_poly>& objs) {
  try {
    objs.assign(static_cast<size_t>(counts[0] + counts[1]), fvgis_mod::fvgis_poly{});
  } catch (const std::bad_alloc&) {
    fverror_mod::fverr(sub, "allocate error");
    return false;
  }
  fvgis_mod::fvgis_read_gis_sazn(file, objs);
  return !fverror_mod::failed(sub);
}

// The regions of a layer: in a layer of regions and points, the objects of more than one vertex.
bool is_region(const fvgis_mod::fvgis_poly& o, const std::array<int32_t, 2>& counts) {
  // With no points counted, each object passes, even one without vertices, which add_region stores
  // as an empty polygon. In a mixed layer a one-vertex object is left out.
  return counts[0] == 0 || (o.xy.allocated() && o.xy.extent(2) > 1);
}

// Fills the next free slot and advances nreg, so that on return nreg is the one-based position of
// the new region, the number read_regions logs. The size test matters because the list was sized
// from the scan, and the read could yield more regions than that.
bool add_region(fvmesh& mesh, int32_t& nreg, const fvgis_mod::fvgis_poly& o, const char* kind) {
  if (nreg >= static_cast<int32_t>(mesh.regions.size())) {
    fverror_mod::fverr(sub, "More GIS regions than counted by the layer scan");
    return false;
  }
  fvgeo_type::region& r = mesh.regions[static_cast<size_t>(nreg++)];
  r.kind = kind;
  r.id = gen_string::trim_right(o.id);
  const int64_t n = o.xy.allocated() ? o.xy.extent(2) : 0;
  try {
    r.poly.allocate(2, n);
  } catch (const std::bad_alloc&) {
    fverror_mod::fverr(sub, "Allocate error");
    return false;
  }
  for (int64_t k = 1; k <= n; ++k) r.poly(1, k) = single(o.xy(1, k)), r.poly(2, k) = single(o.xy(2, k));
  return true;
}

/// The regions of one layer appended as kind, each logged with its list position.
bool read_regions(const std::string& file, const std::array<int32_t, 2>& counts, fvmesh& mesh, int32_t& ireg,
                  const char* kind, const std::string& what) {
  std::vector<fvgis_mod::fvgis_poly> objs;
  if (!read_layer(file, counts, objs)) return false;
  for (const auto& o : objs) {
    if (!is_region(o, counts)) continue;
    if (!add_region(mesh, ireg, o, kind)) return false;
    fvlog_mod::message(what + gen_string::int2str_s(ireg) + " (ID = " + gen_string::trim_right(o.id) + ") is OK.",
                       "(a/)");
  }
  return true;
}

}  // namespace

void process_gis_objects(const mesh_settings& ctrl, fvmesh& mesh) {
  // Without the layer lists the switches would silently give no objects.
  if ((ctrl.read_gis_sa && ctrl.gis_sa_files.empty()) || (ctrl.read_gis_zone && ctrl.gis_zone_files.empty())) {
    fverror_mod::fverr(sub, std::string("No layer given for ") + (ctrl.read_gis_sa ? "READ GIS SA" : "READ GIS ZONE"));
    return;
  }
  // A kind that is switched off is replaced by the empty list, so the loops below pass over it
  // without further tests.
  const std::vector<std::string> none;
  const auto& sa = ctrl.read_gis_sa ? ctrl.gis_sa_files : none;
  const auto& zn = ctrl.read_gis_zone ? ctrl.gis_zone_files : none;
  std::vector<std::array<int32_t, 2>> sa_counts(sa.size()), zn_counts(zn.size());
  int32_t nreg = 0, npts = 0;
  // The scan gives points in [0] and regions in [1]. Two SA layers with 3 and 2 regions and a ZN
  // layer with 4 make nreg 9; the ZN regions then take positions 6 to 9.
  for (size_t k = 0; k < sa.size(); ++k) {
    fvgis_mod::fvgis_scan_safile(sa_counts[k], gen_string::trim_right(sa[k]));
    if (fverror_mod::failed(sub)) return;
    npts += sa_counts[k][0];
    nreg += sa_counts[k][1];
  }
  for (size_t k = 0; k < zn.size(); ++k) {
    fvgis_mod::fvgis_scan_safile(zn_counts[k], gen_string::trim_right(zn[k]));
    if (fverror_mod::failed(sub)) return;
    // Points of a ZN layer get no slot, as only its regions are stored.
    nreg += zn_counts[k][1];
  }
  try {
    mesh.regions.assign(static_cast<size_t>(nreg), fvgeo_type::region{});
    mesh.points.assign(static_cast<size_t>(npts), fvgeo_type::point{});
  } catch (const std::bad_alloc&) {
    fverror_mod::fverr(sub, "allocate error");
    return;
  }

  int32_t ireg = 0, ipts = 0;
  std::vector<fvgis_mod::fvgis_poly> objs;
  fvlog_mod::message("Processing GIS SA files...", "(a)");
  for (size_t k = 0; k < sa.size(); ++k) {
    const std::string file = gen_string::trim_right(sa[k]);
    fvlog_mod::message("GIS SA File = " + file + ".", "(a)");
    if (sa_counts[k][1] > 0) {
      if (!read_regions(file, sa_counts[k], mesh, ireg, "SA Polygon", "GIS SA Polygon ")) return;
    } else if (sa_counts[k][0] > 0) {
      if (!read_layer(file, sa_counts[k], objs)) return;
      for (const auto& o : objs) {
        // Exactly one vertex is required, since the reads of o.xy(1, 1) and o.xy(2, 1) below rely
        // on it.
        if (!o.xy.allocated() || o.xy.extent(2) != 1) {
          fverror_mod::fverr(sub, "GIS SA point input error");
          return;
        }
        fvgeo_type::point& p = mesh.points[static_cast<size_t>(ipts++)];
        p.kind = "SA Point";
        // For a blank id find_first_not_of returns npos; the min turns that into the string's
        // length, so substr gives an empty id instead of throwing.
        p.id = gen_string::trim_right(o.id.substr(std::min(o.id.find_first_not_of(' '), o.id.size())));
        p.x = single(o.xy(1, 1));
        p.y = single(o.xy(2, 1));
        fvlog_mod::message("GIS SA Point " + gen_string::int2str_s(ipts) + " (ID = " + p.id + ") is OK.", "(a/)");
      }
    }
    objs.clear();
  }
  fvlog_mod::message("Processing GIS ZN files...", "(a)");
  for (size_t k = 0; k < zn.size(); ++k) {
    const std::string file = gen_string::trim_right(zn[k]);
    fvlog_mod::message("GIS ZN File = " + file + ".", "(a)");
    if (zn_counts[k][1] == 0) {
      fvlog_mod::message("GIS ZN File = " + file + " is not a Region.", "(a)");
      continue;
    }
    if (!read_regions(file, zn_counts[k], mesh, ireg, "GIS ZN", "GIS Polygon ")) return;
  }
  // Set only after the last layer is read: an error return above can leave the lists resized with
  // these counts unchanged.
  mesh.Nreg = nreg;
  mesh.Npts = npts;
}

// Compares each pair of entries of the kind label and stops at the first repeated id. Ids and
// kinds are matched by position, and if one list is longer its extra entries are ignored. The same
// id under two different kinds is accepted.
void check_gis_object_id(std::span<const std::string> ids, std::span<const std::string> types, std::string_view label) {
  const size_t n = std::min(ids.size(), types.size());
  // Written as i + 1 < n because n - 1 would wrap round for an empty list.
  for (size_t i = 0; i + 1 < n; ++i) {
    if (!gen_string::equal_nocase(gen_string::trim_right(types[i]), label)) continue;
    for (size_t j = i + 1; j < n; ++j) {
      if (gen_string::equal_nocase(gen_string::trim_right(types[j]), label) &&
          gen_string::equal_nocase(gen_string::trim_right(ids[i]), gen_string::trim_right(ids[j]))) {
        fverror_mod::fverr("check_gis_object_id", "Duplicate Polygon/Point id: " + gen_string::trim_right(ids[i]) +
                                                      " found in " + std::string(label) + " files.");
        return;
      }
    }
  }
  fvlog_mod::message("GIS " + std::string(label) + " duplicate check finished.", "(a)");
}

}  // namespace fvgeo_mod
