/*
 * Keeps a table from unit numbers to open file streams and does the reads, writes and positioning
 * on them, giving back a status number instead of printing or throwing on ordinary failures. The
 * transfer functions look the unit up, have its layout and direction checked, and then pass the
 * bytes through one shared pair of raw read and write helpers. Those helpers re-synchronise the
 * stream when the direction changes and remember the last operation. Closing relies on that memory
 * to decide whether a sequential file must be cut after its last written byte.
 */
#include "util/entex_io.hpp"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>

#include "foundation/fvfile_mod.hpp"
#include "foundation/fvrunlock_mod.hpp"
#include "foundation/text_lines.hpp"

namespace entex_io {

namespace {

// The latest transfer on a unit; none after opening or seeking, when no re-synchronisation is due.
enum class last_op { none, read, write };

// The request stays with the stream because later calls check its layout, direction, byte order
// and record length; the name is needed for size queries and truncation.
struct unit_t {
  std::fstream fs;
  std::string name;
  open_request req;
  last_op last = last_op::none;
};

// Owns every open unit. The pointers keep a unit_t at a fixed address while other units are opened
// or closed; closing a unit ends the life of its own.
std::map<int32_t, std::unique_ptr<unit_t>> units;

unit_t* find(int32_t unit) {
  const auto it = units.find(unit);
  return it == units.end() ? nullptr : it->second.get();
}

// Never 0, so a failure that left errno unset cannot pass for success. Callers clear errno first
// where an older value could mislead.
int32_t sys_error() { return errno != 0 ? errno : 5000; }

// The unit when it is open, has the layout and allows the direction; else the iostat why not.
int32_t check(unit_t* u, bool for_write, std::initializer_list<layout> forms) {
  if (!u) return fvfile_mod::ios_bad_unit;
  if (for_write ? !u->req.write : !u->req.read) return fvfile_mod::ios_bad_action;
  if (std::find(forms.begin(), forms.end(), u->req.form) == forms.end()) return fvfile_mod::ios_bad_form;
  return 0;
}

// A stream shares one position between reading and writing; it must be re-synchronised when the
// direction changes.
void begin(unit_t& u, last_op op) {
  // Clears an end-of-file or failure state left by an earlier call, which would otherwise make the
  // next transfer fail at once. The seek by 0 keeps the position and only satisfies the stream's
  // rule for switching direction.
  u.fs.clear();
  if (u.last != op && u.last != last_op::none) u.fs.rdbuf()->pubseekoff(0, std::ios::cur);
  u.last = op;
}

// A result of 0 means the stream took the bytes; they may still be buffered, so a full disk can
// show up only at flush or close.
int32_t put_raw(unit_t& u, const void* p, size_t n) {
  begin(u, last_op::write);
  errno = 0;
  u.fs.write(static_cast<const char*>(p), static_cast<std::streamsize>(n));
  return u.fs ? 0 : sys_error();
}

// Exactly n bytes: -1 when the file ends before the first, a short-record error after it.
int32_t get_raw(unit_t& u, void* p, size_t n) {
  begin(u, last_op::read);
  u.fs.read(static_cast<char*>(p), static_cast<std::streamsize>(n));
  const auto got = static_cast<size_t>(u.fs.gcount());
  // For n = 8, a file with 3 bytes left gives ios_short_record and one with none left gives
  // ios_end. A request for 0 bytes succeeds even at the end.
  if (got == n) return 0;
  return got == 0 ? fvfile_mod::ios_end : fvfile_mod::ios_short_record;
}

void swap_elements(unsigned char* p, size_t count, size_t elsize) {
  for (size_t k = 0; k < count; ++k) std::reverse(p + k * elsize, p + (k + 1) * elsize);
}

// A sequential file ends after the last record written (the Fortran end-of-file rule).
void truncate_after_write(unit_t& u) {
  // Only text and unformatted units whose last operation was a write are cut. Opening a 100-byte
  // file with \"S \", writing 30 bytes and closing leaves 30; closing it without writing leaves
  // all 100.
  if (u.last != last_op::write || u.req.append ||
      (u.req.form != layout::text && u.req.form != layout::unformatted)) {
    return;
  }
  // Flushed first so that the file size and the stream position describe the same bytes.
  u.fs.flush();
  const auto pos = u.fs.rdbuf()->pubseekoff(0, std::ios::cur);
  std::error_code ec;
  const auto sz = std::filesystem::file_size(u.name, ec);
  if (!ec && pos >= 0 && sz > static_cast<std::uintmax_t>(pos))
    std::filesystem::resize_file(u.name, static_cast<std::uintmax_t>(pos), ec);
}

// Lowest byte first whatever the host's order: 300 (0x12C) is stored as 2C 01 00 00.
void put_marker(unsigned char* b, uint32_t v) {
  for (int k = 0; k < 4; ++k) b[k] = static_cast<unsigned char>((v >> (8 * k)) & 0xFFu);
}

// Widened to unsigned before shifting, so a top byte of 0x80 or more does not run into the sign
// bit of an int.
uint32_t get_marker(const unsigned char* b) {
  return uint32_t(b[0]) | (uint32_t(b[1]) << 8) | (uint32_t(b[2]) << 16) | (uint32_t(b[3]) << 24);
}

}  // namespace

int32_t open(int32_t unit, const std::string& name, const open_request& request) {
  if (find(unit)) close(unit);
  struct stat st {};
  const bool exists = ::stat(name.c_str(), &st) == 0;
  if (exists && S_ISDIR(st.st_mode)) return EISDIR;
  // A device or a pipe read as a file never ends, or waits for a writer: only regular files.
  if (exists && !request.write && !S_ISREG(st.st_mode)) return EINVAL;
  if (!exists && request.must_exist) return ENOENT;
  // Creates or empties the file beforehand, because the main open below may use in together with
  // out, a mode that fails on a missing file. The temporary stream is closed at the end of this
  // block.
  if (request.write && (!exists || request.replace)) {
    errno = 0;
    // A link at the name is replaced by the new file, never written through.
    if (!fvrunlock_mod::replace_link(name)) return sys_error();
    std::ofstream create(name, std::ios::binary | std::ios::trunc);
    if (!create) return sys_error();
  } else if (!exists) {
    return ENOENT;  // a file that is only read must exist
  }
  auto u = std::make_unique<unit_t>();
  u->name = name;
  u->req = request;
  std::ios::openmode mode = std::ios::binary;
  if (request.read) mode |= std::ios::in;
  if (request.write) mode |= std::ios::out;
  if (request.append) mode |= std::ios::app;
  // Writing without in or app would empty the file, which only a replacing open may do.
  if (request.write && !request.replace && !request.append) mode |= std::ios::in;
  errno = 0;
  u->fs.open(name, mode);
  if (!u->fs.is_open()) return sys_error();
  // Stored only after a successful open, so after a failure the unit is closed, including whatever
  // it held before the call.
  units[unit] = std::move(u);
  return 0;
}

int32_t close(int32_t unit) {
  const auto it = units.find(unit);
  if (it == units.end()) return 0;
  unit_t& u = *it->second;
  // Old error states are dropped so that the result speaks for this close alone. The cut must come
  // before the stream is closed, as it needs the current position, and u is invalid once the entry
  // is erased.
  u.fs.clear();
  truncate_after_write(u);
  u.fs.close();
  const int32_t ios = u.fs.fail() ? sys_error() : 0;
  units.erase(it);
  return ios;
}

bool is_open(int32_t unit) { return find(unit) != nullptr; }

std::string name(int32_t unit) {
  const unit_t* u = find(unit);
  return u ? u->name : std::string();
}

// Files are compared by identity, so another spelling of the path or a link to the file is
// recognised too. A missing file gives 0, and with several matches the lowest unit number wins.
int32_t find_unit(std::string_view file_name) {
  std::error_code ec;
  const std::filesystem::path p{std::string(file_name)};
  if (!std::filesystem::exists(p, ec)) return 0;
  for (const auto& [unit, u] : units) {
    if (std::filesystem::equivalent(p, u->name, ec)) return unit;
  }
  return 0;
}

bool big_endian(int32_t unit) {
  const unit_t* u = find(unit);
  return u && u->req.big_endian;
}

int32_t write_line(int32_t unit, std::string_view text) {
  unit_t* u = find(unit);
  if (const int32_t ios = check(u, true, {layout::text})) return ios;
  std::string s(text);
  s += '\n';
  return put_raw(*u, s.data(), s.size());
}

int32_t write_text(int32_t unit, std::string_view text) {
  unit_t* u = find(unit);
  if (const int32_t ios = check(u, true, {layout::text})) return ios;
  return put_raw(*u, text.data(), text.size());
}

// line is changed only on success.
int32_t read_line(int32_t unit, std::string& line) {
  unit_t* u = find(unit);
  if (const int32_t ios = check(u, false, {layout::text})) return ios;
  begin(*u, last_op::read);
  std::string s;
  if (!text_lines::read(u->fs, s)) {
    if (u->fs.eof()) return fvfile_mod::ios_end;
    return sys_error();
  }
  line = std::move(s);
  return 0;
}

int32_t write_bytes(int32_t unit, const void* p, size_t nbytes) {
  unit_t* u = find(unit);
  if (const int32_t ios = check(u, true, {layout::binary, layout::direct})) return ios;
  return put_raw(*u, p, nbytes);
}

int32_t read_bytes(int32_t unit, void* p, size_t nbytes) {
  unit_t* u = find(unit);
  if (const int32_t ios = check(u, false, {layout::binary, layout::direct})) return ios;
  return get_raw(*u, p, nbytes);
}

int32_t write_elements(int32_t unit, const void* p, size_t count, size_t elsize) {
  unit_t* u = find(unit);
  if (const int32_t ios = check(u, true, {layout::binary, layout::direct})) return ios;
  // Without a swap the caller's memory is written directly. Otherwise a copy is reversed, so the
  // caller's numbers stay as they were; 4-byte 01 02 03 04 goes out as 04 03 02 01.
  if (!u->req.big_endian || elsize <= 1) return put_raw(*u, p, count * elsize);
  std::vector<unsigned char> b(count * elsize);
  if (!b.empty()) std::memcpy(b.data(), p, b.size());
  swap_elements(b.data(), count, elsize);
  return put_raw(*u, b.data(), b.size());
}

int32_t read_elements(int32_t unit, void* p, size_t count, size_t elsize) {
  unit_t* u = find(unit);
  if (const int32_t ios = check(u, false, {layout::binary, layout::direct})) return ios;
  const int32_t ios = get_raw(*u, p, count * elsize);
  // Swapped only after a full read; on an error the buffer may hold part of the data in file
  // order.
  if (ios == 0 && u->req.big_endian && elsize > 1) swap_elements(static_cast<unsigned char*>(p), count, elsize);
  return ios;
}

int32_t write_direct(int32_t unit, int64_t rec, const void* p, size_t nbytes) {
  unit_t* u = find(unit);
  if (const int32_t ios = check(u, true, {layout::direct})) return ios;
  if (rec < 1) return fvfile_mod::ios_bad_option;
  if (nbytes > static_cast<size_t>(u->req.recl)) return fvfile_mod::ios_long_record;
  // Records count from 1: with recl 80, record 3 starts at byte 160.
  if (const int32_t ios = seek(unit, (rec - 1) * u->req.recl)) return ios;
  std::vector<unsigned char> b(static_cast<size_t>(u->req.recl), 0);  // the record, zero-padded
  if (nbytes > 0) std::memcpy(b.data(), p, nbytes);
  // The whole record is written, so shorter data also overwrites the old tail of the record with
  // zeros.
  return put_raw(*u, b.data(), b.size());
}

int32_t read_direct(int32_t unit, int64_t rec, void* p, size_t nbytes) {
  unit_t* u = find(unit);
  if (const int32_t ios = check(u, false, {layout::direct})) return ios;
  if (rec < 1) return fvfile_mod::ios_bad_option;
  if (nbytes > static_cast<size_t>(u->req.recl)) return fvfile_mod::ios_long_record;
  if (const int32_t ios = seek(unit, (rec - 1) * u->req.recl)) return ios;
  // Reads only the first nbytes of the record. The position then stays inside it, which does not
  // matter to the next direct call because that seeks again.
  return get_raw(*u, p, nbytes);
}

int32_t write_record(int32_t unit, const void* p, size_t nbytes) {
  unit_t* u = find(unit);
  if (const int32_t ios = check(u, true, {layout::unformatted})) return ios;
  // Keeps the length within a signed 32-bit marker. The frame adds 8 bytes, so 10 bytes of data
  // take 18 in the file.
  if (nbytes > 0x7FFFFFFFu) return fvfile_mod::ios_long_record;
  std::vector<unsigned char> b(nbytes + 8);
  put_marker(b.data(), static_cast<uint32_t>(nbytes));
  if (nbytes > 0) std::memcpy(b.data() + 4, p, nbytes);
  put_marker(b.data() + 4 + nbytes, static_cast<uint32_t>(nbytes));
  return put_raw(*u, b.data(), b.size());
}

int32_t read_record(int32_t unit, std::vector<unsigned char>& bytes) {
  unit_t* u = find(unit);
  if (const int32_t ios = check(u, false, {layout::unformatted})) return ios;
  unsigned char m[4];
  if (const int32_t ios = get_raw(*u, m, 4)) return ios;
  const uint32_t n = get_marker(m);
  std::vector<unsigned char> b(n);
  if (n > 0 && get_raw(*u, b.data(), n) != 0) return fvfile_mod::ios_short_record;
  // Both markers must agree. bytes is replaced only after this test, so a damaged or cut record
  // leaves the caller's data unchanged.
  if (get_raw(*u, m, 4) != 0 || get_marker(m) != n) return fvfile_mod::ios_short_record;
  bytes = std::move(b);
  return 0;
}

int64_t tell(int32_t unit) {
  unit_t* u = find(unit);
  if (!u) return -1;
  u->fs.clear();
  return static_cast<int64_t>(u->fs.rdbuf()->pubseekoff(0, std::ios::cur));
}

int32_t seek(int32_t unit, int64_t offset) {
  unit_t* u = find(unit);
  if (!u) return fvfile_mod::ios_bad_unit;
  if (offset < 0) return fvfile_mod::ios_bad_option;
  u->fs.clear();
  if (u->fs.rdbuf()->pubseekpos(offset) < 0) return sys_error();
  // Seeking already synchronises the stream, so either direction may follow. It also means that
  // closing right after a seek does not cut the file.
  u->last = last_op::none;
  return 0;
}

int64_t size(int32_t unit) {
  unit_t* u = find(unit);
  if (!u) return -1;
  // Buffered bytes must reach the file before its size is asked by name.
  u->fs.flush();
  std::error_code ec;
  const auto sz = std::filesystem::file_size(u->name, ec);
  return ec ? -1 : static_cast<int64_t>(sz);
}

int32_t rewind(int32_t unit) { return seek(unit, 0); }

int32_t flush(int32_t unit) {
  unit_t* u = find(unit);
  if (!u) return fvfile_mod::ios_bad_unit;
  u->fs.flush();
  return u->fs ? 0 : sys_error();
}

// Destroying the streams closes them but skips the cut after the last write that close makes.
void reset_for_tests() { units.clear(); }

}  // namespace entex_io
