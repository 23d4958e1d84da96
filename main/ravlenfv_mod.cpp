// The main program's module: start-up, command line, banner and clean-up.
#include "main/ravlenfv_mod.hpp"

#include <omp.h>
#include <pwd.h>
#include <unistd.h>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <exception>
#include <iostream>
#include <new>

#include "control/fvctrl_mod.hpp"
#include "foundation/fortran_io.hpp"
#include "foundation/fvbuild_mod.hpp"
#include "foundation/fverror_mod.hpp"
#include "foundation/fverror_mod_warnings.hpp"
#include "foundation/fvfile_mod.hpp"
#include "foundation/fvglobal_mod.hpp"
#include "foundation/fvlog_mod.hpp"
#include "foundation/fvstop_mod.hpp"
#include "foundation/gen_file_mod.hpp"
#include "foundation/gen_string.hpp"
#include "foundation/ravlen_fvc.hpp"
#include "foundation/util_gen_mod_time.hpp"
#include "gis/fvcheck_mod.hpp"
#include "gis/fvgis_mod.hpp"
#include "gis/gis_link_mod.hpp"
#include "main/fvdomain_gis.hpp"
#include "main/fvdomain_mod.hpp"
#include "output/fvout_mod.hpp"
#include "particles/fvptm_mod.hpp"
#include "sediment/fvsed_mod.hpp"

