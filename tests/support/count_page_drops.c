/* A library preloaded (LD_PRELOAD) into a program under test so that a
 * test sees from outside when the program asks the system to drop a file's
 * cached pages: each call of posix_fadvise (or posix_fadvise64) with
 * POSIX_FADV_DONTNEED appends a line to the file named by PAGE_DROPS_LOG:
 * "dontneed " and the name the descriptor's file has, as /proc/self/fd
 * shows it (the descriptor's number where that cannot be read). Each line
 * goes out in one appending write, so the lines of several processes do
 * not mix. Where PAGE_DROPS_LOG is unset or empty nothing is written. The
 * call then reaches the C library as it is, and its result and errno are
 * the C library's.
 */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/types.h>
#include <unistd.h>

static void logDrop(int fd) {
  const char* log = getenv("PAGE_DROPS_LOG");
  if (log == NULL || *log == '\0') return;
  const int saved = errno;
  char self[64];
  snprintf(self, sizeof self, "/proc/self/fd/%d", fd);
  char name[4096];
  ssize_t n = readlink(self, name, sizeof name - 1);
  if (n < 0) n = snprintf(name, sizeof name, "descriptor %d", fd);
  name[n] = '\0';
  char line[sizeof name + 16];
  const int length = snprintf(line, sizeof line, "dontneed %s\n", name);
  const int out = open(log, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
  if (out >= 0) {
    if (write(out, line, (size_t)length) != length) {
      /* Nothing to do: a line missing makes the test that reads it fail. */
    }
    close(out);
  }
  errno = saved;
}

int posix_fadvise(int fd, off_t offset, off_t length, int advice) {
  static int (*real)(int, off_t, off_t, int);
  if (real == NULL) real = (int (*)(int, off_t, off_t, int))dlsym(RTLD_NEXT, "posix_fadvise");
  if (advice == POSIX_FADV_DONTNEED) logDrop(fd);
  return real(fd, offset, length, advice);
}

int posix_fadvise64(int fd, off64_t offset, off64_t length, int advice) {
  static int (*real)(int, off64_t, off64_t, int);
  if (real == NULL) real = (int (*)(int, off64_t, off64_t, int))dlsym(RTLD_NEXT, "posix_fadvise64");
  if (advice == POSIX_FADV_DONTNEED) logDrop(fd);
  return real(fd, offset, length, advice);
}
