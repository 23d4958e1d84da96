// The classes of a water-quality implementation that this build does not contain: every
// operation but the control's initialise fails with the implementation's message, so a run that
// selects it stops at the check of its control file.  initialise keeps the object the host
// created as the control object.
#pragma once

#include "wq_coupling/ravlenfv_wq_api.hpp"

namespace ravlenfv_wq_unavailable {

using ravlenfv_wq_api::fvwq_class;
using ravlenfv_wq_api::fvwq_ctrl_class;

/// Status of every failing operation.
constexpr int32_t status = -1;

template <const std::string_view& Message>
class control : public fvwq_ctrl_class {
 public:
  void initialise(fvwq_ctrl_class*&) override {}
  void check(std::string_view, int32_t& errstat, std::string& errmsg) override { fail(errstat, errmsg); }
  void construct(std::string_view, std::string_view, int32_t, double, std::span<const std::string>,
                 int32_t& errstat, std::string& errmsg) override {
    fail(errstat, errmsg);
  }
  void destruct(int32_t& errstat, std::string& errmsg) override { fail(errstat, errmsg); }

 private:
  static void fail(int32_t& errstat, std::string& errmsg) {
    ravlenfv_wq_api::set_failure(errstat, errmsg, status, Message);
  }
};

template <const std::string_view& Message>
class model : public fvwq_class {
 public:
  void construct(int32_t& errstat, std::string& errmsg) override { fail(errstat, errmsg); }
  void destruct(int32_t& errstat, std::string& errmsg) override { fail(errstat, errmsg); }
  void initialise(int32_t& errstat, std::string& errmsg) override { fail(errstat, errmsg); }
  void update(int32_t& errstat, std::string& errmsg) override { fail(errstat, errmsg); }

 private:
  static void fail(int32_t& errstat, std::string& errmsg) {
    ravlenfv_wq_api::set_failure(errstat, errmsg, status, Message);
  }
};

}  // namespace ravlenfv_wq_unavailable
