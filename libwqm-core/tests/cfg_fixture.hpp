// A water-quality control file in a folder of its own, taken through the library's check and
// construction steps one at a time, with the library log at hand.
#pragma once

#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "foundation/gen_string.hpp"
#include "gtest/gtest.h"
#include "libwqm-core/fvwq_cfg_util.hpp"
#include "libwqm-core/fvwq_check_processed_control_file.hpp"
#include "libwqm-core/fvwq_control_file.hpp"
#include "libwqm-core/fvwq_nml_template.hpp"
#include "libwqm-core/fvwq_process_control_file.hpp"
#include "libwqm-core/fvwq_read_model_library.hpp"
#include "libwqm-core/fvwq_set_defaults.hpp"
#include "libwqm-core/fvwq_write_nml.hpp"
#include "libwqm-core/ravlenfv_wq.hpp"
#include "libwqm-core/ravlenfv_wq_log.hpp"

namespace cfg_test {

namespace fs = std::filesystem;

inline std::vector<std::string> split_lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string l; std::getline(in, l);) lines.push_back(l);
  return lines;
}

inline std::string read_file(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

/// Whether a text holds the line exactly.
inline bool has_line(const std::string& text, const std::string& line) {
  for (const auto& l : split_lines(text))
    if (l == line) return true;
  return false;
}

/// The lines of a text from the first line equal to `first` up to, not including, the first
/// later line equal to `stop` (or to the end).
inline std::vector<std::string> section(const std::string& text, const std::string& first,
                                        const std::string& stop) {
  std::vector<std::string> out;
  bool in = false;
  for (const auto& l : split_lines(text)) {
    if (!in && l == first) in = true;
    if (in && !out.empty() && l == stop) break;
    if (in) out.push_back(l);
  }
  return out;
}

/// A control file written into a fresh folder, and the library's steps run on it.
class wq_case {
 public:
  explicit wq_case(const std::string& text) {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    std::string name = info ? std::string(info->test_suite_name()) + "_" + info->name() : "case";
    for (auto& c : name)
      if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
    dir = fs::temp_directory_path() /
          ("wqcfg_" + name + "_" + std::to_string(::getpid()) + "_" + std::to_string(counter()++));
    fs::remove_all(dir);
    fs::create_directories(dir);
    control = dir / "wq_run.fvc";
    std::ofstream(control) << text;
    ctrl = std::make_unique<ravlenfv_wq::fvwq_ctrl_ravlen>();
  }
  ~wq_case() {
    ravlenfv_wq::close_log();
    std::error_code ec;
    fs::remove_all(dir, ec);
  }

  /// The control check: paths and log, first pass, catalogue, templates, simulation report.
  int32_t check() {
    ravlenfv_wq::fvwq_check_paths(control.string(), ctrl->wq_dir, err, msg);
    if (err == 0) ravlenfv_wq::fvwq_get_sim_config(*ctrl, control.string(), err, msg);
    if (err == 0) {
      ravlenfv_wq::fvwq_read_model_library(*ctrl);
      ravlenfv_wq::fvwq_read_nml_template(ctrl->nml_template);
      ravlenfv_wq::fvwq_report_sim_config(*ctrl, err, msg);
    }
    return err;
  }
  /// Check, allocation and defaults.
  int32_t defaults(int32_t n_ptm_groups = 0) {
    if (check() != 0) return err;
    ravlenfv_wq::fvwq_allocate_wq_model(*ctrl, control.string(), n_ptm_groups, err, msg);
    if (err == 0) ravlenfv_wq::fvwq_set_defaults(*ctrl);
    return err;
  }
  /// ... and the full parse.
  int32_t parse(int32_t n_ptm_groups = 0) {
    if (defaults(n_ptm_groups) != 0) return err;
    ravlenfv_wq::fvwq_process_control_file::run(*ctrl, control.string(), n_ptm_groups, err, msg);
    return err;
  }
  /// ... and the completion with its report.
  int32_t complete(const std::vector<std::string>& ptm_groups = {}) {
    if (parse(static_cast<int32_t>(ptm_groups.size())) != 0) return err;
    log_before_report = log().size();
    ravlenfv_wq::fvwq_check_processed_control_file(*ctrl, ptm_groups, err, msg);
    return err;
  }
  /// ... and the namelist files.
  int32_t write(const std::vector<std::string>& ptm_groups = {}) {
    if (complete(ptm_groups) != 0) return err;
    ravlenfv_wq::fvwq_write_nml(*ctrl, err, msg);
    return err;
  }

  fvwq_type_mod::fvwq_model_ctrl& m() { return *ctrl->model; }
  std::string log() const { return read_file(dir / "wq_run.fvwqlog"); }
  /// The log written by the completion and report.
  std::string report() const { return log().substr(log_before_report); }
  std::string bgm() const { return read_file(dir / "bgm.nml"); }
  std::string phyto_pars() const { return read_file(dir / "phyto_pars_fv.nml"); }

  fs::path dir;
  fs::path control;
  std::unique_ptr<ravlenfv_wq::fvwq_ctrl_ravlen> ctrl;
  int32_t err = 0;
  std::string msg;
  size_t log_before_report = 0;

 private:
  static int& counter() {
    static int n = 0;
    return n;
  }
};

/// Minimal control files of each class; `extra` goes before the end.
inline std::string do_file(const std::string& extra = "", const std::string& oxygen_block = "") {
  return "SIMULATION CLASS == DO\nWQ DT == 900\nOXYGEN MODEL == O2\n" + oxygen_block + "END OXYGEN MODEL\n" +
         extra;
}
inline std::string inorganics_file(const std::string& extra = "", const std::string& units = "MGL") {
  return "SIMULATION CLASS == INORGANICS\nWQ DT == 900\nWQ UNITS == " + units +
         "\nOXYGEN MODEL == O2\nEND OXYGEN MODEL\nSILICATE MODEL == SI\nEND SILICATE MODEL\n"
         "INORGANIC NITROGEN MODEL == AMMONIUM NITRATE\nEND INORGANIC NITROGEN MODEL\n"
         "INORGANIC PHOSPHORUS MODEL == FRPHS\nEND INORGANIC PHOSPHORUS MODEL\n" +
         extra;
}
inline std::string organics_file(const std::string& extra = "", const std::string& organics_block = "",
                                 const std::string& variant = "LABILE") {
  return "SIMULATION CLASS == ORGANICS\nWQ DT == 900\nOXYGEN MODEL == O2\nEND OXYGEN MODEL\n"
         "SILICATE MODEL == SI\nEND SILICATE MODEL\n"
         "INORGANIC NITROGEN MODEL == AMMONIUMNITRATE\nEND INORGANIC NITROGEN MODEL\n"
         "INORGANIC PHOSPHORUS MODEL == FRPHS\nEND INORGANIC PHOSPHORUS MODEL\n"
         "ORGANIC MATTER MODEL == " +
         variant + "\n" + organics_block + "END ORGANIC MATTER MODEL\n" + extra;
}

inline bool is_nan(float v) { return std::isnan(v); }

}  // namespace cfg_test
