// The main program: start-up of the module state and the sediment and particle class objects,
// the command line, the banner, the fixed start-up sequence of a run, and the clean-up that ends
// every run with its summary and exit status (1 after an error, else 0).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "main/fvdomain_type.hpp"

namespace ravlenfv_mod {

/// The one model domain of the run.
extern fvdomain_type::fvdomain domain;
/// Rank passed to domain construction; always 0.
extern int32_t rank;
/// The command-line arguments (one element holding the typed answer when none was given).
extern std::vector<std::string> argument;
/// The last argument as typed: the control file.
extern std::string fvcfull;
extern std::string hostname;  ///< computer name
extern std::string username;  ///< login name

/// Hand the process's command line to getargs (argv[0] is the program).
void set_command_line(int argc, char** argv);
/// Create the sediment and particle-tracking control and model objects.
void ravlenfv_initialise();
/// Read the command line: options, then the control file.  Errors under "getargs".
void getargs();
/// Console-title hook; does nothing on Linux.
void set_console_name();
/// The banner.
void fvdetails();
/// Summary, closing of every file, the verdict, and the end of the process.
[[noreturn]] void fvcleanup();

/// The program: the start-up sequence, the run and the clean-up.  Never returns.
[[noreturn]] void ravlenfv_main(int argc, char** argv);

}  // namespace ravlenfv_mod
