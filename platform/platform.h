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

// Room for the name of a plain copy that has to keep a name of its own.
constexpr int kPlainCopyNameSize = 64;

// The plain copy of one search step, a file of the step's own.
struct PlainCopy {
  FILE* file;  // open for binary writing and reading ("w+b")
  // A name the copy still has, to be removed when it is closed; empty when
  // the copy has none.
  char leftName[kPlainCopyNameSize];
};

// A named copy left behind (below) that is older than this is no live
// console's and is removed: the name lives for two system calls. Its age is
// measured against a copy just made beside it, so both times come from the
// same file system's clock.
constexpr long kLeftCopyAgeSeconds = 10;

// Creates the plain copy that goes with the shared name `name`, as a new,
// empty file of this process's own, readable and writable by its owner
// only, in the directory of `name`. The copy never takes the shared name
// itself, so consoles in one directory never meet there. Where the system
// has unnamed files (Linux, on most local file systems) it has no name at
// all and disappears when closed or when the process ends, however it ends.
// Elsewhere it has a name of its own (plain_copy_name.h) beside `name`
// (on POSIX systems without the drive prefix, which names nothing there):
// - on POSIX systems the name is left again at once; no catchable signal
//   ends the process in between. Only an uncatchable end (SIGKILL, a power
//   cut, a pulled stick) in that moment leaves it, and with
//   `clearLeftCopies` a later step removes such names once they are
//   kLeftCopyAgeSeconds older than its own copy;
// - on Windows the system deletes the file when it is closed or the process
//   ends; with `clearLeftCopies` names that a power cut left are removed
//   (the system refuses to remove a live console's copy).
// Nothing waits on another process; a directory that cannot be listed or a
// name that cannot be removed is left as it is.
//
// Whatever stands at `name` (a copy left by an interrupted run, a link, a
// FIFO) is removed first without being followed, opened or waited on; what
// cannot be removed (another user's file in a sticky directory, a
// directory) is left as it is and does not matter.
//
// False when no file can be created there (an unwritable directory, a
// read-only or full file system).
bool CreatePlainCopy(const char* name, bool clearLeftCopies, PlainCopy* copy);

// Closes `copy` and removes the name it kept, if any.
void ClosePlainCopy(PlainCopy* copy);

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
