// The library's control object RWQ_CTRL and the four control entry points: the control check
// (paths, first pass, catalogue, templates, simulation report) and the control construction
// (parsed configuration, full parse, completion, namelists, models, log collation).
#include <cstdio>
#include <new>
#include <string>
#include <vector>

#include "foundation/gen_string.hpp"
#include "libwqm-core/fvwq_check_processed_control_file.hpp"
#include "libwqm-core/fvwq_column_driver.hpp"
#include "libwqm-core/fvwq_control_file.hpp"
#include "libwqm-core/fvwq_entry.hpp"
#include "libwqm-core/fvwq_nml_template.hpp"
#include "libwqm-core/fvwq_process_control_file.hpp"
#include "libwqm-core/fvwq_read_model_library.hpp"
#include "libwqm-core/fvwq_set_defaults.hpp"
#include "libwqm-core/fvwq_work_dir.hpp"
#include "libwqm-core/fvwq_write_nml.hpp"
#include "libwqm-core/ravlenfv_wq.hpp"
#include "libwqm-core/ravlenfv_wq_log.hpp"

extern "C" {
RAVLENFV_WQ_API ravlenfv_wq::fvwq_ctrl_ravlen RWQ_CTRL;
}

namespace ravlenfv_wq {

namespace {

// The name lists the models' initialisation returns; nothing reads them afterwards.
fv::farray<std::string> model_names, model_ben_names, model_diag_names;

// The check and the construction work on the library's own control object only.
fvwq_ctrl_ravlen* library_object(ravlenfv_wq_api::fvwq_ctrl_class* ctrl, int32_t& st, std::string& msg) {
  if (ctrl == &RWQ_CTRL) return &RWQ_CTRL;
  st = -1;
  msg = "ERROR: the water quality control handle does not designate the RAVLEN WQ Module control object";
  return nullptr;
}

// The message a failed pass returns to the host names the line it failed on.  The message field
// holds len characters: a message that would push the place out of it (a long unknown command
// quoted whole) is cut before the place, not the place after it.
void with_place(const fvwq_ctrl_ravlen& ctrl, int32_t st, std::string& msg, size_t len) {
  if (st == 0 || ctrl.error_place.empty()) return;
  std::string text = gen_string::trim_right(msg);
  const std::string& place = ctrl.error_place;
  if (text.size() + place.size() > len && len > place.size() + 3) text = text.substr(0, len - place.size() - 3) + "...";
  msg = text + place;
}

}  // namespace

}  // namespace ravlenfv_wq

using namespace ravlenfv_wq;

