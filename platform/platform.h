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

// Opens the data file `name` for reading as binary bytes when it is a regular
// file (also through a link). Anything else (a FIFO, a device, a socket, a
// directory) is refused without waiting on it. nullptr when it cannot be
// opened or is refused.
FILE* OpenDataFile(const char* name);

// Creates the plain copy under `name` as a new, empty file of this process's
// own, readable and writable by its owner only, open for binary writing and
// reading ("w+b"). Whatever stood at the name (a stale copy, a link, a FIFO,
// a device) is removed first without being followed, opened or written; it
// is never reused. Before it returns the file has left the shared name (on
// POSIX the name is removed, on Windows the file is moved to a name of this
// process's own and is deleted when closed), so other consoles may create
// their own copy at once, and the copy disappears when the stream is closed
// or the process ends. nullptr when this cannot be done (a directory or
// another user's file at the name, an unwritable directory).
FILE* CreatePlainCopy(const char* name);

// True when `out` is a terminal or console window.
bool IsTerminal(FILE* out);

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
