/* A library preloaded (LD_PRELOAD) into a program under test so that it
 * runs where no watch of files can be had, as where the user's limit of
 * inotify instances is reached: inotify_init and inotify_init1 fail with
 * EMFILE. Everything else reaches the C library as it is.
 */
#define _GNU_SOURCE
#include <errno.h>

int inotify_init(void) {
  errno = EMFILE;
  return -1;
}

int inotify_init1(int flags) {
  (void)flags;
  errno = EMFILE;
  return -1;
}
