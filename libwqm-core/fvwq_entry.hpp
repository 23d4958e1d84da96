// The frame of an exported entry point: status 0 and a blank message on entry, the body run
// without letting anything escape, the message handed back blank-padded (or cut) to the caller's
// buffer.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <exception>
#include <new>
#include <string>

namespace ravlenfv_wq {

/// Copy a text into a fixed-length field: cut to n characters or padded with blanks.
inline void to_field(char* field, size_t n, const std::string& text) {
  if (!field) return;
  const size_t k = std::min(n, text.size());
  std::memcpy(field, text.data(), k);
  std::memset(field + k, ' ', n - k);
}

template <typename Body>
void entry_call(int32_t* errstat, char* errmsg, size_t errmsg_len, Body&& body) {
  int32_t st = 0;
  std::string msg;
  try {
    body(st, msg);
  } catch (const std::bad_alloc&) {
    st = -1;
    msg = "ERROR: allocate error in the RAVLEN WQ Module";
  } catch (const std::exception& e) {
    st = -1;
    msg = std::string("ERROR: RAVLEN WQ Module: ") + e.what();
  }
  if (errstat) *errstat = st;
  to_field(errmsg, errmsg_len, msg);
}

}  // namespace ravlenfv_wq
