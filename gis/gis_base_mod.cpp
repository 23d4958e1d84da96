// Projection records of .prj texts and the attribute definitions of output layers.
#include "gis/gis_base_mod.hpp"

#include <algorithm>
#include <cstdlib>

#include "foundation/gen_string.hpp"
#include "util/dmessages_mod.hpp"
#include "util/geom_mod.hpp"
#include "util/string_mod.hpp"

namespace gis_base_mod {

att_type att_;
bool gispc_error = false;
// Extent shared by the two update routines at the end, which only ever widen it.
envelope_type gismodelenvelope;

namespace {

// The text is put in message slot 1 before dmessage is called with that number, so the order of
// the two lines matters.
void report(const std::string& text) {
  dmessages_mod::dtext(1) = text;
  dmessages_mod::dmessage(1);
}

void reset_param(prjparam& p, const std::string& name) {
  p.name = name;
  p.n = 0;
  p.values.clear();
}

// Items of a value at its commas outside double quotes.
std::vector<std::string> split_items(std::string_view value) {
  // Starts with one empty item, so even an empty value returns one item and items[0] can always be
  // read. Quotes stay in the items: "a,b",1 in quotes as shown gives two items, not three.
  std::vector<std::string> items(1);
  bool inq = false;
  for (char c : value) {
    if (c == '"') inq = !inq;
    if (c == ',' && !inq) {
      items.emplace_back();
      continue;
    }
    items.back() += c;
  }
  return items;
}

}  // namespace

// Item 0 is the name and the rest are numbers: "S",10,20 gives the name S, n = 2 and the values 10
// and 20. An element that is already loaded is refused, so a second value cannot silently replace
// the first.
bool readprojectionattvalue(std::string_view value, prjparam& att) {
  if (att.loaded) {
    report("ERROR 0625 - .PRJ parameter already loaded - " + gen_string::trim_right(att.name));
    return false;
  }
  const std::vector<std::string> items = split_items(value);
  att.n = static_cast<int32_t>(items.size()) - 1;
  att.values.assign(static_cast<size_t>(att.n), 0.0);
  att.name = string_mod::removequotes(string_mod::trimf(items[0]));
  for (int32_t i = 0; i < att.n; ++i) {
    const std::string t = string_mod::trimf(items[static_cast<size_t>(i) + 1]);
    char* end = nullptr;
    // strtod stops at the first character it cannot use, so "12abc" reads as 12. Only a text
    // without any leading number leaves end at its start.
    const double v = std::strtod(t.c_str(), &end);
    // A number that does not read keeps 0, so that the element compares different from a
    // well-formed one rather than equal by accident.
    att.values[static_cast<size_t>(i)] = (end && end != t.c_str()) ? v : 0.0;
  }
  att.loaded = true;
  return true;
}

// Names of PROJCS, GEOGCS and DATUM are stored here directly and return null, as does an unknown
// keyword. For the others the caller fills the returned element. Growing the parameter list can
// move it, so a pointer from an earlier call must not be kept.
prjparam* projectionattributeentry(std::string_view keyword, std::string_view value, bool geographic,
                                   int32_t index, prjfile& prj) {
  using string_mod::asame;
  if (asame(keyword, "PROJCS")) prj.projcs = std::string(value);
  else if (asame(keyword, "GEOGCS")) prj.geogcs.name = std::string(value);
  else if (asame(keyword, "DATUM")) prj.geogcs.datum.name = std::string(value);
  else if (asame(keyword, "SPHEROID")) return &prj.geogcs.datum.spheroid;
  else if (asame(keyword, "PRIMEM")) return &prj.geogcs.primem;
  else if (asame(keyword, "UNIT")) return geographic ? &prj.geogcs.unit : &prj.unit;
  else if (asame(keyword, "PROJECTION")) return &prj.projection;
  else if (asame(keyword, "PARAMETER")) {
    if (index < 1) return nullptr;
    if (static_cast<size_t>(index) > prj.parameters.size()) prj.parameters.resize(static_cast<size_t>(index));
    return &prj.parameters[static_cast<size_t>(index) - 1];
  }
  return nullptr;
}

bool assignprojectionattribute(std::string_view keyword, std::string_view value, bool geographic, int32_t index,
                               prjfile& prj) {
  prjparam* entry = projectionattributeentry(keyword, value, geographic, index, prj);
  // Null means there is nothing more to fill, which counts as success; elements the record has no
  // place for are thus passed over.
  return entry == nullptr || readprojectionattvalue(value, *entry);
}

bool resetprojection(int32_t count, prjfile& prj) {
  prj.projcs = "NONE";
  prj.geogcs.name = "NONE";
  prj.geogcs.datum.name = "NONE";
  reset_param(prj.geogcs.datum.spheroid, "NONE");
  reset_param(prj.geogcs.primem, "NONE");
  reset_param(prj.geogcs.unit, "NONE");
  reset_param(prj.projection, "NONE");
  reset_param(prj.unit, "NONE");
  prj.nparameters = count;
  try {
    // A negative count gives an empty list instead of a huge size after the cast.
    prj.parameters.assign(static_cast<size_t>(std::max(count, 0)), prjparam{"", 0, false, {}});
  } catch (const std::bad_alloc&) {
    return false;
  }
  return true;
}

bool initialiseprojection(int32_t count, prjfile& prj) {
  if (resetprojection(count, prj)) return true;
  report("ERROR 0184 - Unable to allocate memory projection parameters");
  return false;
}

// Lines are joined without a separator, so an element broken over two lines reads as one and no
// stray blanks stand beside the brackets at line ends.
std::string prj_text(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& l : lines) text += gen_string::strtrim(l);
  return text;
}

