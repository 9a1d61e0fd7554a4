#include "platform.h"

#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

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

FILE* OpenDataFile(const char* name) {
  // Looked at before it is opened, so that no device is opened at all, and
  // again once open, in case the name changed in between. O_NONBLOCK keeps
  // the open of a FIFO from waiting for a writer; reads of a regular file
  // never wait, so it may stay set.
  struct stat st;
  if (stat(name, &st) != 0 || !S_ISREG(st.st_mode)) return nullptr;
  const int fd = open(name, O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return nullptr;
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    close(fd);
    return nullptr;
  }
  FILE* data = fdopen(fd, "rb");
  if (data == nullptr) close(fd);
  return data;
}

// Every console uses the same plain-copy name, and each removes it as soon
// as it holds its file, so an attempt can lose a race with another console
// (the name reappears or disappears between the two calls). Each lost race
// is some console's progress; the bound only ends an endless fight over the
// name.
constexpr int kCreateAttempts = 50;

FILE* CreatePlainCopy(const char* name) {
  for (int attempt = 0; attempt < kCreateAttempts; ++attempt) {
    // Exclusive and without following a link: the file is new and ours.
    const int fd = open(name, O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC,
                        0600);
    if (fd >= 0) {
      // From here on the copy is this open file and nothing else: it is read
      // back through it, nobody can reach it by name, and it is gone when
      // the file is closed or the process ends, however it ends.
      unlink(name);
      FILE* copy = fdopen(fd, "w+b");
      if (copy == nullptr) close(fd);
      return copy;
    }
    if (errno == EINTR) continue;
    if (errno != EEXIST) return nullptr;
    // Something stands at the name. unlink removes a link itself, never what
    // it points to, and neither opens nor waits on a FIFO or a device.
    if (unlink(name) == 0 || errno == ENOENT || errno == EINTR) continue;
    // In a sticky directory another user's file stays where it is. It may be
    // that user's console's copy, which leaves the name at once: look again
    // a little later.
    if (errno != EPERM) return nullptr;
    const timespec pause{0, 1000000};
    nanosleep(&pause, nullptr);
  }
  return nullptr;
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
