/* Injects I/O errors into a process, over libc, as LD_PRELOAD. FAVFAULT says where:
 *   write:N      the N-th write() fails with EIO (writes are cut to 64 KiB, so a save makes many);
 *                "write:N+" fails it and every write after it, "write:N:ENOSPC" names the error,
 *                "write:N:ZERO" has it return 0, taking no byte, as no file system here does
 *   fdatasync    fdatasync() fails with EIO
 *   linkat       linkat() fails with EIO (naming the new file)
 *   rename       rename() and renameat() fail with EIO
 *   fchmod       fchmod() fails with EIO
 *   stallrename  rename() or renameat() stops for good, after one byte to the fd in FAVSCRIPTS_STALL_FD: a
 *                save caught between naming its new file and the rename, to be killed
 *   fsync        fsync() fails with EIO (the folder sync after the rename)
 *   read:BYTES   read() delivers BYTES in all, then fails with EIO
 *   notmpfile    open() or openat() with O_TMPFILE fails with EOPNOTSUPP, as on file systems
 *                without it
 * write, fdatasync, fsync, rename and fchmod may name the error instead ("rename:EBUSY",
 * "fchmod:ENOSYS"; EBUSY EDQUOT EFBIG EINVAL EIO ENOSPC ENOSYS ENOTSUP EPERM).
 * Several may be given, separated by commas ("notmpfile,rename").
 * With FAVSCRIPTS_CALLS naming a file, each durability step the process takes is appended to it,
 * one line each, whether or not a fault hits it: "fdatasync file", "fsync folder", "ftruncate
 * file", "rename" (the step, and what its descriptor is), for tests that no disk can show.
 */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <errno.h>
#include <fcntl.h>
#include <stdarg.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

static const char* fault(const char* name) {
  const char* faults = getenv("FAVFAULT");
  size_t n = strlen(name);
  for (const char* p = faults; p != NULL && *p != '\0'; p = strchr(p, ',') ? strchr(p, ',') + 1 : NULL) {
    if (strncmp(p, name, n) == 0 && (p[n] == '\0' || p[n] == ':' || p[n] == ','))
      return p[n] == ':' ? p + n + 1 : "";
  }
  return NULL;
}

/* The error a fault names after its ':', EIO when it names none. */
static int fault_errno(const char* arg) {
  static const struct {
    const char* name;
    int value;
  } names[] = {{"EBUSY", EBUSY},   {"EDQUOT", EDQUOT}, {"EFBIG", EFBIG},     {"EINVAL", EINVAL}, {"EIO", EIO},
               {"ENOSPC", ENOSPC}, {"ENOSYS", ENOSYS}, {"ENOTSUP", ENOTSUP}, {"EPERM", EPERM}};
  for (size_t i = 0; i < sizeof names / sizeof names[0]; ++i) {
    size_t n = strlen(names[i].name);
    if (strncmp(arg, names[i].name, n) == 0 && (arg[n] == '\0' || arg[n] == ',')) return names[i].value;
  }
  return EIO;
}

/* Appends "name kind" to FAVSCRIPTS_CALLS, kind what `fd` is ("" for none), through the system
 * calls themselves: the shim's own open and write would count it. */
