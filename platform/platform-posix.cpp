#include "platform.h"

#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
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

PlainCopyLock LockPlainCopy(const char* /*plainCopyName*/) {
  // Both plain-copy names lie in the current directory here. The lock is
  // taken on the directory itself: no lock file to leave behind, and the
  // system drops it when a console dies.
  PlainCopyLock lock{false, -1};
  const int dir = open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir < 0) return lock;
  int taken;
  do taken = flock(dir, LOCK_EX);
  while (taken != 0 && errno == EINTR);
  if (taken != 0) {
    close(dir);
    return lock;
  }
  lock.held = true;
  lock.handle = dir;
  return lock;
}

void UnlockPlainCopy(PlainCopyLock lock) {
  if (lock.held) close(static_cast<int>(lock.handle));  // releases the flock
}

void ClearConsole(FILE* out) {
  fflush(out);
  // Piped or redirected output stays free of escape sequences.
  if (!isatty(fileno(out))) return;
  // Home, clear the screen, clear the scrollback: what "cls" leaves behind.
  fputs("\033[H\033[2J\033[3J", out);
  fflush(out);
}
