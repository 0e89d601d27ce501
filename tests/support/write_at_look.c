/* A library preloaded (LD_PRELOAD) into a program under test so that a
 * write by another process lands while the program looks at a file's
 * layers: at each open with O_PATH of a name that ends in
 * WRITE_AT_LOOK_NAME (the folder it lies in is the program's to name), the
 * file WRITE_AT_LOOK_FILE (the same file seen from elsewhere: the folder
 * under a FUSE mount, its far side) first has its first 8 bytes written
 * back as they are, again until its change time moves, so that a step of
 * the file system's times never hides the write. The file's bytes stay as
 * they were. Where either variable is unset or empty, or the file cannot
 * be written, nothing is written. The open then reaches the C library as it
 * is, with its result and errno.
 */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <errno.h>
#include <fcntl.h>
#include <stdarg.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

/* The file's change time, by statx: fstat may be another preloaded
 * library's, which can hold the times still. */
static int changeTime(int fd, struct statx_timestamp* t) {
  struct statx stx;
  if (statx(fd, "", AT_EMPTY_PATH, STATX_CTIME, &stx) != 0) return -1;
  *t = stx.stx_ctime;
  return 0;
}

static void writeBack(const char* name) {
  const char* watched = getenv("WRITE_AT_LOOK_NAME");
  const char* file = getenv("WRITE_AT_LOOK_FILE");
  if (watched == NULL || *watched == '\0' || file == NULL || *file == '\0') return;
  const size_t length = strlen(name), ending = strlen(watched);
  if (length < ending || strcmp(name + length - ending, watched) != 0) return;
  const int saved = errno;
  const int fd = open(file, O_RDWR | O_CLOEXEC);
  struct statx_timestamp was, now;
  char bytes[8];
  if (fd >= 0 && changeTime(fd, &was) == 0 && pread(fd, bytes, sizeof bytes, 0) == (ssize_t)sizeof bytes) {
    now = was;
    /* Bounded by one step of the file system's times. */
    while (now.tv_sec == was.tv_sec && now.tv_nsec == was.tv_nsec) {
      if (pwrite(fd, bytes, sizeof bytes, 0) != (ssize_t)sizeof bytes || changeTime(fd, &now) != 0) break;
    }
  }
  if (fd >= 0) close(fd);
  errno = saved;
}

/* The programs look at a path through open with O_PATH; open64 and openat,
 * which they do not call, are left as they are. */
int open(const char* name, int flags, ...) {
  static int (*real)(const char*, int, ...);
  if (real == NULL) real = (int (*)(const char*, int, ...))dlsym(RTLD_NEXT, "open");
  mode_t mode = 0;
  if ((flags & O_CREAT) != 0 || (flags & O_TMPFILE) == O_TMPFILE) {
    va_list args;
    va_start(args, flags);
    mode = (mode_t)va_arg(args, int);
    va_end(args);
  }
  if ((flags & O_PATH) != 0) writeBack(name);
  return real(name, flags, mode);
}
