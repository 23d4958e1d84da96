/*
 * Splits, joins and compares paths as text; only navigateup and validdirectory ask the system
 * anything. The name routines build on one another: filenameno_ and file___ext cut what filename
 * returns, and filenamepathno_ cuts what filenamepath returns. addfolder joins two paths and
 * leaves the ".." steps to removedotdot. The relation routines compare lower-cased folders that
 * end in a separator, and getrelativepath2 combines findcommonpath with getrelativepath. The state
 * they share is fpath_forward, which correctslash sets, and so removedotdot and addfolder set it
 * too.
 */
#include "util/filesystem_mod.hpp"

#include <sys/stat.h>

#include <algorithm>
#include <filesystem>

#include "foundation/gen_file_mod.hpp"
#include "foundation/gen_string.hpp"

namespace filesystem_mod {

// Paths on this platform use "/"; a backslash is still accepted where a separator is looked for.
const char os_seperator = '/';
bool fpath_forward = true;

namespace {

bool is_sep(char c) { return c == '/' || c == '\\'; }

std::string trimmed(std::string_view p) { return gen_string::adjustl(p); }

// Position (from 0) of the last separator of either kind, npos when none.
size_t last_sep(const std::string& p) { return p.find_last_of("/\\"); }

// Built while the program starts, so static initialisers in other source files must not call the
// routines that use it.
const std::string sep_str(1, os_seperator);

}  // namespace

// Name parts ------------------------------------------------------------------------------------

std::string filefolderpath(std::string_view p) {
  const std::string t = trimmed(p);
  const size_t s = last_sep(t);
  return s == std::string::npos ? std::string() : t.substr(0, s + 1);
}

std::string filenameext(std::string_view p) {
  const std::string t = trimmed(p);
  const size_t s = last_sep(t);
  return s == std::string::npos ? t : t.substr(s + 1);
}

std::string filenamepath(std::string_view p) {
  const std::string t = trimmed(p);
  const size_t s = last_sep(t), d = t.rfind('.');
  // The dot must come after the last separator, or a dotted folder would be cut: in "a.b/c" the
  // dot is at 1 and the separator at 3, so the path stays whole.
  if (d != std::string::npos && d >= 1 && (s == std::string::npos || d > s)) return t.substr(0, d);
  return t;
}

std::string filename(std::string_view p) {
  const std::string t = trimmed(p);
  const size_t s = last_sep(t), d = t.rfind('.');
  if (s == std::string::npos) {
    if (d == std::string::npos) return t;
    // Without a folder, ".x" is all extension and the name is empty; "a.tar.gz" gives "a.tar",
    // since only the last dot counts.
    return d == 0 ? std::string() : t.substr(0, d);
  }
  // A dot before the separator or right after it (a hidden-file name) is no extension.
  if (d == std::string::npos || d <= s + 1) return t.substr(s + 1);
  return t.substr(s + 1, d - s - 1);
}

std::string fileextkc(std::string_view p) {
  const std::string t = trimmed(p);
  const size_t s = last_sep(t), d = t.rfind('.');
  if (d == std::string::npos || (s != std::string::npos && d < s)) return {};
  return t.substr(d);
}

std::string fileext(std::string_view p) { return gen_string::lower_s(fileextkc(p)); }

std::string filenameno_(std::string_view p) {
  const std::string t = filename(p);
  const size_t u = t.rfind('_');
  if (u == std::string::npos) return t;
  return t.substr(0, u);  // empty when the name begins with its only "_"
}

std::string filenamepathno_(std::string_view p) {
  const std::string t = filenamepath(p);
  const size_t u = t.rfind('_'), s = last_sep(t);
  // The "_" must follow the last separator, so "a_b/c" stays whole while "a/b_1.txt" becomes
  // "a/b".
  if (u != std::string::npos && u >= 1 && (s == std::string::npos || u > s)) return t.substr(0, u);
  return t;
}

std::string file___ext(std::string_view p) {
  const std::string t = filename(p);
  const size_t u = t.rfind('_');
  return u == std::string::npos ? std::string() : gen_string::lower_s(t.substr(u));
}

// Path editing ------------------------------------------------------------------------------------

std::string correctslash(std::string_view p) {
  fpath_forward = os_seperator == '/';
  return trimmed(p);
}

std::string cleanpath(std::string_view p) {
  std::string t = trimmed(p);
  for (;;) {
    const size_t b = t.find("\\\\"), f = t.find("//");
    // The later of the two first doubles; a double at the very start (a network prefix) stops.
    const size_t k = b == std::string::npos ? f : (f == std::string::npos ? b : std::max(b, f));
    if (k == std::string::npos || k == 0) break;
    // One character goes per round, so "a///b" takes two rounds to become "a/b".
    t.erase(k + 1, 1);
  }
  return t;
}

std::string removedotdot(std::string_view p) {
  std::string t = correctslash(p);
  const std::string dbl = sep_str + sep_str;
  for (size_t k = t.find(dbl); k != std::string::npos && k >= 2; k = t.find(dbl)) t.erase(k + 1, 1);
  const std::string up = sep_str + ".." + sep_str;
  for (size_t k = t.find(up, 1); k != std::string::npos;) {
    // A ".." before this one was kept because nothing precedes it to cancel, so both must stay:
    // "../../c" is left as it is. The search moves on past k, or it would find the same place for
    // ever.
    if (k >= 2 && t.compare(k - 2, 2, "..") == 0) {  // the step before is itself ".."
      k = t.find(up, k + 1);
      continue;
    }
    const size_t j = t.rfind(os_seperator, k - 1);
    // Drops the step before ".." together with "/../": in "a/b/../c" k is 3 and j is 1, so "a/"
    // and "c" remain. The search then restarts, as the shorter text can hold a new pair.
    t = (j == std::string::npos ? std::string() : t.substr(0, j + 1)) + t.substr(k + up.size());
    k = t.find(up, 1);
  }
  const std::string here = sep_str + "." + sep_str;
  for (size_t k = t.find(here); k != std::string::npos; k = t.find(here)) t.erase(k + 1, 2);
  return correctslash(t);
}

std::string addfolderseparator(std::string_view p) {
  const std::string t = trimmed(p);
  // An empty path stays empty; a separator added to it would turn "no folder" into the root.
  if (t.empty() || is_sep(t.back())) return t;
  return t + os_seperator;
}

std::string removetrailingslash(std::string_view p) {
  const std::string t = trimmed(p);
  const size_t s = last_sep(t);
  if (s == std::string::npos) return {};
  return s + 1 == t.size() ? t.substr(0, s) : t;
}

std::string addfolder(std::string_view f, std::string_view p) {
  const std::string ft = trimmed(f), pt = trimmed(p);
  std::string r;
  if (pt.empty()) r = ft.empty() ? "." : ft;
  else if (ft.empty()) r = pt;
  else if (pt.find(':') != std::string::npos || pt.find("\\\\") != std::string::npos || pt[0] == os_seperator) r = pt;
  else r = (is_sep(ft.back()) ? ft : ft + os_seperator) + pt;
  return correctslash(removedotdot(r));
}

void changedrive(std::string& q, std::string_view d) {
  const std::string dt = trimmed(d);
  if (!dt.empty() && q.size() >= 2 && q[1] == ':') q[0] = dt[0];
}

bool copyfolderrelative(std::string& q) {
  const std::string orig = trimmed(q);
  std::string t = orig;
  const size_t c = t.find(':');
  if (c != std::string::npos) t = gen_string::upper_s(t.substr(0, c)) + " Drive" + t.substr(c + 1);
  if (t.rfind("\\\\", 0) == 0 || t.rfind("//", 0) == 0) t = "URL" + sep_str + t.substr(2);
  q = t;
  return t == orig;
}

// Relations between paths ---------------------------------------------------------------------

std::string findcommonpath(std::string_view a, std::string_view b) {
  const std::string fa = addfolderseparator(filefolderpath(a));
  const std::string la = gen_string::lower_s(fa), lb = gen_string::lower_s(addfolderseparator(filefolderpath(b)));
  const size_t n = std::min(la.size(), lb.size());
  for (size_t i = 0; i < n; ++i) {
    // The mismatch may fall inside a name, so the text is cut back to its last separator.
    // "/a/bc/x" and "/a/bd/y" differ at 4, and "/a/b" is cut to "/a/". The index comes from the
    // lower-cased text, so lower_s must keep the length.
    if (la[i] != lb[i]) return i == 0 ? std::string() : filefolderpath(fa.substr(0, i));
  }
  return fa.substr(0, n);
}

std::string getrelativepath(std::string_view f, std::string_view p) {
  const std::string lf = gen_string::lower_s(addfolderseparator(f));
  const std::string lp = gen_string::lower_s(addfolderseparator(p));
  const size_t n = std::min(lf.size(), lp.size());
  // Both sides end in a separator here, so "/a" and "/ab" part at the third character instead of
  // passing as folder and content.
  if (lf.compare(0, n, lp, 0, n) != 0) return "Unknown";
  if (lp.size() <= lf.size()) return {};
  const std::string pt = trimmed(p);
  // Cuts from the text as given, which keeps its case and adds no final separator: "/a" and
  // "/a/b/c" give "b/c".
  return lf.size() < pt.size() ? pt.substr(lf.size()) : std::string();
}

std::string getrelativepath2(std::string_view a, std::string_view b) {
  const std::string c = findcommonpath(a, b);
  std::string ra = getrelativepath(c, a);
  const std::string rb = getrelativepath(c, b);
  std::string result;
  for (int step = 0; step < 100; ++step) {
    ra = filefolderpath(ra);
    // Each folder level left in ra costs one "../". For "/x/a/f" and "/x/b/g" the common folder is
    // "/x/", ra goes from "a/f" to "a" to empty, and the result is "../b/g".
    if (ra.empty()) return result + rb;
    ra = removetrailingslash(ra);
    result += addfolderseparator("..");
  }
  return "Unkown";
}

std::string navigateup(std::string_view f, int k) {
  std::string s = addfolderseparator(f);
  for (int i = 0; i < k; ++i) s += ".." + sep_str;
  std::error_code ec;
  const std::filesystem::path full = std::filesystem::absolute(s, ec);
  if (ec) return addfolderseparator(f);
  // The steps are resolved on the text alone, so symbolic links are not followed; a relative f
  // counts from the current directory.
  return full.lexically_normal().string();
}

bool validdirectory(std::string_view f, bool create, bool& exists, bool& failed, std::string& message) {
  const std::string t = trimmed(f);
  failed = false;
  message.clear();
  if (create) {
    auto make = [&](const std::string& dir) {
      if (gen_file_mod::validdirectory(dir)) return true;
      // Looking again after a failed mkdir accepts a folder that another process made in the
      // meantime.
      if (::mkdir(dir.c_str(), 0777) == 0 || gen_file_mod::validdirectory(dir)) return true;
      message = "Could not create directory: " + gen_string::trim_right(dir);
      failed = true;
      exists = false;
      return false;
    };
    size_t start = 0;
    if (t.size() >= 2 && t[0] == os_seperator && t[1] == os_seperator) {  // a network path: after the server
      const size_t s = t.find(os_seperator, 2);
      start = s == std::string::npos ? t.size() : s + 1;
    }
    // Makes the levels from the top down, since mkdir creates only one: "/a/b" tries "/", "/a/"
    // and, after the loop, "/a/b". The first failure ends the call, with the levels already made
    // left in place.
    for (size_t k = t.find(os_seperator, start); k != std::string::npos; k = t.find(os_seperator, k + 1)) {
      if (!make(t.substr(0, k + 1))) return false;
    }
    if (!t.empty() && !make(t)) return false;
  }
  exists = gen_file_mod::validdirectory(t);
  return exists;
}

}  // namespace filesystem_mod
