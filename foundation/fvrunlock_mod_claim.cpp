// The refusal of a result file that cannot be claimed, in the words of the file layer (kept
// apart from the locks themselves, which the water-quality library links without that layer).
#include <cerrno>

#include "foundation/fvfile_mod.hpp"
#include "foundation/fvrunlock_mod.hpp"

namespace fvrunlock_mod {

std::string claim_result(const std::string& path) {
  errno = 0;
  const claim_status st = claim(path);
  const int why = errno;
  switch (st) {
    case claim_status::claimed:
      return "";
    case claim_status::busy:
      return "Results file " + path +
             " is being written by another run, still running: this run stops and leaves it as it is (give this "
             "run another OUTPUT DIR, or wait for the other to end)";
    case claim_status::open_elsewhere:
      return "Results file " + path +
             " is open in another program, which holds it locked (a viewer or a script reading it): this run "
             "stops and leaves it and every other result as they are (close it there, or give this run another "
             "OUTPUT DIR)";
    case claim_status::not_opened:
      break;
  }
  return "Unable to open file: " + path + " (" + fvfile_mod::cannot_write(path, why) +
         "): this run stops and leaves every result as it is";
}

}  // namespace fvrunlock_mod
