// The layer table: state, start, slots and objects, opening layers of both formats, closing and
// the premature exit.
#include "gis/gis_link_mod.hpp"

#include <filesystem>
#include <iostream>

#include "foundation/fvlog_mod.hpp"
#include "foundation/gen_file_mod.hpp"
#include "foundation/gen_string.hpp"
#include "gis/gis_link_detail.hpp"
#include "util/dmessages_mod.hpp"
#include "util/entex.hpp"
#include "util/entex_io.hpp"
#include "util/filesystem_mod.hpp"
#include "util/string_mod.hpp"
#include "util/util_config.hpp"

namespace gis_link_mod {

// Holds the slot table behind every layer handle and carries a slot from opening to closing.
// gisopenlayer takes the lowest free slot, resets it, picks the format from the extension, records
// the layer name, opens the units through shpopenfiles or mifopenfiles, and marks the slot in use
// only at the end. giscloselayer reverses this and zeroes the caller's handle. Fatal paths run
// through exits, which closes the slots still in use before the file layer shuts down.
// gisinitialise has to run before the first opening, because it empties the slots and the name
// list that all of these routines share.
std::array<bool, max_layers + 1> gisid_in_use{};
std::array<std::string, max_layers + 1> gisid_fname{};
std::array<int32_t, max_layers + 1> gisformat{};
std::array<bool, max_layers + 1> giso{};
// Index of the layer's name in gislayer, with the sign telling how it got there: positive when
// this opening added the name, negative when the name was already listed. Opening a third distinct
// layer gives 3, and opening the same file again gives -3.
std::array<int32_t, max_layers + 1> gisilayer{};
std::array<bool, max_layers + 1> gisfinished{};
std::array<int32_t, max_layers + 1> gisnobjects{};
// Both inner arrays have four elements so that groups 1 to 3 can be used as indices directly;
// element 0 stays idle. Output puts points in 1, lines in 2 and regions in 3, while input fills
// group 1 whatever its geometry.
std::array<std::array<shp_set, 4>, max_layers + 1> shp_{};
std::array<std::array<dbf_table, 4>, max_layers + 1> dbf_{};
std::array<mif_slot, max_layers + 1> mif_{};

int32_t gisnlayer = 0;
std::array<std::string, max_listed + 1> gislayer{};
std::array<int32_t, max_listed + 1> gislayerinfo{};
std::array<bool, max_listed + 1> gislayerinqgs{};

int32_t gislf = 0;
int32_t gisfwor = 0, gisfqgs = 0, gisfmif = 0, gisfmid = 0;
bool worrelpath = true, qgsrelpath = true;
int32_t prjcompare_method = 1;
std::string gis_miprojection, gis_shpprojection;
std::string gis_miprojectioncheck, gis_shpprojectioncheck;
// Reference side of the comparison when prjcompare_method is 2. It has to be parsed before a
// shapefile is opened for input, since two records match only when both are valid.
gis_base_mod::prjfile gis_shpprojection_params;
bool gispc_ignore_bounds = false, gis_check_save_date = false, gis_check_save_error = false;
std::string gis_check_save_ext = ".tab", gis_out_ext;
int32_t gis_warn_level = 0;
bool gis_unsupported_error = false;
const std::string gis_link_mod_vers = "2020-07-PD";

gisobject giso_, gisoc_;
// One element longer than max_vertices because vertices are counted from 1, so index 100000 is
// still inside the vector.
std::vector<double> xgis(max_vertices + 1, 0.0), ygis(max_vertices + 1, 0.0);
int32_t ngis = 0;
std::string att_data, att_data_l;
gisa_type gisa_;

void project_files_open(std::string_view title, std::string_view base, std::string_view listbase);

}  // namespace gis_link_mod

