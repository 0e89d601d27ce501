#include "platform/process.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <string>

namespace platform {

namespace {

// What holds a closed standard stream: the root directory opened as a path
// only, which any process can open (no device node is needed, as /dev/null
// would be, which a container or a chroot may lack) and which can be neither
// read nor written (EBADF, as a closed descriptor).
int openHolder() {
#ifdef O_PATH
  return ::open("/", O_PATH | O_DIRECTORY);
#else
  return ::open("/", O_RDONLY | O_DIRECTORY);
#endif
}

const char* streamName(int fd) {
  return fd == STDIN_FILENO ? "input" : fd == STDOUT_FILENO ? "output" : "error";
}

}  // namespace

void holdClosedStandardStreams() {
  for (const int fd : {STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO}) {
    if (::fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
    // The lowest free number: this one, as the lower ones are open by now.
    int held = openHolder();
    if (held >= 0 && held != fd) {
      const int moved = ::dup2(held, fd);
      ::close(held);
      held = moved;
    }
    if (held != fd) {
      // Any file opened later would take the stream's number and be read or
      // written as the stream: the run cannot start.
      const std::string message = std::string("VOSK: cannot hold the closed standard ") + streamName(fd) + " (" +
                                  std::strerror(errno) + ")\n";
      if (fd != STDERR_FILENO) {
        [[maybe_unused]] const ssize_t written = ::write(STDERR_FILENO, message.data(), message.size());
      }
      std::_Exit(2);
    }
  }
}

void ignoreBrokenPipes() { ::signal(SIGPIPE, SIG_IGN); }

void exitProcess(int code) { std::exit(code); }

}  // namespace platform
