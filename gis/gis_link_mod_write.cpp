// Writing objects and attribute records to output layers, and completing their headers.
#include <algorithm>
#include <iostream>
#include <limits>

#include "foundation/fortran_io.hpp"
#include "foundation/gen_string.hpp"
#include "gis/gis_link_detail.hpp"
#include "gis/gis_link_mod.hpp"
#include "util/entex.hpp"
#include "util/string_mod.hpp"

namespace gis_link_mod {

using namespace gis_link_detail;

namespace {

// Coordinates are written as two such fields with nothing between them, so the padding to 16
// columns is what separates them: 12.5 with six decimals has 9 characters and gets 7 leading
// blanks.
std::string f16(double v, int d) { return fortran_io::edit_f(v, 16, d); }

void check_write(int32_t ios, bool shp) {
  if (ios == 0) return;
  fatal(shp ? "ERROR 0439 - Writing .shp file object coordinates."
            : "ERROR 0439 - Writing .mif file object coordinates.");
}

std::string i5(int32_t v) { return fortran_io::edit_i(v, 5); }

}  // namespace

// Writes the object whose vertices the caller has put in the shared xgis and ygis, with ngis as
// their number. It may alter obj: part data is completed, and a text object for a Shapefile
// becomes a point.
void giswriteobject(int32_t id, gisobject& obj) {
  if (id < 1) internal("Should not be here gisWriteObject[gisID=0] - please contact ");
  const size_t s = static_cast<size_t>(id);
  if (obj.isline || obj.ispline || obj.isplinemulti || obj.isregion) {
    // A caller with a single part need not fill in the part data: it becomes one part that starts
    // at vertex 1. Here parts holds the 1-based index of the first vertex of each part.
    obj.nparts = std::max(obj.nparts, 1);
    obj.parts[1] = std::max(obj.parts[1], 1);
    for (int32_t i = 2; i <= obj.nparts; ++i) {
      // Starts must strictly increase because part sizes are taken from their differences; two
      // equal starts would mean an empty part.
      if (obj.parts[static_cast<size_t>(i)] > obj.parts[static_cast<size_t>(i) - 1]) continue;
      say("Should not be here [gisO_%ir(i) <= gisO_%ir(i-1)] - please contact " + util_config_address());
      say("GIS Layer   =" + i5(id));
      say("i           =" + i5(i));
      say("gisO_%ir(i) =" + i5(obj.parts[static_cast<size_t>(i)]));
      say("gisO_%nr    =" + i5(obj.nparts));
      exits();
    }
  }
  if (gisformat[s] == 1) {
    ++gisnobjects[s];
    mifwriteobject(obj, mif_[s].mif, mif_[s].style1, mif_[s].style2);
    if (gisnobjects[s] == 1) giswriteqgslayer(id, mif_[s].qgs_type, false);
  } else if (gisformat[s] == 2) {
    // A Shapefile holds one kind of shape, so a layer has up to three file groups: 1 for points, 2
    // for lines and 3 for regions. write_record must choose the same group for the same object, or
    // geometry and attributes fall out of step.
    size_t g = 0;
    if (obj.ispoint) g = 1;
    else if (obj.isline || obj.ispline || obj.isplinemulti) g = 2;
    else if (obj.isregion) g = 3;
    else if (obj.istext) {
      obj.istext = false;
      obj.ispoint = true;
      g = 1;
    } else if (obj.ismultipoint) g = 1;
    else if (obj.isnone) {
      // A null shape fits any Shapefile and goes to every group that is open. This path returns
      // before the object is counted, so it never triggers the writing of the layer file.
      for (size_t k = 1; k <= 3; ++k)
        if (dbf_[s][k].unit > 0 && shp_[s][k].shp > 0) shpwriteobject(obj, shp_[s][k]);
      return;
    } else {
      fatal("Should not be here [gisWriteObject-shp].  Please contact " + util_config_address());
    }
    ++gisnobjects[s];
    shpwriteobject(obj, shp_[s][g]);
    if (gisnobjects[s] == 1) giswriteqgslayer(id, shp_[s][g].shapetype, false);
  } else {
    internal("Should not be here [gisWriteObject] - please contact ");
  }
}

// Appends one record to the .shp and one entry to the .shx, and keeps the running record count,
// file length and bounds that giswriteeof later puts in the headers.
void shpwriteobject(gisobject& obj, shp_set& shp) {
  // A group opened without its geometry letter has no files to take the object.
  if (shp.shp < 1 || shp.shx < 1) check_write(1, true);
  const int32_t n = std::max(ngis, 0), p = obj.nparts;
  ++shp.nrec;
  int32_t type = 0, len = 0;
  // Lengths are in 16-bit words. A point has 4 bytes of type and 16 of coordinates, which makes 10
  // words. For lines and regions the 44 bytes are type, bounds and two counts: 3 vertices in 1
  // part give (48 + 4 + 44) / 2 = 48. A multipoint has only one count, hence 40.
  if (obj.ispoint) type = 1, len = 10;
  else if (obj.ismultipoint) type = 8, len = (16 * n + 40) / 2;
  else if (obj.isline || obj.ispline || obj.isplinemulti) type = 3, len = (16 * n + 4 * p + 44) / 2;
  else if (obj.isregion) type = 5, len = (16 * n + 4 * p + 44) / 2;
  else if (obj.isnone) type = 0, len = 2;
  else
    fatal("ERROR 0350 - Trying to write a SHP object that is not yet supported.  Please contact " +
          util_config_address());
  shp.lasttype = type;
  entex_io::seek(shp.shp, entex_io::size(shp.shp));
  entex_io::seek(shp.shx, entex_io::size(shp.shx));
  int32_t ios = put_i4(shp.shp, shp.nrec, true);
  if (ios == 0) ios = put_i4(shp.shp, len, true);
  // The index entry needs the start of this record, so it must be written before offset moves on.
  if (ios == 0) ios = put_i4(shp.shx, shp.offset, true);
  if (ios == 0) ios = put_i4(shp.shx, len, true);
  check_write(ios, true);
  // The 8-byte record header is not part of len and adds 4 words. A point record at offset 50
  // moves it to 64.
  shp.offset += len + 4;
  shp.filelength += len + 4;

  // The bounds start reversed so that the first vertex replaces all four.
  double bx0 = std::numeric_limits<double>::max(), by0 = bx0, bx1 = -bx0, by1 = -bx0;
  for (int32_t i = 1; i <= n; ++i) {
    bx0 = std::min(bx0, xgis[static_cast<size_t>(i)]);
    bx1 = std::max(bx1, xgis[static_cast<size_t>(i)]);
    by0 = std::min(by0, ygis[static_cast<size_t>(i)]);
    by1 = std::max(by1, ygis[static_cast<size_t>(i)]);
  }
  ios = put_i4(shp.shp, type, false);
  // A point record carries no bounds and takes only the first vertex, whatever ngis says.
  if (type == 1) {
    if (ios == 0) ios = put_f8(shp.shp, xgis[1]);
    if (ios == 0) ios = put_f8(shp.shp, ygis[1]);
    shp.xmin = std::min(shp.xmin, xgis[1]);
    shp.xmax = std::max(shp.xmax, xgis[1]);
    shp.ymin = std::min(shp.ymin, ygis[1]);
    shp.ymax = std::max(shp.ymax, ygis[1]);
  } else if (type != 0) {
    for (double v : {bx0, by0, bx1, by1})
      if (ios == 0) ios = put_f8(shp.shp, v);
    if (type != 8) {
      if (ios == 0) ios = put_i4(shp.shp, p, false);
    }
    if (ios == 0) ios = put_i4(shp.shp, n, false);
    // The file counts part starts from 0, so starts 1 and 6 are written as 0 and 5. A multipoint
    // has no parts and skips this list.
    if (type != 8)
      for (int32_t i = 1; i <= p && ios == 0; ++i) ios = put_i4(shp.shp, obj.parts[static_cast<size_t>(i)] - 1, false);
    for (int32_t i = 1; i <= n && ios == 0; ++i) {
      ios = put_f8(shp.shp, xgis[static_cast<size_t>(i)]);
      if (ios == 0) ios = put_f8(shp.shp, ygis[static_cast<size_t>(i)]);
    }
    shp.xmin = std::min(shp.xmin, bx0);
    shp.xmax = std::max(shp.xmax, bx1);
    shp.ymin = std::min(shp.ymin, by0);
    shp.ymax = std::max(shp.ymax, by1);
  }
  check_write(ios, true);
}

// Writes the object as MIF text from the shared coordinate arrays, followed by the layer's style
// lines. After a failed write put does nothing more, so one check at the end covers all lines.
void mifwriteobject(const gisobject& obj, int32_t unit, std::string_view style1, std::string_view style2) {
  const int32_t n = std::max(ngis, 0);
  auto xy = [&](int32_t i, int d = 6) { return f16(xgis[static_cast<size_t>(i)], d) + f16(ygis[static_cast<size_t>(i)], d); };
  int32_t ios = 0;
  auto put = [&](const std::string& line) {
    if (ios == 0) ios = entex_io::write_line(unit, line);
  };
  auto vertices = [&](int32_t first, int32_t last) {
    for (int32_t i = first; i <= last; ++i) put(xy(i));
  };
  auto sections = [&](const char* head) {
    put(std::string(head) + string_mod::ainteger(obj.nparts));
    for (int32_t k = 1; k <= obj.nparts; ++k) {
      const int32_t a = obj.parts[static_cast<size_t>(k)];
      // A part ends just before the next one starts, and the last ends at vertex n. Starts 1 and 6
      // with n = 12 give sections of 5 and 7 vertices.
      const int32_t b = k < obj.nparts ? obj.parts[static_cast<size_t>(k) + 1] - 1 : n;
      put(" " + string_mod::ainteger(b - a + 1));
      vertices(a, b);
    }
  };
  if (obj.ispoint) {
    put("Point " + xy(1));
  } else if (obj.ismultipoint) {
    put("MultiPoint " + string_mod::ainteger(n));
    vertices(1, n);
  } else if (obj.isline) {
    put("Line " + xy(1) + xy(2));
  } else if (obj.ispline) {
    put("Pline " + string_mod::ainteger(n));
    vertices(1, n);
  } else if (obj.isplinemulti) {
    sections("Pline Multiple ");
  } else if (obj.isregion && obj.nparts <= 1) {
    put("Region 1");
    put(" " + string_mod::ainteger(n));
    vertices(1, n);
  } else if (obj.isregion) {
    sections("Region ");
  } else if (obj.istext) {
    put("Text");
    put(gen_string::trim_right(att_data));
    // The box of the text comes from vertices 2 and 3, so the caller must set those as well as
    // att_data. When a text object goes to a Shapefile, vertex 1 is written instead.
    put("    " + xy(2, 3) + xy(3, 3));
  } else if (obj.isnone) {
    put("none");
  } else {
    fatal("ERROR 0350 - Trying to write a MIF object that is not yet supported.  Please contact " +
          util_config_address());
  }
  // Style lines belong to a drawn object, so none gets them, and blank styles leave no empty lines
  // behind.
  if (!obj.isnone) {
    if (!gen_string::is_blank(style1)) put(gen_string::trim_right(style1));
    if (!gen_string::is_blank(style2)) put(gen_string::trim_right(style2));
  }
  check_write(ios, false);
}

namespace {

// Values of an attribute text by the free-form list rules; false when a quote is not closed.
bool split_values(std::string_view t, int32_t n, std::vector<std::string>& v) {
  v.clear();
  size_t pos = 0;
  const size_t len = gen_string::trim_right(t).size();
  auto blank = [&](size_t p) { return t[p] == ' ' || t[p] == '\t'; };
  // Stops at n values and ignores the rest. The text 1,,2*'a b',3 gives 1, an empty value, a b
  // twice, and 3.
  while (static_cast<int32_t>(v.size()) < n) {
    while (pos < len && blank(pos)) ++pos;
    // A slash or the end of the text closes the list early. The result is then shorter than n, and
    // write_dbf_record fills the remaining fields with blanks.
    if (pos >= len || t[pos] == '/') break;
    // The comma after a value is consumed with that value, so a comma met here stands for a value
    // left out.
    if (t[pos] == ',') {
      v.emplace_back();
      ++pos;
      continue;
    }
    // One item: an optional repeat count r*, then a quoted or a bare value.
    int64_t repeat = 1;
    size_t q = pos;
    while (q < len && std::isdigit(static_cast<unsigned char>(t[q]))) ++q;
    // Digits count as a repeat only when an asterisk follows. Otherwise pos has not moved and they
    // are read again as part of the value.
    if (q > pos && q < len && t[q] == '*') {
      repeat = std::stoll(std::string(t.substr(pos, q - pos)));
      pos = q + 1;
    }
    std::string value;
    bool has_value = true;
    if (pos < len && (t[pos] == '"' || t[pos] == '\'')) {
      const char mark = t[pos++];
      bool closed = false;
      while (pos < len) {
        if (t[pos] == mark) {
          // A doubled mark inside quotes stands for one such character and does not end the value.
          if (pos + 1 < len && t[pos + 1] == mark) {
            value += mark;
            pos += 2;
            continue;
          }
          ++pos;
          closed = true;
          break;
        }
        value += t[pos++];
      }
      if (!closed) return false;
    } else {
      const size_t start = pos;
      while (pos < len && !blank(pos) && t[pos] != ',' && t[pos] != '/') ++pos;
      value = std::string(t.substr(start, pos - start));
      // A repeat count with nothing after it, such as 3*, stands for that many empty values.
      has_value = pos > start;
    }
    if (value.size() > 256) value.resize(256);
    for (int64_t r = 0; r < repeat && static_cast<int32_t>(v.size()) < n; ++r)
      v.push_back(has_value ? value : std::string());
    while (pos < len && blank(pos)) ++pos;
    if (pos < len && t[pos] == ',') ++pos;
  }
  return true;
}

// Builds the complete record in memory and appends it with one write. The large flag only affects
// the messages; the count in nrec is left to the caller.
void write_dbf_record(dbf_table& dbf, const std::string& text, bool large) {
  std::vector<std::string> v;
  if (!split_values(text, dbf.nfield, v)) {
    std::string shown = gen_string::trim_right(text);
    if (large && shown.size() > 10000) shown.resize(10000);
    fatal(std::string(large ? "Should not be here [dbfdatalinelarge] - please contact "
                            : "Should not be here [dbfdataline] - please contact ") +
              util_config_address(),
          shown);
  }
  // The leading blank marks the record as live, the same byte that dbfreadrecord tests first.
  std::string rec(1, ' ');
  for (int32_t i = 1; i <= dbf.nfield; ++i) {
    const size_t k = static_cast<size_t>(i);
    const size_t w = static_cast<size_t>(dbf.width[k]);
    std::string value = static_cast<size_t>(i) <= v.size() ? v[k - 1] : std::string();
    // Every field must take exactly its width or all later ones would shift, so a longer value is
    // cut. Character fields are padded on the right and others on the left: 12 in a field of width
    // 6 gets four leading blanks.
    value.resize(w, ' ');
    const std::string body = gen_string::trim_right(value);
    if (dbf.type[k] == 'C' || dbf.type[k] == 'c') rec += body + std::string(w - body.size(), ' ');
    else rec += std::string(w - body.size(), ' ') + body;
  }
  entex_io::seek(dbf.unit, entex_io::size(dbf.unit));
  if (entex_io::write_bytes(dbf.unit, rec.data(), rec.size()) != 0)
    fatal(large ? "ERROR 0417 - Writing large .dbf record." : "ERROR 0417 - Writing .dbf record.");
}

// Writes the shared attribute text as a .mid line or as .dbf records. The flags in obj choose the
// file groups, so they must be the same as for the matching giswriteobject call.
void write_record(int32_t id, const gisobject& obj, bool large) {
  if (id < 1)
    internal(large ? "Should not be here gisWriteRecordLarge[gisID=0] - please contact "
                   : "Should not be here gisWriteRecord[gisID=0] - please contact ");
  const size_t s = static_cast<size_t>(id);
  const std::string& text = large ? att_data_l : att_data;
  if (gisformat[s] == 1) {
    if (entex_io::write_line(mif_[s].mid, gen_string::trim_right(text)) != 0)
      fatal(std::string(large ? "ERROR 0254 - Failed to write large attribute data record for a "
                              : "ERROR 0254 - Failed to write attribute data record for a ") +
            gen_string::trim_right(obj.kindname) + " object in GIS layer.");
  } else if (gisformat[s] == 2) {
    std::vector<size_t> groups;
    if (obj.ispoint) groups = {1};
    else if (obj.isline || obj.ispline || obj.isplinemulti) groups = {2};
    else if (obj.isregion) groups = {3};
    else if (obj.istext || obj.ismultipoint) groups = {1};
    else if (obj.isnone) {
      // Matches giswriteobject, which puts a null shape in every open group, so each table needs a
      // record as well.
      for (size_t k = 1; k <= 3; ++k)
        if (dbf_[s][k].unit > 0) groups.push_back(k);
    } else {
      fatal(std::string(large ? "Should not be here [gisWriteRecordLarge-dbf].  Please contact "
                              : "Should not be here [gisWriteRecord-dbf].  Please contact ") +
            util_config_address());
    }
    for (size_t k : groups) {
      if (dbf_[s][k].unit < 1) continue;
      // giswriteeof writes this count into the table header.
      ++dbf_[s][k].nrec;
      write_dbf_record(dbf_[s][k], text, large);
    }
  } else {
    internal(large ? "Should not be here [gisWriteRecordLarge] - please contact "
                   : "Should not be here [gisWriteRecord] - please contact ");
  }
}

}  // namespace

void giswriterecord(int32_t id, const gisobject& obj) { write_record(id, obj, false); }
void giswriterecordlarge(int32_t id, const gisobject& obj) { write_record(id, obj, true); }
// Writes to the given table without raising its nrec, unlike giswriterecord, so a caller who
// relies on the header count must keep it.
void dbfwriterecord(dbf_table& dbf) { write_dbf_record(dbf, att_data, false); }
void dbfwriterecordlarge(dbf_table& dbf) { write_dbf_record(dbf, att_data_l, true); }

// Completes the headers of a Shapefile layer after the last object and record, and then closes its
// units. MIF has no counts to complete. Closed units are set to zero, so a second call passes over
// them.
void giswriteeof(int32_t id) {
  if (id <= 0) internal("Should not be here gisWriteEoF[gisID=0] - please contact ");
  const size_t s = static_cast<size_t>(id);
  if (gisformat[s] == 1) return;
  if (gisformat[s] != 2) internal("Should not be here [gisWriteEoF] - please contact ");
  const std::string rewrite = "ERROR 0413 - Rewriting .shp/.dbf file headers with final information.";
  for (size_t k = 1; k <= 3; ++k) {
    dbf_table& d = dbf_[s][k];
    shp_set& g = shp_[s][k];
    if (d.unit > 0) {
      // The headers are updated in place on the still-open units; nothing is truncated.
      const unsigned char eof = 26;
      int32_t ios = entex_io::seek(d.unit, entex_io::size(d.unit));
      // The end marker goes after the last record first; then the record count is put at byte 4 of
      // the header.
      if (ios == 0) ios = entex_io::write_bytes(d.unit, &eof, 1);
      if (ios == 0) ios = entex_io::seek(d.unit, 4);
      if (ios == 0) ios = put_i4(d.unit, d.nrec, false);
      if (ios != 0) fatal(rewrite);
      closer(d.unit);
      d.unit = 0;
    }
    for (int32_t* unit : {&g.shp, &g.shx}) {
      // A unit that received no records is passed over and keeps the header it was opened with.
      if (*unit <= 0 || g.nrec <= 0) continue;
      // Header lengths are in 16-bit words. The .shx has a header of 50 words and 4 words per
      // entry, so 3 records give 62.
      const int32_t length = unit == &g.shp ? g.filelength : 50 + 4 * g.nrec;
      int32_t ios = entex_io::seek(*unit, 24);
      if (ios == 0) ios = put_i4(*unit, length, true);
      // The length at byte 24 has the byte order of the record headers, while the bounds from byte
      // 36 do not. The bytes between them hold the version and shape type and are left as they
      // are.
      if (ios == 0) ios = entex_io::seek(*unit, 36);
      for (double v : {g.xmin, g.ymin, g.xmax, g.ymax})
        if (ios == 0) ios = put_f8(*unit, v);
      if (ios != 0) fatal(rewrite);
      closer(*unit);
      *unit = 0;
    }
  }
}

}  // namespace gis_link_mod
