#include "foundation/fvfile_mod.hpp"

#include <netcdf.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include <algorithm>
#include <bit>
#include <cerrno>
#include <climits>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>

#include "foundation/fverror_mod.hpp"
#include "foundation/fvglobal_mod.hpp"
#include "foundation/fvlog_mod.hpp"
#include "foundation/fvrunlock_mod.hpp"
#include "foundation/gen_file_mod.hpp"
#include "foundation/gen_string.hpp"
#include "foundation/text_lines.hpp"

namespace fvfile_mod {

int32_t nfil = 0;

namespace {

// The folder of a path ("." for a bare name).
std::string folder_of(const std::string& path) {
  const size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? std::string(".") : path.substr(0, std::max<size_t>(slash, 1));
}

// Whether the file system holding a file has no room left (less than 1 MiB for unprivileged
// users).  A file system without blocks (/proc, /sys) is not a disk, and not full.
bool disk_full(const std::string& path) {
  struct statvfs fs {};
  if (statvfs(folder_of(path).c_str(), &fs) != 0 || fs.f_blocks == 0) return false;
  return static_cast<unsigned long long>(fs.f_bavail) * fs.f_frsize < (1ull << 20);
}

// Why a file cannot be written, when its folder or the file itself refuses it.
std::string write_refusal(const std::string& path) {
  const std::string folder = folder_of(path);
  if (::access(folder.c_str(), W_OK) != 0) return "the folder " + folder + " is not writable";
  if (::access(path.c_str(), F_OK) == 0 && ::access(path.c_str(), W_OK) != 0) return "the file is read-only";
  return "the file cannot be written there";
}

// fvopen refuses a new file while more than this many are open (so at most 201 at once).
constexpr int32_t max_open = 200;
// Settings are texts of at most this many characters.
constexpr size_t setting_len = 15;

enum class form_t { formatted, unformatted, binary, binary_big_end };
enum class last_op { none, read, write };

struct unit_t {
  std::fstream fs;
  std::string name;
  form_t form = form_t::formatted;
  bool direct = false;
  bool can_read = true;
  bool can_write = true;
  int32_t recl = 1;
  last_op last = last_op::none;
  bool at_start = true;  ///< no line read since the open or the last rewind
};

std::map<int32_t, std::unique_ptr<unit_t>> units;

unit_t* find(int32_t unit) {
  auto it = units.find(unit);
  return it == units.end() ? nullptr : it->second.get();
}

std::string setting(const std::string& given, std::string_view dflt) {
  const std::string s = gen_string::upper_s(gen_string::adjustl(gen_string::fit(given, setting_len)));
  return s.empty() ? std::string(dflt) : s;
}

bool exists_any(const std::string& p) {
  struct stat st {};
  return ::stat(p.c_str(), &st) == 0;
}

int32_t sys_error() { return errno != 0 ? errno : 5000; }

// Open the stream for a validated set of settings; returns the iostat.
int32_t open_stream(unit_t& u, const std::string& status, const std::string& action) {
  const bool exists = exists_any(u.name);
  if (status == "OLD" && !exists) return ENOENT;
  if (status == "NEW" && exists) return EEXIST;
  if (status == "UNKNOWN" && !exists && action == "READ") return ENOENT;
  if (status == "NEW" || status == "REPLACE" || !exists) {
    errno = 0;
    // A link at the name is replaced by the new file, never written through.
    if (!fvrunlock_mod::replace_link(u.name)) return sys_error();
    std::ofstream create(u.name, std::ios::binary | std::ios::trunc);
    if (!create) return sys_error();
  }
  u.can_read = action != "WRITE";
  u.can_write = action != "READ";
  std::ios::openmode mode = std::ios::binary | std::ios::in;
  if (u.can_write) mode |= std::ios::out;
  errno = 0;
  u.fs.open(u.name, mode);
  if (!u.fs.is_open()) return sys_error();
  return 0;
}

// A sequential file ends after the last record written (the Fortran end-of-file rule), so
// rewriting an existing file with less data leaves none of the old tail behind.
bool truncate_after_write(unit_t& u) {
  if (u.last != last_op::write || u.direct || u.form == form_t::binary || u.form == form_t::binary_big_end) {
    return true;
  }
  u.fs.flush();
  const auto pos = u.fs.tellp();
  if (!u.fs || pos < 0) return false;
  std::error_code ec;
  const auto size = std::filesystem::file_size(u.name, ec);
  if (ec) return false;
  if (size > static_cast<std::uintmax_t>(pos))
    std::filesystem::resize_file(u.name, static_cast<std::uintmax_t>(pos), ec);
  return !ec;
}

// Prepare the stream for a read or a write: clear end-of-file state and re-synchronise the
// shared file position when the direction changes.
void begin(unit_t& u, last_op op) {
  u.fs.clear();
  if (u.last != op && u.last != last_op::none) u.fs.seekg(0, std::ios::cur);
  u.last = op;
}

int32_t check_unit(unit_t* u, bool for_write) {
  if (!u) return ios_bad_unit;
  if (for_write ? !u->can_write : !u->can_read) return ios_bad_action;
  return 0;
}

bool big_endian_unit(const unit_t& u) { return u.form == form_t::binary_big_end; }

// Bytes of the record as they go to disk: numbers of a big-endian unit reversed element-wise.
void swap_elements(unsigned char* p, size_t nbytes, size_t elsize) {
  if (elsize <= 1) return;
  for (size_t k = 0; k + elsize <= nbytes; k += elsize) std::reverse(p + k, p + k + elsize);
}

constexpr bool native_big = std::endian::native == std::endian::big;

int32_t write_raw(unit_t& u, const void* p, size_t n) {
  u.fs.write(static_cast<const char*>(p), static_cast<std::streamsize>(n));
  return u.fs ? 0 : sys_error();
}

// Read exactly n bytes: -1 when the file ends before the first byte, ios_short_record after.
int32_t read_raw(unit_t& u, void* p, size_t n) {
  u.fs.read(static_cast<char*>(p), static_cast<std::streamsize>(n));
  const auto got = static_cast<size_t>(u.fs.gcount());
  if (got == n) return 0;
  return got == 0 ? ios_end : ios_short_record;
}

void put_marker(unsigned char* b, uint32_t v) {
  for (int k = 0; k < 4; ++k) b[k] = static_cast<unsigned char>((v >> (8 * k)) & 0xFFu);
}
uint32_t get_marker(const unsigned char* b) {
  return static_cast<uint32_t>(b[0]) | (static_cast<uint32_t>(b[1]) << 8) |
         (static_cast<uint32_t>(b[2]) << 16) | (static_cast<uint32_t>(b[3]) << 24);
}

// Close one unit with fvclose's messages; false when the close failed.
bool close_unit(int32_t unit) {
  auto it = units.find(unit);
  if (it == units.end()) return true;
  unit_t& u = *it->second;
  u.fs.clear();  // an earlier end of file is no failure of the close
  errno = 0;
  bool ok = truncate_after_write(u);
  u.fs.close();
  ok = ok && !u.fs.fail();
  const int why = errno;
  const std::string name = u.name;
  units.erase(it);
  if (!ok) {
    // The buffered end of the file reaches the disk only now: a full disk shows here.
    fverror_mod::fverr("fvclose", "Error encountered closing file " + name + ": " + cannot_write(name, why));
    return false;
  }
  fvlog_mod::message("Closing file unit: " + gen_string::int2str_s(unit), "(a)");
  --nfil;
  return true;
}

}  // namespace

// Records -----------------------------------------------------------------------------------------

void record::append(const void* p, size_t nbytes, size_t elsize) {
  const size_t off = bytes_.size();
  bytes_.resize(off + nbytes);
  if (nbytes > 0) std::memcpy(bytes_.data() + off, p, nbytes);
  pieces_.push_back({off, nbytes, elsize});
}

void record::put_text(std::string_view s, size_t len) {
  const std::string t = gen_string::pad(s, len);
  append(t.data(), t.size(), 1);
}

bool record::take(void* p, size_t nbytes, size_t elsize) {
  if (remaining() < nbytes) return false;
  unsigned char* q = static_cast<unsigned char*>(p);
  if (nbytes > 0) std::memcpy(q, bytes_.data() + pos_, nbytes);
  if (swap_) swap_elements(q, nbytes, elsize);
  pos_ += nbytes;
  return true;
}

bool record::get_text(std::string& s, size_t len) {
  if (remaining() < len) return false;
  s = gen_string::trim_right(std::string_view(reinterpret_cast<const char*>(bytes_.data() + pos_), len));
  pos_ += len;
  return true;
}

void record::clear() {
  bytes_.clear();
  pieces_.clear();
  pos_ = 0;
  swap_ = false;
}

// Units ---------------------------------------------------------------------------------------------

void fvopen(int32_t& unit, std::string_view fname, const open_settings& settings, int32_t* iostat) {
  static constexpr std::string_view sub = "fvopen";
  if (gen_string::is_blank(fname)) {
    fverror_mod::fverr(sub, "File name has not been specified or is blank.");
    return;
  }
  const std::string name = gen_file_mod::fullfile(fvglobal_mod::path, fname);
  if (name.size() > max_name_len) {
    // A cut name would be a different file: refuse it.
    fverror_mod::fverr(sub, "File name too long: " + name);
    return;
  }
  const std::string status = setting(settings.status, "UNKNOWN");
  const std::string access = setting(settings.access, "SEQUENTIAL");
  const std::string action = setting(settings.action, "READWRITE");
  const std::string form = setting(settings.form, access == "SEQUENTIAL" ? "FORMATTED" : "UNFORMATTED");
  const int32_t recl = settings.recl != 0 ? settings.recl : (form == "FORMATTED" ? 1 : 4);

  fvlog_mod::message("Trying to open file: " + name + " ...", "(a\\)");
  if (nfil > max_open) {
    fverror_mod::fverr(sub, "Maximum number of open files exceeded");
    return;
  }
  int32_t u = first_unit;
  while (units.count(u)) ++u;

  auto rec = std::make_unique<unit_t>();
  rec->name = name;
  rec->recl = recl;
  if (access == "SEQUENTIAL" && form == "FORMATTED") {
    rec->form = form_t::formatted;
  } else if (access == "SEQUENTIAL" && form == "UNFORMATTED") {
    rec->form = form_t::unformatted;
  } else if (access == "DIRECT" && form == "UNFORMATTED") {
    rec->form = form_t::unformatted;
    rec->direct = true;
  } else if (access == "SEQUENTIAL" && form == "BINARY") {
    rec->form = form_t::binary;
  } else if (access == "SEQUENTIAL" && form == "BINARY_BIG_END") {
    rec->form = form_t::binary_big_end;
  } else {
    fverror_mod::fverr(sub, "fvopen argument combination not supported");
    return;
  }

  int32_t ios = 0;
  // A folder opens as a stream that reads nothing, as if it were an empty file: refuse it.
  std::error_code ec;
  const bool folder = std::filesystem::is_directory(name, ec);
  // A device, a pipe or a socket named as an input never ends (/dev/zero, /dev/urandom) or
  // waits for a writer that may never come (a FIFO): inputs are read from regular files only.
  const std::filesystem::file_status kind = std::filesystem::status(name, ec);
  const bool special = action == "READ" && !folder && std::filesystem::exists(kind) &&
                       !std::filesystem::is_regular_file(kind);
  const bool status_ok = status == "OLD" || status == "NEW" || status == "REPLACE" || status == "UNKNOWN";
  const bool action_ok = action == "READ" || action == "WRITE" || action == "READWRITE";
  int open_errno = 0;  // the system's reason, when the open itself was refused
  if (!status_ok || !action_ok || (rec->direct && recl <= 0)) {
    ios = ios_bad_option;
  } else if (folder || special) {
    ios = ios_bad_option;
  } else {
    errno = 0;
    ios = open_stream(*rec, status, action);
    open_errno = ios == 0 ? 0 : errno;
  }

  if (ios == 0) {
    units[u] = std::move(rec);
    ++nfil;
    unit = u;
    if (iostat) *iostat = 0;
    fvlog_mod::message("OK. File unit: " + gen_string::int2str_s(u), "(1X,a)");
    return;
  }
  fvlog_mod::message("NOT OK", "(a)");
  // A file the run writes: say why the system refused it, in the words a user acts on.
  const bool writes = action != "READ" && !(status == "OLD" && open_errno == ENOENT);
  const std::string reason =
      folder    ? " (it is a folder, not a file)"
      : special ? " (it is not a regular file but a device, a pipe or a socket, which an input cannot be)"
      : writes && open_errno != 0 ? " (" + cannot_write(name, open_errno) + ")"
                                  : std::string();
  const std::string why = "Unable to open file: " + name + reason;
  if (iostat) {
    *iostat = ios;
    fverror_mod::fvwarn(why);
  } else {
    fverror_mod::fverr(sub, why);
  }
}

void fvclose(int32_t unit) { close_unit(unit); }

void fvcloseall() {
  // Every unit is closed, also those above 200 and also after an earlier error of the run, so
  // that no buffered output is lost; only a failing close stops the sweep.
  std::vector<int32_t> open;
  for (const auto& [u, rec] : units) open.push_back(u);
  for (int32_t u : open) {
    const bool ok = close_unit(u);
    fverror_mod::fverrchk("fvcloseall");
    if (!ok) return;
  }
}

bool is_open(int32_t unit) { return find(unit) != nullptr; }

std::string unit_name(int32_t unit) {
  const unit_t* u = find(unit);
  return u ? u->name : std::string();
}

int32_t write_line(int32_t unit, std::string_view text) {
  unit_t* u = find(unit);
  if (int32_t e = check_unit(u, true)) return e;
  if (u->form != form_t::formatted) return ios_bad_form;
  begin(*u, last_op::write);
  u->fs.write(text.data(), static_cast<std::streamsize>(text.size()));
  u->fs.put('\n');
  return u->fs ? 0 : sys_error();
}

int32_t read_line(int32_t unit, std::string& line) {
  unit_t* u = find(unit);
  if (int32_t e = check_unit(u, false)) return e;
  if (u->form != form_t::formatted) return ios_bad_form;
  begin(*u, last_op::read);
  line.clear();
  if (!text_lines::read(u->fs, line)) {
    if (u->fs.eof()) return ios_end;
    return sys_error();
  }
  // A UTF-8 byte-order mark, which editors on Windows put before the first line, is no text.
  if (u->at_start && line.starts_with("\xEF\xBB\xBF")) line.erase(0, 3);
  u->at_start = false;
  return 0;
}

int32_t read_text(int32_t unit, std::string& text) {
  unit_t* u = find(unit);
  if (int32_t e = check_unit(u, false)) return e;
  if (u->form != form_t::formatted) return ios_bad_form;
  begin(*u, last_op::read);
  text.clear();
  const std::streampos here = u->fs.tellg();
  u->fs.seekg(0, std::ios::end);
  const std::streampos end = u->fs.tellg();
  u->fs.seekg(here);
  if (!u->fs) return sys_error();
  if (end > here) {
    text.resize(static_cast<size_t>(end - here));
    u->fs.read(text.data(), static_cast<std::streamsize>(text.size()));
    text.resize(static_cast<size_t>(u->fs.gcount()));
  }
  u->fs.clear();
  u->fs.seekg(0, std::ios::end);
  if (u->at_start && text.starts_with("\xEF\xBB\xBF")) text.erase(0, 3);
  u->at_start = false;
  return text.empty() ? ios_end : 0;
}

int32_t read_text(int32_t unit, file_text& text) {
  // Read into memory rather than mapped: a mapped file cut short by another program while it is
  // read would end the run with a bus error instead of a read error.
  const int32_t ios = read_text(unit, text.read_);
  text.view_ = text.read_;
  return ios;
}

bool next_line(std::string_view text, size_t& pos, std::string_view& line) {
  if (pos >= text.size()) return false;
  // Ended as read_line ends a line: at its first LF or CR (CR LF taken as one end).  Sixteen
  // bytes are searched for both at once: a mesh of millions of lines walks its text twice.
  const char* b = text.data();
  const size_t n = text.size();
  size_t e = pos;
  bool found = false;
#if defined(__SSE2__)
  const __m128i lf = _mm_set1_epi8('\n'), cr = _mm_set1_epi8('\r');
  for (; e + 16 <= n; e += 16) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(b + e));
    const unsigned hits =
        static_cast<unsigned>(_mm_movemask_epi8(_mm_or_si128(_mm_cmpeq_epi8(v, lf), _mm_cmpeq_epi8(v, cr))));
    if (hits != 0) {
      e += static_cast<size_t>(std::countr_zero(hits));
      found = true;
      break;
    }
  }
