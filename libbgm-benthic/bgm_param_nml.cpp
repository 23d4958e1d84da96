// Record-array namelist groups.
#include "libbgm-benthic/bgm_param_nml.hpp"

#include <cctype>
#include <cstdio>

#include "foundation/gen_string.hpp"
#include "libbgm-water/bgm_core.hpp"
#include "libbgm-water/bgm_csv_reader.hpp"
#include "libbgm-water/bgm_util.hpp"

namespace bgm_param_nml {

namespace {

bool key_char(char c) {
  return std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '%' || c == '(' || c == ')';
}

// The group's text from after "&group" to its closing "/" (quotes kept, comments dropped), or
// false when the group is not found or not closed.
bool take_body(int32_t unit, std::string_view group, std::string& text, std::string& why) {
  const std::string want = gen_string::lower_s(group);
  std::string line;
  while (bgm_nml::next_line(unit, line)) {
    const size_t s = line.find_first_not_of(" \t");
    if (s == std::string::npos || line[s] != '&') continue;
    size_t e = s + 1;
    while (e < line.size() && (std::isalnum(static_cast<unsigned char>(line[e])) || line[e] == '_')) ++e;
    if (gen_string::lower_s(line.substr(s + 1, e - s - 1)) != want) continue;
    std::string rest = line.substr(e);
    char quote = 0;
    for (;;) {
      for (char ch : rest) {
        if (quote) {
          if (ch == quote) quote = 0;
        } else if (ch == '\'' || ch == '"') {
          quote = ch;
        } else if (ch == '!') {
          break;
        } else if (ch == '/') {
          return true;
        }
        text += (quote || (ch != '\t' && ch != '\r')) ? ch : ' ';
      }
      text += ' ';
      if (!bgm_nml::next_line(unit, rest)) break;
    }
    why = "namelist group &" + std::string(group) + " has no closing /";
    return false;
  }
  why = "namelist group &" + std::string(group) + " not found";
  return false;
}

}  // namespace

bgm_nml::read_status read_record_group(
    int32_t unit, std::string_view group, std::string_view array, int32_t count,
    const std::function<std::vector<fortran_io::target>(int32_t element, std::string_view path)>& fields) {
  if (!bgm_nml::is_open(unit)) return {-1, "unit " + std::to_string(unit) + " is not open"};
  std::string text, why;
  if (!take_body(unit, group, text, why)) return {-1, why};
  const std::string where = "namelist group &" + std::string(group) + " of " + bgm_nml::unit_path(unit);

  // Assignments: the key is the run of key characters before each "=" outside quotes.
  struct assignment {
    size_t key_at, value_at;
    std::string key;
  };
  std::vector<assignment> as;
  char quote = 0;
  for (size_t c = 0; c < text.size(); ++c) {
    const char ch = text[c];
    if (quote) {
      if (ch == quote) quote = 0;
      continue;
    }
    if (ch == '\'' || ch == '"') {
      quote = ch;
      continue;
    }
    if (ch != '=') continue;
    size_t e = c;
    while (e > 0 && text[e - 1] == ' ') --e;
    // The key runs back to the first blank or comma (values may be separated by blanks).
    size_t s = e;
    while (s > 0 && key_char(text[s - 1])) --s;
    std::string key;
    for (size_t i = s; i < e; ++i) key += static_cast<char>(std::tolower(static_cast<unsigned char>(text[i])));
    as.push_back({s, c + 1, key});
  }
  if (!gen_string::is_blank(text.substr(0, as.empty() ? text.size() : as.front().key_at))) {
    return {5010, where + ": text before the first key"};
  }
  const std::string head = gen_string::lower_s(array) + "(";
  for (size_t k = 0; k < as.size(); ++k) {
    const assignment& a = as[k];
    const size_t end = k + 1 < as.size() ? as[k + 1].key_at : text.size();
    const std::string value = text.substr(a.value_at, end - a.value_at);
    const size_t close = a.key.find(')');
    if (a.key.rfind(head, 0) != 0 || close == std::string::npos || close + 1 >= a.key.size() ||
        a.key[close + 1] != '%') {
      return {5010, where + ": key " + a.key + " is not of the form " + std::string(array) + "(n)%component"};
    }
    int32_t e = 0;
    const auto r = fortran_io::read_list(a.key.substr(head.size(), close - head.size()), {fortran_io::target(e)});
    if (!r.ok() || e < 1 || e > count) {
      return {5010, where + ": element of key " + a.key + " is outside 1 to " + std::to_string(count)};
    }
    const std::string path = a.key.substr(close + 2);
    const std::vector<fortran_io::target> t = fields(e, path);
    if (t.empty()) return {5010, where + ": unknown component in key " + a.key};
    const auto rv = fortran_io::read_list(value, t);
    if (rv.iostat != 0 && rv.iostat != -1) {
      return {rv.iostat, where + ": bad value for key " + a.key + ": " + gen_string::trim_right(value)};
    }
  }
  return {};
}

bool read_table_file(
    const std::string& path, std::string_view group, std::string_view array, int32_t count,
    const std::function<std::vector<fortran_io::target>(int32_t element, std::string_view path)>& fields,
    std::string& why) {
  const int32_t unit = bgm_util::find_free_lun();
  if (unit < 0 || !bgm_nml::open_old(unit, path)) {
    why = "cannot open the parameter table " + path;
    return false;
  }
  const bgm_nml::read_status st = read_record_group(unit, group, array, count, fields);
  bgm_nml::close(unit);
  if (!st.ok()) why = st.msg + " (" + path + ")";
  return st.ok();
}

namespace {
[[noreturn]] void fail(std::string_view model, const std::string& what) {
  std::printf(" ERROR in the %s model: %s\n", std::string(model).c_str(), what.c_str());
  bgm_core::bgm_stop("");
}
}  // namespace

int32_t read_csv_table(const std::string& dbase, int32_t max_entries, std::string_view model,
                       const std::function<void(int32_t entry, const std::string& name, const std::string& key,
                                                const std::string& value)>& set) {
  using namespace bgm_csv_reader;
  std::vector<std::string> header;
  int32_t ncols = 0;
  const int32_t h = bgm_csv_read_header(dbase, header, ncols);
  if (h < 1) return -1;
  if (ncols > max_entries) {
    bgm_csv_close(h);
    fail(model, "the parameter table " + dbase + " has " + std::to_string(ncols - 1) + " group columns; at most " +
                    std::to_string(max_entries - 1) + " are allowed");
  }
  std::vector<bgm_symbol> values(static_cast<size_t>(ncols));
  while (bgm_csv_read_row(h, values)) {
    std::string key;
    copy_name(values[0], key);
    key = gen_string::trim_right(key);
    for (int32_t c = 2; c <= ncols; ++c) {
      set(c, gen_string::trim_right(header[static_cast<size_t>(c - 1)]), key, values[static_cast<size_t>(c - 1)]);
    }
  }
  bgm_csv_close(h);
  return 0;
}

void load_table(const std::string& dbase, std::string_view model, const std::function<int32_t()>& csv,
                std::string_view group, std::string_view array, int32_t count,
                const std::function<std::vector<fortran_io::target>(int32_t element, std::string_view path)>& fields) {
  const int32_t kind = bgm_util::param_file_type(dbase);
  if (kind == 1) {
    if (csv() != 0) fail(model, "cannot open the parameter table " + dbase);
  } else if (kind == 2) {
    std::string why;
    if (!read_table_file(dbase, group, array, count, fields, why)) fail(model, why);
  } else {
    fail(model, "the parameter table " + dbase + " is neither a .csv nor a .nml file");
  }
}

}  // namespace bgm_param_nml
