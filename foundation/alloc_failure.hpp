// Failed allocations as a user can act on them: how much was asked for and the limits of the
// memory the process may use (its address-space and data limits, its control group's, the
// machine's), so that "allocate error" says which limit to raise or how far to shrink the model.
#pragma once

#include <cstddef>
#include <string>

namespace fv {

/// Note a failed allocation of the given size (0: the size is not known).
void note_failed_allocation(size_t bytes);
/// The failure noted since the last call, as text ("8e+16 bytes were asked for; ..."), or empty
/// when none was; the note is cleared.
std::string take_allocation_failure();
/// Let every failed heap allocation of the program (operator new) be noted as well.
void note_heap_failures();
/// A size in bytes as "1.44e+10 bytes (13.4 GiB)" (MiB below a GiB, kB below a MiB).
std::string bytes_text(double bytes);

}  // namespace fv