#endif
  if (!found) {
    while (e < n && b[e] != '\n' && b[e] != '\r') ++e;
  }
  line = text.substr(pos, e - pos);
  pos = e >= n ? n : b[e] == '\r' && e + 1 < n && b[e + 1] == '\n' ? e + 2 : e + 1;
  return true;
}

int32_t write_record(int32_t unit, const record& rec, int32_t rec_number) {
  unit_t* u = find(unit);
  if (int32_t e = check_unit(u, true)) return e;
  if (u->form == form_t::formatted) return ios_bad_form;
  std::vector<unsigned char> out = rec.bytes_;
  if (big_endian_unit(*u) != native_big) {
    for (const auto& pc : rec.pieces_) swap_elements(out.data() + pc.offset, pc.nbytes, pc.elsize);
  }
  begin(*u, last_op::write);
  if (u->direct) {
    if (rec_number < 1) return ios_bad_option;
    if (out.size() > static_cast<size_t>(u->recl)) return ios_long_record;
    out.resize(static_cast<size_t>(u->recl), 0);
    u->fs.seekp(static_cast<std::streamoff>(rec_number - 1) * u->recl);
    return write_raw(*u, out.data(), out.size());
  }
  if (u->form == form_t::unformatted) {
    // Records past 2 GiB would need gfortran's split-record markers; refuse them instead.
    if (out.size() > static_cast<size_t>(INT32_MAX)) return ios_long_record;
    unsigned char m[4];
    put_marker(m, static_cast<uint32_t>(out.size()));
    if (int32_t e = write_raw(*u, m, 4)) return e;
    if (int32_t e = write_raw(*u, out.data(), out.size())) return e;
    return write_raw(*u, m, 4);
  }
  return write_raw(*u, out.data(), out.size());
}

