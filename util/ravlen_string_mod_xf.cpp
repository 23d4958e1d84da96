// The xf cache: a CSV table or a TS1 time series as one plain byte stream (machine order) of two
// 80-byte headers, the column extents, the names (1000 characters each) and all values as
// single-precision reals, column after column; -99999 marks a missing value.
#include <sys/stat.h>

#include <cmath>
#include <iostream>
#include <new>
#include <vector>

#include "foundation/fortran_io.hpp"
#include "foundation/gen_string.hpp"
#include "util/entex.hpp"
#include "util/entex_io.hpp"
#include "util/filesystem_mod.hpp"
#include "util/ravlen_string_mod.hpp"
#include "util/string_mod.hpp"
#include "util/util_config.hpp"

namespace ravlen_string_mod {

namespace {

constexpr float missing = -99999.0f;
constexpr size_t name_len = 1000;
constexpr size_t line_len = 100000;
constexpr int64_t header_bytes = 160;

using string_mod::ainteger;

// A line on the screen and, when log_unit > 0, in the log.
void both(const std::string& text, int32_t log_unit) {
  std::cout << text << '\n' << std::flush;
  if (log_unit > 0) entex_io::write_line(log_unit, text);
}

void screen(const std::string& text) { std::cout << text << '\n' << std::flush; }

[[noreturn]] void stop(const std::string& text, int32_t log_unit) {
  both(text, log_unit);
  entex_exits();
}

[[noreturn]] void internal(const std::string& where, int32_t log_unit) {
  stop("Should not be here " + where + ", please contact " + util_config::support_address, log_unit);
}

int32_t precision_code(std::string_view cache_ext, const char* routine, int32_t log_unit) {
  const std::string e = gen_string::adjustl(cache_ext);
  if (e == ".xf4") return 4;
  if (e == ".xf8") return 8;
  internal(std::string(routine) + "[xf_r8]", log_unit);
}

bool modified_at(const std::string& name, int64_t& t) {
  struct stat st {};
  if (::stat(name.c_str(), &st) != 0) return false;
  t = static_cast<int64_t>(st.st_mtime);
  return true;
}

// The next line of the source, cut to the reader's buffer; false at the end of the file.
bool next_line(int32_t unit, std::string& line) {
  if (entex_io::read_line(unit, line) != 0) return false;
  if (line.size() > line_len) line.resize(line_len);
  return true;
}

void write_headers(int32_t xf_unit, int32_t precision, int32_t rows, int32_t cols, int32_t kind) {
  std::vector<int32_t> h1(20, -1);
  h1[0] = 1;
  h1[1] = precision;
  h1[2] = rows;
  h1[3] = cols;
  h1[4] = kind;
  const std::vector<float> h2(20, -1.0f);
  entex_io::write_bytes(xf_unit, h1.data(), h1.size() * sizeof(int32_t));
  entex_io::write_bytes(xf_unit, h2.data(), h2.size() * sizeof(float));
}

void write_names(int32_t xf_unit, const std::vector<std::string>& names) {
  for (const std::string& n : names) {
    const std::string padded = gen_string::pad(gen_string::trim_right(n), name_len);
    entex_io::write_bytes(xf_unit, padded.data(), padded.size());
  }
}

// Pieces of the text between commas (no quote handling), trimmed.
std::vector<std::string> split_commas(const std::string& text) {
  std::vector<std::string> pieces;
  size_t start = 0;
  for (;;) {
    const size_t k = text.find(',', start);
    pieces.push_back(gen_string::adjustl(text.substr(start, k == std::string::npos ? std::string::npos : k - start)));
    if (k == std::string::npos) return pieces;
    start = k + 1;
  }
}

bool is_missing(float v) { return std::fabs(v - missing) < 0.01f; }

}  // namespace

bool x_file_is_newer_sf(int32_t log_unit, std::string_view source, std::string& xf_name, std::string_view cache_ext,
                        std::string_view tag) {
  const std::string src = gen_string::adjustl(source);
  if (filesystem_mod::fileext(src).rfind(".xf", 0) == 0) {
    xf_name = src;
    return true;
  }
  int64_t t_source = -1;
  if (!modified_at(src, t_source)) t_source = -1;

  const std::string base = gen_string::is_blank(xf_name) ? src : gen_string::adjustl(xf_name);
  // The cache lives in the sub-folder "xf" of its source's folder.
  xf_name = filesystem_mod::filefolderpath(base) + "xf" + filesystem_mod::os_seperator + filesystem_mod::filename(base) +
            filesystem_mod::fileextkc(base) + gen_string::adjustl(tag) + gen_string::adjustl(cache_ext);

  struct stat st {};
  if (::stat(xf_name.c_str(), &st) != 0) return false;
  if (static_cast<int64_t>(st.st_size) < header_bytes) {
    both("", log_unit);
    both("CHECK 0175 xf file appears to be incomplete, skipping: " + xf_name, log_unit);
    return false;
  }
  const std::string checking = "Checking if " + xf_name + " file is newer...";
  std::cout << '\n' << checking << std::flush;
  if (log_unit > 0) {
    entex_io::write_line(log_unit, "");
    entex_io::write_text(log_unit, checking);
  }
  int64_t t_cache = 0;
  std::string outcome;
  bool newer = false;
  if (!modified_at(xf_name, t_cache)) {
    outcome = "..." + gen_string::adjustl(cache_ext) + " file could not be accessed";
  } else {
    newer = t_source < t_cache;
    outcome = newer ? "it is" : "it isn't";
  }
  both(outcome, log_unit);
  return newer;
}

void csv_to_binary(std::string_view csv_name, int32_t log_unit, int32_t header_line, int32_t xf_unit,
                   std::string_view cache_ext) {
  const int32_t precision = precision_code(cache_ext, "csv_to_binary", log_unit);
  const std::string file = gen_string::adjustl(csv_name);
  both("Converting .csv file to xf: " + file, log_unit);
  int32_t unit = 0;
  opname(unit, "I ", file, 80);

  screen("Scanning number of lines of lines in .csv file.");
  std::string line;
  int64_t nlines = 0;
  while (next_line(unit, line)) ++nlines;
  both("Number of lines in .csv file: " + string_mod::ainteger8(nlines), log_unit);

  entex_io::rewind(unit);
  std::string header;
  for (int32_t k = 1; k <= std::max(header_line, 1); ++k) {
    if (!next_line(unit, header))
      stop("ERROR - The header line number " + ainteger(header_line) + " lies beyond the end of " + file, log_unit);
  }
  header = string_mod::removetabs(header);
  const int64_t ncols = static_cast<int64_t>(std::count(header.begin(), header.end(), ',')) + 1;
  const int64_t nrows = nlines;

  std::vector<float> values;
  std::vector<int32_t> counts;
  std::vector<std::string> names;
  try {
    values.assign(static_cast<size_t>(nrows * ncols), missing);
    counts.assign(static_cast<size_t>(ncols), 0);
    names.assign(static_cast<size_t>(ncols), std::string());
  } catch (const std::bad_alloc&) {
    stop("ERROR 2146 - Could not allocate temporary memory for converting .csv file.", log_unit);
  }
  auto at = [&](int64_t r, int64_t c) -> float& { return values[static_cast<size_t>((c - 1) * nrows + (r - 1))]; };

  const std::vector<std::string> pieces = split_commas(header);
  for (size_t c = 0; c < pieces.size() && c < names.size(); ++c) names[c] = pieces[c];
  both("Found " + string_mod::ainteger8(ncols) + " columns based on header line.", log_unit);

  int64_t r = 0, skipped = 0, last = 0;
  bool started = false;
  while (next_line(unit, line)) {
    ++r;
    if (r % 1000 == 0) screen("Row: " + string_mod::ainteger8(r));
    if (r > nrows) stop("ERROR 0160 - Exceeded maximum number of rows for converting .csv file.", log_unit);
    const std::string trimmed = gen_string::adjustl(line);
    const std::vector<std::string> fields = split_commas(gen_string::trim_right(line));
    bool any = false;
    for (int64_t c = 1; c <= ncols && c <= static_cast<int64_t>(fields.size()); ++c) {
      float v = 0.0f;
      if (string_mod::csvvalue(fields[static_cast<size_t>(c - 1)], 1, v)) {
        at(r, c) = v;
        any = true;
      }
    }
    const std::string file_line = string_mod::ainteger8(r + header_line);
    if (any) {
      started = true;
      last = r;
    } else if (!started) {
      ++skipped;
      both("CHECK 0161 - Skipping line number " + file_line + " at start of file which contains no valid data",
           log_unit);
      if (!trimmed.empty()) both("Line : " + trimmed, log_unit);
    } else {
      both("CHECK 0162 - No valid data on line number " + file_line + " assuming end of .csv file", log_unit);
      if (!trimmed.empty()) both("Final Line : " + trimmed, log_unit);
      break;
    }
  }
  const int64_t first = skipped + 1;
  const int64_t nrdata = started ? last - first + 1 : 0;
  both("Found " + string_mod::ainteger8(nrdata) + " rows of data", log_unit);

  bool any_valid = false;
  for (int64_t c = 1; c <= ncols; ++c) {
    int64_t n = 0;
    while (n < nrdata && !is_missing(at(first + n, c))) ++n;
    counts[static_cast<size_t>(c - 1)] = static_cast<int32_t>(n);
    any_valid = any_valid || n > 0;
    both("Column " + fortran_io::edit_i(c, 4) + ": with name \"" + names[static_cast<size_t>(c - 1)] + "\" has " +
             string_mod::ainteger8(n) + " rows of data",
         log_unit);
    if (n == 0) both("WARNING 0163 - No valid data for column number: " + string_mod::ainteger8(c), log_unit);
  }
  if (!any_valid) stop("ERROR 0164 - No valid data found in file " + file, log_unit);

  both("Finished reading data", log_unit);
  both("Writing xf data...", log_unit);
  write_headers(xf_unit, precision, static_cast<int32_t>(nrdata), static_cast<int32_t>(ncols), 1);
  entex_io::write_bytes(xf_unit, counts.data(), counts.size() * sizeof(int32_t));
  write_names(xf_unit, names);
  for (int64_t c = 1; c <= ncols && nrdata > 0; ++c)
    entex_io::write_bytes(xf_unit, &at(first, c), static_cast<size_t>(nrdata) * sizeof(float));
  both("Finished writing xf file.", log_unit);
}

void ts1_to_binary(std::string_view ts1_name, int32_t log_unit, int32_t xf_unit, std::string_view cache_ext) {
  const int32_t precision = precision_code(cache_ext, "ts1_to_binary", log_unit);
  const std::string file = gen_string::adjustl(ts1_name);
  both("Converting .ts1 file to xf: " + file, log_unit);
  int32_t unit = 0;
  opname(unit, "I ", file, 80);

  std::string line;
  auto bad_row = [&](int64_t row) {
    both("ERROR 0122 - Reading .ts1 data on row number " + string_mod::ainteger8(row) + " in file \"" + file +
             "\". Line: ",
         log_unit);
    stop(gen_string::adjustl(line), log_unit);
  };
  auto read_next = [&](int64_t row) {
    if (!next_line(unit, line)) {
      line.clear();
      bad_row(row);
    }
  };
  for (;;) {
    read_next(0);
    std::string probe = line;
    if (!commentline(probe)) break;
  }
  int32_t nseries = 0, ntimes = 0;
  {
    const fortran_io::read_result rr = fortran_io::read_list(line, {nseries, ntimes});
    if (!rr.ok() || rr.nread != 2 || nseries < 0 || ntimes < 0) bad_row(0);
  }
  std::vector<float> values, times;
  std::vector<int32_t> starts, ends;
  std::vector<std::string> names;
  try {
    values.assign(static_cast<size_t>(ntimes) * static_cast<size_t>(nseries), missing);
    times.assign(static_cast<size_t>(ntimes), 0.0f);
    starts.assign(static_cast<size_t>(nseries), 0);
    ends.assign(static_cast<size_t>(nseries), 0);
    names.assign(static_cast<size_t>(nseries), std::string());
  } catch (const std::bad_alloc&) {
    stop("ERROR 2146 - Could not allocate temporary memory for converting .ts1 file.", log_unit);
  }

  auto index_line = [&](const char* word, const char* number, std::vector<int32_t>& idx) {
    read_next(0);
    if (!string_mod::flagexists(line, word))
      stop(std::string("ERROR ") + number + " - Expecting " + word + " when reading ts1 file: \"" + file + "\"",
           log_unit);
    std::string label;
    const fortran_io::read_result rr = fortran_io::read_list(line, {label, std::span<int32_t>(idx)});
    if (!rr.ok() || rr.nread != 1 + nseries) bad_row(0);
  };
  index_line("Start_Index", "0170", starts);
  index_line("End_Index", "0171", ends);

  read_next(0);
  const size_t comma = line.find(',');
  const std::string label = gen_string::upper_s(line.substr(0, comma));
  if (comma != std::string::npos) {
    const std::vector<std::string> pieces = split_commas(gen_string::trim_right(line.substr(comma + 1)));
    if (static_cast<int64_t>(pieces.size()) > nseries) internal("csv_to_binary[ncolA]", log_unit);
    for (size_t s = 0; s < pieces.size(); ++s) names[s] = pieces[s];
  }
  float factor = 1.0f / 60.0f;
  if (label.find("SEC") != std::string::npos) factor = 1.0f / 3600.0f;
  else if (label.find("MIN") != std::string::npos) factor = 1.0f / 60.0f;
  else if (label.find("HOUR") != std::string::npos || label.find("HR") != std::string::npos) factor = 1.0f;
  else if (label.find("DAY") != std::string::npos) factor = 24.0f;
  else both("CHECK 0173 - Unable to determine ts1 time units, assumining minutes.", log_unit);

  int32_t largest = 0;
  for (int32_t e : ends) largest = std::max(largest, e);
  const int32_t nalloc = ntimes;
  if (largest < ntimes) {
    const std::string m = ainteger(largest), t = ainteger(ntimes);
    screen("WARNING 0172 - Maximum number of output times in header of " + t + " does not match maximum \"End_Index\" of " + m);
    screen("Setting maximum number of output times to " + m);
    if (log_unit > 0) {
      entex_io::write_line(log_unit, "WARNING 0172 - Number of values in header: " + t +
                                         " does not match maximum \"End_Index\" of " + m);
      entex_io::write_line(log_unit, "Setting maximum of output times to " + m);
    }
    ntimes = largest;
  }

  for (int64_t r = 1; r <= ntimes; ++r) {
    read_next(r);
    float t = 0.0f;
    if (!string_mod::checkreal(line, t)) bad_row(r);
    times[static_cast<size_t>(r - 1)] = t * factor;
    const std::string trimmed = gen_string::adjustl(line);
    const size_t c = trimmed.find(',');
    const std::vector<std::string> fields = split_commas(c == std::string::npos ? trimmed : trimmed.substr(c + 1));
    if (static_cast<int64_t>(fields.size()) > nseries) internal("csv_to_binary[ncolB]", log_unit);
    for (int32_t s = 1; s <= nseries; ++s) {
      if (ends[static_cast<size_t>(s - 1)] < r) continue;
      float v = 0.0f;
      const std::string field =
          s <= static_cast<int32_t>(fields.size()) ? gen_string::fit(fields[static_cast<size_t>(s - 1)], 100) : "";
      if (!string_mod::checkreal(field, v)) bad_row(r);
      values[static_cast<size_t>(s - 1) * static_cast<size_t>(nalloc) + static_cast<size_t>(r - 1)] = v;
    }
  }

  both("Writing xf data...", log_unit);
  write_headers(xf_unit, precision, ntimes, nseries, 2);
  entex_io::write_bytes(xf_unit, starts.data(), starts.size() * sizeof(int32_t));
  entex_io::write_bytes(xf_unit, ends.data(), ends.size() * sizeof(int32_t));
  write_names(xf_unit, names);
  entex_io::write_bytes(xf_unit, times.data(), static_cast<size_t>(ntimes) * sizeof(float));
  for (int32_t s = 1; s <= nseries && ntimes > 0; ++s)
    entex_io::write_bytes(xf_unit, &values[static_cast<size_t>(s - 1) * static_cast<size_t>(nalloc)],
                          static_cast<size_t>(ntimes) * sizeof(float));
  both("Finished writing xf file.", log_unit);
}

void rl_build_vers_to_int(std::string_view build, int32_t& value) {
  const std::string b = gen_string::trim_right(build);
  if (b.size() <= 9) {
    screen("Should not be here: unable to convert RAVLEN build to integer, build: " + b);
    value = -99;
    return;
  }
  int32_t year = 0, month = 0;
  if (!string_mod::checkint4(b.substr(7, 4), year)) {
    screen("Should not be here: unable to convert RAVLEN build year to integer, build: " + b);
    value = -99;
    return;
  }
  if (!string_mod::checkint4(b.size() > 12 ? b.substr(12, 2) : std::string(), month)) {
    screen("Should not be here: unable to convert RAVLEN build month to integer, build: " + b);
    value = -99;
    return;
  }
  int32_t letter = 0;
  if (b.size() >= 17 && b[15] == 'A' && b[16] >= 'A' && b[16] <= 'Z') letter = b[16] - 64;
  value = year * 10000 + month * 100 + letter;
}

}  // namespace ravlen_string_mod
