/*
 * Searches, edits, splits and compares blank-padded texts and turns numbers into text. content and
 * pattern narrow arguments to views without copying, the work runs on those views, and results
 * leave as strings of their own, often through trim_right. strfind_1only supplies the position for
 * strrep_1only and parse, and strfind_all the list for strfind_n. The functions keep no state
 * between calls, so their order is free.
 */
#include "foundation/gen_string.hpp"

#include <cstdio>
#include <cmath>

#include "foundation/fortran_io.hpp"

namespace gen_string {

namespace {

// A pattern without its trailing blanks, but at least one character.
std::string_view pattern(std::string_view p) {
  size_t n = p.size();
  while (n > 0 && p[n - 1] == ' ') --n;
  // The literal outlives the call, so the view stays valid. An empty pattern would match in
  // strrep_all without moving forward, and its loop would not end.
  if (n == 0) return " ";
  return p.substr(0, n);
}

// Cuts trailing blanks only, and a tab is not a blank here. The result points into the caller's
// text and must not outlive it.
std::string_view content(std::string_view s) {
  size_t n = s.size();
  while (n > 0 && s[n - 1] == ' ') --n;
  return s.substr(0, n);
}

char up(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }
char low(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

template <typename T>
std::string num_vector(std::span<const T> num, std::string_view fmt, char dlm) {
  std::string out;
  for (size_t i = 0; i < num.size(); ++i) {
    if (i == 0) {
      out = " ";
    } else {
      // Trimming before the separator keeps the blank fill of one number from standing in front of
      // it.
      out = trim_right(out);
      out += dlm;
    }
    if (std::isnan(num[i])) {
      out += " NaN";
    } else {
      out += fortran_io::write(fmt.substr(0, 7), {num[i]});  // the item's own kind decides G
    }
  }
  return trim_right(out);
}

}  // namespace

std::string trim_right(std::string_view s) { return std::string(content(s)); }

// The cut comes first, so blanks it uncovers go too: "ab  cd" cut to 4 gives "ab".
std::string fit(std::string_view s, size_t n) { return trim_right(s.substr(0, std::min(n, s.size()))); }

bool equal(std::string_view a, std::string_view b) { return content(a) == content(b); }

bool equal_nocase(std::string_view a, std::string_view b) {
  a = content(a);
  b = content(b);
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (up(a[i]) != up(b[i])) return false;
  }
  return true;
}

bool is_blank(std::string_view s) { return content(s).empty(); }

std::string adjustl(std::string_view s) {
  size_t i = 0;
  while (i < s.size() && s[i] == ' ') ++i;
  return trim_right(s.substr(i));
}

std::string strtrim(std::string_view str1) { return adjustl(str1); }

std::string upper_s(std::string_view str1) {
  std::string r(str1);
  for (char& c : r) c = up(c);
  return r;
}

std::vector<std::string> upper_v(std::span<const std::string> str1) {
  std::vector<std::string> r;
  r.reserve(str1.size());
  for (const auto& s : str1) r.push_back(upper_s(s));
  return r;
}

std::string lower_s(std::string_view str1) {
  std::string r(str1);
  for (char& c : r) c = low(c);
  return r;
}

std::vector<std::string> lower_v(std::span<const std::string> str1) {
  std::vector<std::string> r;
  r.reserve(str1.size());
  for (const auto& s : str1) r.push_back(lower_s(s));
  return r;
}

bool iscomment(std::string_view str) {
  const std::string a = adjustl(str);
  return a.empty() || a[0] == '!' || a[0] == '#';
}

std::string removecomments(std::string_view str1) {
  // The first mark ends the text, inside quotes as well.
  const size_t k = str1.find_first_of("!#");
  return trim_right(k == std::string_view::npos ? str1 : str1.substr(0, k));
}

std::string pad(std::string_view str1, size_t len2) {
  std::string r(str1.substr(0, std::min(len2, str1.size())));
  r.resize(len2, ' ');
  return r;
}

// Matches may overlap: "aa" in "aaaa" gives 1, 2 and 3. Without a match the list holds a single 0,
// so callers may read its first element unchecked.
std::vector<int32_t> strfind_all(std::string_view str, std::string_view pat) {
  const std::string_view s = content(str);
  const std::string_view p = pattern(pat);
  std::vector<int32_t> k;
  if (s.size() >= p.size()) {
    for (size_t i = 0; i + p.size() <= s.size(); ++i) {
      if (s.compare(i, p.size(), p) == 0) k.push_back(static_cast<int32_t>(i + 1));
    }
  }
  if (k.empty()) k.push_back(0);
  return k;
}

int32_t strfind_1only(std::string_view str, std::string_view pat, bool back) {
  const std::string_view s = content(str);
  const std::string_view p = pattern(pat);
  if (s.size() < p.size()) return 0;
  const size_t k = back ? s.rfind(p) : s.find(p);
  return k == std::string_view::npos ? 0 : static_cast<int32_t>(k + 1);
}

int32_t strfind_n(std::string_view str, std::string_view pat, int32_t n, bool back) {
  const std::string_view s = content(str);
  // Without a positive n the answer is an edge of the text: 0 forwards, the content length
  // backwards.
  if (n <= 0) return back ? static_cast<int32_t>(s.size()) : 0;
  const std::vector<int32_t> k = strfind_all(str, pat);
  if (k[0] == 0 || static_cast<int32_t>(k.size()) < n) return 0;
  // Backwards, n counts from the last match: of 2, 5 and 9, n = 1 picks 9 and n = 3 picks 2.
  return back ? k[k.size() - static_cast<size_t>(n)] : k[static_cast<size_t>(n) - 1];
}

// Works left to right without overlaps and does not search the inserted text again. As pat2 loses
// its trailing blanks, an all-blank pat2 deletes the matches: "a,b" with pattern "," becomes "ab".
std::string strrep_all(std::string_view str1, std::string_view pat1, std::string_view pat2) {
  const std::string_view s = content(str1);
  const std::string_view p = pattern(pat1);
  const std::string_view r = content(pat2);
  std::string out;
  out.reserve(s.size());
  size_t i = 0;
  while (i < s.size()) {
    if (i + p.size() <= s.size() && s.compare(i, p.size(), p) == 0) {
      out += r;
      i += p.size();
    } else {
      out += s[i++];
    }
  }
  return trim_right(out);
}

std::string strrep_1only(std::string_view str1, std::string_view pat1, std::string_view pat2, bool back) {
  const int32_t k = strfind_1only(str1, pat1, back);
  if (k == 0) return trim_right(str1);
  const std::string_view p = pattern(pat1);
  std::string out(str1.substr(0, static_cast<size_t>(k - 1)));
  out += content(pat2);
  out += str1.substr(static_cast<size_t>(k - 1) + p.size());
  return trim_right(out);
}

// str must not view token or remain, since both are overwritten while str is still needed. With
// "a,,b" and a comma, token becomes "a", the rest ",b" turns into " b", and remain is "b".
void parse(std::string_view str, std::string_view delim, std::string& token, std::string& remain) {
  token = trim_right(str);
  remain.clear();
  if (is_blank(str)) return;
  const int32_t k = strfind_1only(str, delim, false);
  if (k == 0) return;
  const std::string_view d = pattern(delim);
  token = trim_right(str.substr(0, static_cast<size_t>(k - 1)));
  std::string rem(str.substr(std::min(str.size(), static_cast<size_t>(k - 1) + d.size())));
  // Skip delimiters that follow at once, so that empty fields between commas vanish.
  for (size_t j = 0; j + d.size() <= rem.size() && rem.compare(j, d.size(), d) == 0; ++j) {
    rem.replace(j, d.size(), d.size(), ' ');
  }
  remain = adjustl(rem);
}

// Compares just the start of an entry, so "ab" matches "abc"; strmatch_1only wants the whole entry
// to agree, trailing blanks aside.
std::vector<int32_t> strmatch_all(std::span<const std::string> strarr, std::string_view pat) {
  const std::string_view p = pattern(pat);
  std::vector<int32_t> k;
  for (size_t i = 0; i < strarr.size(); ++i) {
    if (std::string_view(strarr[i]).substr(0, p.size()) == p) k.push_back(static_cast<int32_t>(i + 1));
  }
  if (k.empty()) k.push_back(0);
  return k;
}

int32_t strmatch_1only(std::span<const std::string> strarr, std::string_view pat, bool back) {
  const std::string_view p = content(pat);
  const size_t n = strarr.size();
  for (size_t m = 0; m < n; ++m) {
    const size_t i = back ? n - 1 - m : m;
    if (content(strarr[i]) == p) return static_cast<int32_t>(i + 1);
  }
  return 0;
}

// A minus sign counts: -15 is 3 wide.
int32_t width(int64_t num) { return static_cast<int32_t>(std::to_string(num).size()); }

std::string int2str_s(int64_t num) { return std::to_string(num); }

std::string int2str_v(std::span<const int32_t> num) {
  std::string out;
  for (size_t i = 0; i < num.size(); ++i) {
    if (i > 0) out += ' ';
    out += std::to_string(num[i]);
  }
  return out;
}

// The format must fit in seven characters, as "(G15.7)" just does; the rest is cut off. fit drops
// trailing blanks only, so leading ones stay in the result.
std::string real2str_s(float num, std::string_view fmt) {
  return fit(fortran_io::write(fmt.substr(0, std::min<size_t>(7, fmt.size())), {num}), 15);
}

std::string value_text(double num) {
  char text[32];
  // Seven digits with sign, point and exponent take at most 14 characters, well inside the buffer.
  std::snprintf(text, sizeof text, "%.7g", num);
  return text;
}

std::string dbl2str_s(double num, std::string_view fmt) {
  return fit(fortran_io::write(fmt.substr(0, std::min<size_t>(7, fmt.size())), {num}), 15);
}

std::string real2str_v(std::span<const float> num, std::string_view fmt, char dlm) {
  return num_vector(num, fmt.substr(0, std::min<size_t>(7, fmt.size())), dlm);
}

std::string dbl2str_v(std::span<const double> num, std::string_view fmt, char dlm) {
  return num_vector(num, fmt.substr(0, std::min<size_t>(7, fmt.size())), dlm);
}

}  // namespace gen_string