int32_t read_record(int32_t unit, record& rec, size_t nbytes, int32_t rec_number) {
  unit_t* u = find(unit);
  if (int32_t e = check_unit(u, false)) return e;
  if (u->form == form_t::formatted) return ios_bad_form;
  rec.clear();
  rec.swap_ = big_endian_unit(*u) != native_big;
  begin(*u, last_op::read);
  size_t n = nbytes;
  if (u->direct) {
    if (rec_number < 1) return ios_bad_option;
    n = static_cast<size_t>(u->recl);
    u->fs.seekg(static_cast<std::streamoff>(rec_number - 1) * u->recl);
  } else if (u->form == form_t::unformatted) {
    unsigned char m[4];
    if (int32_t e = read_raw(*u, m, 4)) return e;
    const uint32_t len = get_marker(m);
    if (len > static_cast<uint32_t>(INT32_MAX)) return ios_short_record;  // split records
    n = len;
  }
  rec.bytes_.resize(n);
  if (int32_t e = read_raw(*u, rec.bytes_.data(), n)) {
    rec.clear();
    return e;
  }
  if (!u->direct && u->form == form_t::unformatted) {
    unsigned char m[4];
    if (read_raw(*u, m, 4) != 0 || get_marker(m) != n) {
      rec.clear();
      return ios_short_record;
    }
  }
  return 0;
}

