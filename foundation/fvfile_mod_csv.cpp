#include "foundation/fvfile_mod_csv.hpp"

#include <charconv>
#include <cmath>
#include <limits>
#include <new>

#include "foundation/exact_decimal.hpp"
#include "foundation/fortran_io.hpp"
#include "foundation/fverror_mod.hpp"
#include "foundation/fvfile_mod.hpp"
#include "foundation/fvlog_mod.hpp"
#include "foundation/gen_string.hpp"
#include "foundation/util_gen_mod_time.hpp"

namespace fvfile_mod {

namespace {

constexpr size_t header_name_len = 80;  // header names are taken as at most this long
constexpr size_t blank_test_len = 200;  // a row ends the data when blank here, commas removed
constexpr size_t str_field_len = 31;    // text fields that are not a row's last are cut to this
constexpr size_t log_list_len = 200;    // the logged list of columns found

const open_settings read_settings{"OLD", "SEQUENTIAL", "READ", "FORMATTED", 0};

std::string too_long(std::string_view what, const std::string& name, size_t n) {
  return std::string(what) + " " + gen_string::int2str_s(static_cast<int64_t>(n)) + " of file " + name +
         " is longer than " + gen_string::int2str_s(csv_line_len) + " characters";
}

// A row that ends the data: blank within its first blank_test_len characters, commas removed.
bool blank_row(std::string_view line) {
  size_t seen = 0;
  for (const char ch : line) {
    if (ch == ',') continue;
    if (ch != ' ') return false;
    if (++seen == blank_test_len) break;
  }
  return true;
}

// An open table: its unit and header, and (when asked for) its data rows.
// The data rows of a table: the text after the header as the file holds it and where each row
// starts (a row a std::string each took 32 bytes besides its text, which was most of the set-up's
// peak memory while the initial conditions of a million cells were read).  The rows are read
// where they lie, as views of the text.
class row_list {
 public:
  // The rows of text up to the first blank one.
  void take(std::string text) {
    text_ = std::move(text);
    std::string_view line;
    for (size_t at = 0, b = 0; fvfile_mod::next_line(text_, at, line); b = at) {
      if (blank_row(line)) break;
      starts_.push_back(b);
    }
  }
  size_t size() const { return starts_.size(); }
  std::string_view operator[](size_t i) const {
    size_t at = starts_[i];
    std::string_view line;
    fvfile_mod::next_line(text_, at, line);
    return line;
  }

