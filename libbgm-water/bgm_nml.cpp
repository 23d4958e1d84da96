// Namelist reader and unit table.
#include "libbgm-water/bgm_nml.hpp"

#include <cctype>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>

#include "foundation/fortran_io.hpp"
#include "foundation/gen_string.hpp"
#include "libbgm-water/bgm_core.hpp"

namespace bgm_nml {

namespace {

struct open_file {
  std::string path;
  std::vector<std::string> lines;
  size_t pos = 0;  // next line to read
};

std::map<int32_t, open_file> units;

bool ident_char(char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '%'; }

// The text of one group from its name to its closing "/", with the file line of each character.
struct body {
  std::string text;
  std::vector<size_t> line;
};

std::string where(const open_file& f, std::string_view group, size_t line) {
  return "namelist group &" + std::string(group) + " of " + f.path + ", line " + std::to_string(line + 1);
}

// Looks for "&group" from the current line on; fills the body and moves past the group.
// 0 found and closed, -1 not found, 1 not closed.
int take_group(open_file& f, std::string_view group, body& b, size_t& first_line) {
  const std::string want = gen_string::lower_s(group);
  for (size_t i = f.pos; i < f.lines.size(); ++i) {
    const std::string& l = f.lines[i];
    size_t s = l.find_first_not_of(" \t");
    if (s == std::string::npos || l[s] != '&') continue;
    size_t e = s + 1;
    while (e < l.size() && ident_char(l[e])) ++e;
    if (gen_string::lower_s(l.substr(s + 1, e - s - 1)) != want) continue;
    first_line = i;
    char quote = 0;
    for (size_t li = i; li < f.lines.size(); ++li) {
      const std::string& t = f.lines[li];
      for (size_t c = li == i ? e : 0; c < t.size(); ++c) {
        const char ch = t[c];
        if (quote) {
          if (ch == quote) quote = 0;
        } else if (ch == '\'' || ch == '"') {
          quote = ch;
        } else if (ch == '!') {
          break;
        } else if (ch == '/') {
          f.pos = li + 1;
          return 0;
        }
        b.text += quote || (ch != '\r' && ch != '\t') ? ch : ' ';  // line ends and tabs separate like blanks
        b.line.push_back(li);
      }
      b.text += ' ';
      b.line.push_back(li);
    }
    f.pos = f.lines.size();
    return 1;
  }
  f.pos = f.lines.size();
  return -1;
}

struct assignment {
  size_t key_at = 0;  // start of the key in the body
  std::string key;
  std::string index;  // text between parentheses, "" when none
  size_t value_at = 0;
};

std::vector<assignment> split(const body& b) {
  std::vector<assignment> out;
  char quote = 0;
  for (size_t c = 0; c < b.text.size(); ++c) {
    const char ch = b.text[c];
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
    while (e > 0 && b.text[e - 1] == ' ') --e;
    assignment a;
    a.value_at = c + 1;
    if (e > 0 && b.text[e - 1] == ')') {
      const size_t open = b.text.rfind('(', e - 1);
      if (open == std::string::npos) continue;
      a.index = b.text.substr(open + 1, e - 1 - open - 1);
      e = open;
      while (e > 0 && b.text[e - 1] == ' ') --e;
    }
    size_t s = e;
    while (s > 0 && ident_char(b.text[s - 1])) --s;
    if (s == e) continue;
    a.key_at = s;
    a.key = gen_string::lower_s(b.text.substr(s, e - s));
    out.push_back(a);
  }
  return out;
}

std::vector<fortran_io::target> targets_of(const member& m, size_t from) {
  std::vector<fortran_io::target> t;
  for (size_t i = from; i < m.count(); ++i) {
    switch (m.k()) {
      case member::kind::i32: t.emplace_back(static_cast<int32_t*>(m.ptr())[i]); break;
      case member::kind::r64: t.emplace_back(static_cast<double*>(m.ptr())[i]); break;
      case member::kind::logical: t.emplace_back(static_cast<bool*>(m.ptr())[i]); break;
      case member::kind::text: t.emplace_back(static_cast<std::string*>(m.ptr())[i]); break;
    }
  }
  return t;
}

}  // namespace

bool open_old(int32_t unit, const std::string& path) {
  std::ifstream in(path);
  if (!in) return false;
  open_file f;
  f.path = path;
  for (std::string l; std::getline(in, l);) {
    f.lines.push_back(std::move(l));
  }
  units[unit] = std::move(f);
  return true;
}

bool open_new(int32_t unit, const std::string& path) {
  std::ofstream out(path, std::ios::trunc);
  if (!out) return false;
  open_file f;
  f.path = path;
  units[unit] = std::move(f);
  return true;
}

void close(int32_t unit, bool del) {
  auto it = units.find(unit);
  if (it == units.end()) return;
  if (del) {
    std::error_code ec;
    std::filesystem::remove(it->second.path, ec);
  }
  units.erase(it);
}

bool is_open(int32_t unit) { return units.count(unit) != 0; }

std::string unit_path(int32_t unit) {
  auto it = units.find(unit);
  return it == units.end() ? std::string() : it->second.path;
}

bool next_line(int32_t unit, std::string& line) {
  auto it = units.find(unit);
  if (it == units.end() || it->second.pos >= it->second.lines.size()) return false;
  line = it->second.lines[it->second.pos++];
  return true;
}

void rewind(int32_t unit) {
  auto it = units.find(unit);
  if (it != units.end()) it->second.pos = 0;
}

read_status read_group(int32_t unit, std::string_view group, const std::vector<member>& members) {
  auto it = units.find(unit);
  if (it == units.end()) return {-1, "unit " + std::to_string(unit) + " is not open"};
  open_file& f = it->second;
  body b;
  size_t first = 0;
  const int found = take_group(f, group, b, first);
  if (found < 0) return {-1, "namelist group &" + std::string(group) + " not found in " + f.path};
  if (found > 0) return {5010, where(f, group, first) + ": the group has no closing /"};

  const std::vector<assignment> as = split(b);
  const size_t lead_end = as.empty() ? b.text.size() : as.front().key_at;
  if (!gen_string::is_blank(b.text.substr(0, lead_end))) {
    return {5010, where(f, group, b.line.empty() ? first : b.line[0]) + ": text before the first key"};
  }
  for (size_t k = 0; k < as.size(); ++k) {
    const assignment& a = as[k];
    const size_t end = k + 1 < as.size() ? as[k + 1].key_at : b.text.size();
    const std::string value = b.text.substr(a.value_at, end - a.value_at);
    const std::string at = where(f, group, b.line[a.key_at]);
    const member* m = nullptr;
    for (const member& c : members)
      if (gen_string::lower_s(c.key()) == a.key) m = &c;
    if (!m) return {5010, at + ": unknown key " + a.key};
    size_t from = 0;
    if (!a.index.empty()) {
      int32_t ix = 0;
      const auto r = fortran_io::read_list(a.index, {fortran_io::target(ix)});
      if (!r.ok() || ix < 1 || static_cast<size_t>(ix) > m->count()) {
        return {5010, at + ": index (" + a.index + ") of key " + a.key + " is outside 1 to " +
                          std::to_string(m->count())};
      }
      from = static_cast<size_t>(ix - 1);
    }
    const auto r = fortran_io::read_list(value, targets_of(*m, from));
    // Fewer values than elements leave the rest as they were.
    if (r.iostat != 0 && r.iostat != -1) {
      return {r.iostat, at + ": bad value for key " + a.key + ": " + gen_string::trim_right(value) + " (" + r.msg + ")"};
    }
  }
  return {};
}

void read_group_or_stop(int32_t unit, std::string_view group, const std::vector<member>& members) {
  const read_status st = read_group(unit, group, members);
  if (st.ok()) return;
  std::printf(" ERROR reading %s\n", st.msg.c_str());
  bgm_core::bgm_stop("");
}

}  // namespace bgm_nml