int32_t write_bytes(int32_t unit, const void* p, size_t nbytes) {
  unit_t* u = find(unit);
  if (int32_t e = check_unit(u, true)) return e;
  if (u->form != form_t::binary && u->form != form_t::binary_big_end) return ios_bad_form;
  begin(*u, last_op::write);
  return write_raw(*u, p, nbytes);
}

int32_t read_bytes(int32_t unit, void* p, size_t nbytes) {
  unit_t* u = find(unit);
  if (int32_t e = check_unit(u, false)) return e;
  if (u->form != form_t::binary && u->form != form_t::binary_big_end) return ios_bad_form;
  begin(*u, last_op::read);
  return read_raw(*u, p, nbytes);
}

int32_t rewind(int32_t unit) {
  unit_t* u = find(unit);
  if (!u) return ios_bad_unit;
  if (!truncate_after_write(*u)) return sys_error();
  u->fs.clear();
  u->fs.seekg(0);
  u->last = last_op::none;
  u->at_start = true;
  return u->fs ? 0 : sys_error();
}

int32_t flush(int32_t unit) {
  unit_t* u = find(unit);
  if (!u) return ios_bad_unit;
  u->fs.flush();
  return u->fs ? 0 : sys_error();
}

// NetCDF ----------------------------------------------------------------------------------------------

