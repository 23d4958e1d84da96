// A file written whole or not at all, for records that readers open while the run goes on or
// after it was killed (VTK records): written under its name with ".tmp" added and renamed to its
// name once every write and the close have succeeded, so no reader meets a cut file of that name.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace fvfile_mod {

struct whole_file {
  int32_t unit = 0;  ///< the unit of the ".tmp" file while it is written
  std::string tmp;   ///< its path

  /// Open name + ".tmp" (REPLACE, SEQUENTIAL, in the form given); false on an error (on the stack).
  bool open(const std::string& name, std::string_view form);
  /// Close it; st: the first failed write's iostat (0: none), reported under sub.  Renamed into
  /// place when whole, removed otherwise.
  void finish(int32_t st, std::string_view sub);
};

}  // namespace fvfile_mod
