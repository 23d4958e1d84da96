// GIS start-up and shutdown of a run, the model projection, the run's message layer, and the
// empty template layers with their catalogue.
#include "gis/fvgis_mod.hpp"

#include <cstdlib>
#include <iostream>

#include "foundation/fverror_mod.hpp"
#include "foundation/fvfile_mod.hpp"
#include "foundation/fvglobal_mod.hpp"
#include "foundation/fvlog_mod.hpp"
#include "foundation/gen_file_mod.hpp"
#include "foundation/gen_string.hpp"
#include "gis/fvgis_detail.hpp"
#include "gis/gis_link_mod.hpp"
#include "util/dmessages_mod.hpp"
#include "util/entex.hpp"
#include "util/string_mod.hpp"
#include "util/util_config.hpp"

namespace fvgis_mod {

// Starts and stops the GIS layers of a run, stores the projection that layers are written with and
// compared against, and produces empty template layers. Start-up launches the layer system, then
// sets the projection, and only then writes templates. A layer is made by filling the shared
// attribute record att_, opening the file and writing its header, so the columns of one layer must
// be complete before the next is defined. The two handles here outlive the calls that open them
// and are closed together at shutdown.
int32_t gisidmsg = 0;
int32_t gisidzln = 0;

namespace gl = gis_link_mod;

// The log file's path doubles as the base name handed to the layer system. The message state is
// cleared on both sides of enters, and the counters are reset before gisinitialise runs.
void fvgis_init() {
  std::string base = gen_string::trim_right(gen_file_mod::fullfile(fvlog_mod::logdir, fvlog_mod::logname, ""));
  // Cuts the last four characters, so a log path ending in "run.log" leaves one ending in "run". A
  // path of four characters or fewer gives an empty base instead of a negative length, which would
  // wrap round in the unsigned size.
  base = base.size() > 4 ? base.substr(0, base.size() - 4) : std::string();
  dmessages_mod::dmessageclear();
  enters(1000);
  dmessages_mod::dmessageclear();
  dmessages_mod::dmessageresetcounters();
  entex.echo_files = true;
  gl::gisinitialise(100, gen_string::trim_right(fvglobal_mod::fvc), base, base);
}

// The order matters: the layer system is started first, the projection is stored next, and
// templates come last. A failure under this routine's name returns before the following step.
void fvgis_initialise(const gis_settings& settings) {
  constexpr std::string_view sub = "fvgis_initialise";
  gl::prjcompare_method = 2;
  fvgis_init();
  const std::string mi = string_mod::trimf(settings.mi_projection);
  const std::string shp = string_mod::trimf(settings.shp_projection);
  // Both settings are trimmed first, so one made of blanks counts as missing.
  if (mi.empty() && shp.empty()) {
    fverror_mod::fverr(sub,
                       "For GIS inputs either the MI PROJECTION (for mif) or SHP PROJECTION (for shp) must be specified.");
    return;
  }
  // Only one projection is set: when both are given, the MI text wins and the SHP setting is not
  // read.
  if (!mi.empty()) fvgis_set_mi_projection(mi);
  else fvgis_set_shp_projection(shp);
  gis_base_mod::gispc_error = settings.gis_projection_check;
  // Templates without the model projection would be wrong: a failed setting stops here.
  if (fverror_mod::failed(sub)) return;
  // The request is honoured for formats 1 and 2 only; with another format start-up carries on as
  // in a normal run. The extension passed on must be upper case, since fvgis_write_empty compares
  // it exactly.
  if (settings.write_empty_gis && (settings.gis_format == 1 || settings.gis_format == 2)) {
    fvgis_write_empty(settings.empty_gis_dir, settings.gis_format == 1 ? ".MIF" : ".SHP");
    if (fverror_mod::failed(sub)) return;
    fvlog_mod::message("Empty files sucessfully written", "(/a)");
    std::cout << std::flush;
    // The program ends here on success, so a caller gets control back only if no templates were
    // asked for or an error was reported.
    std::exit(0);
  }
}

// A handle still at zero belongs to a layer that was not opened, for example when no GIS z-lines
// were read, and is skipped. The project files are finished last, after both layers have been
// closed.
void fvgis_close_all() {
  if (gisidzln > 0) gl::giscloselayer(gisidzln);
  if (gisidmsg > 0) gl::giscloselayer(gisidmsg);
  gl::giscloseinputs(gl::gislf);
}

void fvgis_close() {}

// Accepts either the CoordSys text itself or the path of a .mif file to take it from; the
// extension decides. In both cases the projection is stored in upper case together with a trimmed
// form for comparisons, and the two must be changed together.
void fvgis_set_mi_projection(std::string_view setting_in) {
  constexpr std::string_view sub = "fvgis_set_mi_projection";
  const std::string setting = gen_string::trim_right(setting_in);
  std::string folder, name, ext;
  gen_file_mod::fileparts(setting, &folder, &name, &ext);
  if (ext != ".mif") {
    gl::gis_miprojection = string_mod::trimf(gen_string::upper_s(setting));
    // The check text takes the compared form of the CoordSys lines of input layers, so that the
    // same projection written with other blanks or quotes matches.
    gl::gis_miprojectioncheck = gl::miftrimcoordsysline(gl::gis_miprojection);
    return;
  }
  fvlog_mod::message("GIS Projection being extracted from " + setting, "(a)");
  int32_t unit = 0;
  fvfile_mod::fvopen(unit, setting, {"OLD", "", "READ", ""});
  // Nothing has been opened at this point, so there is no unit to close.
  if (fverror_mod::failed(sub)) return;
  bool found = false;
  std::string line;
  // The search ends at the first CoordSys line or when read_line returns a non-zero status. Later
  // CoordSys lines are therefore ignored.
  while (!found && fvfile_mod::read_line(unit, line) == 0) {
    std::string first, rest;
    // Leading blanks are dropped and only the first word is compared, in upper case, so "
    // CoordSys Earth ..." is found while a line that merely mentions the word further on is not.
    gen_string::parse(gen_string::adjustl(line), " ", first, rest);
    if (gen_string::upper_s(first) != "COORDSYS") continue;
    // The whole line is kept, including the word COORDSYS itself.
    gl::gis_miprojection = gen_string::trim_right(gen_string::upper_s(gen_string::adjustl(line)));
    gl::gis_miprojectioncheck = gl::miftrimcoordsysline(gl::gis_miprojection);
    found = true;
  }
  // Closed before the missing line is reported, so the unit is released whether or not the search
  // succeeded.
  fvfile_mod::fvclose(unit);
  if (fverror_mod::failed(sub)) return;
  if (!found) fverror_mod::fverr(sub, "ERROR 2104 - CoordSys line could not be found in \"MI Projection\" .mif file.");
}

// Accepts projection text, a .prj file, or a .shp file whose .prj neighbour is read instead.
// Besides the text, the parsed items are stored in gis_shpprojection_params, so each accepted form
// has to pass the parser.
void fvgis_set_shp_projection(std::string_view setting_in) {
  constexpr std::string_view sub = "fvgis_set_shp_projection";
  std::string file = gen_string::trim_right(setting_in);
  std::string folder, name, ext;
  gen_file_mod::fileparts(file, &folder, &name, &ext);
  if (ext == ".shp") {
    // Folder and name are joined without a separator, so the folder part must still carry its own:
    // "gis/" and "bnd" give "gis/bnd.prj".
    file = folder + name + ".prj";
    ext = ".prj";
  }
  // Neither file type, so the setting is itself the projection text. It is stored before parsing,
  // and a parse failure is reported but does not clear it.
  if (ext != ".prj") {
    const std::string text = string_mod::trimf(gen_string::upper_s(file));
    gl::gis_shpprojectioncheck = text;
    gl::gis_shpprojection = text;
    // Parsed as well, so that input layers are compared item by item with the given text.
    gl::gis_shpprojection_params = gis_base_mod::prjfile{};
    if (!gis_base_mod::parseshpprojection(text, gl::gis_shpprojection_params))
      fverror_mod::fverr(sub, "ERROR ???? - CoordSys line could not be found in \"SHP Projection\" .prj file.");
    return;
  }
  fvlog_mod::message("GIS Projection being extracted from " + file, "(a)");
  int32_t unit = 0;
  fvfile_mod::fvopen(unit, file, {"OLD", "", "READ", ""});
  if (fverror_mod::failed(sub)) return;
  std::vector<std::string> lines;
  std::string line;
  while (fvfile_mod::read_line(unit, line) == 0) lines.push_back(line);
  // The lines are gathered first because the projection text may be spread over several of them.
  // An empty result means the file held no projection and is reported after the file is closed.
  const std::string wkt = gis_base_mod::prj_text(lines);
  const bool have = !wkt.empty();
  if (have) {
    const std::string text = gen_string::upper_s(wkt);
    gl::gis_shpprojectioncheck = text;
    gl::gis_shpprojection_params = gis_base_mod::prjfile{};
    if (!gis_base_mod::parseshpprojection(text, gl::gis_shpprojection_params)) {
      // This path returns early and would bypass the close further down, so the unit is released
      // here.
      fvfile_mod::fvclose(unit);
      fverror_mod::fverr(sub, "ERROR ???? - CoordSys line could not be found in \"SHP Projection\" .prj file.");
      return;
    }
    // Set only once the text has parsed, unlike the comparison text, which is stored before.
    gl::gis_shpprojection = text;
  }
  fvfile_mod::fvclose(unit);
  if (fverror_mod::failed(sub)) return;
  if (!have) fverror_mod::fverr(sub, "ERROR 2104 - CoordSys line could not be found in \"SHP Projection\" .prj file.");
}

// Opens the layer that fvgis_add_message writes to; until this has run, messages are dropped. The
// single column must be in att_ before the layer is opened and its header written.
void fvgis_create_messages(int32_t gis_format) {
  // A second call keeps the open layer, so messages already written are not lost to a reopened
  // file.
  if (gisidmsg > 0) return;
  gis_base_mod::att_type& att = gis_base_mod::att_;
  att.n = 1;
  // The attribute arrays are used from element 1, and n counts the columns in use.
  att.name[1] = "Message";
  att.type[1] = "Char";
  att.width[1] = 200;
  att.nrecords = 0;
  const std::string ext = gis_format == 1 ? ".mif" : gis_format == 2 ? ".shp" : "";
  const std::string file = gen_file_mod::fullfile(fvlog_mod::logdir, gen_string::trim_right(fvglobal_mod::fvc) + "_messages", ext);
  gisidmsg = gl::gisopenlayer(file, "P", "O ", false);
  gl::giswriteheader(gisidmsg);
}

// The conversion is done in the caller's own variables. In an imperial run an x of 30.48 comes
// back as about 100, so passing the same variables again would convert them twice.
void fvgis_add_message(double& x, double& y, std::string_view text) {
  // Returns before the conversion, so x and y keep their model units while the layer is closed.
  if (gisidmsg < 1) return;
  fvgis_detail::to_layer_units(x, y);
  fvgis_detail::write_point_message(gisidmsg, x, y, text);
}

// Templates -----------------------------------------------------------------------------------

namespace {

// One attribute column. In the tables below, width is given for Char columns and is 0 for the
// Float, Integer and Logical ones.
struct column {
  const char* name;
  const char* type;
  int32_t width;
};
// Several keys can share one column list, as SA and ZN do.
struct entry {
  std::vector<const char*> keys;
  std::vector<column> columns;
};

// The table is built on the first call and kept for the rest of the run, so the returned reference
// stays valid. Keys are matched exactly, including case: "messages" and "X1D_Nodes" are not found
// in another spelling. The order of the columns is the order in the written layer.
const std::vector<entry>& catalogue() {
  static const std::vector<entry> table = {
      {{"PO", "LP"}, {{"Type", "Char", 20}, {"Label", "Char", 30}, {"Comment", "Char", 250}}},
      {{"TAB"},
       {{"Source", "Char", 50}, {"Flags", "Char", 8}, {"Column_1", "Char", 20}, {"Column_2", "Char", 20},
        {"Column_3", "Char", 20}, {"Column_4", "Char", 20}, {"Column_5", "Char", 20}, {"Column_6", "Char", 20},
        {"Z_Increment", "Float", 0}, {"Z_Maximum", "Float", 0}}},
      {{"LOC"}, {{"Comment", "Char", 250}}},
      {{"CODE"}, {{"Code", "Integer", 0}}},
      {{"MAT"}, {{"Material", "Integer", 0}}},
      {{"ZLN"}, {{"Elevation", "Float", 0}}},
      {{"ZSH"}, {{"Z", "Float", 0}, {"dZ", "Float", 0}, {"Shape_Width_or_dMax", "Float", 0}, {"Shape_Options", "Char", 20}}},
      {{"ZSHR"},
       {{"Z", "Float", 0}, {"dZ", "Float", 0}, {"Shape_Width_or_dMax", "Float", 0}, {"Shape_Options", "Char", 20},
        {"Route_Name", "Char", 40}, {"Cut_Off_Type", "Char", 40}, {"Cut_Off_Values", "Char", 80}}},
      {{"VZSH"},
       {{"Z", "Float", 0}, {"dZ", "Float", 0}, {"Shape_Width_or_dMax", "Float", 0}, {"Shape_Options", "Char", 20},
        {"Trigger_1", "Char", 20}, {"Trigger_2", "Char", 20}, {"Trigger_Value", "Float", 0}, {"Period", "Float", 0},
        {"Restore_Interval", "Float", 0}, {"Restore_Period", "Float", 0}}},
      {{"FCSH"},
       {{"Invert", "Float", 0}, {"Obvert_or_BC_Height", "Float", 0}, {"Shape_Width_or_dMax", "Float", 0},
        {"Shape_Options", "Char", 20}, {"FC_Type", "Char", 2}, {"pBlockage", "Float", 0},
        {"FLC_or_FLCpm_below_Obv", "Float", 0}, {"FLC_or_FLCpm_above_Obv", "Float", 0}, {"Mannings_n", "Float", 0},
        {"BC_Width", "Float", 0}}},
      {{"LFCSH"},
       {{"Invert", "Float", 0}, {"dZ", "Float", 0}, {"Shape_Width_or_dMax", "Float", 0}, {"Shape_Options", "Char", 20},
        {"L1_Obvert", "Float", 0}, {"L1_pBlockage", "Float", 0}, {"L1_FLC", "Float", 0}, {"L2_Depth", "Float", 0},
        {"L2_pBlockage", "Float", 0}, {"L2_FLC", "Float", 0}, {"L3_Depth", "Float", 0}, {"L3_pBlockage", "Float", 0},
        {"L3_FLC", "Float", 0}, {"Notes", "Char", 40}}},
      {{"LFCSH_PTS"}, {{"Invert", "Float", 0}, {"L1_Obvert", "Float", 0}, {"L2_Depth", "Float", 0}, {"L3_Depth", "Float", 0}}},
      {{"ZLN_ZPT", "ZSH_ZPT"}, {{"dZ", "Float", 0}, {"Elevation", "Float", 0}, {"Source", "Char", 254}}},
      {{"SH_OBJ"}, {{"Source", "Char", 254}}},
      {{"VZSH_ZPT"},
       {{"dZ", "Float", 0}, {"Final_Z", "Float", 0}, {"Type", "Char", 10}, {"Period", "Float", 0},
        {"When", "Char", 100}, {"Reinstate", "Char", 100}, {"Source", "Char", 254}}},
      {{"FCSH_UVPT"},
       {{"FC_Type", "Char", 2}, {"Z_Bed", "Float", 0}, {"Obvert_or_BC_H_or_FD_Depth", "Float", 0},
        {"pBlockage", "Float", 0}, {"FLC_below_Obvert", "Float", 0}, {"FLC_above_Obvert", "Float", 0},
        {"BC_n_or_BD_n", "Float", 0}, {"BC_Width", "Float", 0}, {"Source", "Char", 254}}},
      {{"LFCSH_UVPT"},
       {{"Z_Bed", "Float", 0}, {"L1_Obvert", "Float", 0}, {"L1_pBlockage", "Float", 0}, {"L1_FLC", "Float", 0},
        {"L2_Obvert", "Float", 0}, {"L2_pBlockage", "Float", 0}, {"L2_FLC", "Float", 0}, {"L3_Obvert", "Float", 0},
        {"L3_pBlockage", "Float", 0}, {"L3_FLC", "Float", 0}, {"Source", "Char", 254}}},
      {{"IWL"}, {{"IWL", "Float", 0}}},
      {{"FC"},
       {{"Type", "Char", 2}, {"Invert", "Float", 0}, {"Obvert_or_BC_height", "Float", 0}, {"u_width_factor", "Float", 0},
        {"v_width_factor", "Float", 0}, {"Add_form_loss", "Float", 0}, {"Mannings_n", "Float", 0},
        {"No_walls_or_neg_width", "Float", 0}, {"Blocked_sides", "Char", 10}, {"Invert_2", "Char", 10},
        {"Obvert_2", "Char", 10}, {"Comment", "Char", 250}}},
      {{"GLO"},
       {{"Datafile", "Char", 254}, {"Bottom_Elevation", "Float", 0}, {"Top_Elevation", "Float", 0},
        {"Increment", "Float", 0}}},
      {{"BCC"}, {{"Type", "Char", 2}, {"Flags", "Char", 3}, {"Domain_Name", "Char", 12}, {"Source", "Char", 254}}},
      {{"BC"},
       {{"Type", "Char", 2}, {"Flags", "Char", 3}, {"Name", "Char", 100}, {"f", "Float", 0}, {"d", "Float", 0},
        {"td", "Float", 0}, {"a", "Float", 0}, {"b", "Float", 0}}},
      {{"BCFV"},
       {{"Type", "Char", 2}, {"Flags", "Char", 3}, {"Name", "Char", 100}, {"f", "Float", 0}, {"d", "Float", 0},
        {"td", "Float", 0}, {"a", "Float", 0}, {"b", "Float", 0}, {"SubType", "Integer", 0}}},
      {{"NS"}, {{"ID", "Char", 100}, {"Flags", "Char", 3}}},
      {{"SA", "ZN"}, {{"Name", "Char", 100}}},
      {{"SAC"}, {{"BC_Desc", "Char", 100}, {"BC_Name", "Char", 100}, {"BC_Group", "Char", 100}}},
      {{"SA_RF"},
       {{"Name", "Char", 100}, {"Catchment_Area", "Float", 0}, {"Rain_Gauge_Factor", "Float", 0}, {"IL", "Float", 0},
        {"CL", "Float", 0}}},
      {{"SA_TR"},
       {{"Name", "Char", 100}, {"Trigger_Type", "Char", 40}, {"Trigger_Location", "Char", 40},
        {"Trigger_Value", "Float", 0}}},
      {{"RF"}, {{"Name", "Char", 100}, {"f1", "Float", 0}, {"f2", "Float", 0}}},
      {{"1D_TO_2D"},
       {{"Lowest_ZC_2D", "Float", 0}, {"Z_Bed_1D", "Float", 0}, {"Primary_Node", "Char", 12},
        {"Secondary_Node", "Char", 12}, {"Weight_to_P_Node", "Float", 0}, {"Weight_to_S_Node", "Float", 0},
        {"Type_2D_Link", "Char", 3}, {"Type_1D_Link", "Char", 3}, {"Flags", "Char", 3}, {"Domain_Name", "Char", 12},
        {"fxob", "Float", 0}, {"fyob", "Float", 0}, {"ZC_max", "Float", 0}, {"Use_Sec_Node", "Logical", 0}}},
      {{"2D_TO_2D"},
       {{"ZC", "Float", 0}, {"Z_2D2D_Line", "Float", 0}, {"Primary_Point", "Char", 12}, {"Secondary_Point", "Char", 12},
        {"Weight_to_P", "Float", 0}, {"Weight_to_S", "Float", 0}, {"Flags", "Char", 3}, {"Domain_Name", "Char", 12},
        {"fxob", "Float", 0}, {"fyob", "Float", 0}, {"ZC_max", "Float", 0}, {"Use_ZC_Max", "Logical", 0}}},
      {{"X1D_Nodes"},
       {{"ID", "Char", 12}, {"ID_DS", "Char", 12}, {"X1D_Index", "Integer", 0}, {"Bed_Level", "Float", 0},
        {"Spill_Level", "Float", 0}, {"Junction_Type", "Integer", 0}, {"Unit_Type", "Integer", 0}}},
      {{"X1D_Chans"}, {{"ID", "Char", 12}, {"X1D_Index", "Integer", 0}}},
      {{"HX_CELLS"}, {{"ID", "Integer", 0}}},
      {{"messages"}, {{"Message", "Char", 200}, {"Wiki_Link", "Char", 64}}},
      {{"OZ"}, {{"Not_Used", "Char", 20}}},
      {{"SOIL"}, {{"SoilID", "Integer", 0}}},
      {{"GW"}, {{"Groundwater", "Float", 0}}},
      {{"RL"}, {{"Name", "Char", 32}}},
  };
  return table;
}

// The PO entry of the catalogue with two more columns for the vertical range. fvwr_empty_gis_file
// uses this list, tdwr_empty_gis_file the shorter one.
const std::vector<column> po_columns = {{"Type", "Char", 20},   {"Label", "Char", 30},   {"Comment", "Char", 250},
                                        {"Vert_min", "Float", 0}, {"Vert_max", "Float", 0}};

// Joins prefix, lower-case key, suffix and extension: "gis/2d_", "ZLN", "_empty" and ".MIF" give
// "gis/2d_zln_empty.MIF".
std::string template_name(const std::string& key, std::string_view prefix, std::string_view suffix,
                          std::string_view ext) {
  // The points layer shares the name word of its parent key; its columns still come from its own
  // catalogue entry, because the lookup uses the unchanged key.
  const std::string word = gen_string::lower_s(key == "LFCSH_PTS" ? std::string("LFCSH") : key);
  std::string p = gen_string::trim_right(prefix);
  // The last three characters of the prefix, the length of "2d_", are replaced: "gis/2d_" becomes
  // "gis/0d_". A prefix of three characters or fewer is replaced whole.
  if (key == "RL") p = p.size() > 3 ? p.substr(0, p.size() - 3) + "0d_" : std::string("0d_");
  return p + word + gen_string::trim_right(suffix) + gen_string::trim_right(ext);
}

// Copies the list, counted from 0, into the attribute arrays, counted from 1. Slots beyond n keep
// whatever an earlier layer left there, so n must be set with them. The record count is not
// touched; the callers zero it.
void define(const std::vector<column>& cols) {
  gis_base_mod::att_type& att = gis_base_mod::att_;
  att.n = static_cast<int32_t>(cols.size());
  for (size_t i = 0; i < cols.size(); ++i) {
    att.name[i + 1] = cols[i].name;
    att.type[i + 1] = cols[i].type;
    att.width[i + 1] = cols[i].width;
  }
}

// Relies on define having run, since no columns are passed. The layer is left open and its handle
// given back, so closing it falls to the caller.
void open_template(const std::string& name, std::string_view letters, int32_t& id) {
  id = gl::gisopenlayer(name, letters, "O ", false);
  gl::giswriteheader(id);
}

}  // namespace

// Looks the key up in the catalogue and opens the layer with the columns found. An unknown key is
// reported and leaves id as it was, so callers should set it to 0 beforehand to recognise the
// failure.
void tdwr_empty_gis_file(std::string_view key_in, std::string_view prefix, std::string_view suffix,
                         std::string_view letters, std::string_view ext, int32_t& id) {
  const std::string key = gen_string::trim_right(key_in);
  const std::string name = template_name(key, prefix, suffix, ext);
  gis_base_mod::att_.nrecords = 0;
  for (const entry& e : catalogue())
    for (const char* k : e.keys)
      if (key == k) {
        define(e.columns);
        open_template(name, letters, id);
        return;
      }
  fverror_mod::fverr("tdwr_empty_gis_file", "Should not be here [write_empty_gis_file] - please contact " +
                                                util_config::support_address + ".");
}

void fvwr_empty_gis_file(std::string_view key_in, std::string_view prefix, std::string_view suffix,
                         std::string_view letters, std::string_view ext, int32_t& id) {
  const std::string key = gen_string::trim_right(key_in);
  const std::string name = template_name(key, prefix, suffix, ext);
  gis_base_mod::att_.nrecords = 0;
  // Only the two point-output keys have this layout. Another key is reported and id stays
  // unchanged.
  if (key != "PO" && key != "LP") {
    fverror_mod::fverr("fvwr_empty_gis_file", "Should not be here [write_empty_gis_file] - please contact " +
                                                  util_config::support_address + ".");
    return;
  }
  define(po_columns);
  open_template(name, letters, id);
}

// Each template is opened, filled if needed and closed before the next one, because they share
// att_ and the object record.
void fvgis_write_empty(std::string_view folder_in, std::string_view ext_in) {
  const std::string ext = gen_string::trim_right(ext_in);
  const bool shp = ext == ".SHP";
  if (ext != ".MIF" && !shp) {
    std::cout << std::flush;
    // Ends the whole program with a failure status rather than reporting to the caller; the
    // comparison is exact, so ".shp" in lower case also lands here.
    std::exit(255);
  }
  const std::string folder = gen_string::trim_right(folder_in);
  const std::string p2 = gen_file_mod::fullfile(folder, "2d_"), p3 = gen_file_mod::fullfile(folder, "3d_");
  fvlog_mod::message("Writing empty 2D GIS files...", "(a)");
  gl::gisinitialiseobject(gl::giso_);
  // The object without geometry and the blank attribute line are prepared once and reused for each
  // template.
  gl::giso_.isnone = true;
  // One hundred commas separate 101 empty values, more than enough for the five columns of the
  // widest template in this set.
  gl::att_data = std::string(100, ',');
  struct item {
    const char* key;
    bool po;
    // Points at p2 or p3 above, which must outlive the table.
    const std::string* prefix;
    const char* letters;
  };
  // The po flag selects the writer with the vertical range. The first item becomes "3d_po" plus
  // "_empty" and the extension, the others start with "2d_".
  const item items[] = {{"PO", true, &p3, "P"},   {"NS", false, &p2, "L"}, {"MAT", false, &p2, "R"},
                        {"SA", false, &p2, "PR"}, {"ZN", false, &p2, "R"}, {"ZLN", false, &p2, "PLR"}};
  for (const item& it : items) {
    int32_t id = 0;
    if (it.po) fvwr_empty_gis_file(it.key, *it.prefix, "_empty", it.letters, ext, id);
    else tdwr_empty_gis_file(it.key, *it.prefix, "_empty", it.letters, ext, id);
    // A template that could not be opened ends the set; those already written stay, and the
    // finishing message is not logged.
    if (id < 1) return;
    // A Shapefile template receives one empty object with one blank record, while a MIF template
    // consists of its header alone.
    if (shp) {
      gl::giswriteobject(id, gl::giso_);
      gl::giswriterecord(id, gl::giso_);
    }
    gl::giscloselayer(id);
  }
  fvlog_mod::message("...Finished writing empty 2D GIS files.", "(a)");
}

}  // namespace fvgis_mod
