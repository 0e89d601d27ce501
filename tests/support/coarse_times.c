/* A library preloaded (LD_PRELOAD) into a program under test so that the
 * program sees its files' times as a file system with coarse times keeps
 * them: the access, modification and change times that fstat reports are
 * rounded down to a multiple of COARSE_TIMES_STEP seconds (1 when unset:
 * whole seconds, as ext4 with 128-byte inodes keeps them; 2 gives the even
 * seconds of FAT).
 *
 * With COARSE_TIMES_AT set to a moment (seconds since the epoch, a multiple
 * of the step), every file time at or after it is reported as that moment,
 * and the program's real-time clock reads that moment and half a step: all
 * that happens to the files from that moment on falls in one step, and the
 * program's clock stays in it, however slow the machine.
 *
 * Only the status of open files (fstat and fstat64, what the program calls)
 * and clock_gettime of the real-time clock are changed; everything else
 * reaches the C library as it is.
 */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <time.h>

static long stepSeconds(void) {
  const char* text = getenv("COARSE_TIMES_STEP");
  const long step = text != NULL ? strtol(text, NULL, 10) : 1;
  return step > 0 ? step : 1;
}

/* The moment set, or 0 (and *set 0) when none is. */
static time_t setMoment(int* set) {
  const char* text = getenv("COARSE_TIMES_AT");
  *set = text != NULL && *text != '\0';
  return *set ? (time_t)strtoll(text, NULL, 10) : 0;
}

static void coarsen(struct timespec* t) {
  const long step = stepSeconds();
  int frozen = 0;
  const time_t at = setMoment(&frozen);
  time_t seconds = t->tv_sec - t->tv_sec % step;
  if (t->tv_sec % step < 0) seconds -= step; /* down, also before 1970 */
  if (frozen && t->tv_sec >= at) seconds = at;
  t->tv_sec = seconds;
  t->tv_nsec = 0;
}

/* The three times of a successful call's result. */
static int coarsened(int result, struct timespec* access, struct timespec* modified, struct timespec* changed) {
  if (result == 0) {
    coarsen(access);
    coarsen(modified);
    coarsen(changed);
  }
  return result;
}

int fstat(int fd, struct stat* st) {
  static int (*real)(int, struct stat*);
  if (real == NULL) real = (int (*)(int, struct stat*))dlsym(RTLD_NEXT, "fstat");
  return coarsened(real(fd, st), &st->st_atim, &st->st_mtim, &st->st_ctim);
}

int fstat64(int fd, struct stat64* st) {
  static int (*real)(int, struct stat64*);
  if (real == NULL) real = (int (*)(int, struct stat64*))dlsym(RTLD_NEXT, "fstat64");
  return coarsened(real(fd, st), &st->st_atim, &st->st_mtim, &st->st_ctim);
}

int clock_gettime(clockid_t clock, struct timespec* now) {
  static int (*real)(clockid_t, struct timespec*);
  if (real == NULL) real = (int (*)(clockid_t, struct timespec*))dlsym(RTLD_NEXT, "clock_gettime");
  int frozen = 0;
  const time_t at = setMoment(&frozen);
  if (!frozen || clock != CLOCK_REALTIME) return real(clock, now);
  const long step = stepSeconds();
  now->tv_sec = at + step / 2;
  now->tv_nsec = step % 2 != 0 ? 500000000L : 0;
  return 0;
}
