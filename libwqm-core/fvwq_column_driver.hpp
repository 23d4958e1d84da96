// The biogeochemistry's column driver (module fv_wq) as the library's construction and step call
// it: model creation from "bgm.nml", the hand-over of the coupling arrays, one step over all
// columns, and the release of the driver's work arrays.
//
// The driver and the model set belong to libwqm-fv and the biogeochemistry libraries, which are
// not part of this build yet.  The routines are declared weak: until a definition is linked in,
// their addresses are null and the callers report that the models are not built.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "foundation/farray.hpp"

namespace fv_wq {

/// The coupling arrays the driver keeps references to, in the order the driver takes them.
struct env_links {
  fv::farray<double>* temp;
  fv::farray<double>* sal;
  fv::farray<double>* density;
  fv::farray<double>* thick;
  fv::farray<double>* tss;
  fv::farray<double, 2>* par;
  fv::farray<double>* vvel;
  fv::farray<double>* hvel;
  fv::farray<double>* bioshade;  ///< written by the driver
  fv::farray<double>* area;
  fv::farray<double>* i_0;
  fv::farray<double>* longwave;
  fv::farray<double>* wind;
  fv::farray<double>* precip;
  fv::farray<double>* air_temp;
  fv::farray<double>* humidity;
  fv::farray<double>* ustar_bed;
  fv::farray<double>* ustar_surf;
  fv::farray<double>* wv_uorb;
  fv::farray<double>* wv_t;
  fv::farray<double>* depth;
  fv::farray<double>* bathy;
  fv::farray<int32_t, 2>* mat_id;
  fv::farray<fv::flogical>* active;
  fv::farray<double>* biodrag;     ///< written by the driver
  fv::farray<double>* solarshade;  ///< written by the driver
  fv::farray<double>* rainloss;    ///< written by the driver
};

#define FV_WQ_SEAM __attribute__((weak, visibility("hidden")))

FV_WQ_SEAM void fvwq_init_models(int32_t namlst, std::string_view dname, int32_t& nwq_var, int32_t& nben_var,
                                 int32_t& ndiag_var, fv::farray<std::string>& names,
                                 fv::farray<std::string>& bennames, fv::farray<std::string>& diagnames,
                                 int32_t& err, std::string& errmsg, int32_t del_nmls);
FV_WQ_SEAM void fvwq_init_var_models(int32_t ncells, fv::farray<double, 2>& cc, fv::farray<double, 2>& cc_diag,
                                     int32_t nwq, int32_t nwqben, fv::farray<int32_t>& sm, fv::farray<int32_t>& bm,
                                     int32_t& err, std::string& errmsg);
FV_WQ_SEAM void fvwq_set_env_models(double dt, const env_links& env);
FV_WQ_SEAM void fvwq_clean_models();
FV_WQ_SEAM void fvwq_do_models(int32_t ncells, int32_t ncols);

#undef FV_WQ_SEAM

/// Whether the column driver and its models are part of the build.
inline bool built() {
  return &fvwq_init_models != nullptr && &fvwq_init_var_models != nullptr && &fvwq_set_env_models != nullptr &&
         &fvwq_clean_models != nullptr && &fvwq_do_models != nullptr;
}

/// Status and message of a call that needs the driver when it is not built.
constexpr int32_t not_built_status = -17;
inline constexpr std::string_view not_built_message =
    "ERROR: the biogeochemistry models of the RAVLEN WQ Module (column driver and model set) are not part of "
    "this build";

}  // namespace fv_wq
