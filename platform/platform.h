// The few things the consoles need from the operating system, behind one
// header. platform-posix.cpp and platform-win32.cpp implement it; the build
// picks one.
#pragma once

#include <cstdint>
#include <cstdio>

// Puts the standard streams into the state the consoles expect: keyword
// input read as raw bytes (the keyword reader applies the line-end rules
// itself), output as the platform's console text. A write that the system
// refuses (a file-size limit) fails like any other instead of ending the
// console.
void PlatformInitConsole();

// Milliseconds from an arbitrary fixed point, modulo 2^32. Only the
// difference of two readings means anything.
uint32_t TickCountMs();

// An exclusive hold on the plain-copy names of one directory, shared by every
// console: a console holds it from the creation of a plain copy to its
// deletion, so that consoles started in the same directory take turns
// instead of cutting and deleting each other's copy.
struct PlainCopyLock {
  bool held;
  intptr_t handle;  // the platform's handle while held
};

// Waits, silently, until no other console holds the lock for the directory
// of `plainCopyName`, and takes it. When the lock cannot be had at all (the
// directory cannot be opened, the system refuses), the result is not held
// and the step goes on without it.
PlainCopyLock LockPlainCopy(const char* plainCopyName);

// Gives the lock back; does nothing when it is not held.
void UnlockPlainCopy(PlainCopyLock lock);

// Clears the console window. Everything printed to `out` so far is flushed
// first. On Windows the command processor runs "cls" whatever `out` is;
// elsewhere nothing is written when `out` is not a console.
void ClearConsole(FILE* out);

// Single-byte stream calls without per-call locking: every stream of a
// console is owned by its one thread. (MinGW's msvcrt headers give
// _getc_nolock and _putc_nolock as macros over the stream's buffer; the
// UCRT has them as functions.)
#if defined(_WIN32)
#define PlatformGetc(f) _getc_nolock(f)
#define PlatformPutc(c, f) _putc_nolock((c), (f))
#else
#define PlatformGetc(f) getc_unlocked(f)
#define PlatformPutc(c, f) putc_unlocked((c), (f))
#endif
