// Held-state restart file: the archive of a section's fields and the file of named sections.
#include "foundation/fvstate_mod.hpp"

#include <filesystem>
#include <system_error>

#include "foundation/fverror_mod.hpp"
#include "foundation/fvfile_mod.hpp"
#include "foundation/fvfile_mod_whole.hpp"
#include "foundation/fvglobal_mod.hpp"
#include "foundation/gen_file_mod.hpp"
#include "foundation/gen_string.hpp"

namespace fvstate_mod {

namespace {
constexpr char magic[8] = {'F', 'V', 'S', 'T', 'A', 'T', 'E', '1'};
}  // namespace

// Serves both directions, so one sequence of calls can write a section and read it back. A failure
// sticks: once ok_ is false, later calls move nothing and leave their targets untouched.
void archive::raw(void* p, size_t n) {
  if (!ok_ || n == 0) return;
  if (!reading_) {
    out_.append(static_cast<const char*>(p), n);
    return;
  }
  // Compared with the bytes left, not as pos_ + n, which could wrap; this relies on pos_ never
  // passing the end of in_.
  if (n > in_.size() - pos_) {
    ok_ = false;
    return;
  }
  std::memcpy(p, in_.data() + pos_, n);
  pos_ += n;
}

// A string is an int64 byte count followed by its bytes, without a terminator: "abc" takes 8 + 3 =
// 11 bytes.
void archive::io(std::string& s) {
  auto n = static_cast<int64_t>(s.size());
  raw(&n, sizeof(n));
  if (!ok_) return;
  if (reading_) {
    // The count comes from the file, so it is checked before anything is copied; on failure s
    // keeps its old value.
    if (n < 0 || static_cast<uint64_t>(n) > in_.size() - pos_) {
      ok_ = false;
      return;
    }
    s.assign(in_.substr(pos_, static_cast<size_t>(n)));
    pos_ += static_cast<size_t>(n);
    return;
  }
  out_ += s;
}

// Writes s as a marker, or on reading requires the same text at this point. A copy goes through
// io(), which overwrites its argument when reading.
void archive::expect(const std::string& s) {
  std::string v = s;
  io(v);
  if (reading_ && ok_ && v != s) ok_ = false;
}

// The first section of that name wins. The pointer goes into sections, so changing that list can
// invalidate it.
const std::string* state_file::find(std::string_view name) const {
  for (const auto& [n, b] : sections)
    if (n == name) return &b;
  return nullptr;
}

// "run.rst" and "run" both give "run_state.rst"; the extension test is case-sensitive, so
// "run.RST" gives "run.RST_state.rst".
std::string state_file_name(std::string_view restart_file) {
  const std::string f = gen_string::trim_right(restart_file);
  constexpr std::string_view ext = ".rst";
  if (f.size() >= ext.size() && f.compare(f.size() - ext.size(), ext.size(), ext) == 0)
    return f.substr(0, f.size() - ext.size()) + "_state.rst";
  return f + "_state.rst";
}

void write_state_file(std::string_view fname, const state_file& f, std::string_view sub) {
  fvfile_mod::whole_file out;
  if (!out.open(std::string(fname), "BINARY")) return;  // the open recorded its error
  std::string bytes(magic, sizeof(magic));
  // Values go out in the machine's own byte order without padding, in the order and widths
  // read_state_file expects: a section "ab" with a 3-byte body takes 4 + 2 + 8 + 3 = 17 bytes.
  const auto put = [&bytes](const auto& v) { bytes.append(reinterpret_cast<const char*>(&v), sizeof(v)); };
  put(f.t);
  put(static_cast<int32_t>(f.sections.size()));
  for (const auto& [name, b] : f.sections) {
    put(static_cast<int32_t>(name.size()));
    bytes += name;
    put(static_cast<int64_t>(b.size()));
    bytes += b;
  }
  int32_t ios = fvfile_mod::write_bytes(out.unit, bytes.data(), bytes.size());
  if (ios == 0) ios = fvfile_mod::flush(out.unit);
  out.finish(ios, sub);  // names the file and the reason; renamed into place only when whole
}

read_result read_state_file(std::string_view fname, state_file& f) {
  // Cleared first so that no earlier sections survive; a failure part way through the table still
  // leaves the sections read so far, so the result must be checked.
  f = {};
  const std::string path = gen_file_mod::fullfile(fvglobal_mod::path, gen_string::trim_right(fname));
  std::error_code ec;
  if (!std::filesystem::is_regular_file(path, ec)) return read_result::missing;
  const uint64_t size = std::filesystem::file_size(path, ec);
  // a held state is a few bytes per structure and boundary: anything the size of a mesh is not one
  if (ec || size < sizeof(magic) || size > (uint64_t{1} << 32)) return read_result::unreadable;
  int32_t unit = 0, status = 0;
  fvfile_mod::fvopen(unit, fname, {"OLD", "SEQUENTIAL", "READ", "BINARY", 0}, &status);
  if (unit == 0 || status != 0) return read_result::unreadable;
  std::string bytes(static_cast<size_t>(size), '\0');
  const bool read = fvfile_mod::read_bytes(unit, bytes.data(), bytes.size()) == 0;
  fvfile_mod::fvclose(unit);
  if (!read || bytes.compare(0, sizeof(magic), magic, sizeof(magic)) != 0) return read_result::unreadable;
  // the section table: a piece beyond the end is a file cut short
  f.size = size;
  size_t pos = sizeof(magic);
  // On a short file, needed becomes the least size that would satisfy this read: with 18 bytes,
  // the count at offset 16 needs 20.
  const auto get = [&](void* p, size_t len) {
    if (len > bytes.size() - pos) {
      f.needed = pos + len;
      return false;
    }
    std::memcpy(p, bytes.data() + pos, len);
    pos += len;
    return true;
  };
  const auto skip = [&](uint64_t len) {
    if (len > bytes.size() - pos) {
      f.needed = pos + len;
      return false;
    }
    pos += static_cast<size_t>(len);
    return true;
  };
  int32_t count = 0;
  if (!get(&f.t, 8) || !get(&count, 4)) return read_result::cut_short;
  // A negative count or length cannot come from truncation, so it is unreadable rather than
  // cut_short.
  if (count < 0) return read_result::unreadable;
  for (int32_t k = 0; k < count; ++k) {
    int32_t nl = 0;
    int64_t bl = 0;
    if (!get(&nl, 4)) return read_result::cut_short;
    if (nl < 0) return read_result::unreadable;
    const size_t name_at = pos;
    // The length must be proved to fit before substr, which would otherwise quietly return a
    // shorter name.
    if (!skip(static_cast<uint64_t>(nl))) return read_result::cut_short;
    std::string name = bytes.substr(name_at, static_cast<size_t>(nl));
    if (!get(&bl, 8)) return read_result::cut_short;
    if (bl < 0) return read_result::unreadable;
    const size_t body_at = pos;
    if (!skip(static_cast<uint64_t>(bl))) return read_result::cut_short;
    f.sections.emplace_back(std::move(name), bytes.substr(body_at, static_cast<size_t>(bl)));
  }
  // Bytes left after the last section mean the table does not account for the whole file, so it is
  // refused.
  return pos == bytes.size() ? read_result::ok : read_result::unreadable;
}

}  // namespace fvstate_mod
