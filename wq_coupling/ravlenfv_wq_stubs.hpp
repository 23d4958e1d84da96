// The in-program water-quality stubs: the implementation of a run without a water-quality
// model.  Every operation succeeds and changes nothing but the model name, so a stub control
// object keeps its default counts, isactivated false and dt_update -999 s.
#pragma once

#include "wq_coupling/ravlenfv_wq_api.hpp"

namespace ravlenfv_wq_stubs {

using ravlenfv_wq_api::fvwq_class;
using ravlenfv_wq_api::fvwq_ctrl_class;

class fvwq_ctrl_stubs final : public fvwq_ctrl_class {
 public:
  void initialise(fvwq_ctrl_class*& handle) override;
  void check(std::string_view wqctrlfil, int32_t& errstat, std::string& errmsg) override;
  void construct(std::string_view wqctrlfil, std::string_view runlabel, int32_t tform, double tzero,
                 std::span<const std::string> ptm_grp_names, int32_t& errstat, std::string& errmsg) override;
  void destruct(int32_t& errstat, std::string& errmsg) override;
};

class fvwq_stubs final : public fvwq_class {
 public:
  void construct(int32_t& errstat, std::string& errmsg) override;
  void destruct(int32_t& errstat, std::string& errmsg) override;
  void initialise(int32_t& errstat, std::string& errmsg) override;
  void update(int32_t& errstat, std::string& errmsg) override;
};

/// The stubs' single control object, which their initialise points the handle at.
extern fvwq_ctrl_stubs this_ctrl;

// The stub operations the classes are bound to.
/// Points the handle at this_ctrl, given its default value again (a second reading of a control
/// file in the same process starts from the same object as the first).
void FVWQ_CTRL_INITIALISE_STUBS(fvwq_ctrl_class*& handle);
/// Names the model "Stubs".
void FVWQ_CTRL_CHECK_STUBS(fvwq_ctrl_class& self, std::string_view wqctrlfil, int32_t& errstat,
                           std::string& errmsg);
void FVWQ_CTRL_CONSTRUCT_STUBS(fvwq_ctrl_class& self, std::string_view wqctrlfil, std::string_view runlabel,
                               int32_t tform, double tzero, std::span<const std::string> ptm_grp_names,
                               int32_t& errstat, std::string& errmsg);
void FVWQ_CTRL_DESTRUCT_STUBS(fvwq_ctrl_class& self, int32_t& errstat, std::string& errmsg);
void FVWQ_CONSTRUCT_STUBS(fvwq_class& self, int32_t& errstat, std::string& errmsg);
void FVWQ_DESTRUCT_STUBS(fvwq_class& self, int32_t& errstat, std::string& errmsg);
void FVWQ_INITIALISE_STUBS(fvwq_class& self, int32_t& errstat, std::string& errmsg);
void FVWQ_UPDATE_STUBS(fvwq_class& self, int32_t& errstat, std::string& errmsg);

}  // namespace ravlenfv_wq_stubs
