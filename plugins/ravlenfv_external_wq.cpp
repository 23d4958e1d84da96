// Default external water-quality plug-in: holds no water-quality model.  The control object's
// initialise keeps the host's object; every other operation fails with a message saying that
// the library is empty, so a run that asks for WATER QUALITY MODEL == EXTERNAL stops at the check
// of its control file.  A water-quality model built against wq_coupling/ravlenfv_external_wq.hpp
// replaces this library (libravlenfv_external_wq.so.1).
#include <algorithm>
#include <cstring>

#include "wq_coupling/ravlenfv_external_wq.hpp"

namespace {

constexpr char empty_message[] =
    "External water quality library is empty: replace 'libravlenfv_external_wq.so.1' with a water quality model";

void empty_library(int32_t* errstat, char* errmsg, size_t errmsg_len) {
  *errstat = -1;
  const size_t n = std::min(errmsg_len, sizeof empty_message - 1);
  std::memcpy(errmsg, empty_message, n);
  std::memset(errmsg + n, ' ', errmsg_len - n);
}

}  // namespace

extern "C" {

void FVWQ_CTRL_INITIALISE_EXTERNAL(ravlenfv_wq_api::fvwq_ctrl_class**) {}

void FVWQ_CTRL_CHECK_EXTERNAL(ravlenfv_wq_api::fvwq_ctrl_class*, const char*, int32_t* errstat, char* errmsg, size_t,
                              size_t errmsg_len) {
  empty_library(errstat, errmsg, errmsg_len);
}

void FVWQ_CTRL_CONSTRUCT_EXTERNAL(ravlenfv_wq_api::fvwq_ctrl_class*, const char*, const char*, const int32_t*,
                                  const double*, const char*, const int32_t*, int32_t* errstat, char* errmsg,
                                  size_t, size_t, size_t, size_t errmsg_len) {
  empty_library(errstat, errmsg, errmsg_len);
}

void FVWQ_CTRL_DESTRUCT_EXTERNAL(ravlenfv_wq_api::fvwq_ctrl_class*, int32_t* errstat, char* errmsg,
                                 size_t errmsg_len) {
  empty_library(errstat, errmsg, errmsg_len);
}

void FVWQ_CONSTRUCT_EXTERNAL(ravlenfv_wq_api::fvwq_class*, int32_t* errstat, char* errmsg, size_t errmsg_len) {
  empty_library(errstat, errmsg, errmsg_len);
}

void FVWQ_DESTRUCT_EXTERNAL(ravlenfv_wq_api::fvwq_class*, int32_t* errstat, char* errmsg, size_t errmsg_len) {
  empty_library(errstat, errmsg, errmsg_len);
}

void FVWQ_INITIALISE_EXTERNAL(ravlenfv_wq_api::fvwq_class*, int32_t* errstat, char* errmsg, size_t errmsg_len) {
  empty_library(errstat, errmsg, errmsg_len);
}

void FVWQ_UPDATE_EXTERNAL(ravlenfv_wq_api::fvwq_class*, int32_t* errstat, char* errmsg, size_t errmsg_len) {
  empty_library(errstat, errmsg, errmsg_len);
}

}  // extern "C"
