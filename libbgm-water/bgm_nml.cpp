// Namelist reader and unit table.
#include "libbgm-water/bgm_nml.hpp"

#include <cctype>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>

#include "foundation/fortran_io.hpp"
#include "foundation/gen_string.hpp"
#include "foundation/text_lines.hpp"
#include "libbgm-water/bgm_core.hpp"

namespace bgm_nml {

namespace {

// Keeps whole files in memory as lines under numbered units and fills caller-owned variables from
// namelist groups in them. A group read cuts the group's text out of the lines, splits it at each
// "=" outside quotes into designators and values, resolves each designator to the addresses of its
// scalars, and hands these to the list-directed reader. Group reads and plain line reads share one
// position per unit, so groups must be read in file order or after a rewind. Faults travel back as
// text, which the group reader joins with the file, group and line.
struct open_file {
  std::string path;
  std::vector<std::string> lines;
  size_t pos = 0;  // next line to read
};

// Holds each open unit's path, lines and position; no file handle stays open behind an entry.
// References into an entry hold until that unit is closed, since std::map does not move its nodes.
std::map<int32_t, open_file> units;

// The cast matters because isalnum is undefined for negative char values. "%" counts as a name
// character so that split can walk back over a whole "rec%x" in one go.
bool ident_char(char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '%'; }

// The text of one group from its name to its closing "/", with the file line of each character.
struct body {
  std::string text;
  // Has the same length as text, as every append goes to both; the index of a character in text
  // therefore finds its line here.
  std::vector<size_t> line;
};

// Takes a line index counted from 0 and prints it counted from 1.
std::string where(const open_file& f, std::string_view group, size_t line) {
  return "namelist group &" + std::string(group) + " of " + f.path + ", line " + std::to_string(line + 1);
}

// Looks for "&group" from the current line on; fills the body and moves past the group.
// 0 found and closed, -1 not found, 1 not closed.
int take_group(open_file& f, std::string_view group, body& b, size_t& first_line) {
  const std::string want = gen_string::lower_s(group);
  // The search starts at the unit's position, so a group lying before it is not found without a
  // rewind.
  for (size_t i = f.pos; i < f.lines.size(); ++i) {
    const std::string& l = f.lines[i];
    size_t s = l.find_first_not_of(" \t");
    // Only a "&" that is the first non-blank character of its line can open a group.
    if (s == std::string::npos || l[s] != '&') continue;
    size_t e = s + 1;
    while (e < l.size() && ident_char(l[e])) ++e;
    // The whole name is compared, so a search for "bgm" passes over "&bgm_noncohesive".
    if (gen_string::lower_s(l.substr(s + 1, e - s - 1)) != want) continue;
    first_line = i;
    // The quote state lives outside the line loop, so a text may run over line ends. A doubled
    // quote closes and reopens it at once and so stays inside the text. While it is set, "!" and
    // "/" are plain characters.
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
          // The position moves to the next line, so whatever follows the "/" on the same line is
          // dropped.
          f.pos = li + 1;
          return 0;
        }
        b.text += quote || (ch != '\r' && ch != '\t') ? ch : ' ';  // line ends and tabs separate like blanks
        b.line.push_back(li);
      }
      // The added blank keeps the last value of one line apart from the first of the next.
      b.text += ' ';
      b.line.push_back(li);
    }
    // An unclosed group has swallowed the rest of the file, so later reads on this unit find
    // nothing until a rewind.
    f.pos = f.lines.size();
    return 1;
  }
  f.pos = f.lines.size();
  return -1;
}

struct assignment {
  size_t key_at = 0;    // start of the designator in the body
  std::string key;      // the designator, lower case, without blanks
  size_t value_at = 0;  // just after the "="
};

