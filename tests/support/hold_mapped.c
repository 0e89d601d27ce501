/* Holds a file mapped, as a viewer or an indexer that keeps a file open
 * beside the program under test does: `hold_mapped FILE` waits for a byte
 * on standard input, then maps FILE whole (read only, shared), reads a byte
 * of each page, so that the system's cached pages of the file are mapped,
 * and writes "mapped" and a line end to standard output. It keeps the map
 * until its standard input ends, then exits 0. Where the file cannot be
 * mapped it writes "failed: " and why, and exits 1.
 */
#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <string.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

static int fail(const char* what) {
  printf("failed: %s: %s\n", what, strerror(errno));
  fflush(stdout);
  return 1;
}

int main(int argc, char** argv) {
  if (argc != 2) {
    fprintf(stderr, "usage: hold_mapped FILE\n");
    return 2;
  }
  char go;
  if (read(0, &go, 1) != 1) return 1;
  const int fd = open(argv[1], O_RDONLY | O_CLOEXEC);
  if (fd < 0) return fail("open");
  struct stat st;
  if (fstat(fd, &st) != 0) return fail("fstat");
  if (st.st_size == 0) {
    errno = EINVAL;
    return fail("an empty file");
  }
  const size_t size = (size_t)st.st_size;
  const unsigned char* map = mmap(NULL, size, PROT_READ, MAP_SHARED, fd, 0);
  if (map == MAP_FAILED) return fail("mmap");
  const size_t page = (size_t)sysconf(_SC_PAGESIZE);
  volatile unsigned char sum = 0;
  for (size_t at = 0; at < size; at += page) sum += map[at];
  printf("mapped\n");
  fflush(stdout);
  while (read(0, &go, 1) > 0) {
  }
  munmap((void*)map, size);
  close(fd);
  return 0;
}
