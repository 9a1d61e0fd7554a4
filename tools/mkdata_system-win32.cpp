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

// The temporary file and the backup of the replaced file, for the console
// control handler, which runs on a thread of its own. gLock is held while
// either is made, renamed or removed, so that the handler never sees that
// half done; once the handler has it, it keeps it until the tool ends.
static SRWLOCK gLock = SRWLOCK_INIT;
static std::string gTempPath, gBackupPath;
static bool gTempMade = false;
static bool gBackupMade = false;  // and holds nothing that must stay
// Where the temporary names go on: the backup's name follows the temporary
// file's.
static unsigned long long gNameState = 0;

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
// temporary file and a backup go first: the temporary file is open for
// deletion by others, so it is deleted once the tool's handle on it closes
// at its end. A replacement under way is finished first; none starts after.
static BOOL WINAPI RemoveTempOnEnd(DWORD) {
  AcquireSRWLockExclusive(&gLock);
  if (gTempMade) DeleteFileA(gTempPath.c_str());
  if (gBackupMade) DeleteFileA(gBackupPath.c_str());
  gTempMade = gBackupMade = false;
  return FALSE;
}

void CatchEndSignals() { SetConsoleCtrlHandler(RemoveTempOnEnd, TRUE); }

// Removes the temporary file, if there is one; gLock is held.
static void RemoveTempLocked() {
  if (gTempMade) DeleteFileA(gTempPath.c_str());
  gTempMade = false;
}

void RemoveTemp() {
  AcquireSRWLockExclusive(&gLock);
  RemoveTempLocked();
  ReleaseSRWLockExclusive(&gLock);
}

// Creates a new file under the next temporary name in `dir` that is free,
// for writing, and sets `path` to its name; gLock is held. The handle, or
// INVALID_HANDLE_VALUE with `error` set.
static HANDLE CreateTempName(const std::string& dir, std::string* path, DWORD* error) {
  *error = ERROR_FILE_EXISTS;
  for (int i = 0; i < kTempTries && *error == ERROR_FILE_EXISTS; ++i) {
    char name[kTempNameSize];
    NextTempName(&gNameState, name);
    *path = dir + name;
    HANDLE h = CreateFileA(path->c_str(), GENERIC_WRITE, FILE_SHARE_DELETE, nullptr, CREATE_NEW,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h != INVALID_HANDLE_VALUE) return h;
    *error = GetLastError();
  }
  return INVALID_HANDLE_VALUE;
}

