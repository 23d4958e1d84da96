// Raster bed-level files: binary GRD grids, ESRI ASCII grids and float grids with a .hdr header.
#include "mesh/fvfile_grd.hpp"

#include <algorithm>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <limits>
#include <new>
#include <string>
#include <system_error>
#include <vector>

#include "foundation/fortran_io.hpp"
#include "foundation/fverror_mod.hpp"
#include "foundation/fvfile_mod.hpp"
#include "foundation/fvlog_mod.hpp"
#include "foundation/gen_string.hpp"
#include "mesh/fvgeo_detail.hpp"

namespace fvfile_mod {

using fvgrid_type::fvgridspecs;

namespace {

// Definition of a generated grid of rows laid downward from the top edge, as rasters are.
fvgridspecs raster_specs(int32_t npx, int32_t npy, double x0, double y0, double dx, double dy) {
  fvgridspecs s;
  s.file.clear();
  s.label.clear();
  s.variables = {};
  s.grid_type = 1;
  // The specs count the steps between raster points, not the points: 11 columns by 5 rows give nx
  // = 10 and ny = 4, while the value arrays filled by the readers keep the full 11 by 5.
  s.nx = npx - 1;
  s.ny = npy - 1;
  s.vertical_coordinate_type = 0;
  s.x0 = x0;
  s.y0 = y0;
  s.angle = 0.0;
  s.dx = dx;
  s.dy = dy;
  s.cell_gridmap = true;
  s.node_gridmap = false;
  s.boundary_gridmap = false;
  s.gridmap_compression = false;
  s.nodes_to_grid_map = false;
  return s;
}

// Open a file for reading on a unit of the file module (text or raw bytes).
bool open_read(fvgeo_mod::detail::textfile& tf, std::string_view name, bool binary) {
  if (!binary) return fvgeo_mod::detail::open_file(tf, name, false);
  fvfile_mod::open_settings st;
  // OLD makes a missing file an error rather than creating an empty one.
  st.status = "OLD";
  st.access = "SEQUENTIAL";
  st.action = "READ";
  st.form = "BINARY";
  int32_t u = 0;
  fvopen(u, name, st);
  // The error stays raised here; callers pass it on with fverrchk under their own routine name.
  if (fverror_mod::errstat || u == 0) return false;
  tf.unit = u;
  tf.writing = false;
  // file_bytes looks the size up by this name, so it has to be set for a binary file too.
  tf.name = unit_name(u);
  return true;
}

// Bytes left in an open file from its start; -1 when unknown.
int64_t file_bytes(const fvgeo_mod::detail::textfile& tf) {
  // The error-code overload keeps a failed size query from throwing. Callers skip their size check
  // on -1 and rely on the read itself to fail.
  std::error_code ec;
  const auto n = std::filesystem::file_size(tf.name, ec);
  return ec ? -1 : static_cast<int64_t>(n);
}

// Decodes a little-endian value from any byte address. The copy through memcpy matters because the
// doubles of a GRD header start at odd offsets such as 13, where a direct load through a cast
// pointer would be misaligned.
template <typename T>
T little_endian(const unsigned char* p) {
  T v;
  std::memcpy(&v, p, sizeof v);
  if constexpr (std::endian::native == std::endian::big) {
    unsigned char b[sizeof v];
    std::memcpy(b, &v, sizeof v);
    for (size_t k = 0; k < sizeof v / 2; ++k) std::swap(b[k], b[sizeof v - 1 - k]);
    std::memcpy(&v, b, sizeof v);
  }
  return v;
}

// Turns a failed allocation into a false return, so that each reader can raise it as an ordinary
// error. Negative extents become zero and give an empty array.
bool allocate_values(fv::farray<float, 2>& values, int64_t nx, int64_t ny) {
  try {
    values.allocate(std::max<int64_t>(nx, 0), std::max<int64_t>(ny, 0));
  } catch (const std::bad_alloc&) {
    return false;
  }
  return true;
}

}  // namespace

// Reads a binary grid in three parts: 53 header bytes, 993 further bytes whose last one is a flag,
// then one 16-bit sample per point. A failure after the header can leave specs filled and values
// allocated but not decoded, so a caller must test the error state before using either.
void read_grd(std::string_view fname_in, fvgridspecs& specs, fv::farray<float, 2>& values) {
  static constexpr std::string_view sub = "read_GRD";
  values.deallocate();
  specs = fvgridspecs{};
  const std::string fname = gen_string::trim_right(fname_in);
  fvlog_mod::message("Reading GRD file...", "(a)");
  fvgeo_mod::detail::textfile tf;
  if (!open_read(tf, fname, true)) {
    fverror_mod::fverrchk(sub);
    return;
  }
  const auto short_file = [&] { fverror_mod::fverr(sub, "Unexpected end of file in GRD file: " + fname); };
  unsigned char head[53];
  // The 53 bytes are 9 that are not examined here, two 16-bit counts, four doubles (x and y
  // limits) and two floats (z limits): 9 + 4 + 32 + 8.
  if (read_bytes(tf.unit, head, sizeof head) != 0) {
    short_file();
    return;
  }
  // The counts are signed 16-bit, so a grid has at most 32767 points each way; a negative count is
  // caught by the test for fewer than 2.
  const int32_t nx = little_endian<int16_t>(head + 9), ny = little_endian<int16_t>(head + 11);
  const double x1 = little_endian<double>(head + 13), x2 = little_endian<double>(head + 21);
  const double y1 = little_endian<double>(head + 29), y2 = little_endian<double>(head + 37);
  const float z1 = little_endian<float>(head + 45), z2 = little_endian<float>(head + 49);
  // The spacing divides by NX - 1 and NY - 1.
  if (nx < 2 || ny < 2) {
    fverror_mod::fverr(sub, "GRD file " + fname + " needs at least 2 columns and 2 rows, found " +
                                gen_string::int2str_s(nx) + " by " + gen_string::int2str_s(ny));
    return;
  }
  // The limits belong to the first and last points, so 11 columns from x = 0 to x = 100 are 100 /
  // 10 = 10 apart.
  specs = raster_specs(nx, ny, x1, y1, (x2 - x1) / (nx - 1), (y2 - y1) / (ny - 1));
  // 1046 is the 53 header bytes plus the 993 that follow; 11 by 5 points then need 1046 + 110 =
  // 1156 bytes. Testing this first keeps a damaged header from causing a large allocation. The
  // cast makes the product 64-bit.
  const int64_t need = 1046 + 2 * static_cast<int64_t>(nx) * ny, have = file_bytes(tf);
  if (have >= 0 && have < need) {
    short_file();
    return;
  }
  std::vector<uint16_t> samples;
  try {
    samples.resize(static_cast<size_t>(nx) * static_cast<size_t>(ny));
  } catch (const std::bad_alloc&) {
    fverror_mod::fverr(sub, "allocate error");
    return;
  }
  if (!allocate_values(values, nx, ny)) {
    fverror_mod::fverr(sub, "allocate error");
    return;
  }
  unsigned char reserved[993];
  if (read_bytes(tf.unit, reserved, sizeof reserved) != 0) {
    short_file();
    return;
  }
  // This is byte 1045 of the file, the last before the samples. Any value but zero marks 8-bit
  // storage, which the 16-bit decoding below would misread.
  if (reserved[992] != 0) {
    fverror_mod::fverr(sub, "Data is stored as 8 bit integers, repack as 16 bit");
    fvgeo_mod::detail::close_file(tf);
    return;
  }
  if (read_bytes(tf.unit, samples.data(), samples.size() * 2) != 0) {
    short_file();
    return;
  }
  fvgeo_mod::detail::close_file(tf);
  if (fverror_mod::failed(sub)) return;
  const float range = z2 - z1;
  float* v = values.data();
  for (size_t k = 0; k < samples.size(); ++k) {
    // The samples were read as raw bytes, so each is put into the machine's byte order before it
    // is tested or scaled.
    const uint16_t u = little_endian<uint16_t>(reinterpret_cast<const unsigned char*>(&samples[k]));
    if (u == 0) {
      // Sample 0 is kept for points without data, which is why real values start at 1 and are
      // scaled from u - 1.
      v[k] = std::numeric_limits<float>::quiet_NaN();
    } else {
      // With z1 = -10 and z2 = 10, u = 1 gives -10, u = 32769 gives 32768 * 20 / 65536 - 10 = 0,
      // and the largest u, 65535, gives about 9.9994, just below z2.
      float t = static_cast<float>(u - 1) * range;
      t = t * 1.52587890625e-05f;  // 2^-16, exact
      v[k] = t + z1;
    }
  }
  fvlog_mod::message("Finished reading GRD file.", "(a)");
}

namespace {

constexpr std::string_view sub_zpts = "read_GRDZPTS";

// Header settings of an ASCII or float grid; NaN and -1 mean not given.
struct raster_header {
  int32_t ncols = -1, nrows = -1;
  // Says what the given coordinate refers to: the centre of the lower-left cell, that cell's outer
  // corner, or the centre of the top row (used for y alone). read_esri_grid turns all of them into
  // the lower-left centre.
  enum class at { centre, corner, upper_left } xmode = at::centre, ymode = at::centre;
  double x = std::nan(""), y = std::nan("");
  float width = std::numeric_limits<float>::quiet_NaN(), height = std::numeric_limits<float>::quiet_NaN();
  float nodata = std::numeric_limits<float>::quiet_NaN();

