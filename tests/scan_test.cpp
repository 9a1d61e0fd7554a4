// The scan's output: on a terminal every printed piece is on screen when the
// scan returns, also one without a line feed; elsewhere output stays in the
// stream's buffer until it is flushed.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <termios.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include "piece_reader.h"
#include "search_step.h"

namespace {

// What arrives at `fd` within `ms` milliseconds, up to `want` bytes.
std::string Arrived(int fd, size_t want, int ms) {
  std::string got;
  pollfd p{fd, POLLIN, 0};
  char buf[512];
  while (got.size() < want && poll(&p, 1, ms) > 0) {
    const ssize_t n = read(fd, buf, sizeof buf);
    if (n <= 0) break;
    got.append(buf, static_cast<size_t>(n));
  }
  return got;
}

// Scans `plain` for "e" with the label "<L>%s", writing to `out`.
void Scan(const std::string& plain, FILE* out) {
  FILE* copy = tmpfile();
  ASSERT_NE(copy, nullptr);
  fwrite(plain.data(), 1, plain.size(), copy);
  rewind(copy);
  static CopyReader reader;  // 64 KiB: too big for a test's stack frame
  InitCopyReader(&reader, copy);
  int count = 0;
  ScanPlainCopy(&reader, "e", "<L>%s", 200, &count, out);
  fclose(copy);
}

TEST(ScanPlainCopy, PutsPiecesWithoutLineFeedOnATerminalAtOnce) {
  // A last line without a line feed, and a piece cut short by a zero byte.
  const std::string plain = std::string("abc\ntwo e\nthree\0 hidden\n", 24) + "the end";
  const std::string printed = "<L>two e\n<L>three<L>the end";
  for (const bool terminal : {true, false}) {
    SCOPED_TRACE(terminal ? "a terminal" : "a pipe");
    int readFd = -1, writeFd = -1;
    if (terminal) {
      readFd = posix_openpt(O_RDWR | O_NOCTTY);
      ASSERT_GE(readFd, 0);
      ASSERT_EQ(grantpt(readFd), 0);
      ASSERT_EQ(unlockpt(readFd), 0);
      writeFd = open(ptsname(readFd), O_RDWR | O_NOCTTY);
      ASSERT_GE(writeFd, 0);
      termios raw;  // no line-end translation on the way
      ASSERT_EQ(tcgetattr(writeFd, &raw), 0);
      cfmakeraw(&raw);
      ASSERT_EQ(tcsetattr(writeFd, TCSANOW, &raw), 0);
    } else {
      int fds[2];
      ASSERT_EQ(pipe(fds), 0);
      readFd = fds[0];
      writeFd = fds[1];
    }
    FILE* out = fdopen(writeFd, "w");
    ASSERT_NE(out, nullptr);
    Scan(plain, out);
    EXPECT_EQ(Arrived(readFd, printed.size(), terminal ? 2000 : 100), terminal ? printed : "");
    fclose(out);
    close(readFd);
  }
}

}  // namespace
