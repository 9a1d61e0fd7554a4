// SetFileInformationByHandle needs Windows Vista; set before any header can
// pick a default.
#ifndef _WIN32_WINNT
#define _WIN32_WINNT 0x0600
#endif

#include "platform.h"

#include <fcntl.h>
#include <io.h>
#include <stdlib.h>
#include <wchar.h>

#define WIN32_LEAN_AND_MEAN
#include <windows.h>

void PlatformInitConsole() {
  // The keyword reader applies the text rules itself; reading standard
  // input in text mode as well would translate a second time.
  _setmode(_fileno(stdin), _O_BINARY);
  // Output is the runtime's text: every LF reaches the console or a
  // redirected file as CR LF. Text is the default; set it all the same so
  // that a binary default linked in (_fmode) cannot change it.
  _setmode(_fileno(stdout), _O_TEXT);
}

uint32_t TickCountMs() { return GetTickCount(); }

// A binary stream over `file`, which it then owns; nullptr (and the handle
// closed) when the runtime cannot take it.
static FILE* StreamOf(HANDLE file, int flags, const char* mode) {
  const int fd = _open_osfhandle(reinterpret_cast<intptr_t>(file), flags | _O_BINARY);
  if (fd < 0) {
    CloseHandle(file);
    return nullptr;
  }
  FILE* stream = _fdopen(fd, mode);
  if (stream == nullptr) _close(fd);
  return stream;
}

FILE* OpenDataFile(const char* name) {
  // Read-only, and shared for deletion too: a link to the data file at the
  // plain copy's name must not keep the step from removing that link. Only
  // a file on disk is read: not a device, a pipe or a directory.
  HANDLE file = CreateFileA(name, GENERIC_READ,
                            FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                            OPEN_EXISTING, FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
  if (file == INVALID_HANDLE_VALUE) return nullptr;
  BY_HANDLE_FILE_INFORMATION info;
  if (GetFileType(file) != FILE_TYPE_DISK || !GetFileInformationByHandle(file, &info) ||
      (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
    CloseHandle(file);
    return nullptr;
  }
  return StreamOf(file, _O_RDONLY, "rb");
}

// Moves the open copy from the shared name to a name of this process's own
// beside it ("Temp_Test_Kestrow.wox.<process id>"), so that other consoles
// can create their copy at once. Where that fails the copy keeps the shared
// name until it is closed, and other consoles in this directory may report
// that they could not create theirs.
static void MoveAside(HANDLE file, const char* name) {
  wchar_t wideName[MAX_PATH];
  if (MultiByteToWideChar(CP_ACP, 0, name, -1, wideName, MAX_PATH) == 0) return;
  // "c:..." lies in the current directory of drive C, which need not be the
  // working directory: the full name says where.
  wchar_t path[1024];
  const DWORD length = GetFullPathNameW(wideName, 1000, path, nullptr);
  if (length == 0 || length >= 1000) return;
  swprintf(path + length, 1024 - length, L".%lu", GetCurrentProcessId());

  union {
    FILE_RENAME_INFO info;
    char bytes[sizeof(FILE_RENAME_INFO) + sizeof path];
  } rename = {};
  rename.info.ReplaceIfExists = TRUE;  // one left by a process of that id
  rename.info.RootDirectory = nullptr;
  rename.info.FileNameLength = static_cast<DWORD>(wcslen(path) * sizeof(wchar_t));
  wcscpy(rename.info.FileName, path);
  SetFileInformationByHandle(file, FileRenameInfo, &rename, sizeof rename);
}

// See platform-posix.cpp: a bound on the races with other consoles over the
// shared name, which here last while a console holds a new copy under it.
constexpr int kCreateAttempts = 50;

FILE* CreatePlainCopy(const char* name) {
  for (int attempt = 0; attempt < kCreateAttempts; ++attempt) {
    // New, shared with nobody, deleted by the system when its last handle is
    // closed, also when the process is ended.
    HANDLE file = CreateFileA(name, GENERIC_READ | GENERIC_WRITE | DELETE, 0, nullptr, CREATE_NEW,
                              FILE_ATTRIBUTE_TEMPORARY | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
    if (file != INVALID_HANDLE_VALUE) {
      MoveAside(file, name);
      return StreamOf(file, _O_RDWR, "w+b");
    }
    const DWORD created = GetLastError();
    if (created != ERROR_FILE_EXISTS && created != ERROR_ALREADY_EXISTS) return nullptr;
    // DeleteFile removes a link itself, never what it points to.
    if (DeleteFileA(name)) continue;
    const DWORD deleted = GetLastError();
    if (deleted == ERROR_FILE_NOT_FOUND) continue;
    // Another console's new copy, about to be moved aside.
    if (deleted != ERROR_SHARING_VIOLATION) return nullptr;
    Sleep(1);
  }
  return nullptr;
}

bool IsTerminal(FILE* out) { return _isatty(_fileno(out)) != 0; }

void ClearConsole(FILE* out) {
  // What is printed before "cls" must be on screen before it clears.
  fflush(out);
  (void)system("cls");
}
