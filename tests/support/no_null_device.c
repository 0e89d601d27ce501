/* A library preloaded (LD_PRELOAD) into a program under test so that it
 * runs as in a container or a chroot without device nodes: every open of
 * /dev/null fails with ENOENT. Everything else reaches the C library as it is.
 */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <errno.h>
#include <fcntl.h>
#include <stdarg.h>
#include <string.h>
#include <sys/types.h>

static int isNullDevice(const char* path) { return path != NULL && strcmp(path, "/dev/null") == 0; }

/* The mode argument, present only when a file may be created. */
#define MODE_OF(flags, last)               \
  mode_t mode = 0;                         \
  if ((flags) & (O_CREAT | O_TMPFILE)) {   \
    va_list args;                          \
    va_start(args, last);                  \
    mode = (mode_t)va_arg(args, int);      \
    va_end(args);                          \
  }

int open(const char* path, int flags, ...) {
  static int (*real)(const char*, int, ...);
  if (real == NULL) real = (int (*)(const char*, int, ...))dlsym(RTLD_NEXT, "open");
  MODE_OF(flags, flags)
  if (isNullDevice(path)) {
    errno = ENOENT;
    return -1;
  }
  return real(path, flags, mode);
}

int open64(const char* path, int flags, ...) {
  static int (*real)(const char*, int, ...);
  if (real == NULL) real = (int (*)(const char*, int, ...))dlsym(RTLD_NEXT, "open64");
  MODE_OF(flags, flags)
  if (isNullDevice(path)) {
    errno = ENOENT;
    return -1;
  }
  return real(path, flags, mode);
}

int openat(int dir, const char* path, int flags, ...) {
  static int (*real)(int, const char*, int, ...);
  if (real == NULL) real = (int (*)(int, const char*, int, ...))dlsym(RTLD_NEXT, "openat");
  MODE_OF(flags, flags)
  if (isNullDevice(path)) {
    errno = ENOENT;
    return -1;
  }
  return real(dir, path, flags, mode);
}

int openat64(int dir, const char* path, int flags, ...) {
  static int (*real)(int, const char*, int, ...);
  if (real == NULL) real = (int (*)(int, const char*, int, ...))dlsym(RTLD_NEXT, "openat64");
  MODE_OF(flags, flags)
  if (isNullDevice(path)) {
    errno = ENOENT;
    return -1;
  }
  return real(dir, path, flags, mode);
}
