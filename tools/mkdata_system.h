// What quor-mkdata needs from the operating system, behind one header.
// mkdata_system-posix.cpp and mkdata_system-win32.cpp implement it; the
// build picks one. A run calls them in this order: the standard streams
// first, before any file is opened; then the output is checked, end
// signals caught, the temporary file made, written, given what the old
// file had and synced, and either renamed over the output or removed.
#pragma once

#include <cstdio>

#include "output_file.h"

// Gives each closed standard stream (descriptors 0, 1 and 2) a stand-in,
// so that no file opened later takes its place and receives what is
// written to that stream: reading a closed standard input fails, also
// when PLAIN-FILE names it (/dev/stdin), and writing to a closed standard
// output or error fails quietly, so that a message to it is lost. False,
// after a message, when no stand-in can be opened.
bool TakeClosedStandardStreams();

// What the checks know of the open file `f`.
FileInfo InfoOfStream(FILE* f);

// Checks OUTPUT-FILE `outName` as writing into it would be checked, and
// sets `out` to the file that the data file is to replace: on POSIX the
// file a symbolic link leads to, on Windows the link itself. `input` and
// `inName` are the plain file, which may not be that file. 0 when it may
// be replaced, else the exit status after a message.
int CheckOutput(const char* outName, const FileInfo& input, const char* inName, Output* out);

// From now on, every signal that ends the tool by default (every console
// event on Windows) removes the temporary file first, then ends the tool
// as it would have. A signal ignored from the start stays ignored. A write
// beyond a file-size limit fails instead of ending the tool.
void CatchEndSignals();

// Creates the temporary file in the directory of `out`, new, with the mode
// and owner of the file it replaces where the system has them, and opens
// it for binary writing. nullptr after a message (`outName` names the
// output in it).
FILE* CreateTemp(const Output& out, const char* outName);

// Gives the temporary file `f`, written and flushed, what the file it
// replaces has that writing into that file would have kept: on POSIX its
// owner and group as far as the user may set them (else the user's own,
// with the old group where the user belongs to it), its mode, ACL and
// extended attributes; on Windows ReplaceOutput keeps them. An ACL or
// attribute that cannot be carried over fails the run: false after a
// message (`outName` names the output in it).
bool CarryOver(FILE* f, const Output& out, const char* outName);

// Writes what the system still holds of the flushed `f` to the disk.
// False when that fails; errno tells why.
bool SyncFile(FILE* f);

// Removes the temporary file, if there is one.
void RemoveTemp();

// Renames the closed temporary file over the file of `out`, if that is
// still the file that CheckOutput checked (or still none). 0, or the exit
// status after a message; the temporary file is gone either way.
int ReplaceOutput(const Output& out, const char* outName);
