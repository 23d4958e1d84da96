// The GIS layer interface: a table of 100 layer slots holding Shapefile sets (.shp, .shx, .dbf,
// .prj per geometry group) or MapInfo MIF/MID pairs, opened for input or output; their headers,
// objects and attribute records; the layer-name list behind the MapInfo workspace, the QGIS
// project and the input-layer list of a run; located messages.
//
// A layer handle is the slot number 1..100 (0: none).  Input layers are read with
//   id = gisopenlayer(file, "", "I ", false); gisreadheader(id);
//   while (!gisfinished(id)) { if (!gisobjecttype(id, giso_)) continue;
//     if (!gisreadrecord(id, giso_, text)) continue; gisreadobject(id, giso_, x, y, ...); }
//   giscloselayer(id);
// output layers by filling gis_base_mod::att_, gisopenlayer(file, "PLR", "O ", false),
// giswriteheader, then giswriteobject + giswriterecord per object from giso_, xgis/ygis/ngis and
// att_data, and giscloselayer.
//
// A fatal problem is reported as a numbered message and ends the process through exits(), which
// closes the open layers first: these routines never return with an error.  Files go through the
// older file layer (util/entex.hpp), which must have been set up (enters).  Module state,
// unlocked: one thread, during set-up and at the end of a run.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "gis/gis_base_mod.hpp"