  // A "KEY value" line: the key ends at the first blank (lines are not left-adjusted, so an
  // indented line has no key); a value that does not read leaves its setting alone.
  void apply(std::string_view line) {
    const size_t blank = line.find(' ');
    const std::string key = gen_string::upper_s(line.substr(0, blank));
    const std::string value = blank == std::string_view::npos ? std::string() : gen_string::adjustl(line.substr(blank + 1));
    const auto read = [&](auto& target) {
      // Reading into a copy means a value that fails halfway cannot disturb the setting.
      auto v = target;
      if (fortran_io::read_list(value, {v}).ok()) target = v;
    };
    const auto read_x = [&](at mode) {
      // The coordinate and its mode change together, so when a header gives both a corner and a
      // centre the later line wins as a pair.
      double v = 0.0;
      if (fortran_io::read_list(value, {v}).ok()) {
        x = v;
        xmode = mode;
      }
    };
    const auto read_y = [&](at mode) {
      double v = 0.0;
      if (fortran_io::read_list(value, {v}).ok()) {
        y = v;
        ymode = mode;
      }
    };
    if (key == "NCOLS") {
      read(ncols);
    } else if (key == "NROWS") {
      read(nrows);
    } else if (key == "XLLCENTER" || key == "ULXMAP") {
      // The left column has the same x in the top and bottom rows, so ULXMAP can be treated like
      // XLLCENTER; ULYMAP cannot and has a mode of its own.
      read_x(at::centre);
    } else if (key == "XLLCORNER") {
      read_x(at::corner);
    } else if (key == "YLLCENTER") {
      read_y(at::centre);
    } else if (key == "YLLCORNER") {
      read_y(at::corner);
    } else if (key == "ULYMAP") {
      // Moving this down to the bottom row needs NROWS and the cell height, which may come later
      // in the header, so it waits until the whole header is read.
      read_y(at::upper_left);
    } else if (key == "CELLSIZE") {
      float v = 0.0f;
      // One size sets both directions; a later XDIM or YDIM line can still replace either.
      if (fortran_io::read_list(value, {v}).ok()) width = height = v;
    } else if (key == "XDIM") {
      read(width);
    } else if (key == "YDIM") {
      read(height);
    } else if (key == "NODATA_VALUE" || key == "NODATA") {
      read(nodata);
    }
  }
};

// Logs the specific reason, raises a general error and returns false, so that check_header can
// return its result directly.
bool header_error(std::string_view logline) {
  fvlog_mod::message(logline, "(a)");
  fverror_mod::fverr(sub_zpts, "file reading error");
  return false;
}

// Stops at the first setting that is missing. The no-data value is the one setting with a default,
// and it is written into h, so this has to run before h.nodata is used.
bool check_header(raster_header& h) {
  // Since -1 means not given, a negative count in the file is reported as missing too; zero passes
  // and gives an empty grid.
  if (h.ncols < 0) return header_error("ERROR: Could not find header type NCOLS in asc/hdr file.");
  if (h.nrows < 0) return header_error("ERROR: Could not find header type NROWS in asc/hdr file.");
  if (std::isnan(h.x)) return header_error("ERROR: Could not find header type XLLCENTER, XLLCORNER or ULXMAP.");
  if (std::isnan(h.y)) return header_error("ERROR: Could not find header type YLLCENTER, YLLCORNER or ULYMAP.");
  if (std::isnan(h.width) || std::isnan(h.height)) {
    return header_error("ERROR: Could not find header type CELLSIZE, XDIM or YDIM.");
  }
  if (std::isnan(h.nodata)) {
    fverror_mod::fvwarn("Could not find header type NODATA_VALUE or NODATA. Set to -99999 as default");
    h.nodata = -99999.0f;
  }
  return true;
}

// A free-format number ("1.5", "-2e3", "1.5D3", "+4").
bool read_number(std::string_view tok, float& v) {
  // The quick conversion counts only if it uses up the whole token. "1.5D3" stops at the D and
  // "+4" fails at its sign, so both go on to the list-directed reader.
  const auto r = std::from_chars(tok.data(), tok.data() + tok.size(), v);
  if (r.ec == std::errc() && r.ptr == tok.data() + tok.size()) return true;
  float w = 0.0f;
  if (!fortran_io::read_list(tok, {w}).ok()) return false;
  v = w;
  return true;
}

// The values of an ASCII grid after its header, list-directed: blanks, tabs and commas separate,
// an empty item between commas keeps its value, r*v repeats, "/" ends the values.
class value_reader {
 public:
  // Keeps views, not copies: the array behind out and the name must both outlive the reader.
  value_reader(std::span<float> out, std::string_view fname) : out_(out), fname_(fname) {}
  // false after an error (raised here); done() once every value was given.
  bool line(std::string_view s, int64_t lineno) {
    // The position and the comma state carry over from line to line, so line breaks need not match
    // grid rows. Items left on a line once the array is full are ignored.
    size_t p = 0;
    while (p < s.size() && !done() && !ended_) {
      const char c = s[p];
      if (c == ' ' || c == '\t' || c == '\r') {
        ++p;
      } else if (c == ',') {
        // In "1,,3" the first comma closes the 1, the second finds no item since and steps over
        // element 1, and the 3 goes to element 2.
        if (!after_value_) ++n_;  // an empty item
        after_value_ = false;
        ++p;
      } else if (c == '/') {
        // Ending early is not an error here; read_esri_grid compares done() afterwards and reports
        // a grid that is not full.
        ended_ = true;
      } else {
        size_t q = p;
        while (q < s.size() && s[q] != ' ' && s[q] != '\t' && s[q] != ',' && s[q] != '/' && s[q] != '\r') ++q;
        if (!item(s.substr(p, q - p), lineno)) return false;
        after_value_ = true;
        p = q;
      }
    }
    return true;
  }
  bool done() const { return n_ >= out_.size(); }
  bool ended() const { return ended_; }
  size_t count() const { return n_; }

