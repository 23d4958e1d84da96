// Compute-library bridge: the main program's side of its link to libravlen_fvc.
//
// It holds the switches that send each numbered kernel to the library, the hardware and device
// chosen on the command line, the conversion of a text into the library's NUL-terminated name
// form, and the drain of the library's message queue into the run log.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

namespace ravlen_fvc {

/// Switches numbered 1 to 1000: true sends that kernel to the compute library.  Families:
/// vector operations 2 to 9, cells 1xx, faces 2xx, nodes 3xx, domain 4xx, fluxes 5xx, sources
/// 6xx, turbulence 8xx, equation of state 9xx; 1000 marks code without a library version.
class kernel_switches {
 public:
  static constexpr int size = 1000;
  bool operator()(int k) const { return on_[index(k)]; }
  bool& operator()(int k) { return on_[index(k)]; }
  /// Every switch to the same value.
  void set_all(bool v) { on_.fill(v); }

 private:
  static size_t index(int k) {
#ifdef RAVLEN_BOUNDS_CHECK
    if (k < 1 || k > size) bad_index(k);
#endif
    return static_cast<size_t>(k - 1);
  }
  [[noreturn]] static void bad_index(int k);
  std::array<bool, size> on_{};
};

/// The kernel switches; all false until the driver starts the compute library.
extern kernel_switches fvckernelactive;
/// Hardware chosen on the command line: 0 CPU, 1 GPU; -1 when none was chosen.
extern int32_t fvchardware;
/// GPU device number from the command line or the DEVICE ID key; -1 until either sets it.
extern int32_t fvcdeviceid;

/// Length of a name buffer handed to the library.
constexpr size_t cstr_len = 256;
using cstr_buffer = std::array<char, cstr_len>;

/// text without trailing blanks, one NUL, blanks to 256 characters.  A text of 256 characters or
/// more is cut to 255 so that the terminator is always there.
cstr_buffer fvccstr(std::string_view text);
/// The same into the caller's buffer.
void fvccstr(cstr_buffer& buffer, std::string_view text);

/// Copy the calling thread's queued library messages to the standard output and the run log,
/// one line each in queue order, then clear the queue (also when it was empty).
void fvcprocessmessages();

}  // namespace ravlen_fvc