extern "C" {

RAVLENFV_WQ_API void FVWQ_CTRL_INITIALISE_RAVLEN(ravlenfv_wq_api::fvwq_ctrl_class** ctrl) {
  if (ctrl) *ctrl = &RWQ_CTRL;
}

RAVLENFV_WQ_API void FVWQ_CTRL_CHECK_RAVLEN(ravlenfv_wq_api::fvwq_ctrl_class* handle, const char* wqctrlfil,
                                            int32_t* errstat, char* errmsg, size_t wqctrlfil_len,
                                            size_t errmsg_len) {
  entry_call(errstat, errmsg, errmsg_len, [&](int32_t& st, std::string& msg) {
    fvwq_ctrl_ravlen* ctrl = library_object(handle, st, msg);
    if (!ctrl) return;
    const std::string path = detail::from_field(wqctrlfil, wqctrlfil_len);
    // These lines come first, so the host's log always tells which file was attempted.
    const std::string lines[] = {" Attempting to process Water Quality Module control file: ", " " + path,
                                 " See separate FV WQ log file for details."};
    for (const auto& l : lines) host_log_line(l);
    for (const auto& l : lines) std::printf("%s\n", l.c_str());
    host_log_line("");
    std::printf("\n");
    std::fflush(stdout);

    ctrl->error_place.clear();
    fvwq_check_paths(path, ctrl->wq_dir, st, msg);
    if (st == 0) fvwq_get_sim_config(*ctrl, path, st, msg);
    if (st == 0) {
      fvwq_read_model_library(*ctrl);
      fvwq_read_nml_template(ctrl->nml_template);
      fvwq_report_sim_config(*ctrl, st, msg);
    }
    with_place(*ctrl, st, msg, errmsg_len);
  });
}

RAVLENFV_WQ_API void FVWQ_CTRL_CONSTRUCT_RAVLEN(ravlenfv_wq_api::fvwq_ctrl_class* handle, const char* wqctrlfil,
                                                const char* /*runlabel*/, const int32_t* tform, const double* tzero,
                                                const char* ptm_grp_names, const int32_t* n_ptm_grps,
                                                int32_t* errstat, char* errmsg, size_t wqctrlfil_len,
                                                size_t /*runlabel_len*/, size_t ptm_grp_names_len,
                                                size_t errmsg_len) {
  entry_call(errstat, errmsg, errmsg_len, [&](int32_t& st, std::string& msg) {
    fvwq_ctrl_ravlen* ctrl = library_object(handle, st, msg);
    if (!ctrl) return;
    const std::string path = detail::from_field(wqctrlfil, wqctrlfil_len);
    const int32_t ngroups = n_ptm_grps && *n_ptm_grps > 0 ? *n_ptm_grps : 0;
    std::vector<std::string> groups;
    for (int32_t i = 0; i < ngroups && ptm_grp_names; ++i) {
      groups.push_back(detail::from_field(ptm_grp_names + static_cast<size_t>(i) * ptm_grp_names_len,
                                          ptm_grp_names_len));
    }

    fvwq_allocate_wq_model(*ctrl, path, ngroups, st, msg);
    if (st != 0) return;
    fvwq_set_defaults(*ctrl);
    ctrl->error_place.clear();
    fvwq_process_control_file::run(*ctrl, path, ngroups, st, msg);
    with_place(*ctrl, st, msg, errmsg_len);
    if (st != 0) return;
    fvwq_check_processed_control_file(*ctrl, groups, st, msg);
    if (st != 0) return;
    // The namelists go into a folder of this run's own, so that runs of one model folder started
    // together cannot read each other's.
    ctrl->work_dir = fvwq_work_dir(host_log_path(), ctrl->wq_dir);
    const bool own_folder = ctrl->work_dir != ctrl->wq_dir;
    if (std::string why; own_folder && !fvwq_make_work_dir(ctrl->work_dir, why)) {
      st = -16;
      msg = "ERROR: cannot create the folder of the water quality model's working files, " + ctrl->work_dir +
            ": " + why;
      write_msg(msg);
      return;
    }
    fvwq_write_nml(*ctrl, st, msg);
    if (st != 0) return;
    if (!fv_wq::built()) {
      st = fv_wq::not_built_status;
      msg = fv_wq::not_built_message;
      write_msg(msg);
      return;
    }
    int32_t nwq = 0, nben = 0, ndiag = 0;
    fv_wq::fvwq_init_models(222, ctrl->nml_dir(), nwq, nben, ndiag, model_names, model_ben_names, model_diag_names,
                            st, msg, ctrl->model->wq_delete_nmls);
    if (st != 0) return;
    fvwq_collate_logs(ctrl->ravlen_wq_model_id, ctrl->nwq_phy, ctrl->nml_dir());
    if (own_folder && ctrl->model->wq_delete_nmls == 1) fvwq_remove_work_dir(ctrl->work_dir);
    ctrl->isactivated = true;
    ctrl->tform_fv = tform ? *tform : 0;
    ctrl->tzero_fv = tzero ? *tzero : 0.0;
  });
}

RAVLENFV_WQ_API void FVWQ_CTRL_DESTRUCT_RAVLEN(ravlenfv_wq_api::fvwq_ctrl_class* handle, int32_t* errstat,
                                               char* errmsg, size_t errmsg_len) {
  entry_call(errstat, errmsg, errmsg_len, [&](int32_t& st, std::string& msg) {
    if (fvwq_ctrl_ravlen* ctrl = library_object(handle, st, msg)) ctrl->isactivated = false;
  });
}

}  // extern "C"
