// CSV parameter-table reader.
#include "libbgm-water/bgm_csv_reader.hpp"

#include <array>
#include <cctype>
#include <cstdio>
#include <memory>

#include "foundation/fortran_io.hpp"
#include "foundation/gen_string.hpp"
#include "libbgm-water/bgm_core.hpp"
#include "libbgm-water/bgm_nml.hpp"
#include "libbgm-water/bgm_util.hpp"

namespace bgm_csv_reader {

namespace {

// Splits parameter tables into rows of symbols for callers that hold a numeric handle.
// bgm_csv_read_header opens the file, goes through the header row twice, first to count and then
// to store the names, and parks the reader in one of ten process-wide slots. bgm_csv_read_row then
// draws symbols from next_symbol until the end-of-line symbol, and the extract functions turn
// single symbols into values. bgm_csv_close gives up both file and slot.
constexpr size_t line_limit = 2048;
const bgm_symbol end_of_line(1, '\n');

struct bgm_reader {
  std::string buf;
  // A position beyond buf_len means that the line is used up and its end-of-line symbol is still
  // due.
  int64_t buf_pos = -1;  // 1-based; -1: read a new line
  int64_t buf_len = 0;
  int32_t lun = 0;
  int32_t n_cols = 0;
};

std::array<std::unique_ptr<bgm_reader>, 10> units;

bool skipped(char c) { return c == ' ' || c == '\0' || c == '\b' || c == '\n'; }

// One symbol of the table; false at the end of the file.
bool next_symbol(bgm_reader& r, bgm_symbol& sym) {
  sym.clear();
  if (r.buf_pos >= 0 && r.buf_pos > r.buf_len) {
    r.buf_pos = -1;
    sym = end_of_line;
    return true;
  }
  for (;;) {
    while (r.buf_pos < 1 || r.buf_pos > r.buf_len) {
      std::string line;
      if (!bgm_nml::next_line(r.lun, line)) return false;
      r.buf = line.size() > line_limit ? line.substr(0, line_limit) : line;
      r.buf_len = static_cast<int64_t>(gen_string::trim_right(r.buf).size());
      // Lines that are empty or start with # or ! are passed over without ending a row.
      r.buf_pos = r.buf_len == 0 || r.buf[0] == '#' || r.buf[0] == '!' ? -1 : 1;
    }
    int64_t p = r.buf_pos;
    while (p <= r.buf_len && skipped(r.buf[p - 1])) ++p;
    // A line that holds nothing but separators still ends its row.
    if (p > r.buf_len) {
      r.buf_pos = -1;
      sym = end_of_line;
      return true;
    }
    const char c = r.buf[p - 1];
    // Only a # where a symbol would start opens a comment: "a,#x" followed by "b" yields one row
    // of a and b, while "2 # x" stays one symbol.
    if (c == '#') {
      r.buf_pos = -1;  // the rest of the line is a comment; the row goes on on the next line
      continue;
    }
    if (c == '"' || c == '\'') {
      // p is 1-based, so as a 0-based index it already points behind the opening quote. In "a,b",c
      // the closing quote has index 4, the symbol is a,b and end + 2 lands on the comma at
      // position 6. Without a closing quote the symbol takes the rest of the line.
      const size_t close = r.buf.find(c, static_cast<size_t>(p));
      const size_t end = close == std::string::npos || close >= static_cast<size_t>(r.buf_len) ? r.buf_len : close;
      sym = r.buf.substr(static_cast<size_t>(p), end - static_cast<size_t>(p));
      p = static_cast<int64_t>(end) + 2;
    } else {
      const size_t stop = r.buf.find_first_of(",\"'", static_cast<size_t>(p));
      const size_t end = stop == std::string::npos || stop >= static_cast<size_t>(r.buf_len) ? r.buf_len : stop;
      sym = r.buf.substr(static_cast<size_t>(p - 1), end - static_cast<size_t>(p - 1));
      p = static_cast<int64_t>(end) + 1;
    }
    if (p <= r.buf_len && r.buf[p - 1] == ',') ++p;
    r.buf_pos = p;
    return true;
  }
}

bgm_reader* reader(int32_t handle) {
  return handle >= 1 && handle <= 10 ? units[static_cast<size_t>(handle - 1)].get() : nullptr;
}

template <typename T>
T extract(const bgm_symbol& s, const char* what) {
  T v{};
  const auto r = fortran_io::read_list(gen_string::fit(s, 80), {fortran_io::target(v)});
  // Text that cannot be read as the wanted type ends the process, so callers have no error value
  // to check.
  if (!r.ok()) {
    std::printf(" ERROR reading a parameter table: \"%s\" is not %s\n", s.c_str(), what);
    bgm_core::bgm_stop("");
  }
  return v;
}

}  // namespace

int32_t bgm_csv_read_header(std::string_view fname, std::vector<std::string>& names, int32_t& ncols) {
  const int32_t lun = bgm_util::find_free_lun();
  if (lun < 0 || !bgm_nml::open_old(lun, gen_string::trim_right(fname))) return -1;
  auto r = std::make_unique<bgm_reader>();
  r->lun = lun;
  size_t slot = 0;
  while (slot < units.size() && units[slot]) ++slot;
  if (slot == units.size()) {
    // The file was opened before the slot search, so it has to be closed again here.
    bgm_nml::close(lun);
    return 0;
  }
  int32_t count = 0;
  bgm_symbol s;
  bool ended = false;
  while (next_symbol(*r, s)) {
    if (s == end_of_line) {
      ended = true;
      break;
    }
    ++count;
  }
  names.clear();
  if (ended) {
    bgm_nml::rewind(lun);
    r->buf_pos = -1;
    r->buf_len = 0;
    names.assign(static_cast<size_t>(count), "");
    for (int32_t i = 0; i < count && next_symbol(*r, s) && s != end_of_line; ++i) copy_name(s, names[i]);
    // The header's end-of-line symbol.
    if (count > 0) next_symbol(*r, s);
  }
  r->n_cols = ncols = count;
  units[slot] = std::move(r);
  return static_cast<int32_t>(slot) + 1;
}

bool bgm_csv_read_row(int32_t handle, std::vector<bgm_symbol>& values) {
  bgm_reader* r = reader(handle);
  if (!r) return false;
  if (values.size() < static_cast<size_t>(r->n_cols)) values.resize(static_cast<size_t>(r->n_cols));
  for (int32_t i = 0; i < r->n_cols; ++i) values[static_cast<size_t>(i)].clear();
  bgm_symbol s;
  int32_t i = 0;
  while (next_symbol(*r, s)) {
    if (s == end_of_line) return true;
    if (i < r->n_cols) values[static_cast<size_t>(i)] = s;
    ++i;
  }
  // After a # comment the file can end without an end-of-line symbol; symbols read by then still
  // count as a row.
  return i > 0;
}

double extract_double(const bgm_symbol& s) { return extract<double>(s, "a number"); }
int32_t extract_integer(const bgm_symbol& s) { return extract<int32_t>(s, "a whole number"); }
bool extract_logical(const bgm_symbol& s) { return extract<bool>(s, "a logical value"); }
std::string extract_string(const bgm_symbol& s) { return gen_string::pad(s, 20); }
void copy_name(const bgm_symbol& s, std::string& name) { name = gen_string::trim_right(s); }

bool bgm_csv_close(int32_t handle) {
  bgm_reader* r = reader(handle);
  if (!r) return false;
  bgm_nml::close(r->lun);
  // The slot is free from here on, so a later table may get the same handle.
  units[static_cast<size_t>(handle - 1)].reset();
  return true;
}

}  // namespace bgm_csv_reader
