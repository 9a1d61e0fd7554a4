#include "mkdata_system.h"

#include <errno.h>
#include <fcntl.h>
#include <io.h>
#include <stdint.h>
#include <string.h>

#include <string>

#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include "temp_name.h"

// The temporary file, for the console control handler, which runs on a
// thread of its own: set before gTempMade, and not changed while it is.
static std::string gTempPath;
static volatile LONG gTempMade = 0;

bool TakeClosedStandardStreams() {
  for (int fd = 0; fd <= 2; ++fd) {
    // The runtime keeps 0, 1 and 2 for the standard streams even when one
    // comes without a handle (-1, or -2: no console), so no file opened
    // later takes its number. NUL goes there all the same, so that every
    // standard stream has a handle, as on POSIX: opened for writing only
    // as input, so that reading it fails rather than meeting an end, and
    // for reading only as output, so that writing to it fails quietly.
    const intptr_t handle = _get_osfhandle(fd);
    if (handle != -1 && handle != -2) continue;
    const int null = _open("NUL", (fd == 0 ? _O_WRONLY : _O_RDONLY) | _O_BINARY);
    const bool taken = null >= 0 && _dup2(null, fd) == 0;
    const int error = errno;
    if (null >= 0) _close(null);
    if (!taken) {
      fprintf(stderr, "quor-mkdata: cannot open NUL: %s\n", strerror(error));
      return false;
    }
  }
  return true;
}

static std::string ErrorText(DWORD error) { return "error " + std::to_string(error); }

// True when `error`, met opening or replacing OUTPUT-FILE, refuses what the
// user asked rather than reporting a failure of the system.
static bool Denied(DWORD error) {
  return error == ERROR_ACCESS_DENIED || error == ERROR_WRITE_PROTECT;
}

// The message and status for `error`, met on OUTPUT-FILE `outName`: a
// refusal, or a failure of the system.
static int CannotUse(const char* outName, DWORD error) {
  return Denied(error) ? Refused(outName, ErrorText(error).c_str())
                       : CannotOpen(outName, ErrorText(error).c_str());
}

static FileInfo InfoOfHandle(HANDLE h) {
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

// Sets `info` to what `path` names, if anything. 0, or the error met when
// it cannot be looked at.
static DWORD InfoOfPath(const char* path, FileInfo* info) {
  *info = FileInfo{};
  // No access asked for, and backup semantics, so that any file opens,
  // a directory too.
  HANDLE h = CreateFileA(path, 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                         nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (h == INVALID_HANDLE_VALUE) {
    const DWORD error = GetLastError();
    return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND ? 0 : error;
  }
  *info = InfoOfHandle(h);
  CloseHandle(h);
  return 0;
}

FileInfo InfoOfStream(FILE* f) {
  return InfoOfHandle(reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(f))));
}

int CheckOutput(const char* outName, const FileInfo& input, const char* inName, Output* out) {
  // A symbolic link is replaced itself, as MoveFileEx does.
  SplitPath(outName, "/\\:", out);
  const DWORD error = InfoOfPath(outName, &out->old);
  if (error != 0) return CannotUse(outName, error);
  if (!out->old.exists) return 0;
  if (!out->old.regular) return NotRegular(outName);
  if (SameFile(input, out->old)) return SameAsInput(inName, outName);
  // A read-only file, or one whose access list denies writing, does not open.
  HANDLE h = CreateFileA(outName, GENERIC_WRITE,
                         FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                         OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) return CannotUse(outName, GetLastError());
  // Not held open: a file that is open cannot be replaced.
  out->checked = InfoOfHandle(h);
  CloseHandle(h);
  return SameFile(out->checked, out->old) ? 0 : Changed(outName);
}

// Ctrl-C, Ctrl-Break and closing the console end the tool as ever, and the
// temporary file goes: it is open for deletion by others, so it is deleted
// once the tool's handle on it closes at its end.
static BOOL WINAPI RemoveTempOnEnd(DWORD) {
  if (gTempMade) DeleteFileA(gTempPath.c_str());
  return FALSE;
}

void CatchEndSignals() { SetConsoleCtrlHandler(RemoveTempOnEnd, TRUE); }

void RemoveTemp() {
  if (gTempMade) DeleteFileA(gTempPath.c_str());
  InterlockedExchange(&gTempMade, 0);
}

FILE* CreateTemp(const Output& out, const char* outName) {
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
    if (fd < 0) {
      CloseHandle(h);
      RemoveTemp();
      NoTempFile(out.dir, strerror(errno), false);
      return nullptr;
    }
    FILE* file = _fdopen(fd, "wb");
    if (file == nullptr) {
      fprintf(stderr, "quor-mkdata: writing %s failed: %s\n", outName, strerror(errno));
      _close(fd);
      RemoveTemp();
    }
    return file;
  }
  NoTempFile(out.dir, ErrorText(error).c_str(), Denied(error));
  return nullptr;
}

bool CarryOver(FILE*, const Output&, const char*) { return true; }

bool SyncFile(FILE* f) { return _commit(_fileno(f)) == 0; }

int ReplaceOutput(const Output& out, const char* outName) {
  FileInfo now;
  int status = 0;
  const DWORD error = InfoOfPath(outName, &now);
  if (error != 0) {
    status = CannotUse(outName, error);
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