// Each "=" outside quotes closes a designator: names, "%" and parenthesised subscripts, read
// backwards from the "=" (blanks may stand inside the parentheses and before the "=").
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
    // Walks back from the "=": in "x = 1, rec( 2 )%y = 5" the second "=" steps over the blank,
    // over "%y", jumps from ")" to "(", then takes "rec" and stops at the blank after the comma.
    // The key becomes "rec(2)%y".
    size_t e = c;
    while (e > 0 && b.text[e - 1] == ' ') --e;
    size_t s = e;
    bool bad = false;
    while (s > 0) {
      const char k = b.text[s - 1];
      if (k == ')') {
        const size_t open = b.text.rfind('(', s - 1);
        if (open == std::string::npos) {
          bad = true;
          break;
        }
        s = open;
      } else if (ident_char(k)) {
        --s;
      } else {
        break;
      }
    }
    // An "=" with no designator before it makes no assignment. Its text stays in the value of the
    // key before it, or counts as text before the first key.
    if (bad || s == e) continue;
    assignment a;
    a.key_at = s;
    a.value_at = c + 1;
    // Blanks inside subscripts go and letters are lowered here, so the later name comparisons can
    // be exact.
    for (size_t i = s; i < e; ++i)
      if (b.text[i] != ' ') a.key += static_cast<char>(std::tolower(static_cast<unsigned char>(b.text[i])));
    out.push_back(a);
  }
  return out;
}

// One part of a designator: a name with its subscript text ("" when none, has_sub tells "()").
struct part {
  std::string name;
  std::string sub;
  bool has_sub = false;
};

// Cuts "rec(2)%y" into {rec, "2"} and {y}. The loop condition allows one pass at the very end of
// the key, so that a trailing "%" meets the empty-name test and is refused.
bool parts_of(const std::string& key, std::vector<part>& parts) {
  size_t i = 0;
  while (i <= key.size()) {
    part p;
    while (i < key.size() && key[i] != '%' && key[i] != '(') p.name += key[i++];
    if (p.name.empty()) return false;
    if (i < key.size() && key[i] == '(') {
      const size_t close = key.find(')', i);
      if (close == std::string::npos) return false;
      p.has_sub = true;
      p.sub = key.substr(i + 1, close - i - 1);
      i = close + 1;
    }
    parts.push_back(std::move(p));
    if (i == key.size()) return true;
    if (key[i] != '%') return false;
    ++i;
  }
  return false;
}

// The element numbers (from 1) a subscript names in an array of `extent` elements; `range` is
// set for a section.  "" on success, else what is wrong.
std::string indices_of(const part& p, size_t extent, std::vector<size_t>& out, bool& range) {
  range = false;
  if (p.sub.find(',') != std::string::npos) return "has more subscripts than the array has dimensions";
  // Start, end and step. Bounds left out keep these defaults whatever the sign of the step, so
  // "(::-1)" on five elements runs from 1 to 5 backwards and is refused as empty.
  int64_t v[3] = {1, static_cast<int64_t>(extent), 1};
  const size_t c1 = p.sub.find(':');
  std::vector<std::string> fields;
  if (c1 == std::string::npos) {
    fields = {p.sub};
  } else {
    range = true;
    const size_t c2 = p.sub.find(':', c1 + 1);
    fields = {p.sub.substr(0, c1),
              p.sub.substr(c1 + 1, c2 == std::string::npos ? std::string::npos : c2 - c1 - 1)};
    if (c2 != std::string::npos) fields.push_back(p.sub.substr(c2 + 1));
  }
  for (size_t f = 0; f < fields.size(); ++f) {
    if (fields[f].empty() && range) continue;  // a bound left out
    int64_t x = 0;
    const auto r = fortran_io::read_list(fields[f], {fortran_io::target(x)});
    // List rules would also take a repeat such as "1*3"; the character test refuses it and leaves
    // only signs and digits.
    if (!r.ok() || r.nread != 1 || fields[f].find_first_not_of("+-0123456789") != std::string::npos)
      return "has a subscript (" + p.sub + ") that is not a whole number";
    v[f] = x;
  }
  // A single subscript becomes a section of one element, so the checks and the loop below serve
  // both forms.
  if (!range) v[1] = v[0];
  if (v[2] == 0) return "has a section (" + p.sub + ") with step 0";
  // Both bounds are checked, even where the step would not land on the end, so every number
  // produced lies in 1 to extent.
  for (int f = 0; f < 2; ++f)
    if (v[f] < 1 || v[f] > static_cast<int64_t>(extent))
      return "has a subscript (" + p.sub + ") outside 1 to " + std::to_string(extent);
  if ((v[2] > 0 && v[0] > v[1]) || (v[2] < 0 && v[0] < v[1])) return "has an empty section (" + p.sub + ")";
  // With "(5:1:-2)" this gives 5, 3, 1; values are filled in that order.
  for (int64_t x = v[0]; v[2] > 0 ? x <= v[1] : x >= v[1]; x += v[2]) out.push_back(static_cast<size_t>(x));
  return {};
}

// The scalars a designator stands for, in the order its values fill them.
struct leaf {
  kind k;
  void* p;
  size_t len;
};

