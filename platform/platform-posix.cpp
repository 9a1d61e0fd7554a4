#include "platform.h"

#include <time.h>
#include <unistd.h>

void PlatformInitConsole() {}

uint32_t TickCountMs() {
  timespec now;
  clock_gettime(CLOCK_MONOTONIC, &now);
  uint64_t ms = static_cast<uint64_t>(now.tv_sec) * 1000u +
                static_cast<uint64_t>(now.tv_nsec) / 1000000u;
  return static_cast<uint32_t>(ms);  // wraps like a 32-bit tick counter
}

void ClearConsole(FILE* out) {
  fflush(out);
  // Piped or redirected output stays free of escape sequences.
  if (!isatty(fileno(out))) return;
  // Home, clear the screen, clear the scrollback: what "cls" leaves behind.
  fputs("\033[H\033[2J\033[3J", out);
  fflush(out);
}
