// Files a run writes and no other run may write at the same time: the run log and the result
// files.  A run claims each one with a lock the system holds for it (a lock on the open file,
// which the kernel drops when the process ends, also after a crash: a lock is never left stale)
// and opens it without cutting it, so a second run of the same model finds the claim and stops
// before it has truncated anything of the first run's.  A file that another program holds open
// with a lock of its own (a NetCDF or XMDF viewer: HDF5 locks the files it reads) is found the
// same way, before anything is cut.  A symbolic link or a hard link at a file's name is replaced
// by the file, never written through.
#pragma once

#include <string>

namespace fvrunlock_mod {

/// What a claim found.
enum class claim_status {
  claimed,    ///< this run holds the file now (or held it already)
  busy,       ///< another live run holds it
  open_elsewhere,  ///< another program holds it open with a lock (a reader of HDF5 files)
  not_opened  ///< the file could not be opened for writing: not claimed (errno says why)
};

/// Claim path for the rest of the run, creating it when missing and never truncating it.
claim_status claim(const std::string& path);

/// Claim a result file as claim() does: "" when claimed, else the message that stops the run
/// before any result is cut, naming the file and whether another run or another program holds it,
/// or why it cannot be written.
std::string claim_result(const std::string& path);

/// Remove a symbolic link at path, or a hard link (a regular file of more than one name that this
/// run has not claimed and no other run or reader holds), so that the file about to be created
/// there is made in its place and the file the link stands for is left as it is.  False (errno
/// set) when a link is there and cannot be removed; true when there is none.
bool replace_link(const std::string& path);

/// Give up every claim of claim() (the result files are closed).
void release_all();

/// Claim path and hand over a descriptor open for writing, at its start, that holds the claim
/// until it is closed (the run log: the claim ends with the log).  -1 unless claimed.
int claim_descriptor(const std::string& path, claim_status& status);

}  // namespace fvrunlock_mod
