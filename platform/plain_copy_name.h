// The name of a plain copy that needs a name of its own, on every system:
// the shared name's file name, a dot, the process id, a dot and a step
// number, e.g. "Temp_Test_Kestrow.wox.4711.12". Only characters that FAT,
// exFAT, NTFS and network shares accept. A console that finds such names
// left by consoles that ended in an unusual way removes them, and no other
// names.
#pragma once

// Writes "<stem>.<process>.<step>" into `out` (`size` bytes). False when it
// does not fit.
bool FormatOwnCopyName(char* out, int size, const char* stem, unsigned long process,
                       unsigned long step);

// True when the directory entry `entry` is a name that FormatOwnCopyName
// gives for the file name `stem`: `stem`, a dot, 1 to 10 digits, a dot and
// 1 to 20 digits, nothing else.
bool IsOwnCopyName(const char* entry, const char* stem);
