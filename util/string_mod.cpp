/*
 * Compares, searches, edits and splits blank-padded texts and reads numbers from them, with
 * gen_string doing the trimming, shifting and case changes. Word searches look in a capitalised
 * copy and apply the position found there to the original text, so its letter case survives.
 * Numbers take one of two routes: the check functions and eoflineread hand the text to the list
 * reader of fortran_io, while csvvalue and the field readers take it apart character by character.
 * No state is kept between calls; nextarg works through a line by shortening the caller's string,
 * and eoflineread moves on through its unit.
 */
#include "util/string_mod.hpp"

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <type_traits>

#include "foundation/fortran_io.hpp"
#include "foundation/gen_string.hpp"
#include "util/entex_io.hpp"

namespace string_mod {

namespace {

bool is_quote(char c) { return c == '"' || c == '\''; }
bool is_digit(char c) { return c >= '0' && c <= '9'; }
// Plain range tests do not depend on the locale, and bytes outside ASCII never count as letters,
// even where char is signed.
bool is_letter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

// Trims after dropping, because a removed character can expose blanks: "AB " in quotes becomes AB
// without its trailing blank.
std::string drop_chars(std::string_view text, bool (*drop)(char)) {
  std::string r;
  r.reserve(text.size());
  for (char c : text)
    if (!drop(c)) r += c;
  return gen_string::trim_right(r);
}

// First position (from 0) of target outside quotes.  A quote opens a quoted part; inside it two
// equal quotes side by side are one quoted character, and any other quote closes it.
size_t find_outside_quotes(std::string_view t, char target) {
  bool inside = false;
  // A quote that is never closed hides the rest of the text, so the result is then npos.
  for (size_t i = 0; i < t.size(); ++i) {
    const char c = t[i];
    if (!inside) {
      if (is_quote(c)) inside = true;
      else if (c == target) return i;
    } else if (is_quote(c)) {
      // Skipping the second quote of a pair keeps the part open. In 'a'',b',c the pair at 2 and 3
      // is passed over, the comma at 4 is still inside, the quote at 6 closes, and the comma at 7
      // is returned.
      if (i + 1 < t.size() && t[i + 1] == c) ++i;
      else inside = false;
    }
  }
  return std::string_view::npos;
}

// The text asame compares: no quotes, no tabs, left-adjusted and trimmed.
std::string prepared(std::string_view s) { return gen_string::adjustl(removetabs(removequotes(s))); }

// Position (from 1) of the trimmed word in the trimmed text, both in capitals; 1 for a blank word.
size_t word_position(std::string_view text, std::string_view word) {
  // Only trailing blanks are trimmed, so a leading blank in the word has to match a blank in the
  // text.
  const std::string w = gen_string::upper_s(gen_string::trim_right(word));
  if (w.empty()) return 1;
  const size_t k = gen_string::upper_s(gen_string::trim_right(text)).find(w);
  return k == std::string::npos ? 0 : k + 1;
}

// Position (from 0) of the trimmed old word in text, compared in capitals, from start on.
size_t find_nocase(std::string_view text, const std::string& old_upper, size_t start) {
  // Callers cut the original text at this position, which works only while upper_s keeps the
  // length of the text.
  return gen_string::upper_s(text).find(old_upper, start);
}

template <typename T>
bool free_format_read(std::string_view text, T& value) {
  // The read goes into a copy, so a failed or empty read cannot disturb the caller's value.
  T v = value;
  const fortran_io::read_result r = fortran_io::read_list(text, {fortran_io::target(v)});
  if (!r.ok() || r.nread != 1) return false;
  value = v;
  return true;
}

// The digits of an F-edit input field, normalised for strtod ("" for an empty mantissa).
bool normalise_real_field(std::string_view field, std::string& out, bool& special) {
  std::string s;
  // Blanks vanish wherever they stand, so "1 2.5" reads as 12.5. Capitals leave one spelling of
  // exponent letters and special names to test.
  for (char c : field)
    if (c != ' ') s += static_cast<char>((c >= 'a' && c <= 'z') ? c - 'a' + 'A' : c);
  special = false;
  size_t k = 0;
  std::string sign;
  if (k < s.size() && (s[k] == '+' || s[k] == '-')) sign = s[k++] == '-' ? "-" : "";
  const std::string rest = s.substr(k);
  // The NAN( prefix is tested first, so rest is not empty when back() is called.
  if (rest == "INF" || rest == "INFINITY" || rest == "NAN" || (rest.rfind("NAN(", 0) == 0 && rest.back() == ')')) {
    out = sign + rest.substr(0, 3);
    special = true;
    return true;
  }
  std::string mant;
  bool point = false;
  int ndigits = 0;
  for (; k < s.size(); ++k) {
    if (is_digit(s[k])) {
      mant += s[k];
      ++ndigits;
    } else if (s[k] == '.' && !point) {
      mant += '.';
      point = true;
    } else {
      break;
    }
  }
  std::string expo;
  if (k < s.size()) {
    // An exponent starts with a letter or with a bare sign. The sign is not consumed here but by
    // the next step, so "1.5-3" becomes 1.5E-3.
    if (s[k] == 'E' || s[k] == 'D' || s[k] == 'Q') ++k;
    else if (s[k] != '+' && s[k] != '-') return false;
    if (k < s.size() && (s[k] == '+' || s[k] == '-')) expo += s[k++];
    const size_t first = k;
    while (k < s.size() && is_digit(s[k])) expo += s[k++];
    // The exponent needs at least one digit and must end the field; "1E" and "1E5X" are both
    // refused.
    if (k == first || k != s.size()) return false;
  }
  // The exponent is always written with E, since strtod does not know D or Q. Without a mantissa
  // digit the sign and exponent are dropped too, so a blank field, "-" and "E5" all give the empty
  // text that real_field turns into 0.
  out = ndigits == 0 ? std::string() : sign + mant + (expo.empty() ? "" : "E" + expo);
  return true;
}

// An F-edit input field into a value of its own precision (straight to single precision for a
// float, so there is no double rounding).
template <typename R>
bool real_field(std::string_view field, R& value) {
  std::string s;
  bool special = false;
  if (!normalise_real_field(field, s, special)) return false;
  if (s.empty()) value = R(0);
  else if constexpr (std::is_same_v<R, float>) value = std::strtof(s.c_str(), nullptr);
  else value = std::strtod(s.c_str(), nullptr);
  return true;
}

}  // namespace

// Comparison and search -------------------------------------------------------------------------

bool asame(std::string_view a, std::string_view b) {
  return gen_string::upper_s(prepared(a)) == gen_string::upper_s(prepared(b));
}

bool asamecs(std::string_view a, std::string_view b) { return prepared(a) == prepared(b); }

bool flagexists(std::string_view text, std::string_view word) { return word_position(text, word) > 0; }

bool flagexistsret(std::string_view text, std::string_view word, std::string& rest) {
  const size_t p = word_position(text, word);
  if (p == 0) {
    rest.clear();
    return false;
  }
  // p counts from 1, so p - 1 plus the word length is the 0-based start of the rest. For "LAYER=5"
  // and "layer=" p is 1, from is 6 and rest is "5". A blank word gives p = 1 and the whole text as
  // rest.
  const size_t from = p - 1 + gen_string::trim_right(word).size();
  rest = from < text.size() ? gen_string::trim_right(text.substr(from)) : std::string();
  return true;
}

int32_t next_comma(std::string_view text) {
  const size_t k = find_outside_quotes(gen_string::trim_right(text), ',');
  return k == std::string::npos ? 0 : static_cast<int32_t>(k + 1);
}

int32_t numberofsubstrings(std::string_view text, std::string_view separator) {
  if (blank(text)) return 0;
  if (separator.empty()) return 1;
  int32_t n = 1;
  // Moving on by one character finds overlapping separators: "a,,,b" with ",," counts 3. substring
  // steps over the whole separator and finds only two fields there, so the two agree only for
  // separators that cannot overlap themselves.
  for (size_t k = text.find(separator); k != std::string_view::npos; k = text.find(separator, k + 1)) ++n;
  return n;
}

int32_t csvcolumn(std::string_view line, std::string_view name, int32_t dflt) {
  std::string rest = removetabs(line);
  int32_t count = 0;
  while (!gen_string::is_blank(rest)) {
    ++count;
    // Quotes do not protect a comma here, unlike in next_comma; asame merely drops them from the
    // field before comparing.
    const size_t k = rest.find(',');
    if (asame(rest.substr(0, k), name)) return count;
    if (k == std::string::npos) break;
    rest = gen_string::trim_right(rest.substr(k + 1));
  }
  return dflt;
}

// Changing a text ---------------------------------------------------------------------------------

std::string trimf(std::string_view text) { return gen_string::adjustl(text); }

std::string ss256(std::string_view text) { return gen_string::fit(gen_string::trim_right(text), 256); }

std::string uppercase(std::string_view text) { return gen_string::upper_s(gen_string::trim_right(text)); }

std::string lowercase(std::string_view text) { return gen_string::lower_s(gen_string::trim_right(text)); }

std::string removequotes(std::string_view text) { return drop_chars(text, is_quote); }

std::string removetabs(std::string_view text) {
  return drop_chars(text, [](char c) { return c == '\t'; });
}

std::string removespaces(std::string_view text) {
  return drop_chars(text, [](char c) { return c == ' '; });
}

// No enclosing quotes are added. Inside a quoted part, find_outside_quotes reads such a pair as
// one character.
std::string doublequote(std::string_view text) {
  std::string r;
  for (char c : gen_string::trim_right(text)) {
    r += c;
    if (c == '"') r += '"';
  }
  return r;
}

std::string spacetounderscore(std::string_view text) {
  // Trimming first keeps trailing padding from turning into underscores; leading blanks do become
  // underscores.
  std::string r = gen_string::trim_right(text);
  if (r.empty()) return "Blank";
  for (char& c : r)
    if (c == ' ') c = '_';
  return r;
}

std::string cleanattributename(std::string_view name) {
  std::string r;
  for (char c : name)
    if (is_letter(c) || is_digit(c) || c == '_') r += c;
  return r.empty() ? "X" : r;
}

std::string alphanumericonly(std::string_view text, char replacement) {
  std::string r;
  for (char c : gen_string::trim_right(text)) {
    if (is_letter(c) || is_digit(c)) r += c;
    else if (replacement != '\0') r += replacement;
  }
  // A blank as replacement can leave new trailing blanks, so a second trim is needed before the
  // test for an empty result.
  r = gen_string::trim_right(r);
  return r.empty() ? "X" : r;
}

std::string replace(std::string_view text, std::string_view old_word, std::string_view new_word) {
  const std::string old_upper = gen_string::upper_s(gen_string::trim_right(old_word));
  if (old_upper.empty()) return gen_string::trim_right(text);
  const size_t p = find_nocase(text, old_upper, 0);
  if (p == std::string::npos) return gen_string::trim_right(text);
  return gen_string::trim_right(std::string(text.substr(0, p)) + gen_string::trim_right(new_word) +
                                std::string(text.substr(p + old_upper.size())));
}

std::string replaceall(std::string_view text, std::string_view old_word, std::string_view new_word) {
  const std::string old_upper = gen_string::upper_s(gen_string::trim_right(old_word));
  const std::string repl = gen_string::trim_right(new_word);
  std::string r = gen_string::trim_right(text);
  if (old_upper.empty()) return r;
  // Searching from the start again would never end when the new word brings the old one back.
  const bool resume_after = gen_string::upper_s(repl).find(old_upper) != std::string::npos;
  // Restarting at 0 also catches an old word formed by joining the pieces: removing "ab" from
  // "aabb" leaves "ab", which is then removed too.
  size_t from = 0;
  for (size_t p = find_nocase(r, old_upper, from); p != std::string::npos; p = find_nocase(r, old_upper, from)) {
    r = r.substr(0, p) + repl + r.substr(p + old_upper.size());
    from = resume_after ? p + repl.size() : 0;
  }
  return gen_string::trim_right(r);
}

std::string substring(std::string_view text, std::string_view separator, int32_t n) {
  if (n < 1 || separator.empty()) return n == 1 ? trimf(text) : std::string();
  const std::string t = gen_string::trim_right(text);
  size_t start = 0;
  // Steps over n - 1 separators. For "a; b ;c", ";" and n = 2, start is 2 and end is 5, and the
  // piece " b " is returned as "b".
  for (int32_t k = 1; k < n; ++k) {
    const size_t p = t.find(separator, start);
    if (p == std::string::npos) return {};
    start = p + separator.size();
  }
  const size_t end = t.find(separator, start);
  if (start >= t.size() || end == start) return {};
  return trimf(std::string_view(t).substr(start, end == std::string::npos ? std::string::npos : end - start));
}

std::string nextarg(std::string& line) {
  const std::string t = gen_string::trim_right(line);
  if (t.empty()) {
    line.clear();
    return {};
  }
  // Expects a left-adjusted line: a leading blank stops the scan at 0 and gives a blank argument.
  // The remainder is left-adjusted below, so later calls start on an argument. From 'my file' 12
  // comes my file, and line keeps 12.
  const size_t stop = find_outside_quotes(t, ' ');
  const std::string arg = gen_string::adjustl(removequotes(t.substr(0, stop)));
  line = stop == std::string::npos ? std::string() : gen_string::adjustl(t.substr(stop + 1));
  return arg;
}

// Tests and numbers -------------------------------------------------------------------------------

bool blank(std::string_view text) {
  for (char c : text)
    if (c != ' ' && c != '\t') return false;
  return true;
}

// Zero passes, while "+5" and "5.0" do not. The size is not checked, so a long run of digits can
// pass and still not fit an integer.
bool positiveintegernumber(std::string_view text) {
  const std::string t = trimf(text);
  if (t.empty()) return false;
  for (char c : t)
    if (!is_digit(c)) return false;
  return true;
}

bool numberline(std::string_view text) {
  const std::string t = gen_string::adjustl(text);
  if (t.empty()) return true;
  // The digit is looked for after leading blanks, but the sign and point only in the very first
  // column: " 5" and "-5" pass, " -5" does not. A non-empty t guarantees that text[0] exists.
  return is_digit(t[0]) || text[0] == '-' || text[0] == '.';
}

int32_t numberofnumbers(std::string_view line) {
  int32_t count = 0;
  // in_number is true inside an item; after_comma is true from a comma until the next item starts.
  bool in_number = false, after_comma = false;
  for (char c : gen_string::trim_right(line)) {
    if (is_digit(c) || c == '+' || c == '-' || c == '.' || c == 'e' || c == 'E') {
      if (!in_number) {
        ++count;
        in_number = true;
        after_comma = false;
      }
    } else if (c == ' ' || c == '\t') {
      if (!after_comma) in_number = false;
    } else if (c == ',') {
      // Two commas with nothing but blanks between them enclose an empty item, which counts:
      // "1,,3" gives 3. A leading or trailing comma adds nothing.
      if (!in_number && after_comma) ++count;
      in_number = false;
      after_comma = true;
    } else if (c == '!' || c == '#') {
      return count;
    } else {
      // "12 abc" gives -1, but a foreign character before the first item gives 0, the same as a
      // blank line.
      return -count;
    }
  }
  return count;
}

bool checkint4(std::string_view text, int32_t& value) { return free_format_read(text, value); }
bool checkint8(std::string_view text, int64_t& value) { return free_format_read(text, value); }
bool checkreal(std::string_view text, float& value) { return free_format_read(text, value); }
bool checkreal4(std::string_view text, float& value) { return free_format_read(text, value); }
bool checkreal8(std::string_view text, double& value) { return free_format_read(text, value); }

bool csvvalue(std::string_view line, int32_t n, float& value) {
  value = 0.0f;
  std::string work = gen_string::trim_right(line);
  for (int32_t k = 1; k < n; ++k) {
    const size_t c = work.find(',');
    if (c == std::string::npos) return false;
    work = gen_string::trim_right(work.substr(c + 1));
  }
  const std::string field = gen_string::trim_right(work.substr(0, work.find(',')));
  // A blank field must be refused here, because read_real_field accepts it as 0.
  if (gen_string::is_blank(field)) return false;
  float v = 0.0f;
  if (!read_real_field(field, v)) return false;
  value = v;
  return true;
}

bool eoflineread(int32_t unit, std::string& text) {
  std::string line;
  for (;;) {
    if (entex_io::read_line(unit, line) != 0) return true;
    // Starting from the caller's text means that whatever the read leaves unassigned comes back
    // unchanged. On a true return text itself is untouched.
    std::string v = text;
    const fortran_io::read_result r = fortran_io::read_list(line, {fortran_io::target(v)});
    if (r.iostat == -1) continue;  // a free-format read goes on to the next record
    if (!r.ok()) return true;
    text = v;
    return false;
  }
}

bool read_real_field(std::string_view field, double& value) { return real_field(field, value); }

bool read_real_field(std::string_view field, float& value) { return real_field(field, value); }

bool read_int_field(std::string_view field, int64_t& value) {
  std::string s;
  for (char c : field)
    if (c != ' ') s += c;
  size_t k = 0;
  const bool negative = !s.empty() && s[0] == '-';
  if (!s.empty() && (s[0] == '+' || s[0] == '-')) k = 1;
  // A blank field or a lone sign fails here, whereas read_real_field takes both as 0.
  if (k == s.size()) return false;
  uint64_t v = 0;
  // The negative range reaches one further than the positive one, so the limit depends on the
  // sign.
  const uint64_t limit = negative ? uint64_t(std::numeric_limits<int64_t>::max()) + 1
                                  : uint64_t(std::numeric_limits<int64_t>::max());
  for (; k < s.size(); ++k) {
    if (!is_digit(s[k])) return false;
    const uint64_t d = static_cast<uint64_t>(s[k] - '0');
    // Tests v * 10 + d against the limit before computing it, so nothing wraps. With v =
    // 922337203685477580 and d = 8 the bound is 922337203685477579 for a positive number, which
    // fails, and 922337203685477580 for a negative one, which passes.
    if (v > (limit - d) / 10) return false;
    v = v * 10 + d;
  }
  // Negating while unsigned also handles the lowest int64_t, whose magnitude has no positive
  // int64_t counterpart.
  value = negative ? static_cast<int64_t>(0 - v) : static_cast<int64_t>(v);
  return true;
}

}  // namespace string_mod
