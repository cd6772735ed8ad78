/* A test shim loaded with LD_PRELOAD: opening the file named by
 * TL_TEST_SLOW_OPEN waits until a file of that name plus ".go" exists, so a
 * test can hold the launcher's work inside a system call for as long as it
 * likes (work that cannot look at its cancel flag meanwhile). Every other
 * open goes straight through. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <fcntl.h>
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

static void wait_if_held(const char* path) {
  const char* held = getenv("TL_TEST_SLOW_OPEN");
  if (held == NULL || path == NULL || strcmp(path, held) != 0) return;
  char go[4096];
  snprintf(go, sizeof go, "%s.go", held);
  struct stat st;
  const struct timespec pause = {0, 20000000};
  while (stat(go, &st) != 0) nanosleep(&pause, NULL);
}

static mode_t mode_of(int flags, va_list args) {
  return (flags & (O_CREAT | O_TMPFILE)) ? (mode_t)va_arg(args, int) : 0;
}

int open(const char* path, int flags, ...) {
  static int (*real)(const char*, int, ...);
  va_list args;
  va_start(args, flags);
  const mode_t mode = mode_of(flags, args);
  va_end(args);
  if (real == NULL) real = (int (*)(const char*, int, ...))dlsym(RTLD_NEXT, "open");
  wait_if_held(path);
  return real(path, flags, mode);
}

int open64(const char* path, int flags, ...) {
  static int (*real)(const char*, int, ...);
  va_list args;
  va_start(args, flags);
  const mode_t mode = mode_of(flags, args);
  va_end(args);
  if (real == NULL) real = (int (*)(const char*, int, ...))dlsym(RTLD_NEXT, "open64");
  wait_if_held(path);
  return real(path, flags, mode);
}

FILE* fopen(const char* path, const char* mode) {
  static FILE* (*real)(const char*, const char*);
  if (real == NULL) real = (FILE * (*)(const char*, const char*)) dlsym(RTLD_NEXT, "fopen");
  wait_if_held(path);
  return real(path, mode);
}

FILE* fopen64(const char* path, const char* mode) {
  static FILE* (*real)(const char*, const char*);
  if (real == NULL) real = (FILE * (*)(const char*, const char*)) dlsym(RTLD_NEXT, "fopen64");
  wait_if_held(path);
  return real(path, mode);
}