// Goes depth first through the components, so a nested record is filled completely before the
// component after it.
void leaves_of_record(const record_layout& L, char* rec, std::vector<leaf>& out) {
  for (const component& c : L.components()) {
    // A scalar has extent 0 but still counts as one object; its stride is then multiplied only by
    // 0.
    const size_t n = c.extent == 0 ? 1 : c.extent;
    for (size_t i = 0; i < n; ++i) {
      char* at = rec + c.offset + i * c.stride;
      if (c.k == kind::record)
        leaves_of_record(*c.of, at, out);
      else
        out.push_back({c.k, at, c.len});
    }
  }
}

// Resolves a designator against the members; "" on success, else what is wrong with it.
std::string resolve(const std::vector<member>& members, const std::string& key, std::vector<leaf>& out) {
  // Works level by level: objs holds the addresses the parts so far stand for, and each part
  // replaces them with the addresses of its own elements. The returned faults start with a verb
  // because read_group puts the key before them; "unknown key" is the exception, which it compares
  // by its exact text.
  std::vector<part> parts;
  if (!parts_of(key, parts)) return "is not a designator";
  const member* m = nullptr;
  // The loop does not stop at a match, so of two members with the same key the later one is used.
  for (const member& c : members)
    if (gen_string::lower_s(c.key()) == parts[0].name) m = &c;
  if (!m) return "unknown key";

  // The current level: what the objects are, and the objects themselves.
  kind k = m->k();
  // len stays 0 for a text that is itself a member, which means no length limit; only components
  // carry one.
  size_t extent = m->count(), len = 0, stride = m->stride();
  const record_layout* L = m->layout();
  std::vector<char*> objs;
  // Counts the parts that stand for several elements by a section or by a missing subscript.
  int ranked = 0;
  for (size_t pi = 0; pi < parts.size(); ++pi) {
    const part& p = parts[pi];
    size_t offset = 0;
    if (pi > 0) {
      // L is set here because the check at the end of the previous pass let only records through.
      const component* c = L->find(p.name);
      if (!c) return "has an unknown component " + p.name;
      k = c->k;
      extent = c->extent;
      len = c->len;
      stride = c->stride;
      offset = c->offset;
      L = c->of.get();
    }
    std::vector<size_t> idx;
    const bool last = pi + 1 == parts.size();
    if (p.has_sub) {
      if (extent == 0) return "has a subscript on " + p.name + ", which is not an array";
      bool range = false;
      const std::string why = indices_of(p, extent, idx, range);
      if (!why.empty()) return why;
      // Element 3 of a five-element array yields 3, 4 and 5. This does not raise ranked, and a
      // record array is left out, so "rec(2)" takes values for record 2 alone.
      if (!range && last && k != kind::record) {
        // A list from element i on, as far as the values go.
        for (size_t x = idx[0] + 1; x <= extent; ++x) idx.push_back(x);
      } else if (range) {
        ++ranked;
      }
    } else if (extent > 0) {
      for (size_t x = 1; x <= extent; ++x) idx.push_back(x);
      ++ranked;
    } else {
      idx.push_back(1);
    }
    // With arrays rec and y, "rec(2)%y" passes, while "rec%y" would name elements in two
    // directions and is refused.
    if (ranked > 1) return "has more than one part that names several elements";
    std::vector<char*> next;
    if (pi == 0) {
      for (size_t x : idx) next.push_back(static_cast<char*>(m->ptr()) + (x - 1) * stride);
    } else {
      // The objects form the outer loop, so all elements taken from one object come before those
      // of the next.
      for (char* o : objs)
        for (size_t x : idx) next.push_back(o + offset + (x - 1) * stride);
    }
    objs = std::move(next);
    if (!last && k != kind::record) return "has a component of " + p.name + ", which is not a record";
  }
  for (char* o : objs) {
    if (k == kind::record)
      leaves_of_record(*L, o, out);
    else
      out.push_back({k, o, len});
  }
  return {};
}

fortran_io::target target_of(const leaf& l) {
  switch (l.k) {
    case kind::i32:
      return fortran_io::target(*static_cast<int32_t*>(l.p));
    case kind::r64:
      return fortran_io::target(*static_cast<double*>(l.p));
    case kind::logical:
      return fortran_io::target(*static_cast<bool*>(l.p));
    // Only texts get here, because resolve has already broken records down into scalars.
    default:
      return fortran_io::target(*static_cast<std::string*>(l.p));
  }
}

}  // namespace