void checkncstatus(int status, bool is_error, std::string_view call, int ncid, std::string_view path_given) {
  if (status == NC_NOERR) return;
  std::string msg = "Error invoking " + gen_string::trim_right(call) + ". Netcdf status value is " +
                    gen_string::int2str_s(status) + ". " + gen_string::fit(nc_strerror(status), 80) + ".";
  std::string path(path_given);
  size_t len = 0;
  if (path.empty() && ncid >= 0 && nc_inq_path(ncid, &len, nullptr) == NC_NOERR && len > 0) {
    path.assign(len + 1, '\0');
    if (nc_inq_path(ncid, &len, path.data()) != NC_NOERR) len = 0;
    path.resize(std::min(len, path.find('\0')));
  }
  if (!path.empty()) {
    msg += " File: " + path + ".";
    if (disk_full(path)) {
      msg += " The disk holding it is full.";
    } else if (status == EACCES || status == EROFS) {
      msg += " " + gen_string::upper_s(write_refusal(path).substr(0, 1)) + write_refusal(path).substr(1) + ".";
    }
  }
  if (is_error) {
    fverror_mod::fverr("checkncstatus", msg);
  } else {
    fverror_mod::fvwarn(msg);
  }
}

namespace {
constexpr size_t nc_name_len = 80;

int var_name(int ncid, int number, std::string& name) {
  char buf[NC_MAX_NAME + 1] = {};
  const int st = nc_inq_varname(ncid, number - 1, buf);
  name = gen_string::fit(buf, nc_name_len);
  return st;
}
}  // namespace

