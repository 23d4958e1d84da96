// The external water-quality plug-in (WATER QUALITY MODEL == EXTERNAL): its eight entry points,
// imported by name from libravlenfv_external_wq.so.1, and the host's two classes, whose
// operations call them.  The plug-in works on the host's objects through the interface's record
// layout (wq_coupling/ravlenfv_wq_api.hpp); this header is what a plug-in is built against.
//
// The entry points take the arguments the way the interface passes them: by address, texts as
// character buffers with their lengths after all other arguments, blank-padded on output.  Every
// entry point but the control initialise sets errstat (0 for success) and errmsg.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "wq_coupling/ravlenfv_wq_api.hpp"

extern "C" {
void FVWQ_CTRL_INITIALISE_EXTERNAL(ravlenfv_wq_api::fvwq_ctrl_class** ctrl);
void FVWQ_CTRL_CHECK_EXTERNAL(ravlenfv_wq_api::fvwq_ctrl_class* ctrl, const char* wqctrlfil, int32_t* errstat,
                              char* errmsg, size_t wqctrlfil_len, size_t errmsg_len);
/// ptm_grp_names: n_ptm_grps names of ptm_grp_names_len characters each, one after the other.
void FVWQ_CTRL_CONSTRUCT_EXTERNAL(ravlenfv_wq_api::fvwq_ctrl_class* ctrl, const char* wqctrlfil,
                                  const char* runlabel, const int32_t* tform, const double* tzero,
                                  const char* ptm_grp_names, const int32_t* n_ptm_grps, int32_t* errstat,
                                  char* errmsg, size_t wqctrlfil_len, size_t runlabel_len,
                                  size_t ptm_grp_names_len, size_t errmsg_len);
void FVWQ_CTRL_DESTRUCT_EXTERNAL(ravlenfv_wq_api::fvwq_ctrl_class* ctrl, int32_t* errstat, char* errmsg,
                                 size_t errmsg_len);
void FVWQ_CONSTRUCT_EXTERNAL(ravlenfv_wq_api::fvwq_class* wq, int32_t* errstat, char* errmsg, size_t errmsg_len);
void FVWQ_DESTRUCT_EXTERNAL(ravlenfv_wq_api::fvwq_class* wq, int32_t* errstat, char* errmsg, size_t errmsg_len);
void FVWQ_INITIALISE_EXTERNAL(ravlenfv_wq_api::fvwq_class* wq, int32_t* errstat, char* errmsg, size_t errmsg_len);
void FVWQ_UPDATE_EXTERNAL(ravlenfv_wq_api::fvwq_class* wq, int32_t* errstat, char* errmsg, size_t errmsg_len);
}

namespace ravlenfv_external_wq {

using ravlenfv_wq_api::detail::with_message;

/// The control object of an external model: the interface's base fields only.
class fvwq_ctrl_external final : public ravlenfv_wq_api::fvwq_ctrl_class {
 public:
  void initialise(ravlenfv_wq_api::fvwq_ctrl_class*& handle) override { FVWQ_CTRL_INITIALISE_EXTERNAL(&handle); }
  void check(std::string_view wqctrlfil, int32_t& errstat, std::string& errmsg) override {
    with_message(errmsg, [&](char* m, size_t ml) {
      FVWQ_CTRL_CHECK_EXTERNAL(this, wqctrlfil.data(), &errstat, m, wqctrlfil.size(), ml);
    });
  }
  void construct(std::string_view wqctrlfil, std::string_view runlabel, int32_t tform, double tzero,
                 std::span<const std::string> ptm_grp_names, int32_t& errstat, std::string& errmsg) override {
    size_t len = 1;
    const std::string names = ravlenfv_wq_api::detail::name_block(ptm_grp_names, len);
    const int32_t n = static_cast<int32_t>(ptm_grp_names.size());
    with_message(errmsg, [&](char* m, size_t ml) {
      FVWQ_CTRL_CONSTRUCT_EXTERNAL(this, wqctrlfil.data(), runlabel.data(), &tform, &tzero, names.data(), &n,
                                   &errstat, m, wqctrlfil.size(), runlabel.size(), len, ml);
    });
  }
  void destruct(int32_t& errstat, std::string& errmsg) override {
    with_message(errmsg, [&](char* m, size_t ml) { FVWQ_CTRL_DESTRUCT_EXTERNAL(this, &errstat, m, ml); });
  }
};

/// The model object of an external model: the coupling record.
class fvwq_external final : public ravlenfv_wq_api::fvwq_class {
 public:
  void construct(int32_t& errstat, std::string& errmsg) override {
    with_message(errmsg, [&](char* m, size_t ml) { FVWQ_CONSTRUCT_EXTERNAL(this, &errstat, m, ml); });
  }
  void destruct(int32_t& errstat, std::string& errmsg) override {
    with_message(errmsg, [&](char* m, size_t ml) { FVWQ_DESTRUCT_EXTERNAL(this, &errstat, m, ml); });
  }
  void initialise(int32_t& errstat, std::string& errmsg) override {
    with_message(errmsg, [&](char* m, size_t ml) { FVWQ_INITIALISE_EXTERNAL(this, &errstat, m, ml); });
  }
  void update(int32_t& errstat, std::string& errmsg) override {
    with_message(errmsg, [&](char* m, size_t ml) { FVWQ_UPDATE_EXTERNAL(this, &errstat, m, ml); });
  }
};

}  // namespace ravlenfv_external_wq