FILE* CreateTemp(const Output& out, const char* outName) {
  gNameState = TempSeed(GetCurrentProcessId());
  DWORD error = 0;
  AcquireSRWLockExclusive(&gLock);
  HANDLE h = CreateTempName(out.dir, &gTempPath, &error);
  gTempMade = h != INVALID_HANDLE_VALUE;
  ReleaseSRWLockExclusive(&gLock);
  if (h == INVALID_HANDLE_VALUE) {
    NoTempFile(out.dir, ErrorText(error).c_str(), Denied(error));
    return nullptr;
  }
  const int fd = _open_osfhandle(reinterpret_cast<intptr_t>(h), _O_WRONLY | _O_BINARY);
  if (fd < 0) {
    NoTempFile(out.dir, strerror(errno), false);
    CloseHandle(h);
    RemoveTemp();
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

bool CarryOver(FILE*, const Output&, const char*) { return true; }

bool SyncFile(FILE* f) { return _commit(_fileno(f)) == 0; }

// `name`, in the ANSI code page as the A functions take it, as UTF-16 in
// `wide`. Names that the A functions have opened fit. False, with
// GetLastError set, when it does not convert.
static bool ToWide(const std::string& name, wchar_t (&wide)[MAX_PATH]) {
  return MultiByteToWideChar(CP_ACP, MB_ERR_INVALID_CHARS, name.c_str(), -1, wide, MAX_PATH) > 0;
}

// Room for a final path: one that does not fit is taken as no name of
// the file's own.
constexpr DWORD kFinalPathSize = 2 * MAX_PATH;

// The path of the file or directory `path`, with every link on the way
// followed, in `final`. False when there is none.
static bool FinalPath(const wchar_t* path, wchar_t (&final)[kFinalPathSize]) {
  HANDLE h = CreateFileW(path, 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                         OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (h == INVALID_HANDLE_VALUE) return false;
  const DWORD size = GetFinalPathNameByHandleW(h, final, kFinalPathSize, 0);
  CloseHandle(h);
  return size > 0 && size < kFinalPathSize;
}

// Sets `path` to the final path of the file that `out` names, when that
// name is known to be the file's own, not a symbolic link: the final path
// is its directory's and its name, but for case. (Wine shows a Unix
// symbolic link as the file it leads to, and renames that file when told
// to rename the link; only the final path tells them apart.)
static bool OwnName(const Output& out, wchar_t (&path)[kFinalPathSize]) {
  wchar_t dir[MAX_PATH], base[MAX_PATH], name[MAX_PATH], expected[kFinalPathSize];
  if (!ToWide(out.dir.empty() ? "." : out.dir, dir) || !ToWide(out.base, base) ||
      !ToWide(out.dir + out.base, name) || !FinalPath(dir, expected) || !FinalPath(name, path))
    return false;
  // The directory's final path, with a separator unless it ends in one
  // (a root), and the name.
  size_t length = wcslen(expected);
  if (length > 0 && expected[length - 1] != L'\\') expected[length++] = L'\\';
  if (length + wcslen(base) >= kFinalPathSize) return false;
  wcscpy(expected + length, base);
  return CompareStringOrdinal(expected, -1, path, -1, TRUE) == CSTR_EQUAL;
}

// The message and status for `error`, met replacing `outName` while the
// old file stays there: a refusal, or a failure of the system.
static int CannotReplace(const char* outName, DWORD error) {
  if (Denied(error)) return Refused(outName, ErrorText(error).c_str());
  fprintf(stderr, "quor-mkdata: cannot replace %s (error %lu)\n", outName, error);
  return 1;
}

// Puts the temporary file in the place of the existing file at `path`
// (its final path, so that its name stays as it is, case and all) with
// ReplaceFile, which gives it what that file has (its access list,
// attributes and streams), keeping the old file under a backup name until
// the new one is in place; gLock is held. 0, or the status after a
// message; when it fails, the old file is at `path` again unless the
// message names where it is, and the temporary file is left to remove.
static int ReplaceExisting(const Output& out, const wchar_t* path, const char* outName) {
  wchar_t temp[MAX_PATH], backup[MAX_PATH];
  if (!ToWide(gTempPath, temp)) {
    return CannotOpen(gTempPath.c_str(), ErrorText(GetLastError()).c_str());
  }
  // The backup's name is taken like the temporary file's, so that it is
  // no other file's; ReplaceFile moves the old file over it.
  DWORD error = 0;
  HANDLE h = CreateTempName(out.dir, &gBackupPath, &error);
  if (h == INVALID_HANDLE_VALUE) {
    NoTempFile(out.dir, ErrorText(error).c_str(), Denied(error));
    return 1;
  }
  CloseHandle(h);
  gBackupMade = true;
  if (!ToWide(gBackupPath, backup)) {
    return CannotOpen(gBackupPath.c_str(), ErrorText(GetLastError()).c_str());
  }
  // No flags: what cannot be carried over fails the replacement, and the
  // old file stays.
  if (ReplaceFileW(path, temp, backup, 0, nullptr, nullptr)) {
    gTempMade = false;
    if (DeleteFileW(backup)) {
      gBackupMade = false;
      return 0;
    }
    fprintf(stderr, "quor-mkdata: %s is replaced, but its old content stays as %s (error %lu)\n",
            outName, gBackupPath.c_str(), GetLastError());
    return 1;
  }
  error = GetLastError();
  // Only ERROR_UNABLE_TO_MOVE_REPLACEMENT_2 leaves the old file under the
  // backup name, and it goes back to its own; with any other error both
  // files keep their names, and the backup is the empty file made above.
  // A backup is never removed while the old file's name is empty: it may
  // be the only copy.
  const bool oldUnderBackup = error == ERROR_UNABLE_TO_MOVE_REPLACEMENT_2;
  if (oldUnderBackup ? MoveFileExW(backup, path, MOVEFILE_WRITE_THROUGH)
                     : GetFileAttributesW(path) != INVALID_FILE_ATTRIBUTES) {
    if (oldUnderBackup) gBackupMade = false;
    return CannotReplace(outName, error);
  }
  gBackupMade = false;
  fprintf(stderr, "quor-mkdata: cannot replace %s (error %lu); its old content %s kept as %s\n",
          outName, error, oldUnderBackup ? "is" : "may be", gBackupPath.c_str());
  return 1;
}

int ReplaceOutput(const Output& out, const char* outName) {
  AcquireSRWLockExclusive(&gLock);
  wchar_t path[kFinalPathSize];
  FileInfo now;
  int status = 0;
  const DWORD error = InfoOfPath(outName, &now);
  if (error != 0) {
    status = CannotUse(outName, error);
  } else if (out.checked.exists ? !SameFile(now, out.checked) : now.exists) {
    status = Changed(outName);
  } else if (out.checked.exists && OwnName(out, path)) {
    status = ReplaceExisting(out, path, outName);
  } else if (MoveFileExA(gTempPath.c_str(), outName,
                         MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
    // A new file, or a symbolic link, which is replaced itself (ReplaceFile
    // might take the file it leads to); rename() refuses an existing
    // target on Windows.
    gTempMade = false;
  } else {
    status = CannotReplace(outName, GetLastError());
  }
  RemoveTempLocked();
  if (gBackupMade) DeleteFileA(gBackupPath.c_str());
  gBackupMade = false;
  ReleaseSRWLockExclusive(&gLock);
  return status;
}
