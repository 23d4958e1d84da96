// Held-state restart file "<restart>_state.rst": what a continued run takes from the run that
// wrote it besides the conserved variables: the structures' held flows, control states, samples
// and limiter memory, and the interval carries of rain and held inflows.  One named section per
// subsystem, so that a reader finds its own and a file without it (written before that
// subsystem kept its state) is simply not restored.
//
// Layout, little-endian, no record markers: "FVSTATE1" (8 bytes), the model time [s] (8-byte
// real), the number of sections (4-byte integer), then per section its name length (4-byte
// integer), its name, its length in bytes (8-byte integer) and its bytes.  A section's bytes are
// the fields of its records in the order of one function that both writes and reads them
// (`archive`), arrays preceded by their bounds, so a model of another shape is recognised.
#pragma once

#include <array>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "foundation/farray.hpp"

namespace fvstate_mod {

/// Writes the fields it is given into its bytes, or reads them back in the same order.  A read
/// that finds other bounds, another text or the end of the bytes fails: ok() is then false and
/// nothing more is read (the fields read so far hold what was read).
class archive {
 public:
  /// An archive to write into.
  archive() = default;
  /// An archive that reads bytes.
  explicit archive(std::string_view bytes) : in_(bytes), reading_(true) {}

  bool reading() const { return reading_; }
  bool ok() const { return ok_; }
  /// Every byte has been read.
  bool at_end() const { return pos_ == in_.size(); }
  const std::string& bytes() const { return out_; }

  template <class T>
    requires std::is_arithmetic_v<T>
  void io(T& v) {
    raw(&v, sizeof(T));
  }
  void io(bool& v) {
    int8_t b = v ? 1 : 0;
    raw(&b, 1);
    if (reading_ && ok_) v = b != 0;
  }
  /// The bytes do not belong to the records being read (another count or kind): reading stops.
  void fail() { ok_ = false; }
  /// A text that must read back as it was written: a name that ties the state to its record.
  void expect(const std::string& s);
  /// A text kept as state.
  void io(std::string& s);

  /// An array with its bounds.  Read into an array of the same bounds in place (its address may
  /// be known to the compute library); an unallocated array takes the bounds read; other bounds
  /// fail.
  template <class T, int R>
    requires std::is_arithmetic_v<T>
  void io(fv::farray<T, R>& a) {
    int8_t on = a.allocated() ? 1 : 0;
    std::array<fv::bounds, R> b{};
    for (int d = 0; d < R; ++d) b[static_cast<size_t>(d)] = {a.lbound(d + 1), a.ubound(d + 1)};
    raw(&on, 1);
    for (auto& x : b) {
      raw(&x.lo, sizeof(x.lo));
      raw(&x.hi, sizeof(x.hi));
    }
    if (!ok_) return;
    if (reading_) {
      if (on == 0) {
        if (a.allocated()) ok_ = false;
        return;
      }
      if (!a.allocated()) {
        a.allocate_bounds(b);
      } else {
        for (int d = 0; d < R; ++d) {
          if (a.lbound(d + 1) != b[static_cast<size_t>(d)].lo || a.ubound(d + 1) != b[static_cast<size_t>(d)].hi)
            ok_ = false;
        }
        if (!ok_) return;
      }
    } else if (on == 0) {
      return;
    }
    raw(a.data(), static_cast<size_t>(a.size()) * sizeof(T));
  }
  template <class T>
    requires std::is_arithmetic_v<T>
  void io(std::vector<T>& v) {
    auto n = static_cast<int64_t>(v.size());
    raw(&n, sizeof(n));
    if (!ok_) return;
    if (reading_) {
      if (n < 0 || static_cast<uint64_t>(n) * sizeof(T) > in_.size() - pos_) {
        ok_ = false;
        return;
      }
      v.resize(static_cast<size_t>(n));
    }
    raw(v.data(), v.size() * sizeof(T));
  }
  template <class T, size_t N>
    requires std::is_arithmetic_v<T>
  void io(std::array<T, N>& v) {
    raw(v.data(), N * sizeof(T));
  }

 private:
  void raw(void* p, size_t n);

  std::string out_;
  std::string_view in_;
  size_t pos_ = 0;
  bool reading_ = false;
  bool ok_ = true;
};

/// A held-state file: the model time it belongs to and its sections in order.
struct state_file {
  double t = 0.0;
  std::vector<std::pair<std::string, std::string>> sections;  ///< name, bytes
  uint64_t size = 0;                                          ///< bytes of the file read
  uint64_t needed = 0;  ///< of a file cut short: the bytes its section table asks for at least

  /// The bytes of the named section, or null.
  const std::string* find(std::string_view name) const;
};

/// "<restart>_state.rst" of a restart file name (its final ".rst" replaced).
std::string state_file_name(std::string_view restart_file);

/// Write the file through "<fname>.tmp", renamed once every byte is written, so a failed write
/// never replaces the last good file.  Errors (recorded under sub): the open's own, "error writing
/// restart file <unit>".
void write_state_file(std::string_view fname, const state_file& f, std::string_view sub);

/// How reading a held-state file ended.
enum class read_result { ok, missing, unreadable, cut_short };
/// Read fname (relative names against the control file's folder); a file that is not one (too
/// short for its leading text, another leading text, bytes beyond its sections) is unreadable,
/// one whose leading text is right but whose sections run beyond its end is cut short (its size
/// and needed say how far).  Records no error.
read_result read_state_file(std::string_view fname, state_file& f);

}  // namespace fvstate_mod
