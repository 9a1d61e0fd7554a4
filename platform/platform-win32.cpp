#include "platform.h"

#include <fcntl.h>
#include <io.h>
#include <stdio.h>
#include <stdlib.h>

#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include "plain_copy_name.h"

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

// Removes the copy names of `name`'s file name in its directory: names that
// a power cut or a pulled stick left, since the system deletes every other
// copy when it is closed. A live console's copy is open without sharing, so
// the system refuses to delete it; that, and whatever else cannot be
// deleted, stays.
static void ClearLeftCopies(const char* name) {
  // The directory part ends after the last separator or drive colon.
  const char* file = name;
  for (const char* at = name; *at != '\0'; ++at)
    if (*at == '\\' || *at == '/' || *at == ':') file = at + 1;
  char pattern[kPlainCopyNameSize];
  if (snprintf(pattern, sizeof pattern, "%s.*", name) >= static_cast<int>(sizeof pattern)) return;
  WIN32_FIND_DATAA found;
  HANDLE search = FindFirstFileA(pattern, &found);
  if (search == INVALID_HANDLE_VALUE) return;
  do {
    if ((found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0 ||
        !IsOwnCopyName(found.cFileName, file))
      continue;
    char left[kPlainCopyNameSize];
    const int length = snprintf(left, sizeof left, "%.*s%s", static_cast<int>(file - name), name,
                                found.cFileName);
    if (length > 0 && length < static_cast<int>(sizeof left)) DeleteFileA(left);
  } while (FindNextFileA(search, &found));
  FindClose(search);
}

bool CreatePlainCopy(const char* name, bool clearLeftCopies, PlainCopy* copy) {
  copy->file = nullptr;
  copy->leftName[0] = '\0';
  // DeleteFile removes a link itself, never what it points to. What it
  // cannot remove stays: the copy does not need the name.
  DeleteFileA(name);
  if (clearLeftCopies) ClearLeftCopies(name);

  // A name of this process's own beside the shared one, new for every
  // step: a copy of an earlier step that something else still holds open
  // waits there for its deletion, and no other living process has this id.
  // A drive prefix stays: it names the drive here.
  static unsigned long step = 0;
  for (int tries = 0; tries < 100; ++tries) {
    char own[kPlainCopyNameSize];
    if (!FormatOwnCopyName(own, kPlainCopyNameSize, name, GetCurrentProcessId(), ++step))
      return false;
    // New, shared with nobody, deleted by the system when its last handle
    // is closed, also when the process is ended.
    HANDLE file = CreateFileA(own, GENERIC_READ | GENERIC_WRITE | DELETE, 0, nullptr, CREATE_NEW,
                              FILE_ATTRIBUTE_TEMPORARY | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
    if (file != INVALID_HANDLE_VALUE) {
      copy->file = StreamOf(file, _O_RDWR, "w+b");
      return copy->file != nullptr;
    }
    // A file that someone else put at this very name: take the next one.
    const DWORD error = GetLastError();
    if (error != ERROR_FILE_EXISTS && error != ERROR_ALREADY_EXISTS) return false;
  }
  return false;
}

void ClosePlainCopy(PlainCopy* copy) {
  // The system deletes the file with its last handle.
  if (copy->file != nullptr) fclose(copy->file);
  copy->file = nullptr;
}

bool IsTerminal(FILE* out) { return _isatty(_fileno(out)) != 0; }

void ClearConsole(FILE* out) {
  // What is printed before "cls" must be on screen before it clears.
  fflush(out);
  (void)system("cls");
}
