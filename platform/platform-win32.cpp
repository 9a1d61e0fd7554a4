// CreateMutexExA needs Windows Vista; set before any header can pick a default.
#ifndef _WIN32_WINNT
#define _WIN32_WINNT 0x0600
#endif

#include "platform.h"

#include <fcntl.h>
#include <io.h>
#include <stdlib.h>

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

PlainCopyLock LockPlainCopy(const char* plainCopyName) {
  PlainCopyLock lock{false, 0};
  // The directory the name resolves to: "c:..." lies in the current
  // directory of drive C, which need not be the working directory.
  wchar_t name[MAX_PATH];
  if (MultiByteToWideChar(CP_ACP, 0, plainCopyName, -1, name, MAX_PATH) == 0)
    return lock;
  wchar_t path[1024];
  wchar_t* filePart = nullptr;
  const DWORD length = GetFullPathNameW(name, 1024, path, &filePart);
  if (length == 0 || length >= 1024 || filePart == nullptr) return lock;
  *filePart = L'\0';  // the directory, with its trailing backslash

  HANDLE dir = CreateFileW(path, FILE_READ_ATTRIBUTES,
                           FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                           nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS,
                           nullptr);
  if (dir == INVALID_HANDLE_VALUE) return lock;
  BY_HANDLE_FILE_INFORMATION info;
  const BOOL known = GetFileInformationByHandle(dir, &info);
  CloseHandle(dir);
  if (!known) return lock;

  // Named by the directory's identity rather than its path, so that every
  // path to it (another case, a substituted drive, a link) meets the same
  // mutex; global, so that consoles in other sessions meet it too. The
  // system releases a mutex whose owner has died.
  char mutexName[80];
  snprintf(mutexName, sizeof mutexName, "Global\\quor-plain-copy-%08lx-%08lx%08lx",
           static_cast<unsigned long>(info.dwVolumeSerialNumber),
           static_cast<unsigned long>(info.nFileIndexHigh),
           static_cast<unsigned long>(info.nFileIndexLow));
  HANDLE mutex = CreateMutexExA(nullptr, mutexName, 0,
                                SYNCHRONIZE | MUTEX_MODIFY_STATE);
  if (mutex == nullptr) return lock;
  // WAIT_ABANDONED: its last owner ended mid-step; the mutex is ours now and
  // the next create cuts the copy it left.
  const DWORD waited = WaitForSingleObject(mutex, INFINITE);
  if (waited != WAIT_OBJECT_0 && waited != WAIT_ABANDONED) {
    CloseHandle(mutex);
    return lock;
  }
  lock.held = true;
  lock.handle = reinterpret_cast<intptr_t>(mutex);
  return lock;
}

void UnlockPlainCopy(PlainCopyLock lock) {
  if (!lock.held) return;
  HANDLE mutex = reinterpret_cast<HANDLE>(lock.handle);
  ReleaseMutex(mutex);
  CloseHandle(mutex);
}

void ClearConsole(FILE* out) {
  // What is printed before "cls" must be on screen before it clears.
  fflush(out);
  (void)system("cls");
}