std::string record_layout::lower(std::string_view s) { return gen_string::lower_s(s); }

// Compares exactly, so the caller must pass lower case; gives null when no component matches.
const component* record_layout::find(std::string_view lower_name) const {
  for (const component& c : comps_)
    if (c.name == lower_name) return &c;
  return nullptr;
}

// Reads the whole file at once, so later changes on disk are not seen. A unit already in use is
// replaced, but only after the file could be opened.
bool open_old(int32_t unit, const std::string& path) {
  std::ifstream in(path);
  if (!in) return false;
  open_file f;
  f.path = path;
  for (std::string l; text_lines::read(in, l);) {
    // A UTF-8 byte-order mark before the first line (Windows editors) is no text.
    if (f.lines.empty() && l.starts_with("\xEF\xBB\xBF")) l.erase(0, 3);
    f.lines.push_back(std::move(l));
  }
  units[unit] = std::move(f);
  return true;
}

// The entry has no lines, so next_line and read_group find nothing on such a unit.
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
    // The error code overload keeps a failed removal from throwing; the unit is released either
    // way.
    std::filesystem::remove(it->second.path, ec);
  }
  units.erase(it);
}

bool is_open(int32_t unit) { return units.count(unit) != 0; }

std::string unit_path(int32_t unit) {
  auto it = units.find(unit);
  return it == units.end() ? std::string() : it->second.path;
}

// Leaves line untouched when it returns false, and moves the same position that read_group
// searches from.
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

// Assignments are carried out one by one in file order: a key given twice ends with its later
// value, and on a fault the keys before it have already been stored.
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
    // A value runs up to the start of the next designator, so it may include a trailing comma and
    // span several lines.
    const size_t end = k + 1 < as.size() ? as[k + 1].key_at : b.text.size();
    const std::string value = b.text.substr(a.value_at, end - a.value_at);
    const std::string at = where(f, group, b.line[a.key_at]);
    std::vector<leaf> leaves;
    const std::string why = resolve(members, a.key, leaves);
    if (why == "unknown key") return {5010, at + ": unknown key " + a.key};
    if (!why.empty()) return {5010, at + ": key " + a.key + " " + why};
    std::vector<fortran_io::target> t;
    t.reserve(leaves.size() + 1);
    for (const leaf& l : leaves) t.push_back(target_of(l));
    // One more target of the last kind catches a value beyond the designator's elements.
    int32_t extra_i = 0;
    double extra_r = 0;
    bool extra_l = false;
    std::string extra_t;
    // The extra target has the kind of the last element so that a surplus value is parsed like the
    // others. For three elements there are four targets; a fourth value makes nread 4 and is
    // reported below.
    switch (leaves.back().k) {
      case kind::i32:
        t.emplace_back(extra_i);
        break;
      case kind::r64:
        t.emplace_back(extra_r);
        break;
      case kind::logical:
        t.emplace_back(extra_l);
        break;
      default:
        t.emplace_back(extra_t);
        break;
    }
    const auto r = fortran_io::read_list(value, t);
    // Fewer values than elements leave the rest as they were.
    if (r.iostat != 0 && r.iostat != -1) {
      return {r.iostat, at + ": bad value for key " + a.key + ": " + gen_string::trim_right(value) + " (" + r.msg + ")"};
    }
    if (static_cast<size_t>(r.nread) >= t.size()) {
      return {5010, at + ": key " + a.key + " has more values than its " + std::to_string(leaves.size()) +
                        " element" + (leaves.size() == 1 ? "" : "s") + ": " + gen_string::trim_right(value)};
    }
    // Texts are cut only after reading, as the target carries no declared length; a len of 0
    // leaves the text whole.
    for (const leaf& l : leaves)
      if (l.k == kind::text && l.len > 0) {
        std::string& s = *static_cast<std::string*>(l.p);
        if (s.size() > l.len) s.resize(l.len);
      }
  }
  return {};
}

// A missing group, status -1, also ends the run here; callers that can go on without the group
// need read_group.
void read_group_or_stop(int32_t unit, std::string_view group, const std::vector<member>& members) {
  const read_status st = read_group(unit, group, members);
  if (st.ok()) return;
  std::printf(" ERROR reading %s\n", st.msg.c_str());
  bgm_core::bgm_stop("");
}

}  // namespace bgm_nml