int nf90_get_varnames(int ncid, fv::farray<std::string>& names) {
  int nvars = 0;
  names.deallocate();
  int st = nc_inq_nvars(ncid, &nvars);
  if (st != NC_NOERR) return st;
  names.allocate(nvars);
  for (int i = 1; i <= nvars; ++i) {
    st = var_name(ncid, i, names(i));
    if (st != NC_NOERR) break;
  }
  return st;
}

int nf90_get_varid(int ncid, std::string_view name, int& varid) {
  varid = 0;
  int nvars = 0;
  int st = nc_inq_nvars(ncid, &nvars);
  if (st != NC_NOERR) return st;
  for (int i = 1; i <= nvars; ++i) {
    std::string vname;
    st = var_name(ncid, i, vname);
    if (st != NC_NOERR) break;
    if (gen_string::equal_nocase(vname, name)) {
      varid = i;
      break;
    }
  }
  return st;
}

void debugmakefiledir(std::string_view fname, bool makedir) {
  std::string dir;
  gen_file_mod::fileparts(fname, &dir, nullptr, nullptr);
  // A name without a folder is tested in the current folder.
  if (!dir.empty() && !gen_file_mod::validdirectory(dir, makedir)) return;
  int32_t unit = 0;
  fvopen(unit, fname);
  if (fverror_mod::errstat) return;
  write_line(unit, " Test File Writing here");
  fvclose(unit);
}

std::string cannot_write(const std::string& path, int err) {
  if (err == ENOSPC || err == EDQUOT || err == EFBIG) {
    return err == ENOSPC ? "the disk is full" : std::string(std::strerror(err)) + ": the file cannot grow";
  }
  if (err == EACCES || err == EROFS || err == EPERM) return std::string(std::strerror(err)) + ": " + write_refusal(path);
  if (err == ENOENT) {
    // A folder that is missing, or one that holds no files of its own (/proc, /sys).
    const std::string folder = folder_of(path);
    std::error_code ec;
    return std::filesystem::is_directory(folder, ec) ? "the folder " + folder + " does not take new files"
                                                     : "the folder " + folder + " does not exist";
  }
  if (err > 0 && err < 5000) return std::strerror(err);
  return disk_full(path) ? "the disk is full" : "the system gave no reason";
}

std::string write_failed(int32_t unit, int32_t ios) {
  const unit_t* u = find(unit);
  const std::string name = u != nullptr ? u->name : "unit " + gen_string::int2str_s(unit);
  return "error writing to file " + name + ": " + cannot_write(name, ios);
}

void reset_for_tests() {
  for (auto& [u, rec] : units) rec->fs.close();
  units.clear();
  nfil = 0;
}

}  // namespace fvfile_mod
