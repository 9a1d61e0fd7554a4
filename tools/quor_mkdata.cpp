// quor-mkdata: makes a dictionary data file from plain GBK text.
//
//   quor-mkdata NUMBER PLAIN-FILE [OUTPUT-FILE]
//
// Scrambles every byte of PLAIN-FILE with the key of data file NUMBER and
// writes OUTPUT-FILE (default NUMBER.quor). A plain byte that has no stored
// form under that key is refused.
//
// OUTPUT-FILE is replaced only where writing into it would be allowed: an
// existing one is first opened for writing, neither truncated nor created,
// and a refusal of that open refuses the run. The data file is written under
// a short temporary name in the directory of the file it replaces (the file
// that a symbolic link leads to) and renamed over that file only when
// complete, and only while it is still the file that was checked. A run that
// fails or is interrupted leaves OUTPUT-FILE as it was and no temporary file.
#include <sys/stat.h>
#include <sys/types.h>

#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#define WIN32_LEAN_AND_MEAN
#include <windows.h>
#else
#include <fcntl.h>
#include <unistd.h>
#endif

#include "scramble.h"
#include "tables.h"

namespace {

// What the checks before writing need to know of a file.
struct FileInfo {
  bool exists = false;
  bool regular = false;
  unsigned long long volume = 0, index = 0;  // the same pair: the same file
  unsigned mode = 0;                         // permission bits (POSIX)
  long owner = -1, group = -1;               // (POSIX)
};

bool SameFile(const FileInfo& a, const FileInfo& b) {
  return a.exists && b.exists && a.volume == b.volume && a.index == b.index;
}

// The file that the data file replaces, once checked.
struct Output {
  std::string dir;    // its directory: "" the current one, else ending in a separator
  std::string base;   // its name in there
  FileInfo old;       // its mode and owner go to the data file; none: a new file
  FileInfo checked;   // what the rename must still replace; none: nothing
};

// Splits `path` into the directory part (with its separator) and the name.
void SplitPath(const std::string& path, const char* separators, Output* out) {
  const size_t cut = path.find_last_of(separators);
  out->dir = cut == std::string::npos ? "" : path.substr(0, cut + 1);
  out->base = cut == std::string::npos ? path : path.substr(cut + 1);
}

// The directory `dir` (see Output) as a message names it.
std::string DirForMessage(const std::string& dir) {
  if (dir.empty()) return ".";
  if (dir.size() > 1 && dir[dir.size() - 2] != ':') return dir.substr(0, dir.size() - 1);
  return dir;
}

// The temporary file is kTempStem and six letters, short in any directory.
constexpr char kTempStem[] = ".quor-mkdata-";
constexpr size_t kTempNameSize = sizeof kTempStem + 6;  // with the NUL
constexpr int kTempTries = 100;

// A start for the temporary names, different in every run.
unsigned long long TempSeed(unsigned long long process) {
  int local = 0;
  return static_cast<unsigned long long>(time(nullptr)) ^ process << 32 ^
         static_cast<unsigned long long>(clock()) << 16 ^ reinterpret_cast<uintptr_t>(&local);
}

// Writes the next temporary name into `name` (kTempNameSize bytes).
void NextTempName(unsigned long long* state, char* name) {
  static const char kLetters[] = "abcdefghijklmnopqrstuvwxyz0123456789";
  *state = *state * 6364136223846793005ULL + 1442695040888963407ULL;
  unsigned long long bits = *state >> 20;
  memcpy(name, kTempStem, sizeof kTempStem - 1);
  for (size_t i = sizeof kTempStem - 1; i + 1 < kTempNameSize; ++i, bits /= 36)
    name[i] = kLetters[bits % 36];
  name[kTempNameSize - 1] = '\0';
}

void NoTempFile(const std::string& dir, const char* reason) {
  fprintf(stderr,
          "quor-mkdata: cannot create a temporary file in directory %s: %s; "
          "quor-mkdata must be able to write there\n",
          DirForMessage(dir).c_str(), reason);
}

int Refused(const char* outName, const char* reason) {
  fprintf(stderr, "quor-mkdata: %s may not be written: %s\n", outName, reason);
  return 2;
}

int NotRegular(const char* outName) {
  // Replacing a device or a FIFO by a data file is never what was meant.
  fprintf(stderr, "quor-mkdata: %s exists and is not a regular file\n", outName);
  return 2;
}

int SameAsInput(const char* inName, const char* outName) {
  fprintf(stderr, "quor-mkdata: %s and %s are the same file\n", inName, outName);
  return 2;
}

int Changed(const char* outName) {
  fprintf(stderr, "quor-mkdata: %s changed meanwhile; it is left as it is\n", outName);
  return 2;
}

#ifdef _WIN32

// The temporary file, for the console control handler, which runs on a
// thread of its own: set before gTempMade, and not changed while it is.
std::string gTempPath;
volatile LONG gTempMade = 0;

FileInfo InfoOfHandle(HANDLE h) {
  FileInfo info;
  info.exists = true;
  BY_HANDLE_FILE_INFORMATION data;
  // Consoles, pipes and NUL are no disk files; neither is a directory.
  if (GetFileType(h) != FILE_TYPE_DISK || !GetFileInformationByHandle(h, &data)) return info;
  info.regular = (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
  info.volume = data.dwVolumeSerialNumber;
  info.index = static_cast<unsigned long long>(data.nFileIndexHigh) << 32 | data.nFileIndexLow;
  return info;
}

// False, with a message, when `path` cannot be looked at.
bool InfoOfPath(const char* path, FileInfo* info) {
  // No access asked for, and backup semantics, so that any file opens,
  // a directory too.
  HANDLE h = CreateFileA(path, 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                         nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (h == INVALID_HANDLE_VALUE) {
    const DWORD error = GetLastError();
    *info = FileInfo{};
    if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND) return true;
    fprintf(stderr, "quor-mkdata: cannot open %s (error %lu)\n", path, error);
    return false;
  }
  *info = InfoOfHandle(h);
  CloseHandle(h);
  return true;
}

FileInfo InfoOfStream(FILE* f) {
  return InfoOfHandle(reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(f))));
}