namespace gis_link_detail {

using namespace gis_link_mod;

// The test on gislf picks one route: fvlog_mod::message when logging is on, plain standard output
// otherwise. The flush keeps the last line visible if the process ends right after it.
void say(std::string_view text) {
  if (gislf >= 1) {
    fvlog_mod::message(text, "(a)");
  } else {
    std::cout << text << '\n' << std::flush;
  }
}

// Does not return: exits closes the open layers and ends the process, so callers need no fallback
// value after it.
void internal(std::string_view prefix, bool empty_line) {
  if (empty_line) std::cout << '\n';
  say(std::string(prefix) + util_config::support_address + ".");
  gis_link_mod::exits();
}

// Writes the log lines first and then hands the same text to the message layer. Empty second and
// third lines are left out of the log, but all three dtext entries are assigned regardless, so
// that text from an earlier message cannot appear under this one.
void numbered(std::string_view line1, std::string_view line2, int32_t blank_lines, std::string_view line3) {
  if (gislf >= 1 && fvlog_mod::log_is_open()) {
    fvlog_mod::log_write_line(line1);
    if (!line2.empty()) fvlog_mod::log_write_line(line2);
    if (!line3.empty()) fvlog_mod::log_write_line(line3);
  }
  dmessages_mod::dtext(1) = std::string(line1);
  dmessages_mod::dtext(2) = std::string(line2);
  dmessages_mod::dtext(3) = std::string(line3);
  dmessages_mod::dmessage(blank_lines);
}

void fatal(std::string_view line1, std::string_view line2, std::string_view line3) {
  numbered(line1, line2, 1, line3);
  gis_link_mod::exits();
}

// A unit below 1 or a negative position counts as the end, so a reading loop guarded by this test
// stops at once on a file that is not open instead of spinning.
bool at_eof(int32_t unit) {
  if (unit < 1) return true;
  const int64_t pos = entex_io::tell(unit);
  return pos < 0 || pos >= entex_io::size(unit);
}

// Pads a one-letter mode to the two-character code the file layer is given: "I" becomes "I ",
// while "BI" and "BO" pass unchanged. opname delivers the unit number through its first argument.
int32_t open_unit(std::string_view mode, std::string_view name, int32_t record_value) {
  int32_t unit = 0;
  std::string m(mode);
  if (m.size() < 2) m.resize(2, ' ');
  opname(unit, m, name, record_value);
  return unit;
}

// Only trailing blanks are ignored, so "I" and "I " both match 'I', but "BI" does not: after
// trimming it still has two characters.
bool is_mode(std::string_view mode, char letter) {
  const std::string m = gen_string::trim_right(mode);
  return m.size() == 1 && m[0] == letter;
}

}  // namespace gis_link_detail