 private:
  // Stores one token: "3*1.5" writes 1.5 three times, "3*" steps over three elements, and a repeat
  // count below 1 is an error.
  bool item(std::string_view tok, int64_t lineno) {
    size_t repeat = 1;
    const size_t star = tok.find('*');
    if (star != std::string_view::npos) {
      int32_t r = 0;
      if (!fortran_io::read_list(tok.substr(0, star), {r}).ok() || r < 1) return bad(tok, lineno);
      repeat = static_cast<size_t>(r);
      tok = tok.substr(star + 1);
      if (tok.empty()) {  // r* : r empty items
        // Capped at the array size so that a large repeat count cannot carry the position past the
        // end.
        n_ = std::min(out_.size(), n_ + repeat);
        return true;
      }
    }
    float v = 0.0f;
    if (!read_number(tok, v)) return bad(tok, lineno);
    // Repeats beyond the last element are dropped.
    for (size_t k = 0; k < repeat && !done(); ++k) out_[n_++] = v;
    return true;
  }
  bool bad(std::string_view tok, int64_t lineno) {
    fverror_mod::fverr(sub_zpts, "Error reading grid value in file: " + std::string(fname_) + ", Line " +
                                     gen_string::int2str_s(lineno) + ": " + std::string(tok));
    return false;
  }
  std::span<float> out_;
  std::string_view fname_;
  // The next element to fill, which is also the number of items taken so far, empty ones included.
  size_t n_ = 0;
  // True from an item to the next comma; it tells a comma that closes an item from one that stands
  // for an empty item.
  bool after_value_ = false;
  bool ended_ = false;
};

// have is the number of values found, or 0 where the caller has not counted them.
bool too_short(std::string_view fname, int64_t have, int64_t need) {
  fverror_mod::fverr(sub_zpts, "Grid file " + std::string(fname) + " holds " + gen_string::int2str_s(have) +
                                   " of the " + gen_string::int2str_s(need) + " values NCOLS x NROWS");
  return false;
}

}  // namespace

namespace {

// Takes the last four characters, dot included ("bed.asc" gives ".ASC"). A shorter name gives an
// empty text, which matches no known extension.
std::string upper_extension(const std::string& fname) {
  return fname.size() >= 4 ? gen_string::upper_s(fname.substr(fname.size() - 4)) : std::string();
}

// An ESRI ASCII (ascii) or float grid (with its .hdr header) whose kind is already known.
void read_esri_grid(const std::string& fname, bool ascii, fvgridspecs& specs, fv::farray<float, 2>& values);

}  // namespace

// Chooses the kind of grid by extension alone. A .bil file takes the same path as a .flt file, so
// its data are read as 4-byte floats.
void read_grdzpts(std::string_view fname_in, fvgridspecs& specs, fv::farray<float, 2>& values) {
  values.deallocate();
  specs = fvgridspecs{};
  fvlog_mod::message("Reading GRD Zpts file...", "(a)");
  const std::string fname = gen_string::trim_right(fname_in);
  const std::string ext = upper_extension(fname);
  const bool ascii = ext == ".ASC";
  if (!ascii && ext != ".FLT" && ext != ".BIL") {
    fvlog_mod::message("ERROR: Unsupported Zpts Grid file format...", "(a)");
    fverror_mod::fverr(sub_zpts, "Unsupported Zpts Grid file format");
    return;
  }
  read_esri_grid(fname, ascii, specs, values);
}

namespace {

// Reads the header, works out the grid position, then fills values in file order and turns no-data
// values into NaN. An ASCII grid has header and values in one file; for a float grid, tf is the
// .hdr file and the data file is opened later.
void read_esri_grid(const std::string& fname, bool ascii, fvgridspecs& specs, fv::farray<float, 2>& values) {
  fvgeo_mod::detail::textfile tf;
  // "bed.flt" leads to "bed.hdr". Cutting four characters relies on the caller having matched a
  // four-character extension first.
  if (!open_read(tf, ascii ? fname : fname.substr(0, fname.size() - 4) + ".hdr", false)) {
    fverror_mod::fverrchk(sub_zpts);
    return;
  }
  raster_header h;
  std::string line, first_values;
  int64_t lineno = 0, first_lineno = 0;
  bool have_values = false;
  while (tf.read_line(line)) {
    ++lineno;
    // Header lines are read to 200 characters; the first line of values is kept whole.
    const std::string_view head = std::string_view(line).substr(0, 200);
    if (ascii) {
      double d = 0.0;
      if (fortran_io::read_list(head, {d}).ok()) {
        fvlog_mod::message("End of .asc file header.", "(a)");
        // This line is already consumed from the file, and the array it belongs in does not exist
        // until the header has been checked, so it is kept for the value reader. A .hdr file has
        // no such line and is read to its end.
        first_values = line;
        first_lineno = lineno;
        have_values = true;
        break;
      }
    }
    h.apply(head);
  }
  if (!check_header(h)) return;

  // A corner lies half a cell outside the first centre: XLLCORNER 100 with CELLSIZE 10 gives x0 =
  // 105.
  const double half_w = static_cast<double>(0.5f * h.width), half_h = static_cast<double>(0.5f * h.height);
  const double x0 = h.xmode == raster_header::at::corner ? h.x + half_w : h.x;
  double y0 = h.y;
  if (h.ymode == raster_header::at::corner) y0 = h.y + half_h;
  if (h.ymode == raster_header::at::upper_left) {
    // With ULYMAP 500, 5 rows and a height of 10, the bottom row's centre is at 500 - 4 * 10 =
    // 460.
    y0 = h.y - static_cast<double>(static_cast<float>(h.nrows - 1) * h.height);
  }
  specs = raster_specs(h.ncols, h.nrows, x0, y0, static_cast<double>(h.width), static_cast<double>(h.height));

  fvlog_mod::message("Grid Size = " + gen_string::int2str_s(h.ncols) + " by " + gen_string::int2str_s(h.nrows), "(a)");
  const float gb = static_cast<float>(h.ncols) * 1.0e-9f * static_cast<float>(h.nrows) * 4.0f * 8.0f;
  // The estimate keeps its whole G15.7 field, trailing blanks included.
  fvlog_mod::message("Allocating " + fortran_io::edit_g(gb, 15, 7) + " GB of temporary memory (RAM) to read grid data...",
                     "(a)");
  // Widened before multiplying: 50000 by 50000 is 2.5e9, more than 32 bits hold.
  const int64_t need = static_cast<int64_t>(h.ncols) * h.nrows;
  // A header that promises more values than the data file can hold is refused before the array
  // is requested: each value takes at least four bytes (float grid) or one character and a
  // separator (ASCII grid).
  std::string data_name = fname;
  int64_t avail = -1;
  if (ascii) {
    avail = file_bytes(tf);
    if (avail >= 0 && need > 0 && 2 * need - 1 > avail) {
      too_short(fname, 0, need);
      return;
    }
  }
  if (!allocate_values(values, h.ncols, h.nrows)) {
    fvlog_mod::message("ERROR: Could not allocate temporary memory.", "(a)");
    fverror_mod::fverr(sub_zpts, "allocate error");
    return;
  }
  if (ascii) {
    value_reader rd(std::span<float>(values.data(), static_cast<size_t>(values.size())), fname);
    // The saved line must go in before any other, as it holds the first values of the grid.
    if (have_values && !rd.line(first_values, first_lineno)) return;
    // done() and ended() are tested before read_line, so nothing after the last needed value is
    // read or checked.
    while (!rd.done() && !rd.ended() && tf.read_line(line)) {
      ++lineno;
      if (!rd.line(line, lineno)) return;
    }
    if (!rd.done()) {
      too_short(fname, static_cast<int64_t>(rd.count()), need);
      return;
    }
    fvgeo_mod::detail::close_file(tf);
    if (fverror_mod::failed(sub_zpts)) return;
  } else {
    fvgeo_mod::detail::close_file(tf);
    if (fverror_mod::failed(sub_zpts)) return;
    fvgeo_mod::detail::textfile bin;
    if (!open_read(bin, data_name, true)) {
      fverror_mod::fverrchk(sub_zpts);
      return;
    }
    avail = file_bytes(bin);
    // Four bytes per value. A longer file is accepted and its extra bytes are not read; a shorter
    // one is reported with the number of whole values it holds.
    if (avail >= 0 && avail < 4 * need) {
      too_short(fname, avail / 4, need);
      return;
    }
    if (need > 0 && read_bytes(bin.unit, values.data(), static_cast<size_t>(need) * 4) != 0) {
      too_short(fname, 0, need);
      return;
    }
    // The data are taken as little-endian, so a big-endian machine swaps them in place. This has
    // to come before the no-data comparison below.
    if constexpr (std::endian::native == std::endian::big) {
      for (auto& v : values) v = little_endian<float>(reinterpret_cast<const unsigned char*>(&v));
    }
    fvgeo_mod::detail::close_file(bin);
    if (fverror_mod::failed(sub_zpts)) return;
  }
  const float nan = std::numeric_limits<float>::quiet_NaN();
  // The exact comparison works because the header's no-data value was also read as a float, so the
  // same number is rounded the same way in both. It runs after all values are in, for both kinds
  // of grid.
  for (auto& v : values) {
    if (v == h.nodata) v = nan;
  }
  fvlog_mod::message("Finished reading GRD Zpts file.", "(a)");
}

}  // namespace

namespace {

constexpr std::string_view sub_grd = "read_GRD";

// What the first bytes of a file say it is, for the formats users are likely to hand a bed-level
// key: an empty text when nothing is recognised.
std::string known_format(std::string_view head) {
  // substr stops at the end of head, so a file shorter than the signature simply does not match.
  const auto starts = [&](std::string_view m) { return head.substr(0, m.size()) == m; };
  using namespace std::string_view_literals;
  // The sv suffix keeps the zero bytes inside these signatures; as plain C strings they would end
  // at the first one.
  if (starts("II*\0"sv) || starts("MM\0*"sv) || starts("II+\0"sv) || starts("MM\0+"sv)) return "a TIFF (GeoTIFF)";
  if (starts("CDF\x01"sv) || starts("CDF\x02"sv) || starts("CDF\x05"sv)) return "a NetCDF";
  if (starts("\x89HDF"sv)) return "an HDF5 or NetCDF-4";
  if (starts("DSAA"sv) || starts("DSBB"sv) || starts("DSRB"sv)) return "a Surfer";
  if (starts("\x89PNG"sv)) return "a PNG";
  if (starts("\xff\xd8\xff"sv)) return "a JPEG";
  if (starts("PK\x03\x04"sv)) return "a ZIP";
  return {};
}

// The first non-blank word of a text file, upper case (after a UTF-8 byte-order mark).
std::string first_word(std::string_view head) {
  if (head.substr(0, 3) == "\xEF\xBB\xBF") head.remove_prefix(3);
  size_t p = 0;
  while (p < head.size() && (head[p] == ' ' || head[p] == '\t' || head[p] == '\r' || head[p] == '\n')) ++p;
  size_t q = p;
  while (q < head.size() && head[q] != ' ' && head[q] != '\t' && head[q] != '\r' && head[q] != '\n') ++q;
  return gen_string::upper_s(head.substr(p, q - p));
}

// Control bytes other than tab, CR and LF rule text out, while bytes from 0x80 up pass, so UTF-8
// names and byte-order marks are accepted. An empty head is not text.
bool is_text(std::string_view head) {
  for (const char ch : head) {
    // Where char is signed, a byte such as 0xEF would be negative and fail the test below without
    // this cast.
    const auto c = static_cast<unsigned char>(ch);
    if (c < 0x20 && c != '\t' && c != '\r' && c != '\n') return false;
  }
  return !head.empty();
}

// The first bytes of a file (at most n); false when it cannot be opened (the open's error raised).
bool read_head(const std::string& fname, size_t n, std::string& head) {
  fvgeo_mod::detail::textfile tf;
  if (!open_read(tf, fname, true)) return false;
  const int64_t size = file_bytes(tf);
  // Asking for no more than the file holds lets a 10-byte file give its 10 bytes instead of a
  // failed read. An unknown size gives an empty head, which no format test matches.
  head.assign(size < 0 ? 0 : std::min<size_t>(n, static_cast<size_t>(size)), '\0');
  if (!head.empty() && read_bytes(tf.unit, head.data(), head.size()) != 0) head.clear();
  fvgeo_mod::detail::close_file(tf);
  return !fverror_mod::errstat;
}

// what completes the sentence "GRD file ... is", so it must start with its article.
void refuse_format(const std::string& fname, const std::string& what) {
  fverror_mod::fverr(sub_grd, "GRD file " + fname + " is " + what +
                                  ", a format that is not read: CELL ELEVATION GRD reads binary GRD grids, ESRI "
                                  "ASCII grids (.asc) and float grids (.flt or .bil beside a .hdr header); convert "
                                  "it, for example with gdal_translate -of AAIGrid " + fname + " bed.asc");
}

}  // namespace

// Finds the reader for a bed-level file: first by extension, then by signature, then by the first
// word of a text file, and otherwise as a binary grid. Each path clears specs and values except
// when the file's head cannot be read, which leaves them as they were.
void read_elevation_grid(std::string_view fname_in, fvgridspecs& specs, fv::farray<float, 2>& values) {
  const std::string fname = gen_string::trim_right(fname_in);
  const std::string ext = upper_extension(fname);
  if (ext == ".ASC" || ext == ".FLT" || ext == ".BIL") {
    read_grdzpts(fname, specs, values);
    return;
  }
  std::string head;
  if (!read_head(fname, 64, head)) {
    fverror_mod::fverrchk(sub_grd);
    return;
  }
  // Signatures are tested before the text check because some, such as DSAA, are plain letters;
  // such a file would otherwise get the less helpful message about text files.
  const std::string format = known_format(head);
  if (!format.empty()) {
    values.deallocate();
    specs = fvgridspecs{};
    refuse_format(fname, format + " file");
    return;
  }
  if (is_text(head)) {
    // These are keys raster_header::apply knows. A new key that may open a header has to be added
    // in both places, or files starting with it are refused here.
    static const char* const keys[] = {"NCOLS", "NROWS", "XLLCENTER", "XLLCORNER", "YLLCENTER", "YLLCORNER",
                                       "CELLSIZE", "NODATA_VALUE", "ULXMAP", "ULYMAP", "XDIM", "YDIM"};
    const std::string w = first_word(head);
    if (std::find(std::begin(keys), std::end(keys), w) != std::end(keys)) {
      values.deallocate();
      specs = fvgridspecs{};
      fvlog_mod::message("Reading GRD Zpts file...", "(a)");
      // The content decides here, so an ASCII grid is read under any other extension, such as
      // .txt.
      read_esri_grid(fname, true, specs, values);
      return;
    }
    // A binary grid's header holds doubles and never reads as text.
    values.deallocate();
    specs = fvgridspecs{};
    refuse_format(fname, "a text file that is not an ESRI ASCII grid (it does not begin with NCOLS)");
    return;
  }
  // Whatever is left, an empty file included, goes to the binary reader, which opens the file
  // afresh and makes its own size checks.
  read_grd(fname, specs, values);
}

}  // namespace fvfile_mod