namespace ravlenfv_mod {

fvdomain_type::fvdomain domain;
int32_t rank = 0;
std::vector<std::string> argument;
std::string fvcfull;
std::string hostname;
std::string username;

namespace {

using fvlog_mod::message;
constexpr size_t text_len = 200;

std::vector<std::string> command_line;  // argv[1..]
std::string program_path;               // the running program

// The command line the options below accept, shown after an error in it, with the page that
// describes them.
constexpr const char* usage_line =
    "Usage: ravlenfv [-cpu | -gpu | -pu<device>] [-t] [-rst=<restart file>] [-sedrst=<sediment restart file>] "
    "<control file>  (options: docs/command-line.md)";

// Added to a command-line error where the control file was not in last place.
constexpr std::string_view comes_last = " (the control file comes last, after the options)";

// The top-level check: report and end the run when an error is set, and end it when a signal
// came in its set-up (its error is the stop, not reported).
void check() {
  fvstop_mod::stop_setup("ravlenfv");
  if (fvstop_mod::stopped_in_setup()) fvcleanup();
  fverror_mod::fverrchk("ravlenfv");
  if (fverror_mod::errstat.load()) fvcleanup();
}

// The last line of a run that a signal stopped: the time it reached, as the progress lines give it.
std::string interrupted_line(int sig) {
  if (fvstop_mod::stopped_in_setup())
    return "Run interrupted in its set-up (" + fvstop_mod::signal_name(sig) + ").";
  const int32_t tf = fvglobal_mod::tform;
  const std::string t =
      gen_string::strtrim(util_gen_mod::convert_time_out(fvglobal_mod::t, tf == 1 ? 1 : 0, fvglobal_mod::tzero));
  return "Run interrupted at t = " + t + (tf == 1 ? "" : " hrs") + " (" + fvstop_mod::signal_name(sig) + ").";
}

std::string now_text() {
  const std::time_t now = std::time(nullptr);
  std::tm lt{};
  localtime_r(&now, &lt);
  char buf[32];
  std::strftime(buf, sizeof buf, "%d/%m/%Y %H:%M:%S", &lt);
  return buf;
}

std::string host_name() {
  char buf[256] = {};
  if (::gethostname(buf, sizeof buf - 1) != 0) return {};
  return gen_string::fit(buf, text_len);
}

std::string login_name() {
  if (const passwd* pw = ::getpwuid(::geteuid()); pw != nullptr && pw->pw_name != nullptr) {
    return gen_string::fit(pw->pw_name, text_len);
  }
  if (const char* u = std::getenv("USER")) return gen_string::fit(u, text_len);
  return {};
}

std::string running_program() {
  char buf[PATH_MAX + 1] = {};
  const ssize_t n = ::readlink("/proc/self/exe", buf, PATH_MAX);
  if (n > 0) return std::string(buf, static_cast<size_t>(n));
  return program_path;
}

// One option of the command line (every argument but the last).
void process_option(const std::string& arg) {
  constexpr std::string_view sub = "getargs";
  const std::string up = gen_string::upper_s(arg);
  const auto starts = [&up](std::string_view p) { return up.compare(0, p.size(), p) == 0; };
  if (starts("-PU")) {
    int32_t id = ravlen_fvc::fvcdeviceid;
    const std::string rest = up.size() > 3 ? up.substr(3, 197) : std::string();
    if (!fortran_io::read_list(rest, {id}).ok()) {
      fverror_mod::fverr(sub, "Error in reading -pu option");
    } else if (id < 0) {
      fverror_mod::fverr(sub, "argument to -pu option cannot be negative");
    } else {
      ravlen_fvc::fvcdeviceid = id;
    }
    ravlen_fvc::fvchardware = 1;
  } else if (starts("-CPU")) {
    ravlen_fvc::fvchardware = 0;
  } else if (starts("-GPU")) {
    ravlen_fvc::fvchardware = 1;
  } else if (starts("-T")) {
    fvglobal_mod::set_test_mode();
  } else if (starts("-RST=")) {
    fvglobal_mod::set_rstfil(arg.size() > 5 ? arg.substr(5, 195) : std::string());
  } else if (starts("-SEDRST=")) {
    fvglobal_mod::set_sedrstfil(arg.size() > 8 ? arg.substr(8, 192) : std::string());
  } else {
    // A word that is no option at all is most likely the control file put before an option.
    const bool no_option = arg.empty() || arg[0] != '-';
    fverror_mod::fverr(sub, "Unknown option, " + gen_string::trim_right(gen_string::fit(arg, text_len)) +
                                (no_option ? std::string(comes_last) : std::string()));
  }
}

}  // namespace

void set_command_line(int argc, char** argv) {
  program_path = argc > 0 && argv[0] != nullptr ? argv[0] : "";
  command_line.clear();
  for (int i = 1; i < argc; ++i) command_line.emplace_back(argv[i]);
}

void ravlenfv_initialise() {
  // The sediment and particle objects always exist; whether they take part is asked later of
  // their control objects.
  static fvsed_mod::fvsed_ctrl sed_ctrl;
  fvsed_class::ctrl = &sed_ctrl;
  fvsed_class::ctrl->ctrl_initialise();
  static fvptm_mod::fvptm_ctrl ptm_ctrl;
  fvptm_class::ctrl = &ptm_ctrl;
  fvptm_class::ctrl->ctrl_initialise();
  try {
    domain.sed = std::make_unique<fvsed_mod::fvsed>();
    domain.ptm = std::make_unique<fvptm_mod::fvptm>();
  } catch (const std::bad_alloc&) {
    fverror_mod::fverr("ravlenfv_initialise", "allocate error");
  }
}

void getargs() {
  fvglobal_mod::set_execution_timestamp();
  fvglobal_mod::set_exedir(running_program());
  fvglobal_mod::set_workdir();
  hostname = host_name();
  username = login_name();

  argument.clear();
  if (command_line.empty()) {
    // No argument: ask for the control file on the standard input (before the log is open).
    std::cout << "Enter input file:  " << std::endl;
    std::string line;
    if (!std::getline(std::cin, line)) line.clear();
    if (!line.empty() && line.back() == '\r') line.pop_back();
    argument.push_back(gen_string::fit(line, text_len));
  } else {
    for (const auto& a : command_line) argument.push_back(gen_string::fit(a, text_len));
  }
  const size_t n = argument.size();
  // Every argument but the last is an option, and so is a last one that begins with "-": a run
  // named "--help" would read no control file and leave "--help.log" behind.  A control file
  // whose name begins with "-" is named with its folder ("./-name.fvc").
  const bool named = argument[n - 1].empty() || argument[n - 1][0] != '-';
  for (size_t i = 0; i < n; ++i) {
    if (i + 1 < n || !named) process_option(argument[i]);
  }
  if (!named) fverror_mod::fverr("getargs", "No control file named on the command line" + std::string(comes_last));

  fvcfull = named ? argument[n - 1] : std::string();
  std::string folder, name, ext;
  gen_file_mod::fileparts(fvcfull, &folder, &name, &ext);
  // A relative folder is held absolute: the readers resolve names against it and the file layer
  // puts it before every relative name, so it must not depend on where that happens.
  if (!folder.empty() && folder[0] != '/') {
    folder = gen_file_mod::fullpath(fvglobal_mod::workdir, folder);
    if (folder.empty() || folder.back() != '/') folder += "/";
  }
  fvglobal_mod::set_path(folder);
  fvglobal_mod::set_fvcfil(name + ext);
  fvglobal_mod::set_fvc(name);
  if (ravlen_fvc::fvchardware == 1) omp_set_num_threads(1);
}

void set_console_name() {}

void fvdetails() {
  message("***************************** RAVLENFV *****************************", "(/a/)");
  fvbuild_mod::set_build_version_full();
  const auto line = [](std::string_view label, std::string_view value) {
    message(std::string(label) + gen_string::trim_right(value), "(a)");
  };
  line("Build version: ", fvbuild_mod::build_version_full);
  line("Build date: ", fvbuild_mod::build_date);
  line("Git branch: ", fvbuild_mod::git_branch);
  line("Git hash: ", fvbuild_mod::git_hash);
  line("Build platform: ", fvbuild_mod::build_platform);
  line("Build architecture:  ", fvbuild_mod::build_arch);
  line("Compiler version: ", fvbuild_mod::compiler_version);
  line("Build precision: ", fvbuild_mod::build_precision);
  line("NVidia GPU enabled: ", fvbuild_mod::cuda_version);
  line("GIS Module Version: ", gis_link_mod::gis_link_mod_vers);
  message("********************************************************************", "(/a/)");
  message("Computer name: " + hostname, "(a)");
  message("User name: " + username, "(a)");
  message("Execution timestamp: " + fvglobal_mod::execution_timestamp, "(a/)");
}

void fvcleanup() {
  const bool err = fverror_mod::errstat.load() && !fvstop_mod::stopped_in_setup();
  const int stop = fvstop_mod::stopped_by();
  if (!fvglobal_mod::fvc.empty()) {
    message("Simulation Summary:", "(/a/)");
    const std::string folder = gen_file_mod::fullpath(fvglobal_mod::workdir, fvglobal_mod::path);
    message("Input File: " + gen_file_mod::fullfile(folder, fvglobal_mod::fvcfil), "(a)");
    // A run that stopped before its log was opened (an error on the command line, a log that
    // could not be made) names none rather than a file that does not exist.
    if (fvlog_mod::log_is_open()) {
      const std::string logfolder = gen_file_mod::fullpath(fvglobal_mod::workdir, fvlog_mod::logdir);
      message("Log File: " + gen_file_mod::fullfile(logfolder, fvlog_mod::logname), "(a/)");
    } else {
      message("Log File: none (the run stopped before its log was opened)", "(a/)");
    }
    message("Computer name: " + hostname, "(a)");
    message("User name: " + username, "(a)");
    message("Execution Timestamp: " + fvglobal_mod::execution_timestamp, "(a)");
    message("Execution Completed: " + now_text(), "(a/)");
    // How many of each kind, also of those no longer shown.
    const std::vector<fverror_mod::warning_kind> kinds = fverror_mod::warning_kinds();
    if (!kinds.empty()) {
      message("Warnings of each kind (how many, then the first of them):", "(a)");
      for (const fverror_mod::warning_kind& k : kinds) message(fortran_io::edit_i(k.count, 12) + "  " + k.first, "(a)");
    }
    message("Number of warnings = " + gen_string::int2str_s(fverror_mod::nwarn.load()), "(a/)");
    // Result files are closed on every path, also after an error, so that none is left
    // unreadable; then every other file of the file layer.
    fvout_mod::fvout_closeout(domain.out);
    fvfile_mod::fvcloseall();
    fvgis_mod::fvgis_close_all();
    fvout_mod::fvout_hdf5_release();
    message(err ? "Fatal Error Encountered!" : stop != 0 ? interrupted_line(stop) : "Run Successful.", "(a/)");
  }
  argument.clear();
  message("Exiting RAVLENFV", "(/a/)");
  fvlog_mod::closelog();
  std::cout.flush();
  std::fflush(nullptr);
  // A run stopped by a signal ends with the status a shell gives a process that signal ended.
  std::exit(err ? 1 : stop != 0 ? 128 + stop : 0);
}

void ravlenfv_main(int argc, char** argv) {
  // 1. At most two active nesting levels: the loop region and the one-thread regions of the
  // gridded boundary updates inside its master section.
  omp_set_max_active_levels(2);
  // HDF5 is shut down in the clean-up, not by its own exit handler (see fvout_hdf5_release).
  fvout_mod::fvout_hdf5_hold();
  fvstop_mod::install();
  set_command_line(argc, argv);
  // 2-6. Module state, command line, run log, banner.
  ravlenfv_initialise();
  check();
  getargs();
  fverror_mod::fverrchk("ravlenfv");
  if (fverror_mod::errstat.load()) {
    // Before the log is opened: a command line in error leaves no log behind.
    std::fprintf(stderr, "%s\n", usage_line);
    fvcleanup();
  }
  set_console_name();
  fvlog_mod::openlog(fvcfull, fvglobal_mod::path, fvglobal_mod::fvc);
  check();
  fvdetails();
  check();
  // 7. Without a control file there is nothing to run.
  if (!fvglobal_mod::fvc.empty()) {
    auto& ctrl = fvctrl_mod::ctrl;
    // 8-10. Configuration and global parameters.
    fvctrl_mod::fvctrl_construct(ctrl, fvglobal_mod::fvcfil);
    check();
    fvglobal_mod::fvinitparams(ctrl);
    check();
    fvglobal_mod::fvinitglobal(ctrl);
    // 11-12. GIS layers (start-up, projection, templates) and the check-file start.
    if (ctrl.use_gis) {
      fvgis_mod::fvgis_initialise(fvdomain_gis::gis_settings_of(ctrl));
      check();
      fvdomain_gis::install_plot_writers();
    }
    if (ctrl.write_check_files_on) {
      fvcheck_mod::fvcheck_initialise(fvdomain_gis::gis_settings_of(ctrl), fvlog_mod::makedir);
      check();
    }
    // 13-18. Domain, compute library, run, teardown.
    fvdomain_mod::fvdomain_construct(domain, rank, ctrl);
    check();
    if (ctrl.hardware_target > 0) {
      fvdomain_mod::fvdomain_initfvc(domain, ctrl);
      check();
      set_console_name();
    }
    fvdomain_mod::fvdomain_run(domain, ctrl);
    check();
    if (ctrl.hardware_target > 0) {
      fvdomain_mod::fvdomain_finalisefvc(domain);
      check();
    }
    fvdomain_mod::fvdomain_destruct(domain);
    check();
    fvctrl_mod::fvctrl_destruct(ctrl);
    check();
  }
  // 19.
  fvcleanup();
}

}  // namespace ravlenfv_mod
