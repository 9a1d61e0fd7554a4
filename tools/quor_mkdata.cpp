// quor-mkdata: makes a dictionary data file from plain GBK text.
//
//   quor-mkdata NUMBER PLAIN-FILE [OUTPUT-FILE]
//
// Scrambles every byte of PLAIN-FILE with the key of data file NUMBER and
// writes OUTPUT-FILE (default NUMBER.quor). A plain byte that has no stored
// form under that key is refused. The data file is written under a
// temporary name beside OUTPUT-FILE and renamed over it only when complete,
// so a run that fails leaves OUTPUT-FILE as it was.
#include <sys/stat.h>
#include <sys/types.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#ifdef _WIN32
#include <io.h>
#define WIN32_LEAN_AND_MEAN
#include <windows.h>
#else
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

#ifdef _WIN32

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

std::string WriteTarget(const char* outName) { return outName; }

int CreateBeside(const std::string& target, const FileInfo&, std::string* tempName) {
  *tempName = target + ".XXXXXX";
  return mkstemp(tempName->data());  // MinGW's opens it in binary mode
}

bool SyncFile(FILE* f) { return _commit(_fileno(f)) == 0; }

// False, with a message naming `outName`, when `from` cannot replace `to`.
bool ReplaceFile(const std::string& from, const std::string& to, const char* outName) {
  // rename() refuses an existing target on Windows.
  if (MoveFileExA(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
    return true;
  fprintf(stderr, "quor-mkdata: cannot replace %s (error %lu)\n", outName, GetLastError());
  return false;
}

#else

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

bool InfoOfPath(const char* path, FileInfo* info) {
  struct stat st;
  if (stat(path, &st) == 0) {
    *info = InfoOfStat(st);
    return true;
  }
  *info = FileInfo{};
  if (errno == ENOENT) return true;
  fprintf(stderr, "quor-mkdata: cannot look at %s: %s\n", path, strerror(errno));
  return false;
}

FileInfo InfoOfStream(FILE* f) {
  struct stat st;
  return fstat(fileno(f), &st) == 0 ? InfoOfStat(st) : FileInfo{};
}

// The file that is replaced: OUTPUT itself, or the file a symbolic link
// leads to, so that the link stays and shows the new data file.
std::string WriteTarget(const char* outName) {
  struct stat st;
  if (lstat(outName, &st) != 0 || !S_ISLNK(st.st_mode)) return outName;
  char* resolved = realpath(outName, nullptr);
  if (resolved == nullptr) return outName;  // a dangling link is replaced
  std::string target = resolved;
  free(resolved);
  return target;
}

// Opens a new file beside `target` for its replacement. It gets the mode and
// owner of the file it replaces, as writing into that file did, and else the
// mode of a plain create instead of mkstemp's 0600.
int CreateBeside(const std::string& target, const FileInfo& old, std::string* tempName) {
  *tempName = target + ".XXXXXX";
  const int fd = mkstemp(tempName->data());
  if (fd < 0) return fd;
  mode_t mode;
  if (old.exists) {
    mode = old.mode;
    // Only root can give it the old owner; for anyone else it stays theirs.
    const int ignored = fchown(fd, old.owner, old.group);
    (void)ignored;
  } else {
    const mode_t mask = umask(0);
    umask(mask);
    mode = 0666 & ~mask;
  }
  if (fchmod(fd, mode) != 0) {
    const int error = errno;
    close(fd);
    remove(tempName->c_str());
    errno = error;
    return -1;
  }
  return fd;
}

bool SyncFile(FILE* f) { return fsync(fileno(f)) == 0; }

bool ReplaceFile(const std::string& from, const std::string& to, const char* outName) {
  if (rename(from.c_str(), to.c_str()) == 0) return true;
  fprintf(stderr, "quor-mkdata: cannot replace %s: %s\n", outName, strerror(errno));
  return false;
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
  const std::string target = WriteTarget(outName);
  FileInfo old;
  if (!InfoOfPath(target.c_str(), &old)) return 1;
  // Replacing a device or a FIFO by a data file is never what was meant.
  if (old.exists && !old.regular) {
    fprintf(stderr, "quor-mkdata: %s exists and is not a regular file\n", outName);
    return 2;
  }
  if (SameFile(InfoOfStream(in), old)) {
    fprintf(stderr, "quor-mkdata: %s and %s are the same file\n", inName, outName);
    return 2;
  }

  std::string tempName;
  const int fd = CreateBeside(target, old, &tempName);
  FILE* out = fd < 0 ? nullptr : fdopen(fd, "wb");
  if (out == nullptr) {
    fprintf(stderr, "quor-mkdata: cannot create %s: %s\n", outName, strerror(errno));
    if (fd >= 0) {
      close(fd);
      remove(tempName.c_str());
    }
    return 1;
  }
  const bool done = WriteScrambled(in, out, key, number, inName, outName);
  fclose(in);
  if (!(done && ReplaceFile(tempName, target, outName))) {
    remove(tempName.c_str());
    return 1;
  }
  return 0;
}
