// TIN surface files.  Keyword lines (TIN, BEGT, TNAM, TCOL, MAT, VERT n, TRI m, ENDT) in any
// letter case, split at the first blank; the n lines after VERT hold x, y, z and the m lines after
// TRI three vertex numbers, read list-directed (a line short of values continues on the next).
#include "mesh/fvfile_tin.hpp"

#include <algorithm>
#include <filesystem>
#include <new>
#include <system_error>
#include <string>
#include <vector>

#include "foundation/fortran_io.hpp"
#include "foundation/fverror_mod.hpp"
#include "foundation/fvlog_mod.hpp"
#include "foundation/gen_string.hpp"
#include "mesh/fvgeo_detail.hpp"

namespace fvfile_mod {

namespace {

constexpr std::string_view sub = "read_TIN";
constexpr size_t line_len = 200;

// Lines of the file with their numbers.
struct tin_lines {
  fvgeo_mod::detail::textfile tf;
  int64_t lineno = 0;
  bool next(std::string& line) {
    if (!tf.read_line(line)) return false;
    ++lineno;
    if (line.size() > line_len) line.resize(line_len);
    return true;
  }
};

// Values of one list-directed record, continued on later lines while short.  0 on success, -1
// at the end of the file, > 0 for a value that is not a number; first_line is where it began.
template <typename T>
int read_values(tin_lines& in, std::span<T> v, int64_t& first_line) {
  std::string text, line;
  if (!in.next(line)) return -1;
  first_line = in.lineno;
  text = line;
  for (;;) {
    std::fill(v.begin(), v.end(), T{});
    const auto r = fortran_io::read_list(text, {fortran_io::target(v)});
    if (r.iostat != -1) return r.iostat;
    if (!in.next(line)) return -1;
    text += " " + line;
  }
}

std::string at_line(std::string_view fname, int64_t line) {
  return std::string(fname) + ", Line " + gen_string::int2str_s(line);
}

}  // namespace

void read_tin(std::string_view fname_in, fv::farray<double, 2>& vert, fv::farray<int32_t, 2>& tri) {
  vert.deallocate();
  tri.deallocate();
  const std::string fname = gen_string::trim_right(fname_in);
  fvlog_mod::message("Reading TIN file...", "(a)");
  tin_lines in;
  if (!fvgeo_mod::detail::open_file(in.tf, fname, false)) {
    fverror_mod::fverrchk(sub);
    return;
  }
  std::string line;
  int32_t nvert = 0;
  while (in.next(line)) {
    const std::string s = gen_string::adjustl(line);
    const size_t blank = s.find(' ');
    const std::string key = gen_string::upper_s(s.substr(0, blank));
    const std::string rest = blank == std::string::npos ? std::string() : gen_string::adjustl(s.substr(blank + 1));
    if (key == "TIN" || key == "BEGT" || key == "TNAM" || key == "TCOL" || key == "MAT") continue;
    if (key == "ENDT") break;
    if (key == "VERT" || key == "TRI") {
      int32_t count = 0;
      if (!fortran_io::read_list(rest, {count}).ok()) {
        fverror_mod::fverr(sub, "Error reading the " + key + " count in file: " + at_line(fname, in.lineno));
        return;
      }
      if (key == "VERT" && count < 3) {
        fverror_mod::fverr(sub, "Not enough vertices in TIN file");
        return;
      }
      // A count the file cannot possibly hold (every listed line takes more than two characters)
      // is refused before its table is made.
      std::error_code ec;
      const auto bytes = std::filesystem::file_size(in.tf.name, ec);
      if (!ec && static_cast<double>(count) * 2.0 > static_cast<double>(bytes)) {
        fverror_mod::fverr(sub, key + " count " + gen_string::int2str_s(count) + " is more than the file holds: " +
                                    at_line(fname, in.lineno));
        return;
      }
      const bool second = key == "VERT" ? vert.allocated() : tri.allocated();
      try {
        if (second) throw std::bad_alloc();
        if (key == "VERT") {
          vert.allocate(3, count);
        } else {
          tri.allocate(3, std::max(count, 0));
        }
      } catch (const std::bad_alloc&) {
        fverror_mod::fverr(sub, "allocate error");
        return;
      }
      if (key == "VERT") {
        nvert = count;
        for (int32_t i = 1; i <= count; ++i) {
          int64_t first = in.lineno + 1;
          const int ios = read_values(in, std::span<double>(vert.ptr(1, i), 3), first);
          if (ios != 0) {
            // A vertex that cannot be read would stay at the origin and bend the surface there.
            fverror_mod::fverr(sub, "Error in file: " + at_line(fname, first));
            return;
          }
          if (vert(1, i) == 0.0 || vert(2, i) == 0.0) fverror_mod::fverr(sub, "Error in file: " + at_line(fname, first));
        }
      } else {
        for (int32_t j = 1; j <= count; ++j) {
          int64_t first = in.lineno + 1;
          if (read_values(in, std::span<int32_t>(tri.ptr(1, j), 3), first) != 0) {
            fverror_mod::fverr(sub, "Error reading triangle in file: " + at_line(fname, first));
            return;
          }
        }
        if (std::find(tri.begin(), tri.end(), 0) != tri.end()) {
          fverror_mod::fverr(sub, "triangle index error");
          return;
        }
      }
      continue;
    }
    fverror_mod::fverr(sub, "Unexpected line encountered in file: " + at_line(fname, in.lineno));
    return;
  }
  // Triangles must name vertices of the list (which may stand after the triangles).
  if (tri.allocated() &&
      std::any_of(tri.begin(), tri.end(), [&](int32_t v) { return v < 1 || v > nvert; })) {
    fverror_mod::fverr(sub, "triangle index error");
    return;
  }
  fvgeo_mod::detail::close_file(in.tf);
  if (!fverror_mod::errstat) fvlog_mod::message("Finished reading TIN file.", "(a)");
}

}  // namespace fvfile_mod
