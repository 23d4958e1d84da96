// The in-program water-quality stubs.
#include "wq_coupling/ravlenfv_wq_stubs.hpp"

namespace ravlenfv_wq_stubs {

using ravlenfv_wq_api::clear_status;

// Each class method passes its own object as self to the matching free function, and all of those
// but the control's initialise do little more than call clear_status, so a caller can run its
// usual sequence of calls and error checks with no model behind it. The control side shares one
// namespace-level object, while the model methods keep no state here.
fvwq_ctrl_stubs this_ctrl;

void FVWQ_CTRL_INITIALISE_STUBS(fvwq_ctrl_class*& handle) {
  // Assigning a fresh value resets the fields but keeps the address, so a handle taken from an
  // earlier call still points at this object and sees the reset.
  this_ctrl = fvwq_ctrl_stubs{};
  // The object has static storage, so the handle does not own it and must not delete it.
  handle = &this_ctrl;
}

void FVWQ_CTRL_CHECK_STUBS(fvwq_ctrl_class& self, std::string_view, int32_t& errstat, std::string& errmsg) {
  // The name goes to self, which need not be this_ctrl; the path argument is ignored, so no
  // control file is opened.
  self.wqmod = "Stubs";
  clear_status(errstat, errmsg);
}

void FVWQ_CTRL_CONSTRUCT_STUBS(fvwq_ctrl_class&, std::string_view, std::string_view, int32_t, double,
                               std::span<const std::string>, int32_t& errstat, std::string& errmsg) {
  clear_status(errstat, errmsg);
}

void FVWQ_CTRL_DESTRUCT_STUBS(fvwq_ctrl_class&, int32_t& errstat, std::string& errmsg) {
  clear_status(errstat, errmsg);
}

void FVWQ_CONSTRUCT_STUBS(fvwq_class&, int32_t& errstat, std::string& errmsg) {
  clear_status(errstat, errmsg);
}
void FVWQ_DESTRUCT_STUBS(fvwq_class&, int32_t& errstat, std::string& errmsg) {
  clear_status(errstat, errmsg);
}
void FVWQ_INITIALISE_STUBS(fvwq_class&, int32_t& errstat, std::string& errmsg) {
  clear_status(errstat, errmsg);
}
void FVWQ_UPDATE_STUBS(fvwq_class&, int32_t& errstat, std::string& errmsg) { clear_status(errstat, errmsg); }

// The object the call is made on stays unchanged unless it is this_ctrl itself; callers must
// continue through the handle.
void fvwq_ctrl_stubs::initialise(fvwq_ctrl_class*& handle) { FVWQ_CTRL_INITIALISE_STUBS(handle); }

void fvwq_ctrl_stubs::check(std::string_view wqctrlfil, int32_t& errstat, std::string& errmsg) {
  FVWQ_CTRL_CHECK_STUBS(*this, wqctrlfil, errstat, errmsg);
}

void fvwq_ctrl_stubs::construct(std::string_view wqctrlfil, std::string_view runlabel, int32_t tform,
                                double tzero, std::span<const std::string> ptm_grp_names, int32_t& errstat,
                                std::string& errmsg) {
  FVWQ_CTRL_CONSTRUCT_STUBS(*this, wqctrlfil, runlabel, tform, tzero, ptm_grp_names, errstat, errmsg);
}

void fvwq_ctrl_stubs::destruct(int32_t& errstat, std::string& errmsg) {
  FVWQ_CTRL_DESTRUCT_STUBS(*this, errstat, errmsg);
}

void fvwq_stubs::construct(int32_t& errstat, std::string& errmsg) {
  FVWQ_CONSTRUCT_STUBS(*this, errstat, errmsg);
}
void fvwq_stubs::destruct(int32_t& errstat, std::string& errmsg) {
  FVWQ_DESTRUCT_STUBS(*this, errstat, errmsg);
}
void fvwq_stubs::initialise(int32_t& errstat, std::string& errmsg) {
  FVWQ_INITIALISE_STUBS(*this, errstat, errmsg);
}
void fvwq_stubs::update(int32_t& errstat, std::string& errmsg) { FVWQ_UPDATE_STUBS(*this, errstat, errmsg); }

}  // namespace ravlenfv_wq_stubs
