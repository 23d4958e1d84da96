// Run locks as open-file-description locks (F_OFD_SETLK): held by the open file, not by the
// process, so the HDF5 and NetCDF layers opening and closing their own descriptors of the same
// file do not drop them, and independent of the flock locks HDF5 takes on its files.
#include "foundation/fvrunlock_mod.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <vector>

namespace fvrunlock_mod {

namespace {

struct held {
  dev_t dev;
  ino_t ino;
  int fd;
};
// The result files this run holds; their descriptors stay open until the outputs are closed.
std::vector<held> claims;

bool held_already(const struct stat& st) {
  for (const held& h : claims) {
    if (h.dev == st.st_dev && h.ino == st.st_ino) return true;
  }
  return false;
}

// Open path for writing without truncating it and lock all of it; the descriptor (-1 unless
// claimed).
int open_locked(const std::string& path, claim_status& status, bool* mine) {
  const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
  if (fd < 0) {
    status = claim_status::not_opened;
    return -1;
  }
  struct stat st{};
  if (mine != nullptr && ::fstat(fd, &st) == 0 && held_already(st)) {
    ::close(fd);
    *mine = true;
    status = claim_status::claimed;
    return -1;
  }
  struct flock lk{};
  lk.l_type = F_WRLCK;
  lk.l_whence = SEEK_SET;
  lk.l_start = 0;
  lk.l_len = 0;  // the whole file, however long it grows
  if (::fcntl(fd, F_OFD_SETLK, &lk) != 0) {
    const int e = errno;
    ::close(fd);
    // A file system without locks cannot tell: the run goes on as it did before locks.
    status = (e == EAGAIN || e == EACCES) ? claim_status::busy : claim_status::claimed;
    return -1;
  }
  if (mine != nullptr) claims.push_back({st.st_dev, st.st_ino, fd});
  status = claim_status::claimed;
  return fd;
}

}  // namespace

claim_status claim(const std::string& path) {
  claim_status s = claim_status::not_opened;
  bool mine = false;
  open_locked(path, s, &mine);
  return s;
}

void release_all() {
  for (const held& h : claims) ::close(h.fd);
  claims.clear();
}

int claim_descriptor(const std::string& path, claim_status& status) {
  return open_locked(path, status, nullptr);
}

}  // namespace fvrunlock_mod
