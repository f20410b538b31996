#include "core/open_to_read.h"

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace qv {

int open_to_read(const char* path) {
  const int fd = ::open(path, O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return -1;
  // Reads then wait for a pipe's data as usual; a pipe without a writer
  // reads as ended whatever the mode.
  const int flags = ::fcntl(fd, F_GETFL);
  if (flags < 0 || ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) < 0) {
    const int error = errno;
    ::close(fd);
    errno = error;
    return -1;
  }
  return fd;
}

}  // namespace qv