// In PROJCS["A",GEOGCS["B",UNIT["d",2]],UNIT["m",1]] the bracket after GEOGCS stores "A" for
// PROJCS, the next stores "B", and the first closing bracket stores "d",2 as the geographic unit.
// The last UNIT lies outside GEOGCS and goes to the projected unit.
bool parseshpprojection(std::string_view text, prjfile& prj) {
  int32_t count = 0;
  for (size_t p = text.find("PARAMETER"); p != std::string_view::npos; p = text.find("PARAMETER", p + 1)) ++count;
  if (!initialiseprojection(count, prj)) return false;

  // Character scan: the value of an element holding nested elements is the text from its "[" to
  // the comma before the first nested element; of a leaf element its whole bracketed list.
  bool inq = false, justclosed = false;
  size_t lastcomma = std::string_view::npos, lastbr = std::string_view::npos;
  std::string keyword;
  // Without a PROJCS the whole text counts as the projection, so a purely geographic one is read
  // too. Otherwise elements are stored only while the scan is inside PROJCS.
  bool ingeog = false, inproj = text.find("PROJCS") == std::string_view::npos;
  int32_t geogdepth = 0, projdepth = 0, npar = 0;
  auto between = [&](size_t a, size_t b) {  // text after position a up to before b
    if (a == std::string_view::npos || b == std::string_view::npos || b <= a + 1) return std::string();
    return std::string(text.substr(a + 1, b - a - 1));
  };
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '"') inq = !inq;
    // Brackets and commas inside quoted names are skipped, so they neither end an element nor
    // change the depths.
    if (inq) continue;
    if (c == ',') {
      lastcomma = i;
    } else if (c == '[') {
      if (ingeog) ++geogdepth;
      const bool was_inproj = inproj;
      if (inproj) ++projdepth;
      // A parent is stored when its first child opens. After a closed child justclosed is set,
      // which keeps the next sibling from storing an element a second time.
      if (lastbr != std::string_view::npos && !justclosed && inproj) {
        if (!assignprojectionattribute(keyword, between(lastbr, lastcomma), ingeog, npar, prj)) return false;
      }
      const size_t kstart = lastcomma == std::string_view::npos ? 0 : lastcomma + 1;
      keyword = i > kstart ? std::string(text.substr(kstart, i - kstart)) : std::string();
      lastbr = i;
      if (string_mod::asame(keyword, "GEOGCS")) {
        ingeog = true;
        ++geogdepth;
      } else if (string_mod::asame(keyword, "PROJCS")) {
        inproj = true;
        // The bracket just met is level 1 of PROJCS. Each later bracket moves the depth up or
        // down, and reaching 0 ends the projected part.
        projdepth = geogdepth + 1;
      } else if (string_mod::asame(keyword, "PARAMETER") && was_inproj) {
        ++npar;
      }
      justclosed = false;
    } else if (c == ']') {
      if (ingeog && --geogdepth <= 0) {
        geogdepth = 0;
        ingeog = false;
      }
      if (inproj && --projdepth <= 0) {
        projdepth = 0;
        inproj = false;
      }
      // A bracket directly after another closes a parent, whose value was stored when its first
      // child opened.
      if (i > 0 && text[i - 1] == ']') continue;
      if (lastbr != std::string_view::npos) {
        if (inproj) {
          if (!assignprojectionattribute(keyword, between(lastbr, i), ingeog, npar, prj)) return false;
        }
        justclosed = true;
      }
    }
  }
  // Replaces the count from the text search with the number of PARAMETER elements met inside the
  // projection, which is the number the comparison walks through.
  prj.nparameters = npar;
  prj.valid = true;
  return true;
}

