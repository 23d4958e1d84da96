/*
 * Stands in for the model entry points of fv_wq: the calls store what they are given in one shared
 * driver object, and a test sets that object's fields to choose the outcome. Set init_status and
 * write_report before the initialisation call. The step runs only after the variable
 * initialisation has linked the two arrays.
 */
#include "wq_stand_in_driver.hpp"

#include <fstream>

namespace stand_in {
driver_state driver;
}

namespace fv_wq {

using stand_in::driver;

void fvwq_init_models(int32_t namlst, std::string_view dname, int32_t& nwq_var, int32_t& nben_var,
                      int32_t& ndiag_var, fv::farray<std::string>& names, fv::farray<std::string>& bennames,
                      fv::farray<std::string>& diagnames, int32_t& err, std::string& errmsg, int32_t del_nmls) {
  driver.namlst = namlst;
  driver.dname = dname;
  driver.del_nmls = del_nmls;
  nwq_var = nben_var = ndiag_var = 0;
  names.allocate(0);
  bennames.allocate(0);
  diagnames.allocate(0);
  // the models' temperature report goes into the folder of the namelists
  if (driver.write_report) std::ofstream(std::string(dname) + "tmp.tmp") << "GRN kTn aTn bTn\n";
  err = driver.init_status;
  if (err != 0) errmsg = "INITIALISATION OF RAVLEN WQ CORE ROUTINES FAILED";
}

void fvwq_init_var_models(int32_t /*ncells*/, fv::farray<double, 2>& cc, fv::farray<double, 2>& cc_diag,
                          int32_t /*nwq*/, int32_t /*nwqben*/, fv::farray<int32_t>& /*sm*/,
                          fv::farray<int32_t>& /*bm*/, int32_t& err, std::string& /*errmsg*/) {
  // Keeps the addresses and copies nothing, so the caller's arrays must outlive each later step.
  driver.cc = &cc;
  driver.diag = &cc_diag;
  err = 0;
}

void fvwq_set_env_models(double dt, const env_links& env) {
  driver.dt = dt;
  driver.env = env;
}

void fvwq_clean_models() { ++driver.cleaned; }

void fvwq_do_models(int32_t /*ncells*/, int32_t /*ncols*/) {
  // Without a step, or before both arrays are linked, the call does nothing.
  if (driver.step && driver.cc && driver.diag) driver.step(*driver.cc, *driver.diag);
}

}  // namespace fv_wq
