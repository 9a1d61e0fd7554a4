#include "mkdata_system.h"

#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include "temp_name.h"

// The temporary file, for the signal handler: its directory and a name in
// there, which it removes while gTempMade is set.
static int gDirFd = -1;
static char gTempName[kTempNameSize];
static volatile sig_atomic_t gTempMade = 0;

// The directory is only a place to make, rename and remove files in; it
// need not be readable.
#ifdef O_PATH
static constexpr int kDirOpenFlags = O_PATH | O_DIRECTORY | O_CLOEXEC;
#else
static constexpr int kDirOpenFlags = O_RDONLY | O_DIRECTORY | O_CLOEXEC;
#endif

bool TakeClosedStandardStreams() {
  for (int fd = 0; fd <= 2; ++fd) {
    if (fcntl(fd, F_GETFD) >= 0 || errno != EBADF) continue;
    // An open takes the lowest free number: this one, as those below it
    // are open by now.
    const int null = open("/dev/null", O_RDWR | O_NOCTTY);
    if (null == fd) continue;
    fprintf(stderr, "quor-mkdata: cannot open /dev/null: %s\n",
            null < 0 ? strerror(errno) : "it took another number");
    if (null >= 0) close(null);
    return false;
  }
  return true;
}

static FileInfo InfoOfStat(const struct stat& st) {
  FileInfo info;
  info.exists = true;
  info.regular = S_ISREG(st.st_mode);
  info.volume = st.st_dev;
  info.index = st.st_ino;
  info.mode = st.st_mode & 0777;
  info.owner = st.st_uid;
  info.group = st.st_gid;
  return info;
}

FileInfo InfoOfStream(FILE* f) {
  struct stat st;
  return fstat(fileno(f), &st) == 0 ? InfoOfStat(st) : FileInfo{};
}

static int CannotLookAt(const char* path) {
  fprintf(stderr, "quor-mkdata: cannot look at %s: %s\n", path, strerror(errno));
  return 1;
}

