// Control-line parsing of the older text control files.
#include "util/ravlen_string_mod.hpp"

#include <iostream>
#include <limits>

#include "foundation/fortran_io.hpp"
#include "foundation/gen_string.hpp"
#include "util/dmessages_mod.hpp"
#include "util/entex.hpp"
#include "util/entex_io.hpp"
#include "util/string_mod.hpp"

namespace ravlen_string_mod {

fv::farray<std::string> avariable(100);
fv::farray<std::string> vvariable(100);
int32_t nvariable = 0;

namespace {

// A value that keeps leading back to variables is stopped after this many substitutions.
constexpr int max_substitutions = 100;

// Report the message held in the buffers and end the run.
[[noreturn]] void fail(const std::string& message, const std::string& value = {}, const std::string& second = {}) {
  dmessages_mod::dtext(1) = message;
  dmessages_mod::dtext(2) = second;
  dmessages_mod::dmv1 = value;
  dmessages_mod::dmessage(1);
  entex_exits();
}

bool contains(const std::string& upper_line, std::string_view word) {
  return upper_line.find(word) != std::string::npos;
}

// Field column (from 1) of the line, fields ending before a comma outside quotes; the field
// alone or the field to the end of the line.  Blank when the line has fewer fields.
std::string field_value(std::string_view line, int32_t column, bool to_end) {
  const std::string t = gen_string::trim_right(line);
  size_t start = 0;
  for (int32_t k = 1; k < column; ++k) {
    const int32_t c = string_mod::next_comma(std::string_view(t).substr(start));
    if (c == 0) return {};
    start += static_cast<size_t>(c);
  }
  const int32_t c = string_mod::next_comma(std::string_view(t).substr(start));
  const size_t end = c == 0 ? t.size() : start + static_cast<size_t>(c) - 1;
  if (end <= start) return {};
  return gen_string::adjustl(string_mod::removequotes(to_end ? t.substr(start) : t.substr(start, end - start)));
}

// Value after "keyword ... =" (found in the lower-case copy lline), up to the next comma outside
// quotes or to the end of the line.
std::string keyword_value(std::string_view line, std::string_view lline, std::string_view keyword, bool to_end) {
  if (keyword.empty()) return {};
  const size_t p = lline.find(gen_string::lower_s(keyword));
  if (p == std::string_view::npos) return {};
  const size_t from = std::min(line.size(), p + gen_string::trim_right(keyword).size());
  const std::string rest = gen_string::trim_right(line.substr(from));
  const size_t eq = rest.find('=');
  if (eq == std::string::npos)
    fail("ERROR 0203 - No \"=\" sign found after keyword \"" + gen_string::trim_right(keyword) + "\".");
  std::string value = rest.substr(eq + 1);
  if (!to_end) {
    const int32_t c = string_mod::next_comma(value);
    if (c > 0) value = value.substr(0, static_cast<size_t>(c) - 1);
  }
  return gen_string::adjustl(string_mod::removequotes(value));
}

std::string value_text(std::string_view line, std::string_view lline, std::string_view keyword, int32_t column,
                       bool to_end) {
  return column >= 1 ? field_value(line, column, to_end) : keyword_value(line, lline, keyword, to_end);
}

[[noreturn]] void not_a_number(const std::string& text, int32_t column, std::string_view keyword,
                               std::string_view line, const char* kind) {
  fail("ERROR 0010 - Could not convert \"" + text + "\" in column" + fortran_io::edit_i(column, 3) +
           " in line below to " + kind + " value for the " + gen_string::trim_right(keyword) + " field.",
       "Line = " + gen_string::trim_right(line));
}

bool holds_either(std::string_view line, const char* a, const char* b, std::string_view kind) {
  const std::string k = gen_string::trim_right(kind);
  return string_mod::flagexists(line, a + k) || string_mod::flagexists(line, b + k);
}

}  // namespace

bool readline(int32_t unit, std::string& line) {
  const int32_t ios = entex_io::read_line(unit, line);
  if (ios == -1) {
    fail("ERROR 0202 - End-of-file encountered reading text line from file unit number" + fortran_io::edit_i(unit, 5));
  } else if (ios != 0) {
    fail("ERROR 0201 - Reading text line from file unit number" + fortran_io::edit_i(unit, 5));
  }
  if (dmessages_mod::verbose_high) std::cout << ">> " << gen_string::trim_right(line) << '\n' << std::flush;
  line = string_mod::removetabs(line);
  return !commentline(line);
}

bool commentline(std::string& line) {
  line = gen_string::adjustl(line);
  const bool is_comment = line.empty() || line[0] == '#' || line[0] == '!';
  line = gen_string::removecomments(line);
  if (nvariable >= 1) {
    int substitutions = 0;
    for (size_t a = line.find("<<"); a != std::string::npos; a = line.find("<<")) {
      const size_t b = line.find(">>");
      if (b == std::string::npos || b <= a + 2)
        fail("ERROR 0014 - Variable Delimiter \">>\" non-existent or before \"<<\".",
             "Line: " + gen_string::trim_right(line));
      const std::string name = gen_string::fit(gen_string::upper_s(line.substr(a + 2, b - a - 2)), 100);
      if (++substitutions > max_substitutions)
        fail("ERROR 0015 - Variable \"" + gen_string::trim_right(name) + "\" leads back to itself.",
             "Line: " + gen_string::trim_right(line));
      int32_t found = 0;
      for (int32_t k = 1; k <= nvariable && k <= 100 && found == 0; ++k)
        if (gen_string::equal(gen_string::fit(avariable(k), 100), name)) found = k;
      if (found == 0)
        fail("ERROR 0015 - Variable \"" + gen_string::trim_right(name) + "\" not defined.",
             "Line: " + gen_string::trim_right(line));
      line = line.substr(0, a) + gen_string::trim_right(vvariable(found)) + gen_string::trim_right(line.substr(b + 2));
    }
  }
  return is_comment;
}

bool commandline(std::string_view line, std::string& value, std::string& command) {
  const size_t p = line.find("==");
  if (p != std::string_view::npos) {
    value = gen_string::trim_right(line.substr(p + 2));
    command = gen_string::trim_right(line.substr(0, p));
    return true;
  }
  const std::string u = gen_string::upper_s(line);
  const bool all_or_none = contains(u, "ALL") || contains(u, "NONE");
  const bool known = (contains(u, "ELSE") && !contains(u, "ELSE IF")) || contains(u, "END 1D DOMAIN") ||
                     contains(u, "END 2D DOMAIN") || contains(u, "END DEFINE") || contains(u, "END IF") ||
                     contains(u, "INTERPOLATE Z") || contains(u, "START 1D DOMAIN") || contains(u, "STOP") ||
                     (contains(u, "DUNLE CONTROL FILE") && contains(u, "AUTO")) ||
                     (contains(u, "WRITE CHECK FILE") && all_or_none) || (contains(u, "OUTPUT FILE") && all_or_none);
  if (known) {
    command = gen_string::trim_right(line);
    value.clear();
    return true;
  }
  const std::string second = "Problematic Line: " + gen_string::trim_right(line);
  if (dmessages_mod::dm_dbl_equal_error) fail("ERROR 0060 - Command line is missing \"==\". ", {}, second);
  dmessages_mod::dtext(1) = "WARNING 0060 - Command line is missing \"==\". ";
  dmessages_mod::dtext(2) = second;
  dmessages_mod::dmessage(1);
  return checkline(line, "*", "==", 0, value, command);
}

bool checkline(std::string_view line, std::string_view key, std::string_view separator, int32_t column,
               std::string& value, std::string& command) {
  const size_t c = static_cast<size_t>(std::max<int32_t>(column, 0));
  auto after = [&](size_t k) { return k < line.size() ? gen_string::trim_right(line.substr(k)) : std::string(); };
  auto before = [&](size_t k) { return gen_string::trim_right(line.substr(0, std::min(k, line.size()))); };
  const bool sep_blank = gen_string::is_blank(separator);
  const size_t p = sep_blank ? std::string_view::npos : line.find(separator);
  const bool found = p != std::string_view::npos;
  if (found) {
    value = after(p + separator.size());
    command = before(p);
  } else if (!sep_blank && c == 0) {
    value.clear();
    command = gen_string::trim_right(line);
  } else {
    value = after(c);
    command = before(c);
  }
  const bool key_ok = gen_string::equal(gen_string::adjustl(key), "*") || string_mod::flagexists(command, key);
  return key_ok && (!gen_string::is_blank(command) || (!found && c == 0));
}

std::string extractstring(std::string_view line, std::string_view lline, std::string_view keyword, int32_t column) {
  return value_text(line, lline, keyword, column, false);
}

std::string extractstringrem(std::string_view line, std::string_view lline, std::string_view keyword,
                             int32_t column) {
  return value_text(line, lline, keyword, column, true);
}

int32_t extractinteger(std::string_view line, std::string_view lline, std::string_view keyword, int32_t column,
                       int32_t dflt) {
  const std::string text = extractstring(line, lline, keyword, column);
  if (gen_string::is_blank(text)) return dflt;
  // Both a free-format read and a read of the whole text as one integer field must succeed.
  int32_t free_value = 0;
  int64_t v = 0;
  if (!string_mod::checkint4(text, free_value) || !string_mod::read_int_field(text, v) ||
      v < std::numeric_limits<int32_t>::min() || v > std::numeric_limits<int32_t>::max())
    not_a_number(text, column, keyword, line, "an integer");
  return static_cast<int32_t>(v);
}

float extractreal(std::string_view line, std::string_view lline, std::string_view keyword, int32_t column,
                  float dflt) {
  const std::string text = extractstring(line, lline, keyword, column);
  if (gen_string::is_blank(text)) return dflt;
  float v = 0.0f;
  if (!string_mod::read_real_field(text.substr(0, std::min<size_t>(20, text.size())), v))
    not_a_number(text, column, keyword, line, "a real");
  return v;
}

bool readgis(std::string_view line, std::string_view kind) { return holds_either(line, "Read MI ", "Read GIS ", kind); }

bool readgisany(std::string_view line) {
  return string_mod::flagexists(line, "Read MI ") || string_mod::flagexists(line, "Read GIS ");
}

bool readrowcol(std::string_view line, std::string_view kind) {
  return holds_either(line, "Read MID ", "Read RowCol ", kind);
}

bool readrowcolany(std::string_view line) {
  return string_mod::flagexists(line, "Read MID ") || string_mod::flagexists(line, "Read RowCol ");
}

bool writegis(std::string_view line, std::string_view kind) {
  return holds_either(line, "Write MI ", "Write GIS ", kind);
}

}  // namespace ravlen_string_mod