std::string ErrorText(DWORD error) { return "error " + std::to_string(error); }

// Checks OUTPUT as writing into it would be checked. 0 when it may be
// replaced, else the exit status, after a message.
int CheckOutput(const char* outName, const FileInfo& input, const char* inName, Output* out) {
  // A symbolic link is replaced itself, as MoveFileEx does.
  SplitPath(outName, "/\\:", out);
  if (!InfoOfPath(outName, &out->old)) return 1;
  if (!out->old.exists) return 0;
  if (!out->old.regular) return NotRegular(outName);
  if (SameFile(input, out->old)) return SameAsInput(inName, outName);
  // A read-only file, or one whose access list denies writing, does not open.
  HANDLE h = CreateFileA(outName, GENERIC_WRITE,
                         FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                         OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) return Refused(outName, ErrorText(GetLastError()).c_str());
  // Not held open: a file that is open cannot be replaced.
  out->checked = InfoOfHandle(h);
  CloseHandle(h);
  return SameFile(out->checked, out->old) ? 0 : Changed(outName);
}

// Ctrl-C, Ctrl-Break and closing the console end the tool as ever, and the
// temporary file goes: it is open for deletion by others, so it is deleted
// once the tool's handle on it closes at its end.
BOOL WINAPI RemoveTempOnEnd(DWORD) {
  if (gTempMade) DeleteFileA(gTempPath.c_str());
  return FALSE;
}

void CatchEndSignals() { SetConsoleCtrlHandler(RemoveTempOnEnd, TRUE); }

void RemoveTemp() {
  if (gTempMade) DeleteFileA(gTempPath.c_str());
  InterlockedExchange(&gTempMade, 0);
}

