// A water-quality model built against the external plug-in's header, standing in for a user's
// libravlenfv_external_wq.so.1: one water-column constituent, "DYE", which every update sets to
// 2 in every cell, and a bed drag of vegetation whose coefficient the environment variable
// REPLACEMENT_WQ_BIODRAG gives (none when it is not set).
#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "wq_coupling/ravlenfv_external_wq.hpp"

namespace {

void ok(int32_t* errstat, char* errmsg, size_t errmsg_len) {
  *errstat = 0;
  std::memset(errmsg, ' ', errmsg_len);
}

}  // namespace

extern "C" {

void FVWQ_CTRL_INITIALISE_EXTERNAL(ravlenfv_wq_api::fvwq_ctrl_class**) {}

void FVWQ_CTRL_CHECK_EXTERNAL(ravlenfv_wq_api::fvwq_ctrl_class* ctrl, const char*, int32_t* errstat, char* errmsg,
                              size_t, size_t errmsg_len) {
  ctrl->nwat = 1;
  ctrl->dt_update = 60.0;
  ok(errstat, errmsg, errmsg_len);
}

void FVWQ_CTRL_CONSTRUCT_EXTERNAL(ravlenfv_wq_api::fvwq_ctrl_class* ctrl, const char*, const char*, const int32_t*,
                                  const double*, const char*, const int32_t*, int32_t* errstat, char* errmsg,
                                  size_t, size_t, size_t, size_t errmsg_len) {
  ctrl->wqmod = "DYE MAKER";
  ctrl->nben = 0;
  ctrl->ndiag = 0;
  ctrl->isactivated = true;
  ok(errstat, errmsg, errmsg_len);
}

void FVWQ_CTRL_DESTRUCT_EXTERNAL(ravlenfv_wq_api::fvwq_ctrl_class*, int32_t* errstat, char* errmsg,
                                 size_t errmsg_len) {
  ok(errstat, errmsg, errmsg_len);
}

void FVWQ_CONSTRUCT_EXTERNAL(ravlenfv_wq_api::fvwq_class* wq, int32_t* errstat, char* errmsg, size_t errmsg_len) {
  wq->names(1) = "DYE";
  ok(errstat, errmsg, errmsg_len);
}

void FVWQ_DESTRUCT_EXTERNAL(ravlenfv_wq_api::fvwq_class*, int32_t* errstat, char* errmsg, size_t errmsg_len) {
  ok(errstat, errmsg, errmsg_len);
}

void FVWQ_INITIALISE_EXTERNAL(ravlenfv_wq_api::fvwq_class*, int32_t* errstat, char* errmsg, size_t errmsg_len) {
  ok(errstat, errmsg, errmsg_len);
}

void FVWQ_UPDATE_EXTERNAL(ravlenfv_wq_api::fvwq_class* wq, int32_t* errstat, char* errmsg, size_t errmsg_len) {
  for (int32_t k = 1; k <= wq->nc3; ++k) wq->cc(1, k) = 2.0;
  if (const char* drag = std::getenv("REPLACEMENT_WQ_BIODRAG")) {
    for (int32_t c = 1; c <= wq->nc2; ++c) wq->biodrag(c) = std::atof(drag);
  }
  ok(errstat, errmsg, errmsg_len);
}

}  // extern "C"
