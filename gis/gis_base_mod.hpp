// Attribute definitions of the next output layer, and the projection records of shapefile .prj
// texts: parsing a WKT line into its elements and comparing two of them element by element.
//
// Module state, unlocked: the GIS layers run on one thread during set-up and at the end of a run.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace gis_base_mod {

/// Column definitions for the header of the next layer written.  Type words are compared in
/// capitals by the DBF writer ("CHAR...", "LOGICAL", "FLOAT", "INTEGER", "DECIMAL") and written as
/// they stand into a MIF header.
struct att_type {
  int32_t n = 0;                          ///< number of attributes (1..255 for a DBF table)
  std::array<int32_t, 257> width{};       ///< width of CHAR and DECIMAL attributes, else 0 (1-based)
  std::array<std::string, 257> name{};    ///< attribute names (32 characters)
  std::array<std::string, 257> type{};    ///< type words (24 characters)
  int32_t nrecords = 0;                   ///< record count put into a new DBF header
};
extern att_type att_;

/// A projection mismatch of an input layer ends the run (true) or is a warning (false).
extern bool gispc_error;

/// One element of a .prj text: its name and the numbers after it.
struct prjparam {
  std::string name = "NONE";
  int32_t n = 0;
  bool loaded = false;
  std::vector<double> values;
};

struct datum_type {
  std::string name = "NONE";  ///< raw text of the DATUM value, quotes included
  prjparam spheroid;
};

struct geogcs_type {
  std::string name = "NONE";  ///< raw text of the GEOGCS value, quotes included
  datum_type datum;
  prjparam primem;
  prjparam unit;              ///< the angular unit
};

/// A parsed .prj text.  A fresh record is unparsed (valid false, every name "NONE").
struct prjfile {
  std::string projcs = "NONE";
  geogcs_type geogcs;
  prjparam projection;
  int32_t nparameters = 0;
  std::vector<prjparam> parameters;  ///< 0-based storage of PARAMETER 1..nparameters
  prjparam unit;                     ///< the linear unit
  bool valid = false;
};

/// The WKT text of the lines of a .prj file: every line without its surrounding blanks, joined.
/// A .prj holds one line as a shapefile writer leaves it, but tools that print WKT for people
/// (gdalsrsinfo) begin with an empty line and spread the elements over indented lines.
std::string prj_text(const std::vector<std::string>& lines);
/// Parse a WKT text into a fresh record; false on a repeated element (ERROR 0625 is reported).
bool parseshpprojection(std::string_view text, prjfile& prj);
/// Reset the record for count parameters; false, after ERROR 0184, when the list cannot be had.
bool initialiseprojection(int32_t count, prjfile& prj);
/// The same reset without a message.
bool resetprojection(int32_t count, prjfile& prj);
/// Store the value of one keyword; false only when reading an element's value failed.
bool assignprojectionattribute(std::string_view keyword, std::string_view value, bool geographic, int32_t index,
                               prjfile& prj);
/// The keyword's name field takes the value (PROJCS, GEOGCS, DATUM; nullptr returned), or the
/// element that is to read it is returned (nullptr for another keyword or PARAMETER index below 1).
prjparam* projectionattributeentry(std::string_view keyword, std::string_view value, bool geographic,
                                   int32_t index, prjfile& prj);
/// Split value at its commas outside double quotes into the element's name and numbers.
bool readprojectionattvalue(std::string_view value, prjparam& att);
/// Both valid and describing the same system (parameters may stand in another order).
bool issameshpprojection(const prjfile& a, const prjfile& b);
/// Same name (string_mod::asame), same count, every number equal within 2 epsilon relative.
bool issameshpprjatt(const prjparam& a, const prjparam& b);
void finishedshpproject(prjfile& prj);
void deallocprojectionatt(prjparam& att);

/// Compared form of a MapInfo CoordSys line: capitals, no blanks, tabs or quotes.
std::string mitrimcoordsysline(std::string_view text);

/// Envelope of the model; the widening routines have no caller in the program.
struct envelope_type {
  bool set = false;
  double xmin = 9.0e29f, xmax = -9.0e29f, ymin = 9.0e29f, ymax = -9.0e29f;
};
extern envelope_type gismodelenvelope;
void gisupdateevelope2d(double x0, double y0, double sx, double sy, int32_t jend, int32_t jstart, int32_t iend,
                        int32_t istart);
void gisupdateevelope1d(double xmin, double xmax, double ymin, double ymax);

}  // namespace gis_base_mod