// Opens a new file in the directory of `out` for its replacement, or
// returns -1 after a message.
int CreateTemp(const Output& out) {
  unsigned long long state = TempSeed(GetCurrentProcessId());
  DWORD error = ERROR_FILE_EXISTS;
  for (int i = 0; i < kTempTries && error == ERROR_FILE_EXISTS; ++i) {
    char name[kTempNameSize];
    NextTempName(&state, name);
    gTempPath = out.dir + name;
    HANDLE h = CreateFileA(gTempPath.c_str(), GENERIC_WRITE, FILE_SHARE_DELETE, nullptr,
                           CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
      error = GetLastError();
      continue;
    }
    InterlockedExchange(&gTempMade, 1);
    const int fd = _open_osfhandle(reinterpret_cast<intptr_t>(h), _O_WRONLY | _O_BINARY);
    if (fd >= 0) return fd;
    CloseHandle(h);
    RemoveTemp();
    NoTempFile(out.dir, strerror(errno));
    return -1;
  }
  NoTempFile(out.dir, ErrorText(error).c_str());
  return -1;
}

bool SyncFile(FILE* f) { return _commit(_fileno(f)) == 0; }

// Renames the closed temporary file over the file of `out`. 0, or the exit
// status after a message; the temporary file is gone either way.
int ReplaceOutput(const Output& out, const char* outName) {
  FileInfo now;
  int status = 0;
  if (!InfoOfPath(outName, &now)) {
    status = 1;
  } else if (out.checked.exists ? !SameFile(now, out.checked) : now.exists) {
    status = Changed(outName);
  } else if (MoveFileExA(gTempPath.c_str(), outName,
                         MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
    // rename() refuses an existing target on Windows.
    InterlockedExchange(&gTempMade, 0);
    return 0;
  } else {
    fprintf(stderr, "quor-mkdata: cannot replace %s (error %lu)\n", outName, GetLastError());
    status = 1;
  }
  RemoveTemp();
  return status;
}

#else

// The temporary file, for the signal handlers: its directory and a name in
// there, which they remove while gTempMade is set.
int gDirFd = -1;
char gTempName[kTempNameSize];
volatile sig_atomic_t gTempMade = 0;

constexpr int kEndSignals[] = {SIGINT, SIGTERM, SIGHUP};

// The directory is only a place to make, rename and remove files in; it
// need not be readable.
#ifdef O_PATH
constexpr int kDirOpenFlags = O_PATH | O_DIRECTORY | O_CLOEXEC;
#else
constexpr int kDirOpenFlags = O_RDONLY | O_DIRECTORY | O_CLOEXEC;
#endif

FileInfo InfoOfStat(const struct stat& st) {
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

int CannotLookAt(const char* path) {
  fprintf(stderr, "quor-mkdata: cannot look at %s: %s\n", path, strerror(errno));
  return 1;
}

// Checks OUTPUT as writing into it would be checked. 0 when it may be
// replaced, else the exit status, after a message.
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

// Removes the temporary file and ends the tool by `signo` as if not caught.
void RemoveTempAndEnd(int signo) {
  if (gTempMade) unlinkat(gDirFd, gTempName, 0);
  signal(signo, SIG_DFL);
  raise(signo);  // delivered when the handler returns
}

void CatchEndSignals() {
  struct sigaction action {};
  action.sa_handler = RemoveTempAndEnd;
  sigemptyset(&action.sa_mask);
  for (int signo : kEndSignals) sigaddset(&action.sa_mask, signo);
  for (int signo : kEndSignals) {
    struct sigaction was;
    // A signal ignored from the start (nohup, a background job) stays so.
    if (sigaction(signo, nullptr, &was) == 0 && was.sa_handler != SIG_IGN)
      sigaction(signo, &action, nullptr);
  }
}

// Holds the end signals back while the temporary file is made or renamed,
// so that a handler never sees it half done.
sigset_t gSignalsBefore;
void HoldEndSignals() {
  sigset_t set;
  sigemptyset(&set);
  for (int signo : kEndSignals) sigaddset(&set, signo);
  sigprocmask(SIG_BLOCK, &set, &gSignalsBefore);
}
void ReleaseEndSignals() { sigprocmask(SIG_SETMASK, &gSignalsBefore, nullptr); }

void RemoveTemp() {
  HoldEndSignals();
  if (gTempMade) unlinkat(gDirFd, gTempName, 0);
  gTempMade = 0;
  ReleaseEndSignals();
}

// Opens a new file in the directory of `out` for its replacement, or
// returns -1 after a message. It gets the mode and owner of the file it
// replaces, as writing into that file did, and else the mode of a plain
// create instead of 0600.
int CreateTemp(const Output& out) {
  gDirFd = open(out.dir.empty() ? "." : out.dir.c_str(), kDirOpenFlags);
  if (gDirFd < 0) {
    NoTempFile(out.dir, strerror(errno));
    return -1;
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
    return -1;
  }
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
    return -1;
  }
  return fd;
}

bool SyncFile(FILE* f) { return fsync(fileno(f)) == 0; }

// Renames the closed temporary file over the file of `out`, if that is still
// the file that was checked. 0, or the exit status after a message; the
// temporary file is gone either way.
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

#endif

// Scrambles `in` into `out` and closes `out`. False, with a message, when a
// byte cannot be stored, `in` cannot be read or `out` cannot be written.
bool WriteScrambled(FILE* in, FILE* out, ScrambleKey key, long number, const char* inName,
                    const char* outName) {
  long offset = 0;
  for (int c; (c = getc(in)) != EOF; ++offset) {
    const int stored = ScrambleByte(static_cast<unsigned char>(c), key);
    if (stored < 0) {
      fprintf(stderr,
              "quor-mkdata: %s: byte 0x%02X at offset %ld cannot be stored "
              "with the key of data file %ld\n",
              inName, c, offset, number);
      fclose(out);
      return false;
    }
    if (putc(stored, out) == EOF) break;
  }
  if (ferror(in)) {
    fprintf(stderr, "quor-mkdata: cannot read %s: %s\n", inName, strerror(errno));
    fclose(out);
    return false;
  }
  // A write error may show only at the flush, the sync (a network file
  // system) or the close.
  int error = 0;
  if (ferror(out) || fflush(out) != 0 || !SyncFile(out)) error = errno != 0 ? errno : EIO;
  if (fclose(out) != 0 && error == 0) error = errno;
  if (error != 0) {
    fprintf(stderr, "quor-mkdata: writing %s failed: %s\n", outName, strerror(error));
    return false;
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3 || argc > 4) {
    fprintf(stderr, "usage: quor-mkdata NUMBER PLAIN-FILE [OUTPUT-FILE]\n");
    return 2;
  }
  char* end = nullptr;
  const long number = strtol(argv[1], &end, 10);
  if (*argv[1] == '\0' || *end != '\0' || !IsDataFileNumber(static_cast<int>(number)) ||
      !HasScrambleKey(static_cast<int>(number))) {
    fprintf(stderr, "quor-mkdata: %s is not a data-file number (0, 2-31, 101-104)\n",
            argv[1]);
    return 2;
  }
  const ScrambleKey key = FindScrambleKey(static_cast<int>(number));
  char defaultName[32];
  snprintf(defaultName, sizeof defaultName, "%ld.quor", number);
  const char* inName = argv[2];
  const char* outName = argc == 4 ? argv[3] : defaultName;
#ifdef SIGXFSZ
  // Beyond a file-size limit a write would kill the tool and leave its
  // temporary file; ignored, it fails like a write to a full disk.
  signal(SIGXFSZ, SIG_IGN);
#endif

  FILE* in = fopen(inName, "rb");
  if (in == nullptr) {
    fprintf(stderr, "quor-mkdata: cannot read %s: %s\n", inName, strerror(errno));
    return 1;
  }
  Output output;
  const int refused = CheckOutput(outName, InfoOfStream(in), inName, &output);
  if (refused != 0) return refused;

  CatchEndSignals();
  const int fd = CreateTemp(output);
  if (fd < 0) return 1;
  FILE* out = fdopen(fd, "wb");
  if (out == nullptr) {
    fprintf(stderr, "quor-mkdata: writing %s failed: %s\n", outName, strerror(errno));
    close(fd);
    RemoveTemp();
    return 1;
  }
  const bool done = WriteScrambled(in, out, key, number, inName, outName);
  fclose(in);
  if (!done) {
    RemoveTemp();
    return 1;
  }
  return ReplaceOutput(output, outName);
}
