#include "mkdata_system.h"

#include <acl/libacl.h>
#include <attr/error_context.h>
#include <attr/libattr.h>
#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <signal.h>
#include <stdarg.h>
#include <stdlib.h>
#include <string.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "temp_name.h"

// The file that the data file replaces, opened for writing by CheckOutput
// and held open to the end: what it has goes to the data file.
static int gOldFd = -1;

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

// A stand-in for the closed standard stream `fd`, opened at the lowest
// free number: `fd`, as those below it are open by now. For input, a
// socket connected to nothing: a read fails at once, and /dev/stdin, which
// opens the stream anew by name, cannot be opened (the null device opened
// write-only would read as empty there). Where no socket can be made, the
// null device opened write-only. For output, the null device opened
// read-only: a write fails quietly.
static int OpenStandIn(int fd) {
  if (fd == STDIN_FILENO) {
    const int socketFd = socket(AF_UNIX, SOCK_STREAM, 0);
    if (socketFd >= 0) return socketFd;
  }
  return open("/dev/null", (fd == STDIN_FILENO ? O_WRONLY : O_RDONLY) | O_NOCTTY);
}

bool TakeClosedStandardStreams() {
  for (int fd = 0; fd <= 2; ++fd) {
    if (fcntl(fd, F_GETFD) >= 0 || errno != EBADF) continue;
    const int standIn = OpenStandIn(fd);
    if (standIn == fd) continue;
    fprintf(stderr, "quor-mkdata: cannot open /dev/null: %s\n",
            standIn < 0 ? strerror(errno) : "it took another number");
    if (standIn >= 0) close(standIn);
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
  info.owner = st.st_uid;
  info.group = st.st_gid;
  return info;
}

FileInfo InfoOfStream(FILE* f) {
  struct stat st;
  return fstat(fileno(f), &st) == 0 ? InfoOfStat(st) : FileInfo{};
}

// True when `error`, met opening or looking at OUTPUT-FILE, refuses what
// the user asked rather than reporting a failure of the system.
static bool Denied(int error) {
  return error == EACCES || error == EPERM || error == EROFS || error == ETXTBSY;
}

// The message and status for `error`, met on `what` (OUTPUT-FILE or where
// it leads): a refusal, or a failure of the system.
static int CannotUse(const char* what, int error) {
  return Denied(error) ? Refused(what, strerror(error)) : CannotOpen(what, strerror(error));
}

// How many symbolic links a path may pass, as Linux counts them.
constexpr int kMaxLinks = 40;

// Sets out->dir and out->base to the name that the symbolic link `outName`
// leads to through any further links, where nothing is yet: the data file
// is made there, as writing through the link would make it, and the link
// stays. 0, or the status after a message.
static int FollowToNothing(const char* outName, Output* out) {
  std::string at = outName;
  for (int links = 0;; ++links) {
    struct stat st;
    if (lstat(at.c_str(), &st) != 0) {
      if (errno == ENOENT) break;
      return CannotUse(at.c_str(), errno);
    }
    if (!S_ISLNK(st.st_mode)) return Changed(outName);  // something is there by now
    if (links == kMaxLinks) return CannotUse(outName, ELOOP);
    char target[PATH_MAX];
    const ssize_t size = readlink(at.c_str(), target, sizeof target);
    if (size < 0) return CannotUse(at.c_str(), errno);
    if (size == sizeof target) return CannotUse(at.c_str(), ENAMETOOLONG);
    // A relative target is relative to the link's directory.
    SplitPath(at, "/", out);
    at = (target[0] == '/' ? std::string() : out->dir) + std::string(target, size);
  }
  SplitPath(at, "/", out);
  // Its directory must be there: a link to a stick that is not mounted
  // does not leave its data file on this disk.
  struct stat dir;
  int error = 0;
  if (out->base.empty()) {
    error = EISDIR;
  } else if (stat(out->dir.empty() ? "." : out->dir.c_str(), &dir) != 0) {
    error = errno;
  }
  if (error == 0) return 0;
  fprintf(stderr, "quor-mkdata: %s leads to %s: %s\n", outName, at.c_str(), strerror(error));
  return 1;
}

int CheckOutput(const char* outName, const FileInfo& input, const char* inName, Output* out) {
  SplitPath(outName, "/", out);
  struct stat st;
  if (lstat(outName, &st) != 0) return errno == ENOENT ? 0 : CannotUse(outName, errno);
  const bool link = S_ISLNK(st.st_mode);
  // Following the link meets the same rules as writing through it.
  if (link && stat(outName, &st) != 0)
    return errno == ENOENT ? FollowToNothing(outName, out) : CannotUse(outName, errno);
  // No device or FIFO is opened: that alone may do something.
  if (!S_ISREG(st.st_mode)) return NotRegular(outName);
  if (SameFile(input, InfoOfStat(st))) return SameAsInput(inName, outName);
  // The open that writing in place starts with, short of truncating: it is
  // refused for a write-protected file, another user's file, and a link
  // that the system does not follow for this user.
  gOldFd = open(outName, O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (gOldFd < 0) return CannotUse(outName, errno);
  struct stat opened;
  if (fstat(gOldFd, &opened) != 0) return CannotUse(outName, errno);
  out->old = out->checked = InfoOfStat(opened);
  if (!SameFile(out->checked, InfoOfStat(st))) return Changed(outName);
  if (link) {
    // The file the link leads to is replaced, so that the link stays.
    char* resolved = realpath(outName, nullptr);
    if (resolved == nullptr) return CannotUse(outName, errno);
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
    NoTempFile(out.dir, strerror(errno), Denied(errno));
    return nullptr;
  }
  // A new output is created as writing would create it (the umask, or the
  // directory's default ACL); a replacement is private until CarryOver
  // gives it what the old file has.
  const mode_t mode = out.old.exists ? 0600 : 0666;
  unsigned long long state = TempSeed(static_cast<unsigned long long>(getpid()));
  int fd = -1;
  HoldEndSignals();
  errno = EEXIST;
  for (int i = 0; i < kTempTries && fd < 0 && errno == EEXIST; ++i) {
    NextTempName(&state, gTempName);
    fd = openat(gDirFd, gTempName, O_WRONLY | O_CREAT | O_EXCL | O_NOCTTY | O_CLOEXEC, mode);
  }
  if (fd >= 0) gTempMade = 1;
  const int error = errno;
  ReleaseEndSignals();
  if (fd < 0) {
    NoTempFile(out.dir, strerror(error), Denied(error));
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

// What libacl and libattr report to: which part of the old file is at
// stake, and whether they said why they failed.
struct CarryContext {
  error_context base;  // first, so that the libraries' pointer is this one's
  const char* outName;
  const char* what;
  bool reported;
};

static void ReportCarryFailure(error_context* context, const char* format, ...)
    __attribute__((format(printf, 2, 3)));

static void ReportCarryFailure(error_context* context, const char* format, ...) {
  const int error = errno;
  CarryContext* carry = reinterpret_cast<CarryContext*>(context);
  char text[512];
  va_list args;
  va_start(args, format);
  vsnprintf(text, sizeof text, format, args);
  va_end(args);
  fprintf(stderr,
          "quor-mkdata: %s is left as it was, as the new data file cannot keep %s: %s%s%s\n",
          carry->outName, carry->what, text, *text != '\0' ? ": " : "", strerror(error));
  carry->reported = true;
}

bool CarryOver(FILE* f, const Output& out, const char* outName) {
  // A new file keeps what it was created with.
  if (!out.old.exists) return true;
  const int fd = fileno(f);
  // Only root may give a file away; a member of the old group may still
  // give it that group. Otherwise the file is the user's, as the README
  // says: no error.
  if (fchown(fd, out.old.owner, out.old.group) != 0) {
    const int ignored = fchown(fd, static_cast<uid_t>(-1), out.old.group);
    (void)ignored;
  }
  // Its mode and ACL; then every extended attribute that libattr's rules
  // (/etc/xattr.conf) do not keep apart, such as the ACL itself.
  CarryContext context{{ReportCarryFailure, nullptr, nullptr}, outName, "its mode and ACL",
                       false};
  bool kept = perm_copy_fd(outName, gOldFd, outName, fd, &context.base) == 0;
  if (kept) {
    context.what = "its extended attributes";
    kept = attr_copy_fd(outName, gOldFd, outName, fd, nullptr, &context.base) == 0;
  }
  if (!kept && !context.reported) ReportCarryFailure(&context.base, "%s", "");
  return kept;
}

bool SyncFile(FILE* f) { return fsync(fileno(f)) == 0; }

int ReplaceOutput(const Output& out, const char* outName) {
  HoldEndSignals();
  struct stat st;
  int status = 0;
  const bool there = fstatat(gDirFd, out.base.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0;
  if (!there && errno != ENOENT) {
    status = CannotUse(outName, errno);
  } else if (there ? !SameFile(InfoOfStat(st), out.checked) : out.checked.exists) {
    status = Changed(outName);
  } else if (renameat(gDirFd, gTempName, gDirFd, out.base.c_str()) == 0) {
    gTempMade = 0;
  } else {
    // Refused, for one, in a sticky directory to all but the owners of the
    // file and of the directory.
    const int error = errno;
    fprintf(stderr, "quor-mkdata: cannot replace %s: %s\n", outName, strerror(error));
    status = Denied(error) ? 2 : 1;
  }
  ReleaseEndSignals();
  if (status != 0) RemoveTemp();
  return status;
}
