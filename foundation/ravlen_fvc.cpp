/*
 * Prepares texts for the compute library, empties its message queue into the log and ends the
 * program on a bad switch number.
 */
#include "foundation/ravlen_fvc.hpp"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "foundation/fvlog_mod.hpp"
#include "foundation/gen_string.hpp"
#include "fvc/RAVLEN_FVC.h"

namespace ravlen_fvc {

kernel_switches fvckernelactive;
int32_t fvchardware = -1;
int32_t fvcdeviceid = -1;

void kernel_switches::bad_index(int k) {
  std::fprintf(stderr, "kernel switch %d outside [1, %d]\n", k, size);
  std::abort();
}

void fvccstr(cstr_buffer& buffer, std::string_view text) {
  const std::string t = gen_string::trim_right(text);
  const size_t n = t.size() < cstr_len - 1 ? t.size() : cstr_len - 1;
  buffer.fill(' ');
  std::memcpy(buffer.data(), t.data(), n);
  // The NUL replaces the first blank after the text: for "ab" it stands at index 2, with blanks
  // from 3 to 255.
  buffer[n] = '\0';
}

cstr_buffer fvccstr(std::string_view text) {
  cstr_buffer b;
  fvccstr(b, text);
  return b;
}

void fvcprocessmessages() {
  int32_t n = 0;
  fvcGetMessageCount(&n);
  char text[FVC_MESSAGE_LEN];
  for (int32_t i = 1; i <= n; ++i) {
    fvcGetMessage(&i, text);
    // The length is given outright, so the text needs no NUL at its end.
    fvlog_mod::message(std::string_view(text, sizeof text), "(a)");
  }
  fvcClearMessages();
}

}  // namespace ravlen_fvc
