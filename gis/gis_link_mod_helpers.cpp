// The MIF header copy, the messages CSV passed on to the message layer, and the layer side's
// helpers on projection records.
#include <algorithm>
#include <iostream>
#include <new>
#include <vector>

#include "foundation/fortran_io.hpp"
#include "foundation/fvlog_mod.hpp"
#include "foundation/gen_string.hpp"
#include "gis/gis_link_detail.hpp"
#include "gis/gis_link_mod.hpp"
#include "util/dmessages_mod.hpp"
#include "util/entex_io.hpp"
#include "util/string_mod.hpp"

namespace gis_link_mod {

using namespace gis_link_detail;

namespace {

// A numbered message shown and put into the message layer at its reference point.  The point is
// handed over as a copy: the stacking of unlocated messages below it must not move the point.
void located(const std::string& line1, const std::string& line2 = "") {
  if (gislf >= 1 && fvlog_mod::log_is_open()) {
    fvlog_mod::log_write_line(line1);
    if (!line2.empty()) fvlog_mod::log_write_line(line2);
  }
  dmessages_mod::dtext(1) = line1;
  dmessages_mod::dtext(2) = line2;
  double y = dmessages_mod::dmsg_y;
  dmessagexy(1, dmessages_mod::dmsg_x, y);
}

[[noreturn]] void no_projection_memory() {
  located("ERROR 0184 - Unable to allocate memory projection parameters");
  exits();
}

[[noreturn]] void unreadable_projection_value(std::string_view value, const std::string& why) {
  say("ERROR - .PRJ parameter value \"" + gen_string::trim_right(value) + "\" cannot be read: " + why + ".");
  exits();
}

}  // namespace

void mifcopyheader(int32_t inunit, int32_t outunit) {
  std::cout << "Copying header info from file unit " << string_mod::ainteger(inunit) << " to "
            << string_mod::ainteger(outunit) << "...\n"
            << std::flush;
  if (!entex_io::is_open(inunit)) fatal("ERROR 0301 - Reading data (mifCopyHeader)");
  entex_io::rewind(inunit);
  std::string line;
  while (!at_eof(inunit)) {
    const int32_t ios = entex_io::read_line(inunit, line);
    if (ios < 0) fatal("ERROR 0302 - End of File encountered (mifCopyHeader)");
    if (ios > 0) fatal("ERROR 0301 - Reading data (mifCopyHeader)");
    if (string_mod::flagexists(line, "Columns")) return;
    if (entex_io::write_line(outunit, gen_string::trim_right(line)) != 0) {
      say("Unable to write to file unit " + string_mod::ainteger(outunit) + " [" + entex_io::name(outunit) +
          "] (mifCopyHeader).");
      exits();
    }
  }
}

void dmessage_csv_to_gis(int32_t unit) {
  std::string line;
  for (;;) {
    const int32_t ios = entex_io::read_line(unit, line);
    if (ios < 0) return;
    if (ios == 0 && gen_string::is_blank(line)) continue;  // a list-directed read passes over them
    int32_t number = 0, kind = 0;
    double x = 0.0, y = 0.0;
    std::string text, value;
    if (ios != 0 || !fortran_io::read_list(line, {number, kind, x, y, text, value}).ok()) {
      located("WARNING 0300 - Problem with reading messages.csv file - please contact " + util_config_address(),
              "               Some or all non-spatial messages may not appear in _messages GIS layer.");
      return;
    }
    dmessages_mod::dtext(1) = text;
    dmessages_mod::dmv1 = value;
    double ymsg = dmessages_mod::dmsg_y;
    dmessagexy(-99, dmessages_mod::dmsg_x, ymsg);
  }
}

void readprojectionattvalue(std::string_view value, gis_base_mod::prjparam& entry) {
  const int32_t n = static_cast<int32_t>(std::count(value.begin(), value.end(), ','));
  entry.n = n;
  std::vector<std::string> texts;
  try {
    texts.assign(static_cast<size_t>(n) + 1, std::string());
    entry.values.assign(static_cast<size_t>(n), 0.0);
  } catch (const std::bad_alloc&) {
    no_projection_memory();
  }
  std::vector<fortran_io::target> targets;
  for (std::string& t : texts) targets.emplace_back(t);
  const fortran_io::read_result r = fortran_io::read_list(value, targets);
  // A blank value is an element without a name or numbers; a comma inside quotes leaves fewer
  // items than commas, which would otherwise give numbers that the text does not hold.
  if (r.iostat > 0) unreadable_projection_value(value, r.msg);
  if (r.iostat < 0 && n > 0)
    unreadable_projection_value(value, "fewer items than its " + string_mod::ainteger(n) + " commas ask for");
  entry.name = texts[0];
  for (int32_t i = 1; i <= n; ++i) {
    const std::string& t = texts[static_cast<size_t>(i)];
    if (!fortran_io::read_list(t, {entry.values[static_cast<size_t>(i) - 1]}).ok())
      unreadable_projection_value(value, "item " + string_mod::ainteger(i + 1) + " \"" + t + "\" is not a number");
  }
}

void assignprojectionattribute(std::string_view keyword, std::string_view value, bool geographic, int32_t index,
                               gis_base_mod::prjfile& prj) {
  if (gis_base_mod::prjparam* entry = gis_base_mod::projectionattributeentry(keyword, value, geographic, index, prj))
    gis_link_mod::readprojectionattvalue(value, *entry);
}

void initialiseprojection(int32_t n, gis_base_mod::prjfile& prj) {
  if (!gis_base_mod::resetprojection(n, prj)) no_projection_memory();
}

}  // namespace gis_link_mod
