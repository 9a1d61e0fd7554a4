#include "platform.h"

#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

#include "plain_copy_name.h"

void PlatformInitConsole() {
  // A write beyond the file-size limit would kill the console; ignored, the
  // write just fails, like a write to a full disk.
  signal(SIGXFSZ, SIG_IGN);
}

uint32_t TickCountMs() {
  timespec now;
  clock_gettime(CLOCK_MONOTONIC, &now);
  uint64_t ms = static_cast<uint64_t>(now.tv_sec) * 1000u +
                static_cast<uint64_t>(now.tv_nsec) / 1000000u;
  return static_cast<uint32_t>(ms);  // wraps like a 32-bit tick counter
}

// Opens `name` for reading by the rules above; -1 when refused.
static int OpenRegularFile(const char* name) {
  struct stat checked;
  int fd = -1;
#ifdef O_PATH
  // The name is resolved once, to a handle that opens nothing, not even a
  // device, and the file behind the handle is looked at. Only a regular
  // file is then opened for reading, through the handle, so the file read
  // is the file looked at, whatever happens to the name meanwhile.
  const int path = open(name, O_PATH | O_CLOEXEC);
  if (path < 0) return -1;
  if (fstat(path, &checked) != 0 || !S_ISREG(checked.st_mode)) {
    close(path);
    return -1;
  }
  char self[32];
  snprintf(self, sizeof self, "/proc/self/fd/%d", path);
  fd = open(self, O_RDONLY | O_NOCTTY | O_CLOEXEC);
  const bool noProc = fd < 0 && errno == ENOENT;
  close(path);
  if (!noProc) return fd;
#else
  if (stat(name, &checked) != 0 || !S_ISREG(checked.st_mode)) return -1;
#endif
  // Without /proc the name is opened again. Should it have changed since it
  // was looked at, a device may be opened here, though never read: the
  // check below refuses it. O_NONBLOCK keeps the open of a FIFO from
  // waiting for a writer; reads of a regular file never wait.
  fd = open(name, O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return -1;
  struct stat opened;
  if (fstat(fd, &opened) != 0 || opened.st_dev != checked.st_dev ||
      opened.st_ino != checked.st_ino) {
    close(fd);
    return -1;
  }
  return fd;
}

FILE* OpenDataFile(const char* name) {
  const int fd = OpenRegularFile(name);
  if (fd < 0) return nullptr;
  FILE* data = fdopen(fd, "rb");
  if (data == nullptr) close(fd);
  return data;
}

// The directory part of `name` in `dir` (kPlainCopyNameSize bytes): "." for
// a name without one. False when it does not fit.
static bool DirectoryOf(const char* name, char* dir) {
  const char* slash = strrchr(name, '/');
  if (slash == nullptr) {
    strcpy(dir, ".");
    return true;
  }
  const size_t length = slash == name ? 1 : static_cast<size_t>(slash - name);
  if (length >= static_cast<size_t>(kPlainCopyNameSize)) return false;
  memcpy(dir, name, length);
  dir[length] = '\0';
  return true;
}

// `name` without the drive prefix of its file name ("c:" in
// "c:Temp_Test_Kestrow.wox"), in `stem` (kPlainCopyNameSize bytes). A drive
// means nothing here, and FAT, exFAT, NTFS and network shares refuse ':'.
static void StemOf(const char* name, char* stem) {
  const char* slash = strrchr(name, '/');
  const char* file = slash == nullptr ? name : slash + 1;
  const char* colon = strrchr(file, ':');
  const size_t keep = static_cast<size_t>(file - name);
  memcpy(stem, name, keep);
  snprintf(stem + keep, static_cast<size_t>(kPlainCopyNameSize) - keep, "%s",
           colon == nullptr ? file : colon + 1);
}

// Removes from `dir` the copy names of `stem`'s file name that are older
// than `own`, a copy just made there, by kLeftCopyAgeSeconds: names that an
// uncatchable end left. Links are removed, never followed; what cannot be
// removed stays.
static void ClearLeftCopies(const char* dir, const char* stem, const struct stat& own) {
  const char* slash = strrchr(stem, '/');
  const char* file = slash == nullptr ? stem : slash + 1;
  DIR* entries = opendir(dir);
  if (entries == nullptr) return;
  const int fd = dirfd(entries);
  while (const dirent* entry = readdir(entries)) {
    if (!IsOwnCopyName(entry->d_name, file)) continue;
    struct stat left;
    if (fstatat(fd, entry->d_name, &left, AT_SYMLINK_NOFOLLOW) != 0 ||
        left.st_mtime > own.st_mtime - kLeftCopyAgeSeconds)
      continue;
    unlinkat(fd, entry->d_name, 0);
  }
  closedir(entries);
}

// Holds back every signal that can be held, the previous mask in `before`.
// The C library keeps two signals for itself out of any mask it is given;
// their default still ends a process, so on Linux the mask is set directly.
static void HoldSignals(sigset_t* before) {
  sigset_t all;
  memset(&all, 0xff, sizeof all);
  sigemptyset(before);
#if defined(__linux__) && defined(SYS_rt_sigprocmask)
  // The kernel's mask is _NSIG - 1 bits.
  if (syscall(SYS_rt_sigprocmask, SIG_BLOCK, &all, before, _NSIG / 8) == 0) return;
#endif
  sigfillset(&all);
  sigprocmask(SIG_BLOCK, &all, before);
}

// Sets the mask back to `before`; what came meanwhile is delivered now.
static void ReleaseSignals(const sigset_t* before) {
#if defined(__linux__) && defined(SYS_rt_sigprocmask)
  if (syscall(SYS_rt_sigprocmask, SIG_SETMASK, before, nullptr, _NSIG / 8) == 0) return;
#endif
  sigprocmask(SIG_SETMASK, before, nullptr);
}

// A named copy for a file system without unnamed files: a name of this
// process's own after `stem` (StemOf), made new (never through a link) and
// left at once where the directory allows it. Every catchable signal is
// held back meanwhile and delivered once the name is gone, so that Ctrl-C
// or a SIGTERM never leaves it behind.
static int CreateNamedCopy(const char* stem, char* leftName) {
  // A new step number for every try: a name taken by someone else is
  // passed by; a few tries are plenty, since names left behind are
  // cleared and no living process has this id.
  static unsigned long step = 0;
  sigset_t before;
  HoldSignals(&before);
  int fd = -1;
  char own[kPlainCopyNameSize];
  for (int tries = 0; fd < 0 && tries < 100; ++tries) {
    if (!FormatOwnCopyName(own, kPlainCopyNameSize, stem,
                           static_cast<unsigned long>(getpid()), ++step)) {
      errno = ENAMETOOLONG;
      break;
    }
    fd = open(own, O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC, 0600);
    if (fd < 0 && errno != EEXIST) break;
  }
  if (fd >= 0 && unlink(own) != 0) strcpy(leftName, own);
  const int saved = errno;
  ReleaseSignals(&before);
  errno = saved;
  return fd;
}

bool CreatePlainCopy(const char* name, bool clearLeftCopies, PlainCopy* copy) {
  copy->file = nullptr;
  copy->leftName[0] = '\0';
  // unlink removes a link itself, never what it points to, and neither
  // opens nor waits on a FIFO or a device. Whatever it cannot remove stays:
  // the copy does not need the name.
  unlink(name);

  char dir[kPlainCopyNameSize];
  if (!DirectoryOf(name, dir)) return false;
  int fd = -1;
#ifdef O_TMPFILE
  fd = open(dir, O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
#endif
  // Not every file system has unnamed files (FAT, exFAT, FUSE and network
  // file systems often have none). Where none can be made at all, the named
  // one fails too.
  if (fd < 0) {
    char stem[kPlainCopyNameSize];
    StemOf(name, stem);
    fd = CreateNamedCopy(stem, copy->leftName);
    if (fd < 0) return false;
    struct stat own;
    if (clearLeftCopies && fstat(fd, &own) == 0) ClearLeftCopies(dir, stem, own);
  }
  copy->file = fdopen(fd, "w+b");
  if (copy->file == nullptr) {
    close(fd);
    ClosePlainCopy(copy);
    return false;
  }
  return true;
}

void ClosePlainCopy(PlainCopy* copy) {
  if (copy->file != nullptr) fclose(copy->file);
  copy->file = nullptr;
  if (copy->leftName[0] != '\0') unlink(copy->leftName);
  copy->leftName[0] = '\0';
}

bool IsTerminal(FILE* out) { return isatty(fileno(out)) != 0; }

void ClearConsole(FILE* out) {
  fflush(out);
  // Piped or redirected output stays free of escape sequences.
  if (!isatty(fileno(out))) return;
  // Home, clear the screen, clear the scrollback: what "cls" leaves behind.
  fputs("\033[H\033[2J\033[3J", out);
  fflush(out);
}
