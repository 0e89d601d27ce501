/* A library preloaded (LD_PRELOAD) into a program under test so that the
 * program sees its files' times as a file system with coarse times keeps
 * them, or as another clock than this kernel's gives them: the access,
 * modification and change times that fstat reports are rounded down to a
 * multiple of COARSE_TIMES_STEP seconds (1 when unset: whole seconds, as
 * ext4 with 128-byte inodes keeps them; 2 gives the even seconds of FAT).
 *
 * With COARSE_TIMES_AT set to a moment (seconds since the epoch, a multiple
 * of the step), every file time at or after it is reported as that moment,
 * and COARSE_TIMES_AT_NS nanoseconds (0 when unset); with COARSE_TIMES_EVERY
 * set, every file time is, also an earlier one. The program's real-time
 * clocks (fine and coarse) read that moment and half a step: all that
 * happens to the files from that moment on falls in one step, and the
 * program's clocks stay in it, however slow the machine.
 *
 * COARSE_TIMES_CLOCK ("SECONDS.NANOSECONDS", nine digits after the point)
 * sets the real-time clock instead, and COARSE_TIMES_CHANGES_CLOCK the
 * coarse one (the same as the other when unset). Both then move on only by
 * the time the program sleeps (nanosleep and clock_nanosleep return at once),
 * the coarse clock not at all when COARSE_TIMES_STALLED is set (its tick
 * does not come). So a clock that gives file times and does not move with
 * ours (a file server's, a stalled tick) is modelled whatever the machine's
 * speed.
 *
 * COARSE_TIMES_FS_TYPE (hexadecimal) is the type fstatfs reports for every
 * file system.
 *
 * Only fstat and fstat64, fstatfs and fstatfs64, clock_gettime of the
 * real-time clocks, nanosleep and clock_nanosleep are changed, as far as the
 * settings say; everything else reaches the C library as it is.
 */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <stdatomic.h>
#include <stdint.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <time.h>

static long stepSeconds(void) {
  const char* text = getenv("COARSE_TIMES_STEP");
  const long step = text != NULL ? strtol(text, NULL, 10) : 1;
  return step > 0 ? step : 1;
}

static int isSet(const char* name) {
  const char* text = getenv(name);
  return text != NULL && *text != '\0';
}

/* The moment set, or 0 (and *set 0) when none is. */
static time_t setMoment(int* set) {
  *set = isSet("COARSE_TIMES_AT");
  return *set ? (time_t)strtoll(getenv("COARSE_TIMES_AT"), NULL, 10) : 0;
}

/* A moment written "SECONDS.NANOSECONDS" in the variable; 0 when unset. */
static int readMoment(const char* name, struct timespec* at) {
  if (!isSet(name)) return 0;
  char* rest = NULL;
  at->tv_sec = (time_t)strtoll(getenv(name), &rest, 10);
  at->tv_nsec = *rest == '.' ? strtol(rest + 1, NULL, 10) : 0;
  return 1;
}

/* Nanoseconds the program has slept while the clocks are set. */
static _Atomic long long slept;

/* The moment `ns` nanoseconds after `at`, held at the last second that can be held. */
static struct timespec later(struct timespec at, long long ns) {
  long long seconds = ns / 1000000000LL;
  long nano = at.tv_nsec + (long)(ns % 1000000000LL);
  if (nano >= 1000000000L) {
    nano -= 1000000000L;
    ++seconds;
  }
  time_t sum;
  if (__builtin_add_overflow(at.tv_sec, (time_t)seconds, &sum)) {
    sum = (time_t)INT64_MAX;
    nano = 999999999L;
  }
  at.tv_sec = sum;
  at.tv_nsec = nano;
  return at;
}

static void coarsen(struct timespec* t) {
  const long step = stepSeconds();
  int frozen = 0;
  const time_t at = setMoment(&frozen);
  if (frozen && (isSet("COARSE_TIMES_EVERY") || t->tv_sec >= at)) {
    t->tv_sec = at;
    t->tv_nsec = isSet("COARSE_TIMES_AT_NS") ? strtol(getenv("COARSE_TIMES_AT_NS"), NULL, 10) : 0;
    return;
  }
  time_t seconds = t->tv_sec - t->tv_sec % step;
  if (t->tv_sec % step < 0) seconds -= step; /* down, also before 1970 */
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

/* fstatfs and fstatfs64, reporting the type set. */
#define FSTATFS_OF_TYPE(name, type)                                                          \
  int name(int fd, type* fs) {                                                               \
    static int (*real)(int, type*);                                                          \
    if (real == NULL) real = (int (*)(int, type*))dlsym(RTLD_NEXT, #name);                   \
    const int result = real(fd, fs);                                                         \
    if (result == 0 && isSet("COARSE_TIMES_FS_TYPE")) {                                      \
      fs->f_type = strtoll(getenv("COARSE_TIMES_FS_TYPE"), NULL, 16);                        \
    }                                                                                        \
    return result;                                                                           \
  }

FSTATFS_OF_TYPE(fstatfs, struct statfs)
FSTATFS_OF_TYPE(fstatfs64, struct statfs64)

int clock_gettime(clockid_t clock, struct timespec* now) {
  static int (*real)(clockid_t, struct timespec*);
  if (real == NULL) real = (int (*)(clockid_t, struct timespec*))dlsym(RTLD_NEXT, "clock_gettime");
  int frozen = 0;
  const time_t at = setMoment(&frozen);
  if (!frozen || (clock != CLOCK_REALTIME && clock != CLOCK_REALTIME_COARSE)) return real(clock, now);
  struct timespec set;
  if (readMoment("COARSE_TIMES_CLOCK", &set)) {
    const int coarse = clock == CLOCK_REALTIME_COARSE;
    if (coarse) readMoment("COARSE_TIMES_CHANGES_CLOCK", &set);
    *now = coarse && isSet("COARSE_TIMES_STALLED") ? set : later(set, atomic_load(&slept));
    return 0;
  }
  const long step = stepSeconds();
  now->tv_sec = at + step / 2;
  now->tv_nsec = step % 2 != 0 ? 500000000L : 0;
  return 0;
}

/* With the clocks set, a sleep moves them on instead of taking time. */
static int sleepsAreCounted(const struct timespec* request) {
  if (!isSet("COARSE_TIMES_AT") || !isSet("COARSE_TIMES_CLOCK")) return 0;
  atomic_fetch_add(&slept, (long long)request->tv_sec * 1000000000LL + request->tv_nsec);
  return 1;
}

int nanosleep(const struct timespec* request, struct timespec* remaining) {
  static int (*real)(const struct timespec*, struct timespec*);
  if (real == NULL) real = (int (*)(const struct timespec*, struct timespec*))dlsym(RTLD_NEXT, "nanosleep");
  return sleepsAreCounted(request) ? 0 : real(request, remaining);
}

int clock_nanosleep(clockid_t clock, int flags, const struct timespec* request, struct timespec* remaining) {
  static int (*real)(clockid_t, int, const struct timespec*, struct timespec*);
  if (real == NULL) {
    real = (int (*)(clockid_t, int, const struct timespec*, struct timespec*))dlsym(RTLD_NEXT, "clock_nanosleep");
  }
  if ((flags & TIMER_ABSTIME) == 0 && sleepsAreCounted(request)) return 0;
  return real(clock, flags, request, remaining);
}
