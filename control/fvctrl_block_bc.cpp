// BC blocks: the header line BC == type, header values (one of the header forms below), the body
// keys of the boundary record, and BC DEFAULT UPDATE DT.
//
// The reader keeps the type keyword as text; the boundary-condition subsystem turns it into its
// type code, locates the boundary and reads its files.  Some header types switch run-wide
// physics on (wind, pressure, rain, snow, waves, surface-temperature relaxation, transport), and
// a coupled-wave header takes the next grid definition (numbered together with the GRID
// DEFINITION blocks, in file order) and asks the wave plug-in for its grid.
#include <array>

#include "control/fvctrl_blocks.hpp"
#include "foundation/fverror_mod.hpp"
#include "foundation/gen_string.hpp"
#include "foundation/util_gen_mod_time.hpp"
#include "plugins/include/ravlenfv_external_plugin.h"

namespace fvctrl_reader {

// A replaceable pointer, not a direct call: wave_coupled_header reaches the plug-in only through
// it, so assigning another function of the same signature changes where the grid geometry comes
// from. It has to be set before the header line is read.
wave_geom_fn wave_geometry = &ravlenfv_get_extern_wave_geom;

namespace {

using fvctrl_type::boundary;

constexpr size_t id_len = 30;
// The type is cut to this length before it is looked up, so a longer name in the table could not
// be matched. The longest one now, SURF_TEMP_GRID, has 14 characters.
constexpr size_t type_len = 15;
constexpr size_t header_len = 80;
// bc_nodestrings checks the count against this limit alone and then indexes the boundary's array,
// so the array must hold at least this many ids.
constexpr size_t max_bc_nodestrings = 100;
constexpr int32_t log_unit = 100;  // the run log, as the plug-ins know it

// The layouts of the text after the type. The switch in process_bc_line has no default, so a new
// layout needs its own case there; without one the block would open with only the type echoed and
// the rest of the line unread.
enum class form {
  id_only,
  id_slope,
  id_file,
  file_only,
  point,
  polygon,
  moving,
  grid,
  wave,
  wave_coupled,
  transport
};

// A header type: its form and the run-wide switches it sets.
struct header_type {
  std::string_view name;
  form shape;
  // Pointers to members of fvctrl, so a table row can name the settings it turns on. Places not
  // given are null and process_bc_line skips them; WAVE_COUPLED fills all three, and a fourth
  // would need a larger array.
  std::array<bool fvctrl::*, 3> switches{};
};

// Built on the first call and kept until the program ends, which is why find_type may hand out
// pointers to its rows.
const std::vector<header_type>& header_types() {
  using F = fvctrl;
  static const std::vector<header_type> t = {
      {"RS", form::id_only},
      {"RNS", form::id_only},
      {"ZG", form::id_only},
      {"QN", form::id_slope},
      {"WL", form::id_file},
      {"WLNR", form::id_file},
      {"Q", form::id_file},
      {"WLS", form::id_file},
      {"OBC", form::id_file},
      {"SCALAR", form::id_file},
      {"OBC_PROF", form::id_file},
      {"SCALAR_PROF", form::id_file},
      {"WL_CURT", form::id_file},
      {"OBC_CURT", form::id_file},
      {"SCALAR_CURT", form::id_file},
      {"HQ", form::id_file},
      {"W10", form::file_only, {&F::incl_wind}},
      {"PRECIP", form::file_only, {&F::incl_precip}},
      {"AIR_TEMP", form::file_only},
      {"REL_HUM", form::file_only},
      {"SW_RAD", form::file_only},
      {"LW_RAD", form::file_only},
      {"CLOUD", form::file_only},
      {"LW_NET", form::file_only},
      {"SURF_TEMP", form::file_only, {&F::incl_surf_temp_relax}},
      {"SNOW", form::file_only, {&F::incl_snow}},
      {"QG", form::file_only},
      {"QC", form::point},
      {"FC", form::point},
      {"FB", form::point},
      {"CP", form::point},
      {"FORCE", form::point},
      {"TKE", form::point},
      {"QC_POLY", form::polygon},
      {"FC_POLY", form::polygon},
      {"FB_POLY", form::polygon},
      {"CP_POLY", form::polygon},
      {"FORCE_POLY", form::polygon},
      {"TKE_POLY", form::polygon},
      {"QCM", form::moving},
      {"FCM", form::moving},
      {"FBM", form::moving},
      {"FORCEM", form::moving},
      {"TKEM", form::moving},
      {"CYC_HOLLAND", form::file_only, {&F::incl_wind, &F::incl_mslp}},
      {"WAVE", form::wave, {&F::incl_wave, &F::incl_wvstr}},
      {"WAVE_COUPLED", form::wave_coupled, {&F::incl_wave, &F::wave_coupled, &F::incl_wvstr}},
      {"W10_GRID", form::grid, {&F::incl_wind}},
      {"MSLP_GRID", form::grid, {&F::incl_mslp}},
      {"PRECIP_GRID", form::grid, {&F::incl_precip}},
      {"AIR_TEMP_GRID", form::grid},
      {"REL_HUM_GRID", form::grid},
      {"SW_RAD_GRID", form::grid},
      {"LW_RAD_GRID", form::grid},
      {"CLOUD_GRID", form::grid},
      {"LW_NET_GRID", form::grid},
      {"SURF_TEMP_GRID", form::grid, {&F::incl_surf_temp_relax}},
      {"SNOW_GRID", form::grid, {&F::incl_snow}},
      {"OBC_GRID", form::grid},
      {"HD_GRID", form::grid},
      {"QC_GRID", form::grid},
      {"FC_GRID", form::grid},
      {"TRANSPORT", form::transport, {&F::transport_mode}},
  };
  return t;
}

// The comparison is exact and case-sensitive; bc_header upper-cases the type first, so "wl" in the
// file finds WL. Null means unknown, which includes the empty type left by an unreadable header.
const header_type* find_type(std::string_view name) {
  for (const header_type& h : header_types()) {
    if (h.name == name) return &h;
  }
  return nullptr;
}

constexpr std::string_view timeseries_msg = "Expecting timeseries filename on bc line";

// A nodestring, cell or polygon id: the text trimmed, its first 30 characters.
std::optional<std::string> header_id(reader& r, std::string_view text, std::string_view msg) {
  // Trimming comes before cutting, so leading blanks do not use up the 30 characters. Ids that
  // differ only after the 30th character become the same id.
  std::string id = gen_string::fit(gen_string::strtrim(text), id_len);
  if (id.empty()) {
    // A blank id is reported here and the callers then leave the boundary's id as it was, so they
    // add no message of their own.
    r.error_on_line(msg);
    return std::nullopt;
  }
  return id;
}

// The text after the n-th comma; empty when there are fewer.
std::string after_commas(std::string_view text, int n) {
  // k is the position just after the last comma found. For "10.5, 20.5, flow.csv" and n = 2 it
  // goes 0, 5, 11, and the result is " flow.csv" with its leading blank.
  size_t k = 0;
  for (int i = 0; i < n; ++i) {
    k = text.find(',', k);
    if (k == std::string_view::npos) return {};
    // When the comma is the last character, k equals the length of the text; substr accepts that
    // and gives an empty string.
    ++k;
  }
  return std::string(text.substr(k));
}

// Point headers: a position x, y and the file, or a cell id and the file.
void point_header(reader& r, boundary& b, const std::string& rest, std::vector<std::string>& echo) {
  // The position is read into a copy, so a line that turns out to hold an id cannot leave half a
  // position in the boundary.
  std::array<double, 2> xy = b.coordinates;
  // Coordinates are tried first, and the text is taken as a cell id only when two numbers cannot
  // be read. "12, flow.csv" fails on the second value and goes on to the id form below.
  if (r.read_from(rest, {xy[0], xy[1]})) {
    b.coordinates = xy;
    echo.push_back(gen_string::dbl2str_s(xy[0]));
    echo.push_back(gen_string::dbl2str_s(xy[1]));
    // Everything after the second comma is handed on as the file name, unlike the id form, which
    // stops at the next comma.
    if (auto f = block_file(r, after_commas(rest, 2), timeseries_msg)) b.file = *f;
    echo.push_back(b.file);
    return;
  }
  std::string token, remain, file, unused;
  gen_string::parse(rest, ",", token, remain);
  if (auto id = header_id(r, token, "Error reading bc id/coordinates on line")) b.id = *id;
  gen_string::parse(remain, ",", file, unused);  // text after a further comma is ignored
  if (auto f = block_file(r, file, timeseries_msg)) b.file = *f;
  // Id and file go in as one item, so the log has no blank between them: type QC, id 12 and file
  // flow.csv give "QC, 12,flow.csv".
  echo.push_back(b.id + "," + b.file);
}

// A coupled-wave header: the next grid definition, filled by the wave plug-in from the wave
// model's input file.
void wave_coupled_header(reader& r, boundary& b, const std::string& rest, std::vector<std::string>& echo) {
  // The geometry below is written straight into this grid definition. When none is handed out, the
  // boundary keeps its type but gets no id or file.
  fvgrid_type::fvgridspecs* g = next_input(r.ctrl.grid_specs, r.blocks.igrid, "grid definition");
  if (!g) return;
  // The number is taken after next_input, so it belongs to the grid just opened: with igrid at 3
  // the id is "grid_3". The grid gets the same text as its label below, which ties the two
  // together.
  b.id = "grid_" + gen_string::int2str_s(r.blocks.igrid);
  if (auto f = block_file(r, rest, "Expecting wave model input filename on line")) {
    b.file = *f;
    const int32_t unit = log_unit;
    // Given a value before the call, so that it is defined even if the plug-in does not write it.
    int32_t status = RAVLENFV_FALSE;
    // The name goes out as a fixed-width field with its length as the last argument, in the manner
    // of Fortran character arguments. The string has to live until the call returns, hence the
    // named local.
    const std::string field = gen_string::pad(b.file, fvctrl_type::file_len);
    wave_geometry(&unit, field.data(), &g->x0, &g->y0, &g->angle, &g->dx, &g->dy, &g->nx, &g->ny, &status,
                  field.size());
    // Only the lowest bit counts: 1 and -1 both mean an error, 0 and 2 do not.
    if ((status & 1) != 0) r.error_on_line("Error processing external wave geometry on line");
  }
  // From here on the fields are set even if the file name was missing or the plug-in reported an
  // error, so the grid still has its label and type while reading goes on. The wave file name
  // stays with the boundary, and the grid's own file is cleared because its geometry does not come
  // from a grid file.
  g->label = b.id;
  g->file.clear();
  g->grid_type = 2;
  g->nodes_to_grid_map = true;
  echo.push_back(b.file);
}

// process_bc_line: the header after its type, read by the type's form; the block opens whatever
// the header held.
void process_bc_line(reader& r, boundary& b, const std::string& rest) {
  const header_type* h = find_type(b.type);
  if (!h) {
    r.error_on_line("Unrecognised boundary condition type on line");
    // An unknown type opens the block too, so that the body lines and END BC that follow can be
    // read as part of this boundary. No run-wide switch is touched.
    r.blocks.bc = true;
    return;
  }
  // The switches are set before the rest of the line is read, so a header with a bad id or file
  // name still turns them on. Nothing here turns them off again: one boundary of the type is
  // enough for the whole run.
  for (bool fvctrl::*s : h->switches) {
    if (s) r.ctrl.*s = true;
  }
  // The pieces of the log line: each form adds its own after the type, and they are joined at the
  // end.
  std::vector<std::string> echo = {b.type};
  std::string token, remain;
  // Splits at the first comma for the forms that start with an id or label: "ns1, flow.csv" gives
  // "ns1" and " flow.csv". Forms without one read the unsplit rest instead.
  gen_string::parse(rest, ",", token, remain);
  switch (h->shape) {
    case form::id_only:
      // The whole rest is the id, commas included: "ns1, extra" is stored as one id.
      if (auto id = header_id(r, rest, "Error reading bc nodestring id on line")) b.id = *id;
      echo.push_back(b.id);
      break;
    case form::id_slope:
      if (auto id = header_id(r, token, "Error reading bc nodestring id on line")) b.id = *id;
      if (!read_one(r, remain, b.parameters[0])) r.error_on_line("Error reading QN bc slope value on line");
      echo.push_back(b.id);
      echo.push_back(real_text(b.parameters[0]));
      break;
    case form::id_file:
    // Polygon headers are laid out like nodestring headers; only the error message differs.
    case form::polygon:
      if (auto id = header_id(r, token,
                              h->shape == form::polygon ? "Error reading bc polygon id on line"
                                                        : "Error reading bc nodestring id on line")) {
        b.id = *id;
      }
      if (auto f = block_file(r, remain, timeseries_msg)) b.file = *f;
      echo.push_back(b.id);
      echo.push_back(b.file);
      break;
    case form::file_only:
    case form::moving:
      if (auto f = block_file(r, rest, timeseries_msg)) b.file = *f;
      // Keeps the id's place in the log line empty, as in "QCM, , flow.csv".
      if (h->shape == form::moving) echo.push_back("");  // no id
      echo.push_back(b.file);
      break;
    case form::point:
      point_header(r, b, rest, echo);
      break;
    case form::grid:
    case form::wave:
      if (auto label = read_word(r, token)) {
        // Labels are stored in upper case, as GRID DEFINITION LABEL stores them, while nodestring,
        // cell and polygon ids keep the case they were written in.
        b.id = gen_string::upper_s(gen_string::fit(*label, id_len));
      } else {
        r.error_on_line("Error reading bc grid id/label on line");
      }
      if (auto f = block_file(r, remain,
                              h->shape == form::wave ? "Expecting wave input filename on line"
                                                     : "Expecting gridded input filename on bc line")) {
        b.file = *f;
      }
      echo.push_back(b.id);
      echo.push_back(b.file);
      break;
    case form::wave_coupled:
      wave_coupled_header(r, b, rest, echo);
      // The one way out of this function that leaves the block unopened: with the error status
      // set, neither the echo nor the flag below is reached. The status belongs to the whole
      // program, so the test does not tell which step set it.
      if (fverror_mod::errstat.load()) return;
      break;
    case form::transport:
      if (auto f = block_file(r, rest, "Expecting transport filename on bc line")) b.file = *f;
      // The update step is reset while the header is read, so a BC UPDATE DT line in the body,
      // which comes later, can still replace it.
      b.bc_update_dt = 0.0f;
      // Replaces the list instead of adding to it, so the log line of a transport header shows the
      // file without the type.
      echo = {b.file};
      break;
  }
  r.echo("BC", join(echo, ", "));
  r.blocks.bc = true;
}

// The BC header: the type is the text before the first comma.
void bc_header(reader& r) {
  boundary* b = next_input(r.ctrl.boundary, r.blocks.ibc, "BC header");
  if (!b) return;
  // Recorded before the line is parsed, so the position is kept even when the header is bad.
  b->header_at = r.where();
  const size_t comma = r.value.find(',');
  std::string type;
  // The comma is required even for a valid type. Without it the type is cleared, and
  // process_bc_line then reports an unrecognised type as well and opens the block.
  if (comma == std::string::npos || !r.read_from(std::string_view(r.value).substr(0, comma), {type})) {
    r.error_on_line("Error reading bc on line");
    type.clear();
  }
  b->type = gen_string::upper_s(gen_string::fit(type, type_len));
  // Without a comma the whole value is passed on, but it is not read: the cleared type matches no
  // row and process_bc_line returns first.
  process_bc_line(r, *b, comma == std::string::npos ? r.value : r.value.substr(comma + 1));
}

// Body keys ------------------------------------------------------------------------------------

void bc_reals(reader& r, std::array<float, 100>& field, std::string_view label, std::string_view msg,
              std::string_view what) {
  // n is the number of values on the line. Only these are echoed, not the rest of the 100 places,
  // and a failed list is not echoed.
  if (auto n = read_comma_list<float>(r, field, msg, what)) {
    r.echo(label, join_reals(std::span<const float>(field).first(*n), ","));
  }
}

void bc_flags(reader& r, boundary& b) {
  std::array<int32_t, 100> v;
  // Starts from the present flags, so a place the list reader does not write keeps its flag when
  // the values are copied back.
  for (size_t i = 0; i < v.size(); ++i) v[i] = b.bc_flag[i] ? 1 : 0;
  const auto n = read_comma_list<int32_t>(r, v, "Error reading bc flag on line", "bc flags");
  if (!n) return;
  std::vector<std::string> shown;
  for (size_t i = 0; i < *n; ++i) {
    // The values are checked in one pass and stored in a second, so "1,0,2" is reported and
    // changes no flag.
    if (v[i] != 0 && v[i] != 1) {
      r.error_on_line("Error reading bc flag on line");
      return;
    }
    shown.push_back(v[i] == 1 ? "1" : "0");
  }
  for (size_t i = 0; i < *n; ++i) b.bc_flag[i] = v[i] == 1;
  r.echo("  BC FLAG", join(shown, ","));
}

// The header names of the boundary's data columns; a second line replaces the whole list.
void bc_header_names(reader& r, boundary& b) {
  const std::vector<std::string> names = comma_pieces(r.value);
  if (names.size() > b.bc_header.size()) {
    report_too_many(r, "bc header names", b.bc_header.size());
    return;
  }
  // A single empty piece means the line has no value at all. Empty names inside a list are
  // accepted, because the place in the list decides the column: "TIME,,Q" leaves the second name
  // empty.
  if (names.size() == 1 && names[0].empty()) {
    r.error_on_line("Error reading bc header on line");
    return;
  }
  // Cleared only after the checks above, so a rejected line keeps the earlier names, and a shorter
  // list leaves none of a longer one behind.
  b.bc_header.fill("");
  for (size_t k = 0; k < names.size(); ++k) b.bc_header[k] = gen_string::fit(names[k], header_len);
  r.echo("  BC HEADER", join(names, ","));
}

void bc_nodestrings(reader& r, boundary& b) {
  const std::vector<std::string> ids = comma_pieces(r.value);
  // The ids are checked before the first is stored, so a line with an empty id or too many ids
  // leaves the list as it was. A nodestring without an id means nothing, unlike an empty column
  // name.
  for (const std::string& id : ids) {
    if (id.empty()) {
      r.error_on_line("Error reading nodestring id on line");
      return;
    }
  }
  if (ids.size() > max_bc_nodestrings) {
    report_too_many(r, "nodestring ids", max_bc_nodestrings);
    return;
  }
  std::vector<std::string> shown;
  for (size_t k = 0; k < ids.size(); ++k) {
    b.bc_nodestrings[k] = gen_string::fit(ids[k], id_len);
    shown.push_back(b.bc_nodestrings[k]);
  }
  r.echo("  BC NODESTRINGS", join(shown, ","));
}

// Only a gridded open boundary relaxes towards its data; the four switches choose which of its
// columns (water level, velocities, scalars) are relaxed.
void include_relaxation(reader& r, boundary& b) {
  // The type was upper-cased by bc_header, so a plain comparison is enough. Both the boundary's
  // own flag and the run-wide one are set.
  if (b.type == "OBC_GRID") {
    b.include_relaxation = true;
    r.ctrl.incl_uprim_relax = true;
  } else {
    r.error_on_line("Relaxation not compatible with BC type on line");
  }
  // The switches share bc_flag with the BC FLAG key, so this line discards flags given earlier,
  // and a BC FLAG line after it overwrites the switches in turn. This happens even when the type
  // was refused above.
  b.bc_flag.fill(false);
  std::string text = r.value;
  std::vector<std::string> shown;
  bool reported = false;
  for (size_t i = 0; i < 4; ++i) {
    const size_t comma = text.find(',');
    int32_t v = 0;
    // read_one has to stand first in the condition: with the operands swapped, the switches after
    // the first error would no longer be read. The flag only keeps the message from being
    // repeated.
    if (!read_one(r, std::string_view(text).substr(0, comma), v) && !reported) {
      r.error_on_line("Error reading OBC relaxation switch on line");
      reported = true;
    }
    // Only 1 turns a switch on; any other number counts as off without a message, whereas BC FLAG
    // rejects it.
    b.bc_flag[i] = v == 1;
    shown.push_back(v == 1 ? "1" : "0");
    text = comma == std::string::npos ? std::string() : text.substr(comma + 1);
  }
  // Text left after four switches is reported, but the four already read are kept.
  if (!gen_string::is_blank(text)) report_too_many(r, "relaxation switches", 4);
  r.echo("  INCLUDE RELAXATION", join(shown, ","));
}

// One table serves both process_bc_specs, which reads the lines, and bc_key_group, which lists the
// spellings, so a new key is added here once. Keys are written in upper case without blanks, and
// the spellings in one row share a handler.
const body_table<boundary>& bc_body() {
  static const body_table<boundary> t = {
      {{"SUB-TYPE", "SUBTYPE"},
       [](reader& r, boundary& b) {
         record_int(r, b.sub_type, "  SUB-TYPE", "Error reading bc sub-type on line");
       }},
      {{"BCHEADER"}, bc_header_names},
      {{"LAYER"},
       [](reader& r, boundary& b) { record_int(r, b.layer, "  LAYER", "Error reading bc layer on line"); }},
      {{"VERTICALDISTRIBUTIONFILE", "VERTICALDISTRIBUTION"},
       [](reader& r, boundary& b) {
         record_file(r, b.vertical_distribution_file, "  VERTICAL DISTRIBUTION FILE",
                     "Error reading vertical distribution filename on line");
       }},
      {{"VERTICALCOORDINATETYPE"},
       [](reader& r, boundary& b) {
         // A word that cannot be read becomes empty text and goes through the same check as a
         // wrong one, so both end in one message.
         record_vertical_coordinate(r, read_word(r, r.value).value_or(""), b.vertical_coordinate_type,
                                    "  VERTICAL COORDINATE TYPE",
                                    "Unrecognised vertical distribution type on line");
       }},
      {{"POLYGONFILE"},
       [](reader& r, boundary& b) {
         if (auto f = block_file(r, r.value, "Error reading polygon specification filename on line")) {
           b.polygon_file = *f;
           fverror_mod::fvwarn(
               "Polygon file used for this BC/Structure, ignoring any READ GIS SA/ZN polygons");
           r.echo("  POLYGON FILE", *f);
         }
       }},
      {{"BCREFERENCETIME"},
       [](reader& r, boundary& b) {
         if (auto t = block_time(r, std::nullopt, "Error reading bc reference time on line")) {
           b.bc_reference_time = *t;
           r.echo("BC REFERENCE TIME", util_gen_mod::convert_time_out(*t, r.ctrl.tform));
         }
       }},
      {{"BCTIMEUNITS"},
       [](reader& r, boundary& b) {
         // The word is upper-cased before the comparison, so "hours" is accepted as HOURS. An
         // unknown unit leaves both the stored unit and its given flag alone.
         static constexpr std::string_view units[] = {"DAYS",        "HOURS",   "ISOTIME", "ISODATE",
                                                      "ISODATETIME", "MINUTES", "SECONDS"};
         const std::string w = gen_string::upper_s(read_word(r, r.value).value_or(""));
         for (std::string_view u : units) {
           if (w == u) {
             b.bc_time_units = w;
             b.bc_time_units_given = true;
             r.echo("  BC TIME UNITS", w);
             return;
           }
         }
         r.error_on_line("Unknown bc time units specified on line");
       }},
      {{"BCOFFSET"},
       [](reader& r, boundary& b) {
         bc_reals(r, b.bc_offset, "  BC OFFSET", "Error reading bc offsets on line", "bc offsets");
       }},
      {{"BCSCALE"},
       [](reader& r, boundary& b) {
         bc_reals(r, b.bc_scale, "  BC SCALE", "Error reading bc scale factor on line", "bc scale factors");
       }},
      {{"BCDEFAULT"},
       [](reader& r, boundary& b) {
         // NaN is the default of a column without one, so a list may give it.
         r.allow_nan = true;
         bc_reals(r, b.bc_default, "  BC DEFAULT", "Error reading bc default values on line",
                  "bc default values");
         // Reset whether or not the list was good, since bc_reals returns normally after an error.
         // Left on, it would let NaN through in the lines read after this one.
         r.allow_nan = false;
       }},
      {{"BCFLAG"}, bc_flags},
      {{"BCUPDATEDT"},
       [](reader& r, boundary& b) {
         if (read_value(r, b.bc_update_dt, "Error reading bc update timestep on line")) {
           // Records that the file gave the step, which the number alone cannot show. It stays
           // unset when the value cannot be read.
           b.bc_update_dt_given = true;
           keep_schedule(r, "BC UPDATE DT", static_cast<double>(b.bc_update_dt));
           r.echo("  UPDATE DT", real_text(b.bc_update_dt));
         }
       }},
      {{"INCLUDESMSLP"},
       [](reader& r, boundary& b) {
         record_switch(r, b.includes_mslp, "  INCLUDES MSLP", "Error reading includes mslp switch on line");
       }},
      {{"ADDMSLP"},
       [](reader& r, boundary& b) {
         // Writes the same field as INCLUDES MSLP in the opposite sense: pressure that still has
         // to be added is not yet in the data. When both keys appear, the later line wins.
         record_switch(r, b.includes_mslp, "  ADD MSLP", "Error reading add mslp switch on line",
                       switch_opts{}.inverse());
       }},
      {{"INCLUDERELAXATION"}, include_relaxation},
      {{"BEDLOADTRANSPORT"},
       [](reader& r, boundary& b) {
         record_switch(r, b.bedload_transport, "  BEDLOAD TRANSPORT",
                       "Error reading bedload transport switch on line");
       }},
      {{"RELAXATIONTIMESTEPFILE"},
       [](reader& r, boundary& b) {
         record_file(r, b.relaxation_timestep_file, "  RELAXATION TIMESTEP FILE",
                     "Error reading relaxation timestep file on line");
       }},
      {{"BCNODESTRINGS"}, bc_nodestrings},
  };
  return t;
}

constexpr block_end bc_end = {"ENDBC", "END BC", "BC", "Expecting End BC flag on line",
                              "Unrecognised BC flag encountered on line or missing \"END BC\" block command"};

}  // namespace

// Reads one body line into b, which the caller must choose as the boundary of the open block;
// nothing here checks it against the last header.
void process_bc_specs(reader& r, boundary& b) { body_line(r, b, bc_body(), r.blocks.bc, bc_end); }

key_group bc_key_group() { return {"BC", bc_end.end_key, spellings_of(bc_body())}; }

key_table bc_block_keys() {
  return {
      special_key({"BC"}, bc_header),
      special_key({"BCDEFAULTUPDATEDT"},
                  [](reader& r) {
                    // Stored with the run, not with a boundary, so it does not touch bc_update_dt
                    // or its given flag in boundaries already read.
                    if (read_value(r, r.ctrl.bc_default_update_dt,
                                   "Error reading BC default update timestep on line")) {
                      keep_schedule(r, "BC DEFAULT UPDATE DT", r.ctrl.bc_default_update_dt);
                      r.echo("  BC DEFAULT UPDATE DT", gen_string::dbl2str_s(r.ctrl.bc_default_update_dt));
                    }
                  }),
  };
}

}  // namespace fvctrl_reader