 private:
  std::string text_;
  std::vector<size_t> starts_;
};

struct table {
  int32_t unit = 0;
  std::string name;                 // the resolved path
  std::string given;                // the name as the caller gave it, for messages
  std::vector<std::string> header;  // upper-cased, trimmed names
  row_list rows;
};

// Close the table's file after an error (the run ends anyway, but the unit is given back).
void close_table(table& tb) {
  if (tb.unit != 0 && is_open(tb.unit)) fvclose(tb.unit);
}

// Run the allocations of a reader; a failure is the error "allocate error" and closes the file.
template <typename F>
bool allocate_or_fail(std::string_view sub, table& tb, F&& alloc) {
  try {
    alloc();
    return true;
  } catch (const std::bad_alloc&) {
    fverror_mod::fverr(sub, "allocate error");
    close_table(tb);
    return false;
  }
}

void warn_long_first_line(const std::string& line, std::string_view file) {
  if (line.size() >= csv_line_len && line[csv_line_len - 1] != ' ') {
    fverror_mod::fvwarn("maximum number of characters allowed per line in csv file is " +
                        gen_string::int2str_s(csv_line_len) + " (file " + std::string(file) + ")");
  }
}

// Fields are separated by commas.  A field whose first non-blank character is a double quote runs
// to its closing quote ("" inside stands for one quote), so a comma inside it does not separate:
// spreadsheets quote header names and texts that way.  A quote elsewhere is an ordinary character.
size_t field_stop(std::string_view row, size_t b) {
  size_t p = b;
  while (p < row.size() && row[p] == ' ') ++p;
  if (p < row.size() && row[p] == '"') {
    for (++p; p < row.size(); ++p) {
      if (row[p] != '"') continue;
      if (p + 1 < row.size() && row[p + 1] == '"') {
        ++p;
      } else {
        ++p;
        break;
      }
    }
  }
  return row.find(',', p);
}

// A field that is one plain decimal number ([-]digits[.digits][e[sign]digits], nothing else),
// converted as the list-directed read converts it (rounded once from the text); false for any
// other field, which then takes the list-directed read.  Tables of a million rows read most of
// their time in the general reader otherwise.
template <class T>
bool plain_number(std::string_view f, T& v) {
  if (f.empty()) return false;
  if (f[0] != '+' && fv::exact_decimal(f, v)) return true;
  bool digit = false;
  for (size_t k = 0; k < f.size(); ++k) {
    const char c = f[k];
    if (c >= '0' && c <= '9') {
      digit = true;
    } else if (!(c == '.' || c == 'e' || c == 'E' || ((c == '-' || c == '+') && (k == 0 || f[k - 1] == 'e' || f[k - 1] == 'E')))) {
      return false;
    }
  }
  if (!digit || f[0] == '+') return false;
  T x{};
  const auto r = std::from_chars(f.data(), f.data() + f.size(), x, std::chars_format::general);
  if (r.ec != std::errc() || r.ptr != f.data() + f.size() || !std::isfinite(x)) return false;
  v = x;
  return true;
}

// A field in quotes as the text inside them; any other field as it stands.
std::string unquoted(std::string_view f) {
  const std::string s = gen_string::strtrim(std::string(f));
  if (s.size() < 2 || s.front() != '"' || s.back() != '"') return std::string(f);
  std::string out;
  for (size_t p = 1; p + 1 < s.size(); ++p) {
    out += s[p];
    if (s[p] == '"' && s[p + 1] == '"') ++p;
  }
  return out;
}

// unquoted(f), held in hold where it differs from the field (a field without quotes is itself).
std::string_view unquoted(std::string_view f, std::string& hold) {
  if (f.find('"') == std::string_view::npos) return f;
  hold = unquoted(f);
  return hold;
}

// The length of a text without its trailing blanks.
size_t content_size(std::string_view s) {
  size_t n = s.size();
  while (n > 0 && s[n - 1] == ' ') --n;
  return n;
}

// A GIS layer or a binary file named where a CSV table is read: what it is, for the message;
// empty for a file that may be a table.
std::string not_a_table(std::string_view name, const std::string& first_line) {
  static const std::pair<const char*, const char*> kinds[] = {
      {".gpkg", "a GeoPackage"},      {".shp", "a Shapefile"},        {".shx", "a Shapefile index"},
      {".dbf", "a dBASE table"},      {".mif", "a MapInfo layer"},    {".mid", "a MapInfo layer"},
      {".tab", "a MapInfo table"},    {".kml", "a KML layer"},        {".kmz", "a KML layer"},
      {".geojson", "a GeoJSON layer"}, {".gml", "a GML layer"},       {".sqlite", "an SQLite database"},
      {".xlsx", "a spreadsheet workbook"}, {".xls", "a spreadsheet workbook"}, {".ods", "a spreadsheet workbook"},
      {".nc", "a NetCDF file"}};
  const std::string n = gen_string::trim_right(std::string(name));
  const size_t dot = n.rfind('.');
  const std::string ext = dot == std::string::npos ? std::string() : gen_string::lower_s(n.substr(dot));
  for (const auto& [e, kind] : kinds) {
    if (ext == e) return kind;
  }
  // Text has no control characters but the tab (the line end is gone).
  for (const char ch : first_line) {
    if (static_cast<unsigned char>(ch) < 0x20 && ch != '\t') return "a binary file";
  }
  return {};
}

// The byte-order mark that spreadsheets put before the first header name of a UTF-8 file.
constexpr std::string_view utf8_bom = "\xEF\xBB\xBF";

// Open the file, read and split its header and, when rows is set, the data rows.
bool open_table(std::string_view fname, std::string_view sub, bool rows, table& tb) {
  fvopen(tb.unit, fname, read_settings);
  if (tb.unit == 0) {
    fverror_mod::fverrchk(sub);
    return false;
  }
  tb.name = unit_name(tb.unit);
  tb.given = gen_string::strtrim(std::string(fname));
  std::string line;
  if (read_line(tb.unit, line) != 0) {
    fverror_mod::fverr(sub, "error reading file " + tb.given + ": it has no header line");
    close_table(tb);
    return false;
  }
  if (const std::string kind = not_a_table(tb.given, line); !kind.empty()) {
    fverror_mod::fverr(sub, "error reading file " + tb.given + ": it is " + kind +
                                ", not a CSV table (text: a header line of column names, then rows of values "
                                "separated by commas)");
    close_table(tb);
    return false;
  }
  if (line.starts_with(utf8_bom)) line.erase(0, utf8_bom.size());
  warn_long_first_line(line, tb.given);
  line.resize(std::min(line.size(), csv_line_len));
  size_t b = 0;
  for (;;) {
    const size_t e = field_stop(line, b);
    const std::string field = unquoted(line.substr(b, e == std::string::npos ? std::string::npos : e - b));
    tb.header.push_back(
        gen_string::strtrim(gen_string::upper_s(field.substr(0, std::min(field.size(), header_name_len)))));
    if (e == std::string::npos) break;
    b = e + 1;
  }
  if (!rows) return true;
  return allocate_or_fail(sub, tb, [&] {
    std::string text;  // the rest of the file; a failed read ends the rows where it stopped
    read_text(tb.unit, text);
    tb.rows.take(std::move(text));
  });
}

// Column position (from 1) of a requested name among the header names; 0 when absent.
int32_t column_of(const table& tb, const std::string& name) {
  return gen_string::strmatch_1only(tb.header, gen_string::upper_s(name));
}

std::string missing(const std::string& name, const table& tb) {
  std::string s = gen_string::strtrim(gen_string::upper_s(name)) + " column not found in csv file " + tb.given;
  // A header of one name that holds semicolons or tabs is a table with another separator
  // (a spreadsheet set to a decimal comma writes semicolons).
  if (tb.header.size() == 1) {
    const std::string& h = tb.header[0];
    const bool semi = h.find(';') != std::string::npos, tab = h.find('\t') != std::string::npos;
    if (semi || tab) {
      return s + std::string(": its header separates the columns with ") + (semi ? "semicolons" : "tabs") +
             "; the columns of a CSV file are separated by commas";
    }
  }
  // The names the file does have show a misspelt or renamed column at once.
  return s + " (" + columns_found(tb.header) + ")";
}

// Field k (from 1) of a row: from after its (k-1)-th separating comma to its k-th, or to the
// row's last non-blank character when it has no k-th comma (or when to_end).  reached is false
// when the row has fewer than k-1 separating commas; last is set when the field runs to the row's
// end.  Quotes are kept: the callers take them off or read them.
std::string_view field_of(std::string_view row, int32_t k, bool to_end, bool* reached = nullptr,
                          bool* last = nullptr) {
  size_t b = 0;
  for (int32_t c = 1; c < k; ++c) {
    const size_t p = field_stop(row, b);
    if (p == std::string::npos) {
      if (reached) *reached = false;
      if (last) *last = true;
      return {};
    }
    b = p + 1;
  }
  if (reached) *reached = true;
  const size_t e = to_end ? std::string::npos : field_stop(row, b);
  if (last) *last = e == std::string::npos;
  const size_t stop = e == std::string::npos ? content_size(row) : e;
  return stop > b ? row.substr(b, stop - b) : std::string_view();
}

// The column list of the log: the time column's name alone, value columns after ", " (after a
// blank for the very first requested column), each appended after the list's last non-blank.
void add_to_list(std::string& list, const std::string& name, bool time_column, bool first) {
  const std::string n = gen_string::trim_right(name);
  list = gen_string::trim_right(list) + (time_column ? n : first ? " " + n : ", " + n);
  if (list.size() > log_list_len) list.resize(log_list_len);
}

void log_done(const std::string& list, size_t nrows) {
  fvlog_mod::message(list + " columns read from csvfile.", "(a\\)");
  fvlog_mod::message(" " + gen_string::int2str_s(static_cast<int64_t>(nrows)) + " lines successfully read.",
                     "(a)");
}

template <typename T>
std::string default_text(T v) {
  if constexpr (std::is_same_v<T, float>) {
    return gen_string::real2str_s(v);
  } else {
    return gen_string::dbl2str_s(v);
  }
}

template <typename T>
void csvread_t(std::string_view sub, std::string_view fname, const std::vector<std::string>& colnames,
               fv::farray<T, 2>& dat, const csvread_options<T>& opt) {
  dat.deallocate();
  if (opt.t) opt.t->deallocate();
  const bool with_time = opt.t != nullptr;
  const size_t first_value = with_time ? 1 : 0;
  const size_t nval = colnames.size() > first_value ? colnames.size() - first_value : 0;
  std::vector<T> def(nval, std::numeric_limits<T>::quiet_NaN());
  for (size_t j = 0; j < std::min(nval, opt.defaults.size()); ++j) def[j] = opt.defaults[j];

  table tb;
  if (with_time && colnames.empty()) {
    tb.given = gen_string::strtrim(std::string(fname));
    fverror_mod::fverr(sub, missing("", tb));  // no name for the time column
    return;
  }
  if (!open_table(fname, sub, true, tb)) return;
  const size_t nrows = tb.rows.size();
  if (!allocate_or_fail(sub, tb, [&] {
        if (with_time) opt.t->allocate(static_cast<int64_t>(nrows));
        dat.allocate(static_cast<int64_t>(nval), static_cast<int64_t>(nrows));
      })) {
    return;
  }

  std::vector<int32_t> pos(colnames.size(), 0);
  std::string list;
  for (size_t k = 0; k < colnames.size(); ++k) {
    pos[k] = column_of(tb, colnames[k]);
    const bool time_column = with_time && k == 0;
    if (pos[k] == 0) {
      if (time_column || opt.required) {
        fverror_mod::fverr(sub, missing(colnames[k], tb));
        close_table(tb);
        return;
      }
      fverror_mod::fvwarn(missing(colnames[k], tb) + ". Assigning a value of " +
                          default_text(def[k - first_value]));
    } else {
      add_to_list(list, colnames[k], time_column, k == 0);
    }
  }

  const int32_t ncols = static_cast<int32_t>(tb.header.size());
  for (size_t i = 0; i < nrows; ++i) {
    const std::string_view row = tb.rows[i];
    const auto rownum = [&] { return gen_string::int2str_s(static_cast<int64_t>(i + 1)); };
    // Where a bad field is: the data row (1 for the line after the header), its line in the file
    // and the column, as the caller named it.
    const auto at = [&](size_t k) {
      return "error reading csv file " + tb.given + ": row " + rownum() + " (line " +
             gen_string::int2str_s(static_cast<int64_t>(i + 2)) + "), column " +
             gen_string::strtrim(gen_string::upper_s(colnames[k]));
    };
    if (content_size(row) > csv_line_len) {
      // A longer row would be cut in the middle of a number: refuse it.
      fverror_mod::fverr(sub, too_long("data row", tb.name, i + 1));
      close_table(tb);
      return;
    }
    // A value beyond the header's columns shifts nothing into place but says the row is not what
    // the header describes (a decimal comma, a missing name): refused where the model runs on it.
    if (opt.strict) {
      bool reached = false;
      const std::string_view extra = field_of(row, ncols + 1, true, &reached);
      if (reached && !gen_string::is_blank(gen_string::strrep_all(extra, ",", ""))) {
        fverror_mod::fverr(sub, "error reading csv file " + tb.given + ": row " + rownum() + " (line " +
                                    gen_string::int2str_s(static_cast<int64_t>(i + 2)) + ") has more values than the "
                                    "header has names (a decimal comma?)");
        close_table(tb);
        return;
      }
    }
    if (with_time) {
      std::string text = unquoted(field_of(row, pos[0], pos[0] == ncols));
      text.resize(std::min<size_t>(text.size(), 19));
      // Hours must be the whole field: a date in an hours run would otherwise be read as its day.
      const double ti = util_gen_mod::convert_time_in_whole(text, opt.tfmt, opt.tref);
      if (!std::isfinite(ti)) {
        const std::string what =
            gen_string::is_blank(text)
                ? " is empty"
                : ": \"" + text + "\" is not a " + (opt.tfmt == 1 ? "date \"dd/mm/yyyy HH:MM:SS\" or \"dd/mm/yyyy HH:MM\"" : "time in hours");
        fvlog_mod::message("error reading time on line " + rownum() + " of csv file", "(a)");
        if (opt.tfmt == 1) {
          fvlog_mod::message("time format must be \"dd/mm/yyyy HH:MM:SS\" (or some truncation)", "(a)");
        }
        const std::string hint = util_gen_mod::time_format_hint(text, opt.tfmt);
        fverror_mod::fverr(sub, at(0) + what + (hint.empty() ? "" : " (" + hint + ")"));
        close_table(tb);
        return;
      }
      (*opt.t)(static_cast<int64_t>(i + 1)) = ti;
    }
    std::string bad;   // the error of the row's first bad field
    std::string hold;  // a field without its quotes
    for (size_t j = 0; j < nval && bad.empty(); ++j) {
      const int32_t p = pos[j + first_value];
      T& v = dat(static_cast<int64_t>(j + 1), static_cast<int64_t>(i + 1));
      const std::string_view raw = p == 0 ? std::string_view() : field_of(row, p, false);
      if (raw.empty() || (opt.strict && gen_string::is_blank(raw))) {
        v = def[j];
        if (opt.strict && p != 0 && std::isnan(def[j])) bad = at(j + first_value) + " is empty and has no default";
        continue;
      }
      const std::string_view f = unquoted(raw, hold);
      if (gen_string::is_blank(f)) {
        bad = at(j + first_value) + " is blank";
        continue;
      }
      if (plain_number(f, v)) continue;
      T more{};
      const auto r = fortran_io::read_list(f, {v, more});
      const bool one_number = r.nread == 1 && r.iostat == -1 && f.find('/') == std::string::npos;
      if (r.nread == 0 || (r.iostat > 0 && r.nread < 1) || (opt.strict && !one_number)) {
        bad = at(j + first_value) + ": \"" + std::string(f) + "\" is not a number";
      } else if (opt.strict && !std::isfinite(v)) {
        bad = at(j + first_value) + ": \"" + std::string(f) + "\" is not a finite number";
      }
    }
    if (!bad.empty()) {
      fvlog_mod::message("error reading line " + rownum() + " of csv file", "(a)");
      fverror_mod::fverr(sub, bad);
      close_table(tb);
      return;
    }
  }
  log_done(list, nrows);
  fvclose(tb.unit);
  fverror_mod::fverrchk(sub);
}

// Number fields of a matrix file line, split with gen_string::parse at ",".
class fields {
 public:
  explicit fields(std::string_view line) : rem_(line) {}
  std::string next() {
    std::string tok, rem;
    gen_string::parse(rem_, ",", tok, rem);
    rem_ = rem;
    return gen_string::trim_right(tok);
  }
  bool done() const { return gen_string::is_blank(rem_); }