namespace gis_link_mod {

constexpr int32_t max_layers = 100;
constexpr int32_t max_listed = 1000;
constexpr int32_t max_vertices = 100000;  ///< size of xgis, ygis
constexpr int32_t max_parts = 10000;      ///< size of gisobject::parts

/// One object of a layer: its kind, part structure and kind name.
///
/// Reading: nparts is the part count of a shapefile polyline (parts(1..nparts+1) its 0-based part
/// starts and point count), the section count of a MIF multiple polyline, the point count of a
/// multipoint; nrings the ring count of a region, whose parts(k) is the index of ring k's last
/// file vertex in the stored form (each ring followed by a copy of its second vertex).
/// Writing: nparts is the part count and parts(i) the 1-based start vertex of part i.
struct gisobject {
  bool isnone = false, ispoint = false, isline = false, ispline = false, isplinemulti = false, isregion = false;
  bool isellipse = false, isrect = false, isroundrect = false, isother = false, isarc = false;
  bool iscenter = false, istext = false, ismultipoint = false;
  bool done = false;  ///< the coordinates were read completely
  int32_t nparts = 1;
  int32_t nrings = 1;
  std::vector<int32_t> parts = std::vector<int32_t>(max_parts + 2, 0);  ///< 1-based
  std::string kindname;
};

/// One geometry group of a Shapefile layer.  Input uses group 1 only.
struct shp_set {
  int32_t shp = 0;    ///< .shp unit (input: read; output: written)
  int32_t shpbe = 0;  ///< kept for the record layout; the one binary unit serves both byte orders
  int32_t shx = 0;    ///< .shx unit
  int32_t shxbe = 0;  ///< input: above 0 exactly when the layer has an index (the .shx unit)
  int32_t prj = 0;
  int32_t filecode = 0, filelength = 0, version = 0, shapetype = 0;
  int32_t lasttype = 0;  ///< shape type of the current (input) or last written (output) record
  int32_t nrec = 0;      ///< output: records written
  int32_t offset = 0;    ///< output: offset of the next record [16-bit words]
  int64_t next = 0;      ///< input: byte offset of the next record header (sequential reading)
  int32_t qgs_type = 0;  ///< geometry code handed to the QGIS writer
  double xmin = 0.0, ymin = 0.0, xmax = -1.0, ymax = -1.0;
};

/// The attribute table of one geometry group.
struct dbf_table {
  int32_t unit = 0;
  int32_t nrec_header = 0;  ///< record count stated in the header
  int32_t nrec = 0;         ///< records read or written since the header
  int32_t nfield = 0;
  int32_t reclen = 0;       ///< sum of the field widths (deletion byte excluded)
  int32_t header_length = 0;
  std::array<int32_t, 256> width{};  ///< 1-based
  std::array<int32_t, 256> decimals{};
  std::array<std::string, 256> name{};
  std::array<char, 256> type{};
};

/// The MapInfo state of a slot.
struct mif_slot {
  std::string line, rest;  ///< last line read; the text after its keyword
  int32_t mif = 0, mid = 0;
  std::string style1, style2;  ///< lines written after each object (located messages)
  int32_t nfield = 0;
  int32_t qgs_type = 0;  ///< 0 unknown, 1 points, 3 lines, 5 regions
  std::array<std::string, 257> name{};  ///< 1-based column names
  std::array<std::string, 257> type{};  ///< 1-based column type texts
};

struct gisa_type {
  std::string name;
  std::string type;
};

// Layer table (index 1..100; element 0 unused) -------------------------------------------------
extern std::array<bool, max_layers + 1> gisid_in_use;
extern std::array<std::string, max_layers + 1> gisid_fname;
extern std::array<int32_t, max_layers + 1> gisformat;  ///< 0 free, 1 MapInfo, 2 Shapefile
extern std::array<bool, max_layers + 1> giso;          ///< opened for output
extern std::array<int32_t, max_layers + 1> gisilayer;
extern std::array<bool, max_layers + 1> gisfinished;
extern std::array<int32_t, max_layers + 1> gisnobjects;
extern std::array<std::array<shp_set, 4>, max_layers + 1> shp_;    ///< [id][group 1..3]
extern std::array<std::array<dbf_table, 4>, max_layers + 1> dbf_;  ///< [id][group 1..3]
extern std::array<mif_slot, max_layers + 1> mif_;

// Layer-name list (1-based) ----------------------------------------------------------------------
extern int32_t gisnlayer;
extern std::array<std::string, max_listed + 1> gislayer;
extern std::array<int32_t, max_listed + 1> gislayerinfo;  ///< -1/-3 when listed, 1/3 once in the project
extern std::array<bool, max_listed + 1> gislayerinqgs;

// Common units and settings ----------------------------------------------------------------------
extern int32_t gislf;  ///< 1 or more: GIS lines also go to the run log
extern int32_t gisfwor, gisfqgs, gisfmif, gisfmid;
extern bool worrelpath, qgsrelpath;
extern int32_t prjcompare_method;  ///< 2: parsed comparison of .prj texts; otherwise text comparison
extern std::string gis_miprojection, gis_shpprojection;
extern std::string gis_miprojectioncheck, gis_shpprojectioncheck;
extern gis_base_mod::prjfile gis_shpprojection_params;
extern bool gispc_ignore_bounds, gis_check_save_date, gis_check_save_error;
extern std::string gis_check_save_ext, gis_out_ext;
extern int32_t gis_warn_level;
extern bool gis_unsupported_error;
extern const std::string gis_link_mod_vers;

// Current object ----------------------------------------------------------------------------------
extern gisobject giso_, gisoc_;
extern std::vector<double> xgis, ygis;  ///< 1-based, max_vertices
extern int32_t ngis;
extern std::string att_data;    ///< attribute text of the current record (1000 characters)
extern std::string att_data_l;  ///< long attribute text (100,000 characters)
extern gisa_type gisa_;

// Start, slots, objects, closing ----------------------------------------------------------------

/// Start the table: every slot free, settings cleared, and the workspace "<base>.wor" and QGIS
/// project "<base>.qgs" opened when base is not blank (the input-layer list only with a list base
/// and gis_out_ext ".mif").
void gisinitialise(int32_t lf, std::string_view title, std::string_view base, std::string_view listbase);
void gisinitialiselayer(int32_t id);
void gisinitialiseobject(gisobject& obj);
/// Complete an output layer, close its files, free the slot and set id to 0.
void giscloselayer(int32_t& id);
void giscloseunclosedlayers(bool& anyclosed);
/// Finish the workspace, the input-layer list and the QGIS project (a second call does nothing).
void giscloseinputs(int32_t lf);
/// The premature exit of the layer system: close every open layer, finish the project files,
/// then the older file layer's premature exit.
[[noreturn]] void exits();

// Opening -------------------------------------------------------------------------------------

/// 1 MapInfo, 2 Shapefile, -1 attribute table alone; ends the run for another extension.
int32_t gisgetformat(std::string_view ext, bool attribute_table);
int32_t gisopenlayer(std::string_view file, std::string_view letters, std::string_view mode, bool attribute_table);
bool shpopenfiles(std::string_view file, std::string_view letters, dbf_table& dbf, shp_set& shp,
                  std::string_view mode, bool attribute_table);
void mifopenfiles(std::string_view file, int32_t& mif, int32_t& mid, std::string_view mode, bool attribute_table);
std::string shpextractprojection(std::string_view text);
std::string mifreadcoordsysline2(int32_t unit);
std::string miftrimcoordsysline(std::string_view text);
std::string mifcoordsyslineremovebounds(std::string_view text);

// Headers ---------------------------------------------------------------------------------------

void shpreadheader(int32_t unit, int32_t& filecode, int32_t& filelength, int32_t& version, int32_t& shapetype,
                   double& xmin, double& ymin, double& xmax, double& ymax);
void shpwriteheader(shp_set& shp, int32_t unit);
void dbfwriteheader(const gis_base_mod::att_type& att, dbf_table& dbf);
void dbfreadheader(dbf_table& dbf);
void mifwriteheader(const gis_base_mod::att_type& att, int32_t mif, int32_t mid);
void mifreadheader(mif_slot& mif);
void gisreadheader(int32_t id);
void giswriteheader(int32_t id);
int32_t gisnumberattributes(int32_t id);
void gisgotobeginningofdata(int32_t id);
void mifgotobeginningofdata(int32_t mif, int32_t mid);

// Reading -----------------------------------------------------------------------------------------

/// Kind of the next object into obj (reset first); false when there is none.
bool gisobjecttype(int32_t id, gisobject& obj);
/// Vertices of the current object (1-based into x, y) and its label point; for a multi-part
/// shapefile polyline one part per call.
void gisreadobject(int32_t id, gisobject& obj, std::span<double> x, std::span<double> y, int32_t maxn, int32_t& n,
                   double& xc, double& yc, float& angle, float& length, bool readall);
/// The attribute record of the current object as one line: values separated by commas, text
/// values in double quotes; false when the object has no record (a deleted DBF row, the end).
bool gisreadrecord(int32_t id, const gisobject& obj, std::string& text);
bool dbfreadrecord(dbf_table& dbf, bool& finished, std::string& text);
bool gisgotobeginningofattributes(int32_t id, int32_t& ncol);
void gisreadattributedefinition(int32_t id);
int32_t gisnumberrecords(int32_t id);

// Writing -----------------------------------------------------------------------------------------

void giswriteobject(int32_t id, gisobject& obj);
void shpwriteobject(gisobject& obj, shp_set& shp);
void mifwriteobject(const gisobject& obj, int32_t unit, std::string_view style1, std::string_view style2);
void giswriterecord(int32_t id, const gisobject& obj);
void dbfwriterecord(dbf_table& dbf);
void giswriterecordlarge(int32_t id, const gisobject& obj);
void dbfwriterecordlarge(dbf_table& dbf);
/// Final lengths, counts and boxes of an output layer's headers.
void giswriteeof(int32_t id);
/// The layer's map layer in the QGIS project, on its first object.
void giswriteqgslayer(int32_t id, int32_t shapetype, bool input);

// Messages and helpers ------------------------------------------------------------------------

/// Show the numbered message held in dmessages_mod::dtext, located at (x, y); -99 only passes
/// it to the message layer and clears it.
void dmessagexy(int32_t blank_lines, double x, double& y);
/// The first CoordSys line of a .mif file, or the NonEarth default.
std::string mifreadcoordsysline(std::string_view fname);
/// Turn a region of the stored reading form into the writing form (ring starts, no extra vertices).
void giscorrectregionforwriting(gisobject& obj);
/// Copy the lines of an open .mif file, from its start up to before the first line holding
/// "Columns" (any case), to an open text unit, without trailing blanks.
void mifcopyheader(int32_t inunit, int32_t outunit);
/// Pass every row of an open messages CSV file (number, class, x, y, text, value, ...) on to the
/// GIS message layer without showing it; a row that does not read ends the pass with WARNING 0300.
void dmessage_csv_to_gis(int32_t unit);

// Projection records ----------------------------------------------------------------------------
// Call the two readers below qualified: unqualified, the gis_base_mod ones of the same arguments
// are found beside them.

using gis_base_mod::deallocprojectionatt;
using gis_base_mod::issameshpprjatt;
/// Store the value of one .prj keyword into prj with readprojectionattvalue below.
void assignprojectionattribute(std::string_view keyword, std::string_view value, bool geographic, int32_t index,
                               gis_base_mod::prjfile& prj);
/// Split value at every comma (quoted ones too) into the element's name and numbers; the loaded
/// flag is neither tested nor set.  A value that does not read so ends the run.
void readprojectionattvalue(std::string_view value, gis_base_mod::prjparam& entry);
/// Reset prj for n parameters; ends the run with ERROR 0184 when the list cannot be had.
void initialiseprojection(int32_t n, gis_base_mod::prjfile& prj);

}  // namespace gis_link_mod
