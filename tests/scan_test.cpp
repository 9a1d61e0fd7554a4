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
#include "support.h"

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

TEST(ScanPlainCopy, SaysWhetherItReadTheCopyToItsEnd) {
  // A read that fails ends the scan: what was read before it is printed,
  // the piece it cut short is not, and the scan reports the failure,
  // unless the threshold ended the scan first.
  struct Case {
    const char* what;
    std::string bytes;
    bool failing;  // reads fail once the bytes are used up
    int threshold;
    std::string printed;
    bool complete;
  } const cases[] = {
      {"read to its end", "e1\nabc\ne2 end", false, 200, "<L>e1\n<L>e2 end", true},
      {"a read fails in a line", "e1\nabc\ne2 cut", true, 200, "<L>e1\n", false},
      {"a read fails after a line feed", "e1\ne2\n", true, 200, "<L>e1\n<L>e2\n", false},
      {"a read fails after a carriage return", "e1\ne2\r", true, 200, "<L>e1\n", false},
      {"the threshold comes first", "e1\ne2\n", true, 2, "<L>e1\n<L>e2\n", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    FILE* copy = c.failing ? FailingReader(c.bytes) : tmpfile();
    ASSERT_NE(copy, nullptr);
    if (!c.failing) {
      fwrite(c.bytes.data(), 1, c.bytes.size(), copy);
      rewind(copy);
    }
    char* printed = nullptr;
    size_t size = 0;
    FILE* out = open_memstream(&printed, &size);
    ASSERT_NE(out, nullptr);
    static CopyReader reader;
    InitCopyReader(&reader, copy);
    int count = 0;
    EXPECT_EQ(ScanPlainCopy(&reader, "e", "<L>%s", c.threshold, &count, out), c.complete);
    fclose(out);
    fclose(copy);
    EXPECT_EQ(std::string(printed, size), c.printed);
    free(printed);
  }
}

}  // namespace
