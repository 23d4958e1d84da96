// Run locks as open-file-description locks (F_OFD_SETLK): held by the open file, not by the
// process, so the HDF5 and NetCDF layers opening and closing their own descriptors of the same
// file do not drop them, and independent of the flock locks HDF5 takes on its files.
#include "foundation/fvrunlock_mod.hpp"

#include <fcntl.h>
#include <sys/file.h>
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

// Whether another program holds the file open with a whole-file lock (flock), as HDF5 does on
// the files it opens, also only to read them: the library of this run would then fail on its own
// lock only after it had cut the file.  The test lock is dropped at once, so that this run's own
// library may lock the file later.
bool locked_elsewhere(int fd) {
  if (::flock(fd, LOCK_EX | LOCK_NB) == 0) {
    ::flock(fd, LOCK_UN);
    return false;
  }
  return errno == EWOULDBLOCK;
}

// Open path for writing without truncating it and lock all of it; the descriptor (-1 unless
// claimed).
int open_locked(const std::string& path, claim_status& status, bool* mine) {
  status = claim_status::not_opened;
  if (!replace_link(path)) return -1;
  const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0666);
  if (fd < 0) return -1;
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
  if (locked_elsewhere(fd)) {
    ::close(fd);
    status = claim_status::open_elsewhere;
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

namespace {

// Whether another open file holds a lock on path that a claim would meet: another run's claim
// (an open-file-description lock) or a reader's HDF5 lock (flock).  Such a file is left at its
// name, so that the claim finds it and refuses it as it refuses any other held file.
bool held_elsewhere(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
  if (fd < 0) return false;
  struct flock lk{};
  lk.l_type = F_WRLCK;
  lk.l_whence = SEEK_SET;
  lk.l_start = 0;
  lk.l_len = 0;
  const bool locked = (::fcntl(fd, F_OFD_GETLK, &lk) == 0 && lk.l_type != F_UNLCK) || locked_elsewhere(fd);
  ::close(fd);
  return locked;
}

}  // namespace

bool replace_link(const std::string& path) {
  struct stat st{};
  if (::lstat(path.c_str(), &st) != 0) return true;
  // A hard link at the name (a file of more than one name, which is not one of this run's own
  // claimed results) would have the file of its other names written over: it is taken from the
  // name, as a symbolic link is, and the file is made afresh there.
  const bool linked = S_ISREG(st.st_mode) && st.st_nlink > 1 && !held_already(st) && !held_elsewhere(path);
  if (!S_ISLNK(st.st_mode) && !linked) return true;
  return ::unlink(path.c_str()) == 0 || errno == ENOENT;
}

void release_all() {
  for (const held& h : claims) ::close(h.fd);
  claims.clear();
}

int claim_descriptor(const std::string& path, claim_status& status) {
  return open_locked(path, status, nullptr);
}

}  // namespace fvrunlock_mod