int CheckOutput(const char* outName, const FileInfo& input, const char* inName, Output* out) {
  SplitPath(outName, "/", out);
  struct stat st;
  if (lstat(outName, &st) != 0) return errno == ENOENT ? 0 : CannotLookAt(outName);
  const bool link = S_ISLNK(st.st_mode);
  if (link) {
    const FileInfo linkInfo = InfoOfStat(st);
    // Following the link meets the same rules as writing through it.
    if (stat(outName, &st) != 0) {
      if (errno != ENOENT) return Refused(outName, strerror(errno));
      out->checked = linkInfo;  // a dangling link is replaced itself
      return 0;
    }
  }
  // No device or FIFO is opened: that alone may do something.
  if (!S_ISREG(st.st_mode)) return NotRegular(outName);
  if (SameFile(input, InfoOfStat(st))) return SameAsInput(inName, outName);
  // The open that writing in place starts with, short of truncating: it is
  // refused for a write-protected file, another user's file, and a link
  // that the system does not follow for this user.
  const int fd = open(outName, O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return Refused(outName, strerror(errno));
  // Held open to the end, so that no other file can take its number.
  struct stat opened;
  if (fstat(fd, &opened) != 0) return CannotLookAt(outName);
  out->old = out->checked = InfoOfStat(opened);
  if (!SameFile(out->checked, InfoOfStat(st))) return Changed(outName);
  if (link) {
    // The file the link leads to is replaced, so that the link stays.
    char* resolved = realpath(outName, nullptr);
    if (resolved == nullptr) return CannotLookAt(outName);
    SplitPath(resolved, "/", out);
    free(resolved);
  }
  return 0;
}

// The signals that end the tool by default and come from outside it rather
// than from a fault of its own: those that sort(1) removes its temporary
// files for, USR1 and USR2, and where the system has them PWR, STKFLT and
// the real-time signals. (SIGIO is caught as SIGPOLL: where there is no
// SIGPOLL, SIGIO is ignored by default.)
static const sigset_t& EndSignals() {
  static const sigset_t set = [] {
    sigset_t s;
    sigemptyset(&s);
    for (int signo : {SIGALRM, SIGHUP, SIGINT, SIGPIPE, SIGQUIT, SIGTERM, SIGPROF, SIGVTALRM,
                      SIGXCPU, SIGUSR1, SIGUSR2})
      sigaddset(&s, signo);
#ifdef SIGPOLL
    sigaddset(&s, SIGPOLL);
#endif
#ifdef SIGPWR
    sigaddset(&s, SIGPWR);
#endif
#ifdef SIGSTKFLT
    sigaddset(&s, SIGSTKFLT);
#endif
#ifdef SIGRTMIN
    for (int signo = SIGRTMIN; signo <= SIGRTMAX; ++signo) sigaddset(&s, signo);
#endif
    return s;
  }();
  return set;
}

// Removes the temporary file and ends the tool by `signo` as if it had not
// been caught. Only calls that are safe in a signal handler.
static void RemoveTempAndEnd(int signo) {
  if (gTempMade) unlinkat(gDirFd, gTempName, 0);
  gTempMade = 0;
  signal(signo, SIG_DFL);
  // The handler runs with `signo` blocked: unblocked, it ends the tool at
  // once, before any other end signal that waits.
  sigset_t self;
  sigemptyset(&self);
  sigaddset(&self, signo);
  sigprocmask(SIG_UNBLOCK, &self, nullptr);
  raise(signo);
}

void CatchEndSignals() {
  // Beyond a file-size limit a write would kill the tool and leave its
  // temporary file; ignored, it fails like a write to a full disk.
  signal(SIGXFSZ, SIG_IGN);
  struct sigaction action {};
  action.sa_handler = RemoveTempAndEnd;
  action.sa_mask = EndSignals();  // one at a time
  for (int signo = 1; signo < NSIG; ++signo) {
    struct sigaction was;
    // Only what would end the tool now is caught: a signal ignored from
    // the start (nohup, a background job) stays ignored, and one that the
    // runtime handles (a profiler) stays its.
    if (sigismember(&action.sa_mask, signo) == 1 && sigaction(signo, nullptr, &was) == 0 &&
        was.sa_handler == SIG_DFL)
      sigaction(signo, &action, nullptr);
  }
}

// Holds the end signals back while the temporary file is made, renamed or
// removed, so that the handler never sees it half done.
static sigset_t gSignalsBefore;
static void HoldEndSignals() { sigprocmask(SIG_BLOCK, &EndSignals(), &gSignalsBefore); }
static void ReleaseEndSignals() { sigprocmask(SIG_SETMASK, &gSignalsBefore, nullptr); }

void RemoveTemp() {
  HoldEndSignals();
  if (gTempMade) unlinkat(gDirFd, gTempName, 0);
  gTempMade = 0;
  ReleaseEndSignals();
}

FILE* CreateTemp(const Output& out, const char* outName) {
  gDirFd = open(out.dir.empty() ? "." : out.dir.c_str(), kDirOpenFlags);
  if (gDirFd < 0) {
    NoTempFile(out.dir, strerror(errno));
    return nullptr;
  }
  unsigned long long state = TempSeed(static_cast<unsigned long long>(getpid()));
  int fd = -1;
  HoldEndSignals();
  errno = EEXIST;
  for (int i = 0; i < kTempTries && fd < 0 && errno == EEXIST; ++i) {
    NextTempName(&state, gTempName);
    fd = openat(gDirFd, gTempName, O_WRONLY | O_CREAT | O_EXCL | O_NOCTTY | O_CLOEXEC, 0600);
  }
  if (fd >= 0) gTempMade = 1;
  const int error = errno;
  ReleaseEndSignals();
  if (fd < 0) {
    NoTempFile(out.dir, strerror(error));
    return nullptr;
  }
  // The mode and owner of the file it replaces, as writing into that file
  // kept them, else the mode of a plain create instead of 0600.
  mode_t mode;
  if (out.old.exists) {
    mode = out.old.mode;
    // Only root can give it the old owner; for anyone else it stays theirs.
    const int ignored = fchown(fd, out.old.owner, out.old.group);
    (void)ignored;
  } else {
    const mode_t mask = umask(0);
    umask(mask);
    mode = 0666 & ~mask;
  }
  if (fchmod(fd, mode) != 0) {
    NoTempFile(out.dir, strerror(errno));
    close(fd);
    RemoveTemp();
    return nullptr;
  }
  FILE* file = fdopen(fd, "wb");
  if (file == nullptr) {
    fprintf(stderr, "quor-mkdata: writing %s failed: %s\n", outName, strerror(errno));
    close(fd);
    RemoveTemp();
  }
  return file;
}

bool SyncFile(FILE* f) { return fsync(fileno(f)) == 0; }

int ReplaceOutput(const Output& out, const char* outName) {
  HoldEndSignals();
  struct stat st;
  int status = 0;
  const bool there = fstatat(gDirFd, out.base.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0;
  if (!there && errno != ENOENT) {
    status = CannotLookAt(outName);
  } else if (there ? !SameFile(InfoOfStat(st), out.checked) : out.checked.exists) {
    status = Changed(outName);
  } else if (renameat(gDirFd, gTempName, gDirFd, out.base.c_str()) == 0) {
    gTempMade = 0;
  } else {
    fprintf(stderr, "quor-mkdata: cannot replace %s: %s\n", outName, strerror(errno));
    status = 1;
  }
  ReleaseEndSignals();
  if (status != 0) RemoveTemp();
  return status;
}
