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

#define COMMA ,

static int isNullDevice(const char* path) { return path != NULL && strcmp(path, "/dev/null") == 0; }

/* An interceptor of open or open64 (at_parameter and at_argument empty), or
 * of openat or openat64 (the directory's parameter and argument, each with
 * its COMMA). The mode argument is there only when a file may be created. */
#define OPEN_WITHOUT_NULL_DEVICE(name, at_parameter, at_argument)                           \
  int name(at_parameter const char* path, int flags, ...) {                                 \
    static int (*real)(at_parameter const char*, int, ...);                                 \
    if (real == NULL) real = (int (*)(at_parameter const char*, int, ...))dlsym(RTLD_NEXT, #name); \
    mode_t mode = 0;                                                                        \
    if (flags & (O_CREAT | O_TMPFILE)) {                                                    \
      va_list args;                                                                         \
      va_start(args, flags);                                                                \
      mode = (mode_t)va_arg(args, int);                                                     \
      va_end(args);                                                                         \
    }                                                                                       \
    if (isNullDevice(path)) {                                                               \
      errno = ENOENT;                                                                       \
      return -1;                                                                            \
    }                                                                                       \
    return real(at_argument path, flags, mode);                                             \
  }

OPEN_WITHOUT_NULL_DEVICE(open, , )
OPEN_WITHOUT_NULL_DEVICE(open64, , )
OPEN_WITHOUT_NULL_DEVICE(openat, int dir COMMA, dir COMMA)
OPEN_WITHOUT_NULL_DEVICE(openat64, int dir COMMA, dir COMMA)