namespace gis_link_mod {

using namespace gis_link_detail;

namespace {

// Absolute form of a name against the current working folder; unchanged when that fails.
std::string absolute_name(std::string_view file) {
  // The error_code overload reports failure without throwing. lexically_normal then folds "." and
  // ".." by text alone, so the file need not exist yet, which matters for output. With /run/bc as
  // working folder, "../gis/x.mif" becomes /run/gis/x.mif, and different spellings of one path
  // meet in a single list entry.
  std::error_code ec;
  const std::filesystem::path p = std::filesystem::absolute(std::filesystem::path(std::string(file)), ec);
  return ec ? std::string(file) : p.lexically_normal().string();
}

// Index of name in the layer list (asame), 0 when not listed.
int32_t listed(const std::string& name) {
  for (int32_t k = 1; k <= gisnlayer && k <= max_listed; ++k)
    if (string_mod::asame(gislayer[static_cast<size_t>(k)], name)) return k;
  return 0;
}

// Add a new name to the list: its index, or max_listed with WARNING 0317 when the list is full.
int32_t list_name(const std::string& name, int32_t kind, bool& stored) {
  // The counter is raised before the test, and the last index is kept for overflow. Going from 998
  // to 999 stores the name; going from 999 to 1000 stores nothing and warns. Later new names reach
  // 1001, are set back to 1000 and warn again, so index 1000 stands for every layer that could not
  // be tracked.
  ++gisnlayer;
  stored = gisnlayer < max_listed;
  if (stored) {
    gislayer[static_cast<size_t>(gisnlayer)] = name;
    gislayerinfo[static_cast<size_t>(gisnlayer)] = kind;
    gislayerinqgs[static_cast<size_t>(gisnlayer)] = false;
  } else {
    numbered("WARNING 0317 - Exceeded limit of input GIS layers that can be tracked (layer referencing may "
             "not be complete).",
             "", 0);
    gisnlayer = max_listed;
  }
  return gisnlayer;
}

void workspace_line(const std::string& base, const std::string& ext) {
  // Without an open workspace file there is nothing to write. Later the existence test uses the
  // absolute base, while the written line uses p, which may be relative to the folder of the
  // workspace.
  if (gisfwor < 1) return;
  std::string p = base;
  if (worrelpath) p = filesystem_mod::getrelativepath2(entex_io::name(gisfwor), base);
  const std::string q = "\"";
  std::string line;
  // The three-character prefix accepts both .mif and .mid. MapInfo opens tables, not interchange
  // files, so an Open Table line is written only when a .tab stands beside the layer; otherwise a
  // line starting with "!" records the name.
  if (ext.size() >= 3 && ext.compare(0, 3, ".mi") == 0) {
    if (gen_file_mod::file_exists(base + ".tab"))
      line = "Open Table " + q + filesystem_mod::correctslash(p + ".tab") + q;
    else
      line = "! .mif/.mid Layer with no .tab Layer " + q + filesystem_mod::correctslash(p + ext) + q;
  } else {
    line = "! Non-MapInfo .tab Layer " + q + filesystem_mod::correctslash(p + ext) + q;
  }
  entex_io::write_line(gisfwor, line);
}

void input_list_record(int32_t index, int32_t id, const std::string& base, const std::string& ext) {
  // The list is itself a MIF/MID pair: each layer adds one "none" object to the first unit and one
  // attribute row to the second. Both writes belong together, since MapInfo matches objects and
  // rows by their order. Both units are expected to be open whenever gisfmif is.
  if (gisfmif < 1) return;
  entex_io::write_line(gisfmif, "none");
  // Right-aligns in five columns and lets longer numbers keep their full width. Index 7 with
  // handle 12 gives "    7,   12, " followed by the quoted file name.
  auto r5 = [](int32_t v) {
    std::string s = std::to_string(v);
    return s.size() < 5 ? std::string(5 - s.size(), ' ') + s : s;
  };
  entex_io::write_line(gisfmid, r5(index) + "," + r5(id) + ", \"" + base + ext + "\"");
}

shp_set default_shp() { return shp_set{}; }

}  // namespace

// Fresh records replace the old ones without closing any unit, so layers from an earlier start
// must be closed before this is called again. gislf is set near the top because the message
// helpers consult it, including for anything reported while the project files are opened.
void gisinitialise(int32_t lf, std::string_view title, std::string_view base, std::string_view listbase) {
  att_data.clear();
  att_data_l.clear();
  gislf = lf;
  for (int32_t i = 1; i <= max_layers; ++i) {
    gisid_in_use[static_cast<size_t>(i)] = false;
    gisid_fname[static_cast<size_t>(i)].clear();
    gisformat[static_cast<size_t>(i)] = 0;
    gisilayer[static_cast<size_t>(i)] = 0;
    gisnobjects[static_cast<size_t>(i)] = 0;
    gisfinished[static_cast<size_t>(i)] = false;
    giso[static_cast<size_t>(i)] = false;
  }
  gislayerinqgs.fill(false);
  gis_miprojectioncheck.clear();
  gis_shpprojectioncheck.clear();
  gis_check_save_date = false;
  gis_base_mod::gispc_error = false;
  gis_check_save_error = false;
  gis_check_save_ext = ".tab";
  project_files_open(title, base, listbase);
  gisnlayer = 0;
  for (std::string& s : gislayer) s.clear();
  for (int32_t i = 1; i <= max_layers; ++i) {
    mif_[static_cast<size_t>(i)] = mif_slot{};
    for (int32_t k = 1; k <= 3; ++k) {
      shp_[static_cast<size_t>(i)][static_cast<size_t>(k)] = default_shp();
      dbf_[static_cast<size_t>(i)][static_cast<size_t>(k)] = dbf_table{};
    }
  }
  gis_warn_level = 0;
  gis_unsupported_error = false;
  gispc_ignore_bounds = false;
}

// Prepares one slot for opening but leaves gisid_in_use and gisilayer to gisopenlayer. Unit
// numbers are dropped, not closed, so the slot has to be free when this is called.
void gisinitialiselayer(int32_t id) {
  if (id < 1) internal("Should not be here gisInitialiseLayer[gisID=0] - please contact ");
  const size_t i = static_cast<size_t>(id);
  gisformat[i] = 0;
  gisid_fname[i].clear();
  giso[i] = false;
  gisfinished[i] = false;
  mif_[i] = mif_slot{};
  for (size_t k = 1; k <= 3; ++k) {
    shp_[i][k] = default_shp();
    dbf_[i][k] = dbf_table{};
  }
}

void gisinitialiseobject(gisobject& obj) {
  obj.isnone = obj.ispoint = obj.isline = obj.ispline = obj.isplinemulti = obj.isregion = false;
  obj.isellipse = obj.isrect = obj.isroundrect = obj.isother = obj.isarc = false;
  obj.iscenter = obj.istext = obj.ismultipoint = false;
  obj.nparts = 1;
  obj.nrings = 1;
  // The vector is only allocated when it is too short, which avoids refilling some 10000 entries
  // for every object. Entries from 2 upward therefore keep values from the previous object, and
  // only those covered by nparts or nrings may be read. The defaults describe a single part
  // starting at vertex 1.
  if (obj.parts.size() < static_cast<size_t>(max_parts + 2)) obj.parts.assign(max_parts + 2, 0);
  obj.parts[1] = 1;
  obj.kindname.clear();
}

// A name without extension counts as MapInfo, because mifopenfiles adds .mif and .mid itself. The
// .dbf and .csv extensions are accepted only when the caller asks for an attribute table; as a
// layer they end the run. The last branch needs no return value because fatal does not come back.
int32_t gisgetformat(std::string_view ext, bool attribute_table) {
  const std::string e = gen_string::trim_right(ext);
  if (e == ".mif" || e == ".mid" || e.empty()) return 1;
  if (e == ".shp" || (e == ".dbf" && attribute_table)) return 2;
  if (e == ".csv" && attribute_table) return -1;
  fatal("ERROR 0252 - " + e + " is not a supported GIS file format.",
        "GIS layers are read from Shapefiles (.shp) and MapInfo interchange files (.mif with its .mid).");
}

int32_t gisopenlayer(std::string_view file_in, std::string_view letters_in, std::string_view mode,
                     bool attribute_table) {
  const std::string file = gen_string::trim_right(file_in);
  const std::string letters = string_mod::trimf(letters_in);
  say("Opening GIS Layer: " + filesystem_mod::correctslash(string_mod::trimf(file)));
  int32_t id = 0;
  // The id == 0 condition ends the search at the first free slot, so closed handles are reused and
  // the lowest number is given out first.
  for (int32_t i = 1; i <= max_layers && id == 0; ++i)
    if (!gisid_in_use[static_cast<size_t>(i)]) id = i;
  if (id == 0)
    fatal("ERROR 0251 - Cannot have more than " + string_mod::ainteger(max_layers) + " GIS layers open at once.");
  say("GIS Layer assigned ID of " + string_mod::ainteger(id));
  gisinitialiselayer(id);
  const size_t s = static_cast<size_t>(id);
  const std::string ext = filesystem_mod::fileext(file);
  gisformat[s] = gisgetformat(ext, attribute_table);

  const std::string base = filesystem_mod::filenamepath(absolute_name(string_mod::trimf(file)));
  if (is_mode(mode, 'I')) {
    giso[s] = false;
    const int32_t k = listed(base);
    if (k > 0) {
      // A name already listed gets no second workspace line or input-list record; only the
      // negative index shows the repeat.
      gisilayer[s] = -k;
    } else {
      bool stored = false;
      gisilayer[s] = list_name(base, -1, stored);
      if (stored) workspace_line(base, ext);
      input_list_record(gisilayer[s], id, base, ext);
    }
  } else if (is_mode(mode, 'O')) {
    giso[s] = true;
    // A shapefile output layer is listed under its first group only. Base /r/out with letters
    // "PLR" is listed as /r/out_P, although files for _P, _L and _R are opened below. MapInfo
    // output keeps the plain base, since one .mif holds all geometry kinds.
    const std::string name =
        (gisformat[s] == 2 && !letters.empty()) ? base + "_" + letters.substr(0, 1) : base;
    const int32_t k = listed(name);
    if (k > 0) {
      gisilayer[s] = -k;
    } else {
      bool stored = false;
      gisilayer[s] = list_name(name, -3, stored);
    }
  } else {
    internal("Should not be here [OpenGIS] - please contact ", true);
  }

  switch (gisformat[s]) {
    case 1: {
      mifopenfiles(file, mif_[s].mif, mif_[s].mid, mode, attribute_table);
      mif_[s].qgs_type = 0;
      // The geometry code is known only when exactly one letter is given. With "PLR" the file may
      // mix kinds, so 0 for unknown is kept.
      if (is_mode(mode, 'O') && letters.size() == 1) {
        const char c = static_cast<char>(std::toupper(static_cast<unsigned char>(letters[0])));
        mif_[s].qgs_type = c == 'P' ? 1 : c == 'L' ? 3 : c == 'R' ? 5 : 0;
      }
      break;
    }
    case 2:
      if (is_mode(mode, 'I')) {
        // A false return means that the file with the requested suffix does not exist. The caller
        // gets handle 0, and the slot stays free because gisid_in_use has not been set yet.
        if (!shpopenfiles(file, letters, dbf_[s][1], shp_[s][1], mode, attribute_table)) {
          gisformat[s] = 0;
          return 0;
        }
      } else {
        // The group follows from the letter, not from its position: "RP" opens groups 3 and 1 and
        // leaves 2 without units. Types 1, 3 and 5 are Point, PolyLine and Polygon in the
        // shapefile format. Case is ignored for this choice, but the file suffix keeps the letter
        // as given.
        for (char c : letters) {
          const char u = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
          size_t g = 0;
          int32_t type = 0;
          if (u == 'P') g = 1, type = 1;
          else if (u == 'L') g = 2, type = 3;
          else if (u == 'R') g = 3, type = 5;
          else internal("Should not be here [OpenshpFileType] - please contact ");
          shp_[s][g].shapetype = type;
          shp_[s][g].qgs_type = type;
          shpopenfiles(file, std::string(1, c), dbf_[s][g], shp_[s][g], mode, attribute_table);
        }
      }
      break;
    case -1:
      // A .csv has no geometry file, so only the attribute unit is opened. The format is then
      // changed from -1 to 1 so that later calls treat the slot as a MapInfo layer; giscloselayer
      // has no branch for -1.
      mif_[s].mif = 0;
      mif_[s].mid = open_unit(gen_string::trim_right(mode), string_mod::trimf(file), 80);
      gisformat[s] = 1;
      break;
    default:
      internal("Should not be here [gisOpenLayer] - please contact ", true);
  }
  // Set only once the units are open. If opening ends the run, exits skips this slot and does not
  // try to complete an output layer whose headers were never written.
  gisid_in_use[s] = true;
  gisid_fname[s] = file;
  return id;
}

// Capitals make the comparison independent of case in the file. The reference in
// gis_shpprojectioncheck is only trimmed on the right when compared, so it has to be stored in
// this same form.
std::string shpextractprojection(std::string_view text) { return string_mod::trimf(string_mod::uppercase(text)); }

std::string miftrimcoordsysline(std::string_view text) { return gis_base_mod::mitrimcoordsysline(text); }

std::string mifcoordsyslineremovebounds(std::string_view text) {
  // Expects the trimmed form in capitals. "COORDSYSEARTHPROJECTION1,104BOUNDS(0,0)(9,9)" becomes
  // "COORDSYSEARTHPROJECTION1,104". Text without BOUNDS, or starting with it, is kept whole.
  const size_t p = text.find("BOUNDS");
  if (p != std::string_view::npos && p >= 1) return gen_string::trim_right(text.substr(0, p));
  return gen_string::trim_right(text);
}

std::string mifreadcoordsysline2(int32_t unit) {
  // Any text without the keyword serves to enter the loop. Reaching the end of the file gives an
  // empty string without a message, while a failed read adds a warning. The unit is left just
  // after the line found, so the caller has to rewind before the header is read.
  std::string line = "XXX";
  while (!string_mod::flagexists(line, "CoordSys")) {
    if (at_eof(unit)) return std::string();
    if (entex_io::read_line(unit, line) != 0) {
      numbered("WARNING 0306 - Problems finding CoordSys line in .mif file.");
      return std::string();
    }
  }
  return gen_string::trim_right(line);
}

namespace {

// Reads the whole .prj and closes it again before comparing, as the unit is needed only here. A
// difference is a warning or ends the run depending on gispc_error, so returning means that the
// layer may be opened.
void check_shp_projection(const std::string& prjname, shp_set& shp) {
  shp.prj = open_unit("I", prjname, 80);
  std::vector<std::string> lines;
  std::string line;
  while (!at_eof(shp.prj) && entex_io::read_line(shp.prj, line) == 0) lines.push_back(line);
  closer(shp.prj);
  const std::string text = shpextractprojection(gis_base_mod::prj_text(lines));
  if (gen_string::is_blank(text)) fatal("ERROR 0420 - Could not read projection line in .prj file.");
  bool match = false;
  // Method 2 compares element by element, so parameters in another order still match. Any other
  // value compares the joined text character by character. A text that fails to parse has already
  // been reported by the parser, which is why exits is called without a further message.
  if (prjcompare_method == 2) {
    gis_base_mod::prjfile prj;
    if (!gis_base_mod::parseshpprojection(text, prj)) exits();
    match = gis_base_mod::issameshpprojection(gis_shpprojection_params, prj);
    gis_base_mod::finishedshpproject(prj);
  } else {
    match = text == gen_string::trim_right(gis_shpprojectioncheck);
  }
  if (match) return;
  const std::string what =
      " 0305 - Projection of .shp file is different to that specified by the SHP Projection == command.";
  if (!gis_base_mod::gispc_error) {
    numbered("WARNING" + what, "", 0);
  } else {
    fatal("ERROR" + what, "Use \"GIS Projection Check == WARNING\" to change message to a WARNING.");
  }
}

}  // namespace

bool shpopenfiles(std::string_view file_in, std::string_view letters, dbf_table& dbf, shp_set& shp,
                  std::string_view mode, bool attribute_table) {
  // Units are zeroed before any test, so an early false return does not leave numbers from an
  // earlier use that giscloselayer would then close.
  dbf.unit = 0;
  shp.shp = shp.shpbe = shp.shx = shp.shxbe = 0;
  const std::string suffix = string_mod::trimf(letters).substr(0, 8);
  const bool input = is_mode(mode, 'I');
  if (!input && !is_mode(mode, 'O')) internal("Should not be here [OpenshpFile] - please contact ");
  const std::string file = gen_string::trim_right(file_in);
  const std::string expected = attribute_table ? ".dbf" : ".shp";
  if (filesystem_mod::fileext(file) != expected) fatal("ERROR 0426 - " + expected + " file not specified.");
  std::string name = file;
  if (!attribute_table) {
    if (!input) {
      // Output needs a suffix because each geometry group gets its own set of files. Input may
      // omit it to read the name as given, and an input suffix without a matching file is a normal
      // false result, not an error.
      if (suffix.empty()) internal("Should not be here [OpenshpFileO] - please contact ");
      name = filesystem_mod::filenamepath(file) + "_" + suffix + ".shp";
    } else if (!suffix.empty()) {
      name = filesystem_mod::filenamepath(file) + "_" + suffix + ".shp";
      if (!gen_file_mod::file_exists(name)) return false;
    }
    const std::string prjname = filesystem_mod::filenamepath(name) + ".prj";
    // The comparison needs both a reference and a .prj file; a layer lacking either is opened
    // without one. It runs before the binary units are opened.
    if (input && !gen_string::is_blank(gis_shpprojectioncheck) && gen_file_mod::file_exists(prjname))
      check_shp_projection(prjname, shp);
    const std::string shxname = filesystem_mod::filenamepath(name) + ".shx";
    if (input) {
      if (gen_file_mod::file_exists(shxname)) {
        // One binary connection per file serves both byte orders: the readers turn the bytes
        // themselves and go to the record offsets of the index.
        shp.shp = open_unit("BI", name, 4);
        shp.shx = open_unit("BI", shxname, 1);
        // A value above 0 tells the readers that record offsets can be taken from the index. It is
        // the same unit as shx, not a second one, so it must not be closed separately.
        shp.shxbe = shp.shx;
      } else {
        say("No .shx file found.  Sequential reading of .shp file being used.");
        shp.shp = open_unit("BI", name, 1);
      }
    } else {
      shp.shp = open_unit("BO", name, 1);
      shp.shx = open_unit("BO", shxname, 1);
      if (!gen_string::is_blank(gis_shpprojection)) shp.prj = open_unit("O", prjname, 80);
    }
  }
  // The table follows the suffixed name: out.shp with suffix L uses out_L.shp and out_L.dbf. When
  // only the table was asked for, the given file is opened itself and no geometry unit is touched.
  const std::string dbfname = attribute_table ? file : filesystem_mod::filenamepath(name) + ".dbf";
  dbf.unit = open_unit(input ? "BI" : "BO", dbfname, 1);
  return true;
}

void mifopenfiles(std::string_view file_in, int32_t& mif, int32_t& mid, std::string_view mode,
                  bool attribute_table) {
  const std::string m = gen_string::trim_right(mode);
  const bool input = is_mode(mode, 'I');
  // Runs once unless the save-date check returns false, which leads to another opening of both
  // files. The name is rebuilt from file_in each time because the body changes it.
  for (;;) {
    mif = 0;
    mid = 0;
    std::string name = string_mod::trimf(file_in);
    bool pair = false;
    if (!attribute_table) {
      const std::string ext = filesystem_mod::fileext(name);
      // Only the two MapInfo extensions are removed, so soil, soil.mif and soil.mid all lead to
      // the pair soil.mif and soil.mid.
      if (ext == ".mif" || ext == ".mid") name = filesystem_mod::filenamepath(name);
      mif = open_unit(m, name + ".mif", 80);
      if (input && !gen_string::is_blank(gis_miprojectioncheck)) {
        std::string line = miftrimcoordsysline(mifreadcoordsysline2(mif));
        // Searching for CoordSys moved the position into the header; without the rewind,
        // mifreadheader would start past the opening lines.
        entex_io::rewind(mif);
        std::string check = gen_string::trim_right(gis_miprojectioncheck);
        if (gispc_ignore_bounds) {
          // Bounds are cut from both sides. Cutting only one would turn equal projections into a
          // mismatch whenever the other text states its bounds.
          line = mifcoordsyslineremovebounds(line);
          check = mifcoordsyslineremovebounds(check);
        }
        if (line != check) {
          const std::string what =
              " 0305 - Projection of .mif file is different to that specified by the MI Projection == command.";
          // dmessagexy takes y by reference and may change it, so a copy is passed to keep the
          // shared dmsg_y as it was.
          double y = dmessages_mod::dmsg_y;
          if (!gis_base_mod::gispc_error) {
            dmessages_mod::dtext(1) = "WARNING" + what;
            dmessagexy(0, dmessages_mod::dmsg_x, y);
          } else {
            if (gislf >= 1 && fvlog_mod::log_is_open()) fvlog_mod::log_write_line("ERROR" + what);
            dmessages_mod::dtext(1) = "ERROR" + what;
            dmessages_mod::dtext(2) = "Use \"GIS Projection Check == WARNING\" to change message to a WARNING.";
            dmessagexy(1, dmessages_mod::dmsg_x, y);
            exits();
          }
        }
      }
      name += ".mid";
      pair = true;
    } else {
      pair = filesystem_mod::fileext(name) == ".mid";
    }
    mid = open_unit(m, name, 80);
    // The date check applies only to an input .mid; output files and other attribute tables are
    // finished here.
    if (!(input && gis_check_save_date && pair)) return;
    // Compares the .mid with its table of the configured extension, for example grid.mid with
    // grid.tab. A true result accepts the pair.
    const std::string table = filesystem_mod::filenamepath(name) + gen_string::trim_right(gis_check_save_ext);
    if (file_1_is_later_than_2(name, table, mif, mid, gis_check_save_error, gislf)) return;
  }
}

void giscloselayer(int32_t& id) {
  if (id <= 0) {
    say("SOFTWARE CHECK - Trying to close a GIS Layer that's not open.  Please contact " +
        util_config::support_address + ".");
    return;
  }
  const size_t s = static_cast<size_t>(id);
  say("Closing GIS Layer " + string_mod::ainteger(id) + " [" +
      filesystem_mod::correctslash(gen_string::trim_right(gisid_fname[s])) + "]...");
  switch (gisformat[s]) {
    case 1:
      // Must come before the units are closed and the slot state is cleared, since completing the
      // layer depends on both.
      if (giso[s]) giswriteeof(id);
      if (mif_[s].mif > 0) closer(mif_[s].mif);
      if (mif_[s].mid > 0) closer(mif_[s].mid);
      mif_[s].mif = mif_[s].mid = 0;
      break;
    case 2: {
      bool any = false;
      // A slot opened as an attribute table alone has no .shp unit in any group, so the completion
      // step is skipped for it and only the .dbf is closed.
      for (size_t k = 1; k <= 3; ++k) any = any || shp_[s][k].shp > 0;
      if (giso[s] && any) giswriteeof(id);
      for (size_t k = 1; k <= 3; ++k) {
        shp_set& g = shp_[s][k];
        // shpbe and shxbe are left out of the closing list, because shxbe repeats the shx unit and
        // would be closed twice; they are merely zeroed afterwards.
        for (int32_t* u : {&g.shp, &g.shx, &g.prj})
          if (*u > 0) closer(*u);
        g.shp = g.shpbe = g.shx = g.shxbe = g.prj = 0;
        if (dbf_[s][k].unit > 0) closer(dbf_[s][k].unit);
        dbf_[s][k].unit = 0;
      }
      break;
    }
    default:
      internal("Should not be here [gisCloseLayer] - please contact ");
  }
  gisid_in_use[s] = false;
  // Stays true after closing, so a reading loop that tests this flag ends. Opening the slot again
  // clears it through gisinitialiselayer.
  gisfinished[s] = true;
  giso[s] = false;
  gisformat[s] = 0;
  gisnobjects[s] = 0;
  id = 0;
}

void giscloseunclosedlayers(bool& anyclosed) {
  say("Closing any unclosed GIS layers...");
  anyclosed = false;
  for (int32_t i = 1; i <= max_layers; ++i) {
    if (!gisid_in_use[static_cast<size_t>(i)]) continue;
    // giscloselayer zeroes its argument, so it gets a copy and not the loop counter.
    int32_t id = i;
    // A slot whose format was never set (a failed opening) is freed without closing files.
    if (gisformat[static_cast<size_t>(i)] != 1 && gisformat[static_cast<size_t>(i)] != 2) {
      gisid_in_use[static_cast<size_t>(i)] = false;
      continue;
    }
    giscloselayer(id);
    anyclosed = true;
    // Restarts the scan at slot 1 after the increment. It still ends, because every pass that gets
    // here has freed one slot.
    i = 0;
  }
  say("");
  // The project files are finished last, when no layer is left that could still add to them.
  giscloseinputs(gislf);
}

// entex_exits comes last because closing the layers still writes through the file layer that it
// shuts down.
void exits() {
  static bool exiting = false;
  std::cout << '\n';
  if (!exiting) {
    // A failure while closing the layers comes back here: the second pass only ends the run.
    exiting = true;
    bool any = false;
    giscloseunclosedlayers(any);
  }
  entex_exits();
}

}  // namespace gis_link_mod
