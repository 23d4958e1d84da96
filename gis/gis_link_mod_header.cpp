// Headers of Shapefile (.shp, .shx), DBF and MIF files, and their dispatch by layer format.
#include <ctime>
#include <iostream>

#include "foundation/fortran_io.hpp"
#include "foundation/fvlog_mod.hpp"
#include "foundation/gen_string.hpp"
#include "gis/gis_link_detail.hpp"
#include "gis/gis_link_mod.hpp"
#include "util/entex.hpp"
#include "util/string_mod.hpp"

namespace gis_link_mod {

using namespace gis_link_detail;

namespace {

std::string num(int64_t v) { return string_mod::ainteger8(v); }

// The line goes to the log only when gislf asks for it and a log is open; the console gets it in
// either case.
void print_line(const std::string& text) {
  std::cout << text << '\n' << std::flush;
  if (gislf >= 1 && fvlog_mod::log_is_open()) fvlog_mod::log_write_line(text);
}

}  // namespace

// Decodes the fixed 100-byte header, whose layout .shp and .shx files share. With a unit below 1
// it returns at once and leaves the outputs as they were.
void shpreadheader(int32_t unit, int32_t& filecode, int32_t& filelength, int32_t& version, int32_t& shapetype,
                   double& xmin, double& ymin, double& xmax, double& ymax) {
  if (unit < 1) return;
  unsigned char h[100];
  entex_io::seek(unit, 0);
  const int32_t ios = entex_io::read_bytes(unit, h, 100);
  // A negative status means the file ended early and a positive one means a read error, so a file
  // shorter than 100 bytes gets its own message.
  if (ios < 0) fatal("ERROR 0428 - End of .shp file encountered whilst reading header.");
  if (ios > 0) fatal("ERROR 0427 - Reading .shp file header.");
  auto i4 = [&](int off, int32_t order) {
    return bytes_mod::bytes_to_integer4(std::span<const unsigned char, 4>(h + off, 4), order);
  };
  auto f8 = [&](int off) { return bytes_mod::bytes_to_real8(std::span<const unsigned char, 8>(h + off, 8)); };
  // The header mixes byte orders: the file code and length are big-endian, while the version, the
  // shape type and the bounding box are little-endian. Reading them all in one order would give
  // wrong numbers for some.
  filecode = i4(0, bytes_mod::big_endian);
  filelength = i4(24, bytes_mod::big_endian);
  version = i4(28, bytes_mod::little_endian);
  shapetype = i4(32, bytes_mod::little_endian);
  xmin = f8(36);
  ymin = f8(44);
  xmax = f8(52);
  ymax = f8(60);
}

// Writes the same 100 bytes that shpreadheader decodes: seven big-endian integers (28 bytes), two
// little-endian ones (8) and eight reals (64). Once a write fails the rest are passed over, and
// the status is tested once at the end.
void shpwriteheader(shp_set& shp, int32_t unit) {
  if (unit < 1) internal("Should not be here [shpnotopen] - please contact ", true);
  entex_io::rewind(unit);
  shp.filecode = 9994;
  // Lengths are counted in 16-bit words, so 50 stands for the 100-byte header with no records yet.
  shp.filelength = 50;
  shp.version = 1000;
  int32_t ios = put_i4(unit, shp.filecode, true);
  for (int k = 0; k < 5 && ios == 0; ++k) ios = put_i4(unit, 0, true);
  if (ios == 0) ios = put_i4(unit, shp.filelength, true);
  if (ios == 0) ios = put_i4(unit, shp.version, false);
  if (ios == 0) ios = put_i4(unit, shp.shapetype, false);
  // The four zeros after the box fill the places of the Z and M ranges.
  for (double v : {shp.xmin, shp.ymin, shp.xmax, shp.ymax, 0.0, 0.0, 0.0, 0.0})
    if (ios == 0) ios = put_f8(unit, v);
  if (ios != 0) fatal("ERROR 0437 - Writing .shp file header.");
}

// Derives the field table from the attribute definitions, builds the whole header in memory and
// writes it in one go. The field table, record length and header length also stay in dbf. Both
// limits on the number of fields are tested before any field is stored.
void dbfwriteheader(const gis_base_mod::att_type& att, dbf_table& dbf) {
  if (dbf.unit < 1) return;
  entex_io::rewind(dbf.unit);
  dbf.nrec_header = att.nrecords;
  dbf.nfield = att.n;
  if (dbf.nfield > 255) fatal("ERROR 0411 - Exceeded maximum number of dbf Fields trying to write dbf file.");
  if (dbf.nfield < 1) fatal("ERROR 0319 - No attributes specified when writing .dbf file.");
  dbf.reclen = 0;
  for (int32_t i = 1; i <= dbf.nfield; ++i) {
    const size_t k = static_cast<size_t>(i);
    // A field name has an 11-byte slot; cutting it to 10 characters leaves room for the closing
    // zero byte.
    dbf.name[k] = string_mod::cleanattributename(string_mod::trimf(att.name[k])).substr(0, 10);
    const std::string t = string_mod::trimf(string_mod::uppercase(att.type[k]));
    auto starts = [&](const char* w) { return t.rfind(w, 0) == 0; };
    // Types are matched by their first letters in upper case, so "Char" and "Character" both count
    // as CHAR. FLOAT and INTEGER take fixed widths of 16 and 8 whatever the attribute says,
    // LOGICAL becomes one character of text, and CHAR and DECIMAL keep the given width.
    if (starts("CHAR")) dbf.type[k] = 'C', dbf.width[k] = att.width[k], dbf.decimals[k] = 0;
    else if (starts("LOGICAL")) dbf.type[k] = 'C', dbf.width[k] = 1, dbf.decimals[k] = 0;
    else if (starts("FLOAT")) dbf.type[k] = 'N', dbf.width[k] = 16, dbf.decimals[k] = 5;
    else if (starts("INTEGER")) dbf.type[k] = 'N', dbf.width[k] = 8, dbf.decimals[k] = 0;
    else if (starts("DECIMAL")) dbf.type[k] = 'N', dbf.width[k] = att.width[k], dbf.decimals[k] = 0;
    else internal("Should not be here [Unrecognised DBF field] - please contact ", true);
    dbf.reclen += dbf.width[k];
  }
  // The header stores reclen + 1 in two bytes, the extra byte being the deletion flag before each
  // record. 65534 is thus the largest sum of widths that still fits, as 65535.
  if (dbf.reclen > 65534) internal("Should not be here [dbfTotLen>32767] - please contact ", true);

  const std::time_t now = std::time(nullptr);
  std::tm tm{};
  localtime_r(&now, &tm);
  std::string h;
  auto byte = [&](int64_t v) {
    if (v < 0 || v > 255) internal("Should not be here [i1u: i4 outside range] - please contact ", true);
    h += static_cast<char>(static_cast<unsigned char>(v));
  };
  // Stores two bytes, low byte first: 300 becomes 44 followed by 1.
  auto word = [&](int64_t v) {
    if (v < 0 || v > 65535) internal("Should not be here [i2u: i4 outside range] - please contact ", true);
    h += static_cast<char>(v & 0xFF);
    h += static_cast<char>((v >> 8) & 0xFF);
  };
  byte(3);
  // tm_year counts from 1900, as the DBF header does, and so fits one byte. tm_mon counts from 0,
  // hence the 1 added to the month.
  byte(tm.tm_year);
  byte(tm.tm_mon + 1);
  byte(tm.tm_mday);
  for (int s = 0; s < 32; s += 8) h += static_cast<char>((static_cast<uint32_t>(dbf.nrec_header) >> s) & 0xFF);
  // One 32-byte block opens the header, each field adds another 32, and the terminator takes one
  // byte: 3 fields give 129.
  dbf.header_length = 32 * dbf.nfield + 33;
  word(dbf.header_length);
  word(dbf.reclen + 1);
  // The 12 bytes so far are the version, three for the date, four for the record count and two for
  // each length; 20 zeros complete the opening block of 32.
  h.append(20, '\0');
  for (int32_t i = 1; i <= dbf.nfield; ++i) {
    const size_t k = static_cast<size_t>(i);
    // Each descriptor must come to exactly 32 bytes: name 11, type 1, gap 4, width 1, decimals 1
    // and gap 14. Otherwise header_length would not point at the first record.
    std::string name = dbf.name[k];
    name.resize(11, '\0');
    h += name;
    h += dbf.type[k];
    h.append(4, '\0');
    // Tested before byte() is called, so that a text column without a width gets a message about
    // the field instead of the general range error.
    if (dbf.width[k] < 1 || dbf.width[k] > 255)
      fatal("ERROR 0412 - dbf field length of " + num(dbf.width[k]) +
            " is outside allowable range of 1 to 255 when writing dbf file.");
    byte(dbf.width[k]);
    byte(dbf.decimals[k]);
    h.append(14, '\0');
  }
  h += '\x0D';
  if (entex_io::write_bytes(dbf.unit, h.data(), h.size()) != 0) fatal("ERROR 0413 - Writing .dbf file header.");
}

// Fills the field table from the file and leaves the read position at the first record. The record
// length is summed from the field widths and excludes the deletion flag, as it does in
// dbfwriteheader.
void dbfreadheader(dbf_table& dbf) {
  if (dbf.unit < 1) return;
  entex_io::rewind(dbf.unit);
  unsigned char h[32];
  int32_t ios = entex_io::read_bytes(dbf.unit, h, 32);
  auto fail = [&](int32_t st) {
    if (st < 0) fatal("ERROR 0404 - End of .dbf file encountered whilst reading header.");
    fatal("ERROR 0403 - Reading .dbf file header.");
  };
  if (ios != 0) fail(ios);
  dbf.nrec_header = bytes_mod::bytes_to_integer4(std::span<const unsigned char, 4>(h + 4, 4));
  dbf.header_length = h[8] | (h[9] << 8);
  std::cout << "DBF file contains " << num(dbf.nrec_header) << " records." << '\n';
  dbf.nfield = 0;
  dbf.reclen = 0;
  for (;;) {
    // The first byte is read alone because it is either the terminator or the first character of a
    // field name. Only in the second case do 31 more bytes belong to the descriptor.
    unsigned char first = 0;
    ios = entex_io::read_bytes(dbf.unit, &first, 1);
    if (ios != 0) fail(ios);
    if (first == 0x0D) break;
    // The count is tested before the field is stored, so the index used for the table stays at 255
    // or below.
    if (++dbf.nfield >= 256) fatal("ERROR 0401 - Exceeded maximum number of dbf Fields.");
    unsigned char d[31];
    ios = entex_io::read_bytes(dbf.unit, d, 31);
    if (ios != 0) fail(ios);
    std::string raw(1, static_cast<char>(first));
    raw.append(reinterpret_cast<const char*>(d), 10);
    std::string name;
    // The name takes the first byte and ten from d. Keeping only letters, digits and underscores
    // also removes the zero bytes that pad it.
    for (char c : raw)
      if (std::isalnum(static_cast<unsigned char>(c)) || c == '_') name += c;
    const size_t k = static_cast<size_t>(dbf.nfield);
    dbf.name[k] = name.empty() ? "X" : name;
    dbf.type[k] = static_cast<char>(d[10]);
    // d begins at byte 1 of the descriptor, so d[10] is the type at byte 11 and d[15] the width at
    // byte 16. A byte cannot exceed 255, which leaves zero as the one width to refuse.
    const int32_t w = d[15];
    if (w == 0)
      fatal("ERROR 0402 - dbf field length of " + num(w) + " is outside allowable range of 1 to 255.");
    dbf.width[k] = w;
    dbf.reclen += w;
  }
  if (dbf.nfield < 1) fatal("ERROR 0319 - No attributes specified in .dbf file.");
  // The first record follows the header length the file states, which may leave room after the
  // terminator.
  if (dbf.header_length > entex_io::tell(dbf.unit)) entex_io::seek(dbf.unit, dbf.header_length);
  std::string line = num(dbf.nfield) + " DBF Fields (Name [#/Type/Length]): ";
  for (int32_t i = 1; i <= dbf.nfield; ++i) {
    const size_t k = static_cast<size_t>(i);
    line += dbf.name[k] + " [" + num(i) + "/" + std::string(1, dbf.type[k]) + "/" + num(dbf.width[k]) + "]  ";
  }
  print_line(gen_string::trim_right(line));
}

void mifwriteheader(const gis_base_mod::att_type& att, int32_t mif, int32_t /*mid*/) {
  entex_io::write_line(mif, "Version 300");
  entex_io::write_line(mif, "Charset \"WindowsLatin1\"");
  entex_io::write_line(mif, "Delimiter \",\"");
  entex_io::write_line(mif, gen_string::trim_right(gis_miprojection));
  entex_io::write_line(mif, "Columns " + num(att.n));
  for (int32_t i = 1; i <= att.n && i <= 256; ++i) {
    const size_t k = static_cast<size_t>(i);
    std::string line = "  " + gen_string::trim_right(att.name[k]) + " " + gen_string::trim_right(att.type[k]);
    // A width below 1 means the type stands alone, as in "Integer"; otherwise it follows in
    // brackets, as in "Char(20)".
    if (att.width[k] >= 1) line += "(" + num(att.width[k]) + ")";
    entex_io::write_line(mif, line);
  }
  entex_io::write_line(mif, "Data");
  entex_io::write_line(mif, "");
}

namespace {

// Read lines from the current position until one holds the word; false at the end or on an error.
bool find_line(int32_t unit, std::string_view word, std::string& line) {
  // The starting text holds none of the words searched for, so at least one line is read. On
  // success line is the one that matched, and the read position is just after it.
  line = "XXX";
  while (!string_mod::flagexists(line, word)) {
    if (at_eof(unit) || entex_io::read_line(unit, line) != 0) return false;
  }
  return true;
}

}  // namespace

// Reads the column definitions and then runs on to the "Data" line, so that on return the next
// line read belongs to the objects.
void mifreadheader(mif_slot& mif) {
  if (mif.mif < 1) return;
  entex_io::rewind(mif.mif);
  std::string line;
  if (!find_line(mif.mif, "Columns", line))
    fatal("ERROR 0315 - Could not find start of attribute definitions in .mif file");
  // The word "Columns" takes 7 characters, so "Columns 12" leaves " 12" and n becomes 12. A line
  // with nothing after the word leaves n at 0, which the tests below refuse.
  int32_t n = 0;
  const fortran_io::read_result r =
      fortran_io::read_list(line.size() > 7 ? std::string_view(line).substr(7) : std::string_view(), {n});
  if (!r.ok()) fatal("ERROR 0314 - Could not read number of attributes in .mif file");
  if (n < 1) fatal("ERROR 0319 - No attributes specified in .mif file.");
  if (n > 256)
    fatal("ERROR 0316 - Could not read attribute definitions in .mif file",
          "More than 256 columns (" + num(n) + ") are declared.");
  mif.nfield = n;
  for (int32_t i = 1; i <= n; ++i) {
    if (at_eof(mif.mif) || entex_io::read_line(mif.mif, line) != 0)
      fatal("ERROR 0316 - Could not read attribute definitions in .mif file");
    // The line is split at its first blank: "NAME Char(20)" gives the name "NAME" and the type
    // "Char(20)". A line without a blank is kept as a type with an empty name.
    const std::string t = string_mod::trimf(line);
    const size_t b = t.find(' ');
    const size_t k = static_cast<size_t>(i);
    if (b == std::string::npos) {
      mif.name[k].clear();
      mif.type[k] = t.substr(0, 24);
    } else {
      mif.name[k] = string_mod::trimf(t.substr(0, b)).substr(0, 32);
      mif.type[k] = string_mod::trimf(t.substr(b + 1)).substr(0, 24);
    }
  }
  std::string out = num(n) + " MIF Fields: Name [#/Type]: ";
  for (int32_t i = 1; i <= n; ++i) {
    const size_t k = static_cast<size_t>(i);
    out += mif.name[k] + " [" + num(i) + "/" + mif.type[k] + "]  ";
  }
  print_line(gen_string::trim_right(out));
  if (!find_line(mif.mif, "Data", line))
    fatal("ERROR 0313 - Could not find start of \"Data\" block in .mif file.");
}

// Goes back to the first object without touching the stored field table, so it can be called as
// often as the layer is reread.
void mifgotobeginningofdata(int32_t mif, int32_t /*mid*/) {
  if (mif < 1) return;
  entex_io::rewind(mif);
  std::string line;
  // The search for "Data" starts after the column lines, so that a column whose name holds the
  // letters "data" is not taken for the start of the objects.
  if (find_line(mif, "Columns", line)) {
    int32_t n = 0;
    if (fortran_io::read_list(line.size() > 7 ? std::string_view(line).substr(7) : std::string_view(), {n}).ok())
      for (int32_t i = 1; i <= n && !at_eof(mif); ++i) entex_io::read_line(mif, line);
  } else {
    // The failed search has read to the end of the file, so the search for "Data" has to begin
    // again from the top.
    entex_io::rewind(mif);
  }
  if (!find_line(mif, "Data", line)) fatal("ERROR 0313 - Could not find start of \"Data\" block in .mif file.");
}

namespace {

void check_handle(int32_t id, const char* name) {
  if (id < 1) internal(std::string("Should not be here ") + name + "[gisID=0] - please contact ");
}

// Header of an input shapefile: the .shx (when indexed) and .shp headers, read positions set.
void read_shp_headers(shp_set& g, bool print) {
  // Both headers go into the same fields, so the values of the .shp header, read second, are the
  // ones that remain.
  if (g.shxbe > 0) {
    shpreadheader(g.shx, g.filecode, g.filelength, g.version, g.shapetype, g.xmin, g.ymin, g.xmax, g.ymax);
    if (print) {
      std::cout << "ShapefileX Code: " << num(g.filecode) << "  Length: " << num(g.filelength) << '\n';
      std::cout << "ShapefileX Version: " << num(g.version) << "  Type: " << num(g.shapetype) << '\n';
    }
  }
  shpreadheader(g.shp, g.filecode, g.filelength, g.version, g.shapetype, g.xmin, g.ymin, g.xmax, g.ymax);
  if (print) {
    std::cout << "Shapefile Code: " << num(g.filecode) << "  Length: " << num(g.filelength) << '\n';
    std::cout << "Shapefile Version: " << num(g.version) << "  Type: " << num(g.shapetype) << '\n';
  }
  // Just the codes for point, polyline, polygon and multipoint are kept; others, such as 11 for
  // points with Z, become 0.
  g.qgs_type = (g.shapetype == 1 || g.shapetype == 3 || g.shapetype == 5 || g.shapetype == 8) ? g.shapetype : 0;
  // The first record follows the 100-byte header in both files, so the index file is set to the
  // same position.
  g.next = 100;
  if (g.shx > 0) entex_io::seek(g.shx, 100);
}

}  // namespace

// Format 1 is MIF and format 2 is a Shapefile with its DBF table; other formats end in the
// internal error. Input shapefiles use set 1, whereas writing can use sets 1 to 3.
void gisreadheader(int32_t id) {
  check_handle(id, "gisReadHeader");
  const size_t s = static_cast<size_t>(id);
  if (gisformat[s] == 1) {
    mifreadheader(mif_[s]);
  } else if (gisformat[s] == 2) {
    read_shp_headers(shp_[s][1], true);
    dbfreadheader(dbf_[s][1]);
    dbf_[s][1].nrec = 0;
  } else {
    internal("Should not be here [gisReadHeader] - please contact ", true);
  }
}

void giswriteheader(int32_t id) {
  check_handle(id, "gisWriteHeader");
  const size_t s = static_cast<size_t>(id);
  if (gisformat[s] == 1) {
    mifwriteheader(gis_base_mod::att_, mif_[s].mif, mif_[s].mid);
  } else if (gisformat[s] == 2) {
    for (size_t k = 1; k <= 3; ++k) {
      shp_set& g = shp_[s][k];
      // A set whose .shp was not opened is passed over. For an open one the .shx must be open too,
      // since shpwriteheader treats a unit below 1 as an internal error.
      if (g.shp < 1) continue;
      if (g.prj >= 1) {
        // The projection is a single line, so its file is closed at once and the unit cleared; a
        // second call then does not write to a closed unit.
        entex_io::write_line(g.prj, gen_string::trim_right(gis_shpprojection));
        closer(g.prj);
        g.prj = 0;
      }
      shpwriteheader(g, g.shp);
      shpwriteheader(g, g.shx);
      // The box is turned inside out, so that the first coordinates compared with it replace both
      // limits. This must follow the two header writes, which still use the earlier box.
      g.xmin = g.ymin = static_cast<double>(9.0e29f);
      g.xmax = g.ymax = static_cast<double>(-9.0e29f);
      // Counted in 16-bit words like the file length: the first record starts right after the
      // 100-byte header.
      g.offset = 50;
      dbfwriteheader(gis_base_mod::att_, dbf_[s][k]);
      dbf_[s][k].nrec = 0;
    }
  } else {
    internal("Should not be here [gisWriteHeader] - please contact ", true);
  }
}

// The count is taken from the table filled when the header was read, so gisreadheader has to come
// first. An unknown format gives 0 here instead of an error.
int32_t gisnumberattributes(int32_t id) {
  check_handle(id, "gisNumberAttributes");
  const size_t s = static_cast<size_t>(id);
  if (gisformat[s] == 1) return mif_[s].nfield;
  if (gisformat[s] == 2) return dbf_[s][1].nfield;
  return 0;
}

void gisgotobeginningofdata(int32_t id) {
  check_handle(id, "gisGotoBeginningOfData");
  const size_t s = static_cast<size_t>(id);
  std::cout << '\n' << "Rewinding GIS Layer " << num(id) << "..." << '\n';
  // Loops over a layer run until this flag is set, so without clearing it a second pass would find
  // no objects.
  gisfinished[s] = false;
  if (gisformat[s] == 1) {
    mifgotobeginningofdata(mif_[s].mif, mif_[s].mid);
    // MIF attributes lie in a file of their own; it has to restart together with the objects, or
    // records would be paired with the wrong ones.
    if (mif_[s].mid > 0) entex_io::rewind(mif_[s].mid);
  } else if (gisformat[s] == 2) {
    // The headers are read again mainly for their side effect of setting the read positions; the
    // shapefile lines are not printed a second time.
    read_shp_headers(shp_[s][1], false);
    dbfreadheader(dbf_[s][1]);
    dbf_[s][1].nrec = 0;
  } else {
    internal("Should not be here [gisGotoBeginningOfData] - please contact ", true);
  }
}

}  // namespace gis_link_mod