 private:
  std::string rem_;
};

bool read_number(const std::string& f, float& v) {
  if (gen_string::is_blank(f)) return false;
  const auto r = fortran_io::read_list(f, {v});
  return r.ok() && r.nread == 1;
}

}  // namespace

void csvread_r(std::string_view fname, const std::vector<std::string>& colnames, fv::farray<float, 2>& dat,
               const csvread_options<float>& options) {
  csvread_t<float>("csvread_r", fname, colnames, dat, options);
}

void csvread_d(std::string_view fname, const std::vector<std::string>& colnames, fv::farray<double, 2>& dat,
               const csvread_options<double>& options) {
  csvread_t<double>("csvread_d", fname, colnames, dat, options);
}

void csvread_str(std::string_view fname, const std::vector<std::string>& colnames,
                 fv::farray<std::string, 2>& dat, size_t len) {
  static constexpr std::string_view sub = "csvread_str";
  dat.deallocate();
  const std::string fallback = gen_string::fit("######", len);
  table tb;
  if (!open_table(fname, sub, true, tb)) return;
  const size_t nrows = tb.rows.size();
  if (!allocate_or_fail(sub, tb, [&] {
        dat.allocate(static_cast<int64_t>(colnames.size()), static_cast<int64_t>(nrows));
      })) {
    return;
  }
  std::vector<int32_t> pos(colnames.size(), 0);
  std::string list;
  for (size_t k = 0; k < colnames.size(); ++k) {
    pos[k] = column_of(tb, colnames[k]);
    if (pos[k] == 0) {
      fverror_mod::fverr(sub, missing(colnames[k], tb));
      close_table(tb);
      return;
    }
    add_to_list(list, colnames[k], false, k == 0);
  }
  for (size_t i = 0; i < nrows; ++i) {
    const std::string_view row = tb.rows[i];
    if (content_size(row) > csv_line_len) {
      fverror_mod::fverr(sub, too_long("data row", tb.name, i + 1));
      close_table(tb);
      return;
    }
    bool row_ok = true;
    for (size_t k = 0; k < colnames.size(); ++k) {
      bool last = false;
      std::string f(field_of(row, pos[k], false, nullptr, &last));
      std::string& v = dat(static_cast<int64_t>(k + 1), static_cast<int64_t>(i + 1));
      v = fallback;
      if (f.empty()) continue;
      if (!last && f.size() > str_field_len) f.resize(str_field_len);
      std::string s;
      const auto r = fortran_io::read_list(f, {s});
      if (!r.ok() || r.nread == 0) {
        row_ok = false;
      } else {
        v = gen_string::fit(s, len);
      }
    }
    if (!row_ok) {
      // Every bad row is reported; reading goes on.
      fvlog_mod::message(
          "error reading line " + gen_string::int2str_s(static_cast<int64_t>(i + 1)) + " of csv file", "(a)");
      fverror_mod::fverr(sub, "error reading csv file " + tb.given + ": row " +
                                  gen_string::int2str_s(static_cast<int64_t>(i + 1)) + " (line " +
                                  gen_string::int2str_s(static_cast<int64_t>(i + 2)) + ") cannot be read");
    }
  }
  log_done(list, nrows);
  fvclose(tb.unit);
  fverror_mod::fverrchk(sub);
}

void csv_checkhead(std::string_view fname, const std::vector<std::string>& colnames, bool required,
                   std::vector<bool>* colfound) {
  static constexpr std::string_view sub = "csv_checkhead";
  table tb;
  if (!open_table(fname, sub, false, tb)) return;
  if (colfound && colfound->size() < colnames.size()) colfound->resize(colnames.size(), false);
  for (size_t k = 0; k < colnames.size(); ++k) {
    if (column_of(tb, colnames[k]) != 0) {
      if (colfound) (*colfound)[k] = true;
    } else if (required) {
      fverror_mod::fverr(sub, missing(colnames[k], tb));
      close_table(tb);
      return;
    }
  }
  fvclose(tb.unit);
  fverror_mod::fverrchk(sub);
}

std::string columns_found(const std::vector<std::string>& names) {
  std::string list;
  for (const std::string& n : names) {
    const std::string t = gen_string::strtrim(n);
    if (!t.empty()) list += (list.empty() ? "" : ", ") + t;
  }
  return list.empty() ? "no columns found" : "columns found: " + list;
}

std::string csv_columns_found(std::string_view fname) {
  table tb;
  if (!open_table(fname, "csv_columns_found", false, tb)) return {};
  close_table(tb);
  return columns_found(tb.header);
}

void read_matrix_file(fv::farray<float>& xaxis, fv::farray<float>& yaxis, fv::farray<float, 2>& zmat,
                      std::string_view fname) {
  static constexpr std::string_view sub = "read_matrix_file";
  xaxis.deallocate();
  yaxis.deallocate();
  zmat.deallocate();
  table tb;
  fvopen(tb.unit, fname, read_settings);
  if (tb.unit == 0) {
    fverror_mod::fverrchk(sub);
    return;
  }
  tb.name = unit_name(tb.unit);
  auto fail = [&](const std::string& msg) {
    fverror_mod::fverr(sub, msg);
    close_table(tb);
  };

  std::vector<std::string> lines;
  std::string line;
  if (!allocate_or_fail(sub, tb, [&] {
        while (read_line(tb.unit, line) == 0) lines.push_back(line);
      })) {
    return;
  }
  if (lines.empty()) {
    fail("error reading file " + tb.name + ": it is empty");
    return;
  }
  warn_long_first_line(lines[0], tb.name);

  // Header row: the first line whose first three fields are all non-empty.
  size_t h = 0;
  for (; h < lines.size(); ++h) {
    fields f(lines[h]);
    if (!f.next().empty() && !f.next().empty() && !f.next().empty()) break;
  }
  if (h == lines.size()) {
    fail("error reading file " + tb.name + ": no header row (a line of three or more values) found");
    return;
  }
  int32_t m = 2;
  {
    fields f(lines[h]);
    for (int k = 0; k < 3; ++k) f.next();
    while (!f.done()) {
      if (!f.next().empty()) ++m;
    }
  }
  size_t l = 0;
  for (size_t k = h + 1; k < lines.size(); ++k) {
    if (!fields(lines[k]).next().empty()) ++l;
  }
  if (!allocate_or_fail(sub, tb, [&] {
        xaxis.allocate(m);
        yaxis.allocate(static_cast<int64_t>(l));
        zmat.allocate(m, static_cast<int64_t>(l));
      })) {
    return;
  }

  // Values: every field that should hold one must; a row of the file that is too short or has a
  // blank field stops the reading with the line named.
  auto read_line_values = [&](size_t k, float& first, float* rest) {
    if (gen_string::trim_right(lines[k]).size() > csv_line_len) {
      fail(too_long("line", tb.name, k + 1));
      return false;
    }
    fields f(lines[k]);
    bool ok = read_number(f.next(), first);
    for (int32_t i = 0; ok && i < m; ++i) ok = read_number(f.next(), rest[i]);
    if (!ok) {
      fail("error reading file " + tb.name + ": value missing or not a number on line " +
           gen_string::int2str_s(static_cast<int64_t>(k + 1)));
    }
    return ok;
  };
  float multiplier = 1.0f;
  if (!read_line_values(h, multiplier, xaxis.data())) return;
  for (size_t j = 1; j <= l; ++j) {
    if (!read_line_values(h + j, yaxis(static_cast<int64_t>(j)), zmat.ptr(1, static_cast<int64_t>(j))))
      return;
  }
  for (float& z : zmat) z *= multiplier;
  fvclose(tb.unit);
  fverror_mod::fverrchk(sub);
}

}  // namespace fvfile_mod