static void record(const char* name, int fd) {
  const char* file = getenv("FAVSCRIPTS_CALLS");
  if (file == NULL) return;
  char line[64];
  struct stat st;
  const char* kind = fd < 0 ? "" : fstat(fd, &st) != 0 ? " ?" : S_ISDIR(st.st_mode) ? " folder" : " file";
  size_t n = strlen(name);
  memcpy(line, name, n);
  memcpy(line + n, kind, strlen(kind));
  n += strlen(kind);
  line[n++] = '\n';
  const int out = (int)syscall(SYS_openat, AT_FDCWD, file, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
  if (out < 0) return;
  if (syscall(SYS_write, out, line, n) < 0) {
  }
  syscall(SYS_close, out);
}

ssize_t write(int fd, const void* buf, size_t count) {
  static ssize_t (*real)(int, const void*, size_t);
  static long calls;
  if (!real) real = (ssize_t(*)(int, const void*, size_t))dlsym(RTLD_NEXT, "write");
  const char* arg = fault("write");
  if (arg != NULL && fd > 2) {
    char* rest;
    const long n = strtol(arg, &rest, 10);
    const int from = *rest == '+';
    if (from) ++rest;
    ++calls;
    if (calls == n || (from && calls > n)) {
      if (strncmp(rest, ":ZERO", 5) == 0) return 0;
      errno = *rest == ':' ? fault_errno(rest + 1) : EIO;
      return -1;
    }
    if (count > 65536) count = 65536;
  }
  return real(fd, buf, count);
}

ssize_t read(int fd, void* buf, size_t count) {
  static ssize_t (*real)(int, void*, size_t);
  static long delivered;
  if (!real) real = (ssize_t(*)(int, void*, size_t))dlsym(RTLD_NEXT, "read");
  const char* arg = fault("read");
  if (arg != NULL && fd > 2) {
    long left = atol(arg) - delivered;
    if (left <= 0) {
      errno = EIO;
      return -1;
    }
    if ((long)count > left) count = (size_t)left;
    ssize_t n = real(fd, buf, count);
    if (n > 0) delivered += n;
    return n;
  }
  return real(fd, buf, count);
}

#define FAIL_CALL(ret, name, params, args)                    \
  ret name params {                                           \
    static ret(*real) params;                                 \
    if (!real) real = (ret(*) params)dlsym(RTLD_NEXT, #name); \
    RECORD_##name;                                            \
    const char* arg = fault(#name);                           \
    if (arg != NULL) {                                        \
      errno = fault_errno(arg);                               \
      return -1;                                              \
    }                                                         \
    return real args;                                         \
  }

#define RECORD_fdatasync record("fdatasync", fd)
#define RECORD_fsync record("fsync", fd)
#define RECORD_fchmod
#define RECORD_linkat
#define RECORD_ftruncate record("ftruncate", fd)
#define RECORD_ftruncate64 record("ftruncate", fd)
FAIL_CALL(int, fdatasync, (int fd), (fd))
FAIL_CALL(int, fsync, (int fd), (fd))
FAIL_CALL(int, fchmod, (int fd, mode_t mode), (fd, mode))
/* Recorded only: no fault fails it ("ftruncate" names none). */
FAIL_CALL(int, ftruncate, (int fd, off_t size), (fd, size))
FAIL_CALL(int, ftruncate64, (int fd, off_t size), (fd, size))

/* The "rename" and "stallrename" faults: nonzero (errno set) where the rename is to fail; never
 * returns where it is to stall. */
static int rename_fault(void) {
  record("rename", -1);
  const char* arg = fault("rename");
  if (arg != NULL) {
    errno = fault_errno(arg);
    return -1;
  }
  if (fault("stallrename") != NULL) {
    const char* fd = getenv("FAVSCRIPTS_STALL_FD");
    if (fd != NULL && write(atoi(fd), "n", 1) != 1) _exit(3);
    for (;;) pause();
  }
  return 0;
}

int rename(const char* from, const char* to) {
  static int (*real)(const char*, const char*);
  if (!real) real = (int (*)(const char*, const char*))dlsym(RTLD_NEXT, "rename");
  return rename_fault() != 0 ? -1 : real(from, to);
}

int renameat(int fromFolder, const char* from, int toFolder, const char* to) {
  static int (*real)(int, const char*, int, const char*);
  if (!real) real = (int (*)(int, const char*, int, const char*))dlsym(RTLD_NEXT, "renameat");
  return rename_fault() != 0 ? -1 : real(fromFolder, from, toFolder, to);
}
FAIL_CALL(int, linkat, (int a, const char* b, int c, const char* d, int e), (a, b, c, d, e))

static int open_common(const char* name, const char* path, int flags, mode_t mode) {
  int (*real)(const char*, int, ...) = (int (*)(const char*, int, ...))dlsym(RTLD_NEXT, name);
  if ((flags & O_TMPFILE) == O_TMPFILE && fault("notmpfile") != NULL) {
    errno = EOPNOTSUPP;
    return -1;
  }
  return real(path, flags, mode);
}

int open(const char* path, int flags, ...) {
  va_list ap;
  va_start(ap, flags);
  mode_t mode = (flags & (O_CREAT | O_TMPFILE)) ? va_arg(ap, mode_t) : 0;
  va_end(ap);
  return open_common("open", path, flags, mode);
}

int open64(const char* path, int flags, ...) {
  va_list ap;
  va_start(ap, flags);
  mode_t mode = (flags & (O_CREAT | O_TMPFILE)) ? va_arg(ap, mode_t) : 0;
  va_end(ap);
  return open_common("open64", path, flags, mode);
}

static int openat_common(const char* name, int folder, const char* path, int flags, mode_t mode) {
  int (*real)(int, const char*, int, ...) = (int (*)(int, const char*, int, ...))dlsym(RTLD_NEXT, name);
  if ((flags & O_TMPFILE) == O_TMPFILE && fault("notmpfile") != NULL) {
    errno = EOPNOTSUPP;
    return -1;
  }
  return real(folder, path, flags, mode);
}

int openat(int folder, const char* path, int flags, ...) {
  va_list ap;
  va_start(ap, flags);
  mode_t mode = (flags & (O_CREAT | O_TMPFILE)) ? va_arg(ap, mode_t) : 0;
  va_end(ap);
  return openat_common("openat", folder, path, flags, mode);
}

int openat64(int folder, const char* path, int flags, ...) {
  va_list ap;
  va_start(ap, flags);
  mode_t mode = (flags & (O_CREAT | O_TMPFILE)) ? va_arg(ap, mode_t) : 0;
  va_end(ap);
  return openat_common("openat64", folder, path, flags, mode);
}