bool issameshpprjatt(const prjparam& a, const prjparam& b) {
  if (!string_mod::asame(a.name, b.name) || a.n != b.n) return false;
  for (int32_t i = 0; i < a.n; ++i)
    if (geom_mod::compare_real8_2(a.values[static_cast<size_t>(i)], b.values[static_cast<size_t>(i)]) != 0)
      return false;
  return true;
}

// Two projections that are not valid never match, even if their contents agree. Parameters are
// matched by name and not by position, so k, x in one and x, k in the other are the same if their
// values agree.
bool issameshpprojection(const prjfile& a, const prjfile& b) {
  using string_mod::asame;
  if (!a.valid || !b.valid) return false;
  if (!asame(a.projcs, b.projcs) || !asame(a.geogcs.name, b.geogcs.name) ||
      !asame(a.geogcs.datum.name, b.geogcs.datum.name))
    return false;
  if (!issameshpprjatt(a.geogcs.datum.spheroid, b.geogcs.datum.spheroid) ||
      !issameshpprjatt(a.geogcs.primem, b.geogcs.primem) || !issameshpprjatt(a.geogcs.unit, b.geogcs.unit) ||
      !issameshpprjatt(a.projection, b.projection) || !issameshpprjatt(a.unit, b.unit))
    return false;
  if (a.nparameters != b.nparameters) return false;
  for (int32_t i = 0; i < a.nparameters; ++i) {
    const prjparam& pa = a.parameters[static_cast<size_t>(i)];
    bool found = false;
    for (int32_t j = 0; j < b.nparameters && !found; ++j) {
      const prjparam& pb = b.parameters[static_cast<size_t>(j)];
      if (!asame(pa.name, pb.name)) continue;
      if (!issameshpprjatt(pa, pb)) return false;
      found = true;
    }
    if (!found) return false;
  }
  return true;
}

void deallocprojectionatt(prjparam& att) {
  if (att.n > 0) att.values.clear();
}

void finishedshpproject(prjfile& prj) {
  deallocprojectionatt(prj.geogcs.datum.spheroid);
  deallocprojectionatt(prj.geogcs.primem);
  deallocprojectionatt(prj.geogcs.unit);
  deallocprojectionatt(prj.projection);
  deallocprojectionatt(prj.unit);
  for (prjparam& p : prj.parameters) deallocprojectionatt(p);
  prj.parameters.clear();
}

// The calls work from the inside out, giving a plain form for comparing coordinate system lines
// regardless of letter case, blanks, tabs and quotes.
std::string mitrimcoordsysline(std::string_view text) {
  using namespace string_mod;
  return trimf(removequotes(removetabs(removespaces(uppercase(text)))));
}

// A step in i moves by (sx, sy) and a step in j by (-sy, sx), so the grid may be rotated. The
// mapping is linear, so the four corners give the extremes. The end of each index range comes
// before its start in the argument list.
void gisupdateevelope2d(double x0, double y0, double sx, double sy, int32_t jend, int32_t jstart, int32_t iend,
                        int32_t istart) {
  envelope_type& e = gismodelenvelope;
  // The highest index used is the end less one. With x0 = 100, sx = 10, sy = 0, istart = 0 and
  // iend = 5, x runs from 100 to 140.
  for (int32_t i : {iend - 1, istart})
    for (int32_t j : {jend - 1, jstart}) {
      const double x = x0 + sx * i - sy * j;
      const double y = y0 + sy * i + sx * j;
      e.xmin = std::min(e.xmin, x);
      e.ymin = std::min(e.ymin, y);
      e.xmax = std::max(e.xmax, x);
      e.ymax = std::max(e.ymax, y);
    }
  e.set = true;
}

// Takes finished bounds, both x limits first. A bound that is not a number is ignored, since
// std::min and std::max then keep their first argument.
void gisupdateevelope1d(double xmin, double xmax, double ymin, double ymax) {
  envelope_type& e = gismodelenvelope;
  e.xmin = std::min(e.xmin, xmin);
  e.xmax = std::max(e.xmax, xmax);
  e.ymin = std::min(e.ymin, ymin);
  e.ymax = std::max(e.ymax, ymax);
}

}  // namespace gis_base_mod
