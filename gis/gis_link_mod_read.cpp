// Reading input layers: object kinds and coordinates (Shapefile and MIF), and attribute records
// (DBF and MID).
#include <algorithm>
#include <cmath>
#include <iostream>

#include "foundation/fortran_io.hpp"
#include "foundation/gen_string.hpp"
#include "gis/gis_link_detail.hpp"
#include "gis/gis_link_mod.hpp"
#include "util/entex.hpp"
#include "util/geom_mod.hpp"
#include "util/string_mod.hpp"

namespace gis_link_mod {

using namespace gis_link_detail;

namespace {

// Indexed directly by the type code in the .shp record, from 0 to 32. shpobjecttype takes kindname
// from here and the wording of its "Unsupported" message, and codes outside the range must be
// turned away before the lookup.
const char* const shpobject[33] = {"Null Shape", "Point",      "Unknown",   "Polyline",    "Unknown",  "Polygon",
                                   "Unknown",    "Unknown",    "MultiPoint", "Unknown",    "Unknown",  "PointZ",
                                   "Unknown",    "PolyLineZ",  "Unknown",   "PolygonZ",    "Unknown",  "Unknown",
                                   "MultiPointZ", "Unknown",   "Unknown",   "PointM",      "Unknown",  "PolyLineM",
                                   "Unknown",    "PolygonM",   "Unknown",   "Unknown",     "MultiPointM", "Unknown",
                                   "Unknown",    "MultiPatch", "Unknown"};

std::string num(int64_t v) { return string_mod::ainteger8(v); }

// Reads of the object-type step: ERROR 0425 at the end of the file, ERROR 0424 otherwise.
void type_read(int32_t ios) {
  if (ios < 0) fatal("ERROR 0425 - End of .shp file encountered whilst reading object type.");
  if (ios > 0) fatal("ERROR 0424 - Reading .shp file object type.");
}
void coord_read(int32_t ios) {
  if (ios < 0) fatal("ERROR 0430 - End of .shp file encountered whilst reading object coordinates.");
  if (ios > 0) fatal("ERROR 0429 - Reading .shp file object coordinates.");
}
// A request equal to the limit passes. Callers must include the extra vertex that is added to each
// ring: a region of two rings with five vertices each requests 12, not 10.
void too_many(int32_t requested, int32_t limit, bool shp) {
  if (requested <= limit) return;
  fatal(shp ? "ERROR 0310 - Exceeded number of allowable nodes in a single .shp polyline or region."
            : "ERROR 0310 - Exceeded number of allowable nodes in a single polyline or region.",
        "             Requested" + fortran_io::edit_i(requested, 8) + "        Limit" + fortran_io::edit_i(limit, 8));
}

// With an index file the end of the .shx decides, because each record uses up one index entry.
// Without one, the start of the next record, as worked out by shpobjecttype, is compared with the
// size of the .shp.
bool shp_finished(const shp_set& g) {
  if (g.shxbe > 0) return at_eof(g.shx);
  return g.next >= entex_io::size(g.shp);
}

// Moves to the next record, reads its header and the first part of its content, and raises the
// matching kind flag in obj. The unit is left exactly where shpreadobject carries on, so nothing
// may move it between the two calls.
bool shpobjecttype(shp_set& g, gisobject& obj) {
  int32_t recnum = 0, len = 0, type = 0;
  if (g.shxbe > 0) {
    int32_t offset = 0, ilen = 0;
    // The index gives offsets in 16-bit words, so 50 means byte 100 of the .shp. The length is not
    // used, but it has to be read to bring the index unit to its next entry.
    type_read(get_i4(g.shx, offset, true));
    type_read(get_i4(g.shx, ilen, true));
    type_read(entex_io::seek(g.shp, static_cast<int64_t>(offset) * 2));
  } else {
    // Each record is found from the content length of the one before, so a record whose
    // coordinates were not read in full does not disturb the next.
    type_read(entex_io::seek(g.shp, g.next));
  }
  // Taken before the record header is read, because the position of the next record is counted
  // from here.
  const int64_t start = entex_io::tell(g.shp);
  type_read(get_i4(g.shp, recnum, true));
  type_read(get_i4(g.shp, len, true));
  type_read(get_i4(g.shp, type, false));
  // The content length is in 16-bit words and leaves out the 8-byte record header. A point record
  // at byte 100 has length 10, so the next record starts at 100 + 8 + 20 = 128.
  g.next = start + 8 + 2 * static_cast<int64_t>(len);
  // Kept in the file set because shpreadobject chooses its branch from this code and not from the
  // flags in obj.
  g.lasttype = type;
  // For a polyline this serves as a cursor, the number of parts already handed out by
  // shpreadobject, so it has to start at zero. For a region it is replaced by the ring count
  // below.
  obj.nrings = 0;
  double box = 0.0;
  // The four bounds of the object are not kept, but their 32 bytes stand before the counts and
  // must be consumed to reach them.
  auto read_box = [&] {
    for (int k = 0; k < 4; ++k) type_read(get_f8(g.shp, box));
  };
  switch (type) {
    case 0:
      obj.isnone = true;
      break;
    case 1:
      obj.ispoint = true;
      break;
    case 3: {
      read_box();
      type_read(get_i4(g.shp, obj.nparts, false));
      if (obj.nparts == 1) obj.ispline = true;
      if (obj.nparts >= 2) obj.isplinemulti = true;
      // The limit is one below max_parts because an extra entry is stored after the last part, at
      // index nparts + 1.
      if (obj.nparts > max_parts - 1)
        fatal("ERROR 0421 - Exceeded maximum number of parts in a .shp polyline.  Limit is " + num(max_parts));
      int32_t npoints = 0;
      type_read(get_i4(g.shp, npoints, false));
      for (int32_t k = 1; k <= obj.nparts; ++k) type_read(get_i4(g.shp, obj.parts[static_cast<size_t>(k)], false));
      // The point count closes the list of part starts, so the size of every part is the
      // difference of two neighbours. Starts 0 and 5 with 12 points are held as 0, 5, 12 and give
      // parts of 5 and 7 vertices.
      obj.parts[static_cast<size_t>(std::max(obj.nparts, 0)) + 1] = npoints;
      break;
    }
    case 5:
      obj.isregion = true;
      read_box();
      // Only the ring count is taken here. The point count and the ring starts follow in the
      // record and are read by shpreadobject. The test on the next line keeps index nrings + 1
      // within max_parts for the closing entry.
      type_read(get_i4(g.shp, obj.nrings, false));
      if (obj.nrings >= max_parts)
        fatal("ERROR 0422 - Exceeded maximum number of regions within a .shp region.  Limit is " + num(max_parts));
      break;
    case 8:
      obj.ismultipoint = true;
      read_box();
      // For a multipoint nparts holds the number of points, not of parts.
      type_read(get_i4(g.shp, obj.nparts, false));
      break;
    default:
      // Codes 2 to 32 that have no case above, the Z and M variants among them, can be named from
      // the table. A negative or larger code must not index it and is reported by number alone.
      if (type >= 2 && type <= 32)
        fatal("ERROR 0423 - Unsupported .shp object type " + std::string(shpobject[type]) + " [" + num(type) + "].");
      fatal("ERROR 0423 - Invalid .shp object type encountered [shpType = " + num(type) + "].");
  }
  obj.kindname = shpobject[type];
  return true;
}

// Reads the coordinates of the record opened by shpobjecttype into the 1-based arrays x and y and
// returns the vertex count in n. A polyline yields one part per call, so the caller repeats the
// call until obj.done comes back false. With readall false each vertex overwrites element 1, so
// the arrays need not hold the whole object.
void shpreadobject(shp_set& g, gisobject& obj, std::span<double> x, std::span<double> y, int32_t maxn, int32_t& n,
                   bool readall) {
  obj.done = false;
  const int32_t u = g.shp;
  auto point = [&](size_t i) {
    coord_read(get_f8(u, x[i]));
    coord_read(get_f8(u, y[i]));
  };
  switch (g.lasttype) {
    case 0:
      return;
    case 1:
    case 8:
      // A multipoint gives only its first point. The rest of the record can stay unread because
      // shpobjecttype seeks to the start of the next one.
      n = 1;
      point(1);
      break;
    case 3: {
      const int32_t k = obj.nrings + 1;
      // All parts have been handed out: done stays false and n is zero, which ends the caller's
      // loop.
      if (k > obj.nparts) {
        n = 0;
        return;
      }
      n = obj.parts[static_cast<size_t>(k) + 1] - obj.parts[static_cast<size_t>(k)];
      if (readall) {
        too_many(n, maxn, true);
        for (int32_t i = 1; i <= n; ++i) point(static_cast<size_t>(i));
      } else {
        // Every vertex is still read, because the next part follows directly in the file and the
        // next call starts from wherever this one stops. Element 1 ends up with the last vertex of
        // the part.
        for (int32_t i = 1; i <= n; ++i) point(1);
      }
      obj.nrings = k;
      break;
    }
    case 5: {
      coord_read(get_i4(u, n, false));
      for (int32_t k = 1; k <= obj.nrings; ++k) coord_read(get_i4(u, obj.parts[static_cast<size_t>(k)], false));
      obj.parts[static_cast<size_t>(obj.nrings) + 1] = n;
      if (readall) {
        // Each ring is stored with one more vertex than the file gives, so the room needed is the
        // point count plus the ring count. This must be tested before the first vertex is stored.
        too_many(obj.nrings + n, maxn, true);
        int32_t stored = 0;
        for (int32_t k = 1; k <= obj.nrings; ++k) {
          // Works on the starts as they came from the file. Entry k is overwritten only at the end
          // of its own pass and entry k + 1 is still untouched, so the loop has to run upwards.
          const int32_t c = obj.parts[static_cast<size_t>(k) + 1] - obj.parts[static_cast<size_t>(k)];
          const int32_t first = stored + 1;
          for (int32_t i = 1; i <= c; ++i) point(static_cast<size_t>(++stored));
          // The second vertex of the ring is repeated after its last one. For starts 0 and 5 with
          // 10 points, ring 1 fills 1 to 5 and element 6 copies element 2; ring 2 fills 7 to 11
          // and element 12 copies element 8.
          const int32_t second = c >= 2 ? first + 1 : first;
          ++stored;
          x[static_cast<size_t>(stored)] = x[static_cast<size_t>(second)];
          y[static_cast<size_t>(stored)] = y[static_cast<size_t>(second)];
          // From here on the entry no longer means a start: it is the 1-based index of the last
          // vertex the file gave for this ring. In the example above the entries become 5 and 11,
          // and n becomes 12.
          obj.parts[static_cast<size_t>(k)] = stored - 1;
        }
        n = stored;
      } else {
        for (int32_t i = 1; i <= n; ++i) point(1);
      }
      break;
    }
    default:
      fatal("Should not be here [shpReadObject].  Please contact " + util_config_address());
  }
  obj.done = true;
}

// Expects text already in upper case with leading blanks removed. Only the beginning is compared,
// so "PLINE" also covers "PLINE MULTIPLE".
bool is_object_keyword(const std::string& up) {
  for (const char* k : {"POINT", "PLINE", "LINE", "REGION", "MULTIPOINT", "NONE", "RECT", "ROUNDRECT", "TEXT", "ARC",
                        "ELLIPSE", "COLLECTION"})
    if (up.rfind(k, 0) == 0) return true;
  return false;
}

// Passes over lines until one starts with an object keyword, which also skips style lines and any
// coordinates left unread by the object before. The text after the keyword goes to rest, where
// mifreadobject looks for coordinates or counts. Returns false when the file ends first.
bool mifobjecttype(int32_t unit, std::string& line, std::string& rest, gisobject& obj) {
  // The first match wins, so "PLINE MULTIPLE" must stand before "PLINE". The positions are also
  // the case numbers of the switch below, and the loop bound of 13 is the length of the list, so
  // all three must be changed together.
  static const char* const keys[] = {"POINT", "PLINE MULTIPLE", "PLINE", "LINE",  "REGION", "MULTIPOINT", "NONE",
                                     "RECT",  "ROUNDRECT",      "TEXT",  "ARC",   "ELLIPSE", "COLLECTION"};
  line.clear();
  rest.clear();
  while (!at_eof(unit)) {
    const int32_t ios = entex_io::read_line(unit, line);
    if (ios < 0) {
      numbered("CHECK 0322 - Early end of .mif file may have been encountered whilst reading object type.");
      rest.clear();
      return false;
    }
    if (ios > 0) fatal("ERROR 0321 - Reading .mif file object type.");
    size_t p = 0;
    const size_t last = gen_string::trim_right(line).size();
    while (p < last && (line[p] == ' ' || line[p] == '\t')) ++p;
    const std::string key = string_mod::uppercase(line.substr(p, 16));
    const char* found = nullptr;
    int which = -1;
    for (int k = 0; k < 13 && !found; ++k)
      if (key.rfind(keys[k], 0) == 0) found = keys[k], which = k;
    // A Center line does not end the search. Its text is noted, and if an object line follows, the
    // flag is cleared again and both kindname and rest are replaced.
    obj.iscenter = key.rfind("CENTER", 0) == 0;
    if (obj.iscenter) {
      obj.kindname = "CENTER";
      rest = line.substr(p + 6);
    }
    if (!found) continue;
    obj.kindname = found;
    rest = line.substr(std::min(line.size(), p + std::string(found).size()));
    switch (which) {
      case 0: obj.ispoint = true; break;
      case 1: obj.isplinemulti = true; break;
      case 2: obj.ispline = true; break;
      case 3: obj.isline = true; break;
      case 4: obj.isregion = true; break;
      case 5: obj.ismultipoint = true; break;
      case 6: obj.isnone = true; break;
      case 7: obj.isrect = true; break;
      case 8: obj.isroundrect = true; break;
      case 9: obj.istext = true; break;
      case 10: obj.isarc = true; break;
      case 11: obj.isellipse = true; break;
      default: fatal("ERROR 0303 - MIF \"Collection\" objects not supported.  Delete or disaggregate object.");
    }
    // These kinds carry a count on the keyword line: "Region 2" leaves " 2" in rest and gives two
    // rings. Regions keep it in nrings, the others in nparts. The vertex count of a plain Pline is
    // left for mifreadobject.
    if (obj.isplinemulti || obj.ismultipoint || obj.isregion) {
      int32_t count = 0;
      if (!fortran_io::read_list(rest, {count}).ok())
        fatal("ERROR 0308 - Reading .mif file.  Check file format is not corrupted.", gen_string::trim_right(line));
      if (obj.isregion) {
        obj.nrings = count;
        if (count > max_parts)
          fatal("ERROR 0304 - Exceeded maximum number of polygons in region below of " + num(max_parts),
                gen_string::trim_right(line));
      } else {
        obj.nparts = count;
      }
    }
    return true;
  }
  return false;
}

// The numbers of one text into the targets; ERROR 0309 when they run out, 0308 on a bad value.
void mif_numbers(std::string_view text, std::initializer_list<fortran_io::target> targets) {
  const fortran_io::read_result r = fortran_io::read_list(text, targets);
  if (r.iostat < 0) fatal("ERROR 0309 - Unexpected end of .mif file encountered.");
  if (r.iostat > 0) fatal("ERROR 0308 - Reading .mif file.  Check file format is not corrupted.");
}
// Any failure ends in an error message here, so callers use the returned line without testing a
// status.
std::string mif_line(int32_t unit) {
  std::string line;
  if (at_eof(unit)) fatal("ERROR 0309 - Unexpected end of .mif file encountered.");
  if (entex_io::read_line(unit, line) != 0) fatal("ERROR 0308 - Reading .mif file.  Check file format is not corrupted.");
  return line;
}

// Relies on the flags and the rest text left by mifobjecttype for the same object. Clears centroid
// only when a region brings its own label point, which goes to xc and yc. For kinds without
// coordinates to read, obj.done stays false.
void mifreadobject(int32_t unit, std::string& rest, gisobject& obj, std::span<double> x, std::span<double> y,
                   int32_t maxn, int32_t& n, bool& centroid, double& xc, double& yc, bool readall) {
  obj.done = false;
  if (obj.ispoint) {
    n = 1;
    // The coordinates may stand on the keyword line or on the line after it.
    if (gen_string::is_blank(rest)) rest = mif_line(unit);
    mif_numbers(rest, {x[1], y[1]});
  } else if (obj.ismultipoint) {
    n = 1;
    // Only the first point is taken. The remaining coordinate lines start with no keyword, so the
    // next search in mifobjecttype runs past them.
    mif_numbers(mif_line(unit), {x[1], y[1]});
  } else if (obj.isline || obj.isrect || obj.isroundrect) {
    n = 2;
    mif_numbers(rest, {x[1], y[1], x[2], y[2]});
  } else if (obj.isarc || obj.isellipse) {
    n = 0;
    return;
  } else if (obj.ispline || obj.isplinemulti) {
    // For a multiple polyline rest still holds the section count, which has already been used, so
    // the vertex count comes from the next line. Each call reads one section and nothing here
    // compares with nparts, so the caller has to stop after that many calls.
    if (obj.isplinemulti) rest = mif_line(unit);
    if (gen_string::is_blank(rest)) rest = mif_line(unit);
    mif_numbers(rest, {n});
    if (readall) {
      too_many(n, maxn, false);
      for (int32_t i = 1; i <= n; ++i) mif_numbers(mif_line(unit), {x[static_cast<size_t>(i)], y[static_cast<size_t>(i)]});
    } else {
      // The first vertex is enough for the caller, but the other lines must be consumed so that
      // the unit stands at the next section or object.
      if (n >= 1) mif_numbers(mif_line(unit), {x[1], y[1]});
      for (int32_t i = 2; i <= n; ++i) mif_line(unit);
    }
  } else if (obj.isregion) {
    if (obj.nrings < 1) fatal("ERROR 0318 - Less than 5 points for Region object in mif file.");
    n = 0;
    for (int32_t k = 1; k <= obj.nrings; ++k) {
      rest = mif_line(unit);
      int32_t c = 0;
      mif_numbers(rest, {c});
      if (readall) {
        // Counts the vertices stored so far, those of this ring and its one repeated vertex,
        // before anything is written to the arrays.
        too_many(n + c + 1, maxn, false);
        const int32_t first = n + 1;
        for (int32_t i = 1; i <= c; ++i) {
          ++n;
          mif_numbers(mif_line(unit), {x[static_cast<size_t>(n)], y[static_cast<size_t>(n)]});
        }
        // Same layout as for Shapefile regions: the second vertex is repeated after the ring. Two
        // rings of five vertices give n = 12, with 5 and 11 in parts.
        const int32_t second = c >= 2 ? first + 1 : first;
        ++n;
        x[static_cast<size_t>(n)] = x[static_cast<size_t>(second)];
        y[static_cast<size_t>(n)] = y[static_cast<size_t>(second)];
        obj.parts[static_cast<size_t>(k)] = n - 1;
      } else {
        for (int32_t i = 1; i <= c; ++i) {
          const std::string l = mif_line(unit);
          if (k == 1 && i == 1) mif_numbers(l, {x[1], y[1]});
        }
        // Adds the repeated vertex although nothing is stored, so n agrees with the readall branch
        // and the minimum size test below gives the same verdict in both.
        n += c + 1;
      }
    }
    // The count includes the repeated vertex, so a single ring passes with four vertices in the
    // file and fails with three.
    if (n < 5) fatal("ERROR 0318 - Less than 5 points for Region object in mif file.");
    // Look ahead over the option lines (Pen, Brush, Center) up to the next object, whose line is
    // given back to the next type read; a Center line gives the label point.
    for (;;) {
      // Taken again for every line, so the seek below gives back only the object line and the
      // option lines before it stay consumed.
      const int64_t here = entex_io::tell(unit);
      std::string l;
      if (at_eof(unit) || entex_io::read_line(unit, l) != 0) break;
      size_t p = 0;
      while (p < l.size() && (l[p] == ' ' || l[p] == '\t')) ++p;
      const std::string up = string_mod::uppercase(l.substr(p, 16));
      if (up.rfind("CENTER", 0) == 0) {
        double cx = 0.0, cy = 0.0;
        // Both numbers must be readable for the label point to count. Otherwise centroid stays
        // true and gisreadobject works out a point from the vertices.
        if (fortran_io::read_list(std::string_view(l).substr(p + 6), {cx, cy}).ok()) {
          xc = cx;
          yc = cy;
          centroid = false;
        }
        continue;
      }
      if (is_object_keyword(up)) {
        entex_io::seek(unit, here);
        break;
      }
    }
  } else {
    return;  // NONE and TEXT: nothing to read
  }
  obj.done = true;
}

}  // namespace

// Finds the next object of an input layer and leaves its kind in obj; gisreadobject must follow
// for the coordinates. Format 1 is MIF and format 2 is Shapefile, where input uses set 1 of the
// layer. The result is false when a MIF file ends without another object.
bool gisobjecttype(int32_t id, gisobject& obj) {
  if (id < 1) internal("Should not be here gisObjectType[gisID=0] - please contact ");
  const size_t s = static_cast<size_t>(id);
  // The format readers raise the flag of the kind they find without lowering the others, so flags
  // left from the object before would make two kinds appear at once.
  gisinitialiseobject(obj);
  bool found = false;
  if (gisformat[s] == 1) {
    found = mifobjecttype(mif_[s].mif, mif_[s].line, mif_[s].rest, obj);
    gisfinished[s] = at_eof(mif_[s].mif);
  } else if (gisformat[s] == 2) {
    found = shpobjecttype(shp_[s][1], obj);
    gisfinished[s] = shp_finished(shp_[s][1]);
  } else {
    internal("Should not be here [gisObjectType] - please contact ");
  }
  return found;
}

// Reads the coordinates of the object just found by gisobjecttype, then derives a label point, an
// angle in degrees and a length from them. With readall false angle and length stay zero, and xc
// and yc change only if a MIF region has a Center line.
void gisreadobject(int32_t id, gisobject& obj, std::span<double> x, std::span<double> y, int32_t maxn, int32_t& n,
                   double& xc, double& yc, float& angle, float& length, bool readall) {
  if (id < 1) internal("Should not be here gisReadObject[gisID=0] - please contact ");
  const size_t s = static_cast<size_t>(id);
  angle = 0.0f;
  length = 0.0f;
  bool centroid = true;
  // Counts calls, not objects: a polyline read part by part adds one for every part.
  ++gisnobjects[s];
  // The buffers are 1-based: their size bounds what may be read whatever the caller says.
  maxn = std::min<int32_t>(maxn, static_cast<int32_t>(std::min(x.size(), y.size())) - 2);
  if (gisformat[s] == 1) {
    mifreadobject(mif_[s].mif, mif_[s].rest, obj, x, y, maxn, n, centroid, xc, yc, readall);
  } else if (gisformat[s] == 2) {
    shpreadobject(shp_[s][1], obj, x, y, maxn, n, readall);
  } else {
    internal("Should not be here [gisReadObject] - please contact ");
  }
  if (gisnobjects[s] == 1) giswriteqgslayer(id, gisformat[s] == 1 ? mif_[s].qgs_type : shp_[s][1].qgs_type, true);
  // Set again because reading moves the unit, for a MIF region even past the option lines that
  // follow it.
  gisfinished[s] = gisformat[s] == 1 ? at_eof(mif_[s].mif) : shp_finished(shp_[s][1]);
  if (gis_warn_level > 0 && gislf > 0) {
    // Level 1 reports the shapes that are not supported; objects of kind None and Text are
    // reported only from level 2. The setting gis_unsupported_error turns the report into an
    // error.
    const bool ignored = obj.isellipse || obj.isrect || obj.isroundrect || obj.isarc ||
                         (gis_warn_level > 1 && (obj.isnone || obj.istext));
    if (ignored) {
      const std::string t = " 0323 - Ignored object " + gen_string::trim_right(obj.kindname) + " in GIS layer.";
      if (gis_unsupported_error) fatal("ERROR" + t);
      numbered("WARNING" + t);
    }
  }
  if (!readall) return;
  auto X = [&](int32_t i) { return x[static_cast<size_t>(i)]; };
  auto Y = [&](int32_t i) { return y[static_cast<size_t>(i)]; };
  if (obj.ispoint || obj.ismultipoint) {
    xc = X(1);
    yc = Y(1);
    // Gives a point a defined second vertex equal to its first, while n stays 1. The arrays
    // therefore need at least three elements even for points.
    x[2] = x[1];
    y[2] = y[1];
  } else if (obj.isline || obj.isrect || obj.isroundrect) {
    xc = 0.5 * (X(1) + X(2));
    yc = 0.5 * (Y(1) + Y(2));
    // Measured anticlockwise from the x axis, between -180 and 180. From (0,0) to (1,1) gives 45,
    // and swapping the two ends gives -135.
    angle = static_cast<float>(std::atan2(Y(2) - Y(1), X(2) - X(1)) * 180.0 / 3.141592653589793);
    length = geom_mod::distance_8(X(1), Y(1), X(2), Y(2));
  } else if (obj.isarc || obj.isellipse) {
    n = 0;
  } else if ((obj.ispline || obj.isplinemulti) && n >= 1) {
    for (int32_t i = 1; i < n; ++i) length += geom_mod::distance_8(X(i), Y(i), X(i + 1), Y(i + 1));
    // Stands as the answer for a polyline with one vertex, where the loop below never runs.
    xc = X(1);
    yc = Y(1);
    const float half = 0.5f * length;
    float sum = 0.0f;
    for (int32_t i = 1; i < n; ++i) {
      const float seg = geom_mod::distance_8(X(i), Y(i), X(i + 1), Y(i + 1));
      // Walks to the segment that holds half the length. For (0,0), (4,0), (4,6) the half is 5:
      // the first segment sums to 4, the second gives t = 1/6, so the label is at (4,1) with angle
      // 90. The last segment is always accepted, so rounding in the float sums cannot leave the
      // loop without a result.
      if (sum + seg < half && i < n - 1) {
        sum += seg;
        continue;
      }
      // A segment of zero length puts the label at its start instead of dividing by zero.
      const double t = seg > 0.0f ? (half - sum) / seg : 0.0;
      xc = X(i) + t * (X(i + 1) - X(i));
      yc = Y(i) + t * (Y(i + 1) - Y(i));
      angle = static_cast<float>(std::atan2(Y(i + 1) - Y(i), X(i + 1) - X(i)) * 180.0 / 3.141592653589793);
      break;
    }
  } else if (obj.isregion && centroid && n > 2) {
    // A plain mean of the vertices, not an area centroid. The last two are left out because they
    // repeat the start of the ring: a closed square has five vertices in the file and n = 6, and
    // the mean runs over its four corners.
    double sx = 0.0, sy = 0.0;
    for (int32_t i = 1; i <= n - 2; ++i) {
      sx += X(i);
      sy += Y(i);
    }
    xc = sx / (n - 2);
    yc = sy / (n - 2);
  }
}

// Turns one record into a comma-separated line, with character fields in quotes. False means that
// no values were delivered, either for a record marked as deleted or at the end of the data; only
// the second case sets finished, so the caller has to look at both.
bool dbfreadrecord(dbf_table& dbf, bool& finished, std::string& text) {
  text.clear();
  // The first byte of a record tells its state: blank or zero for a live record, an asterisk for a
  // deleted one, and 26 for the end of the data.
  unsigned char status = 0;
  auto rec_read = [&](int32_t ios) {
    if (ios < 0) fatal("ERROR 0408 - End of .dbf file encountered whilst reading record.");
    if (ios > 0) fatal("ERROR 0407 - Reading .dbf record.");
  };
  rec_read(entex_io::read_bytes(dbf.unit, &status, 1));
  if (status == ' ' || status == 0) {
    ++dbf.nrec;
    for (int32_t i = 1; i <= dbf.nfield; ++i) {
      const size_t k = static_cast<size_t>(i);
      std::string v(static_cast<size_t>(dbf.width[k]), ' ');
      rec_read(entex_io::read_bytes(dbf.unit, v.data(), v.size()));
      for (char& c : v)
        if (c == '\0') c = ' ';
      if (dbf.type[k] == 'C' || dbf.type[k] == 'c') {
        // Quotes delimit the field in the output text, so a quote inside the value would end it
        // early.
        std::replace(v.begin(), v.end(), '"', ' ');
        text += "\"" + gen_string::trim_right(v) + "\"";
      } else if ((!v.empty() && v[0] == '*') || string_mod::numberofnumbers(v) <= 0) {
        // A numeric field that is filled with asterisks or holds no number still has to give a
        // value, or the columns after it would shift when the line is read back.
        text += "0";
      } else {
        text += gen_string::trim_right(v);
      }
      if (i < dbf.nfield) text += ",";
    }
    return true;
  }
  if (status == '*') {
    std::string skip(static_cast<size_t>(dbf.reclen), ' ');
    rec_read(entex_io::read_bytes(dbf.unit, skip.data(), skip.size()));
    return false;
  }
  if (status == 26) {
    if (dbf.nrec != dbf.nrec_header)
      numbered("WARNING 0405 - Insufficient number of records found in .dbf file.  File maybe corrupt.",
               "               Found " + num(dbf.nrec) + ", expecting " + num(dbf.nrec_header) + ".");
    finished = true;
    return false;
  }
  fatal("ERROR 0406 - Unrecognised record identifier found in .dbf file.",
        "Character = " + std::string(1, static_cast<char>(status)) + " [" + num(status) + "]",
        "Data line thus far = " + gen_string::trim_right(text));
}

// Objects and attribute records are matched by order alone, so this has to be called in step with
// the object reads. The obj argument serves only to name the kind in the error message.
bool gisreadrecord(int32_t id, const gisobject& obj, std::string& text) {
  if (id < 1) internal("Should not be here gisReadRecord[gisID=0] - please contact ");
  const size_t s = static_cast<size_t>(id);
  text.clear();
  if (gisformat[s] == 1) {
    const int32_t u = mif_[s].mid;
    if (at_eof(u) || entex_io::read_line(u, text) != 0)
      fatal("ERROR 0254 - Failed to read object attribute data record for a " + gen_string::trim_right(obj.kindname) +
            " object in GIS layer.");
    text = gen_string::trim_right(text);
    // The same flag is set by the object reads from the geometry file, so it describes whichever
    // file was read last.
    gisfinished[s] = at_eof(u);
    return true;
  }
  if (gisformat[s] == 2) {
    // Starts from the current state because dbfreadrecord only ever changes the value to true.
    bool finished = gisfinished[s];
    const bool got = dbfreadrecord(dbf_[s][1], finished, text);
    gisfinished[s] = finished;
    // Covers a table that stops after its last record without an end marker byte.
    if (!gisfinished[s]) gisfinished[s] = at_eof(dbf_[s][1].unit);
    return got;
  }
  internal("Should not be here [gisReadRecord] - please contact ");
}

// Rewinds the .mif and stops just after its Columns line, so that gisreadattributedefinition can
// then be called ncol times. It moves the same unit that the object reads use.
bool gisgotobeginningofattributes(int32_t id, int32_t& ncol) {
  if (id < 1) internal("Should not be here gisGotoBeginningOfAttributes[gisID=0] - please contact ");
  const size_t s = static_cast<size_t>(id);
  if (gisformat[s] != 1) internal("Should not be here [gisGotoBeginningOfAttributes] - please contact ");
  const int32_t u = mif_[s].mif;
  entex_io::rewind(u);
  std::string line = "XXX";
  while (!string_mod::flagexists(line, "Columns")) {
    if (at_eof(u) || entex_io::read_line(u, line) != 0) {
      numbered("WARNING 0315 - Problems finding start of attribute definitions in .mif file");
      pauses();
      return false;
    }
  }
  // Drops the seven letters of the keyword, so "Columns 3" leaves " 3" and ncol becomes 3. A
  // shorter line gives empty text, which fails to read and leads to the warning.
  if (!fortran_io::read_list(line.size() > 7 ? std::string_view(line).substr(7) : std::string_view(), {ncol}).ok()) {
    numbered("WARNING 0314 - Problems reading number of attributes in .mif file");
    pauses();
    return false;
  }
  return true;
}

// Takes one definition line per call and overwrites the shared gisa_, so the caller must use or
// copy it before the next call.
void gisreadattributedefinition(int32_t id) {
  if (id < 1) internal("Should not be here gisReadAttributeDefinition[gisID=0] - please contact ");
  const size_t s = static_cast<size_t>(id);
  if (gisformat[s] != 1) internal("Should not be here [gisReadAttributeDefinition] - please contact ");
  std::string line;
  if (at_eof(mif_[s].mif) || entex_io::read_line(mif_[s].mif, line) != 0)
    fatal("ERROR 0316 - Could not read attribute definitions in .mif file");
  const std::string t = string_mod::trimf(line);
  // The first blank separates the two: "Depth Float" gives name Depth and type Float. Without a
  // blank the whole text is the name and the type is empty. The type is cut to 24 characters.
  const size_t b = t.find(' ');
  gisa_.name = b == std::string::npos ? t : t.substr(0, b);
  gisa_.type = b == std::string::npos ? std::string() : string_mod::trimf(t.substr(b + 1)).substr(0, 24);
}

int32_t gisnumberrecords(int32_t id) {
  if (id < 1) internal("Should not be here gisNumberRecords[gisID=0] - please contact ");
  const size_t s = static_cast<size_t>(id);
  if (gisformat[s] == 1) {
    const int32_t u = mif_[s].mid;
    entex_io::rewind(u);
    int32_t count = 0;
    std::string line;
    while (!at_eof(u) && entex_io::read_line(u, line) == 0) ++count;
    entex_io::rewind(u);
    return count;
  }
  if (gisformat[s] == 2) return dbf_[s][1].nrec_header;
  return 0;
}

}  // namespace gis_link_mod
