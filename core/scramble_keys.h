// The scrambling key of every dictionary data file.
//
// This is the one place to edit for other data files: each data file is
// descrambled with the pair (A, B) of its number. The data files that this
// project builds (data/, bench/, the tests) are scrambled with these values.
//
// A stored byte s descrambles to s + A + B (mod 256), so the plain bytes
// A + B and A + B - 1 cannot be stored (their stored forms would be 0x00 and
// 0xFF, which are dropped). Every sum below keeps those two bytes among the
// control codes that never occur in dictionary text, and away from the line
// feed, the carriage return, 0x1A and 0x00.
#pragma once

struct ScrambleKey {
  unsigned char a;  // subtracted after the first complement
  unsigned char b;  // added after the second complement
};

struct ScrambleKeyEntry {
  int file;  // data-file number
  ScrambleKey key;
};

constexpr ScrambleKeyEntry kScrambleKeyTable[] = {
    {0, {0x3C, 0xD7}},   {101, {0x5E, 0xB9}}, {102, {0x5E, 0xB9}},
    {103, {0x5E, 0xB9}}, {104, {0x5E, 0xB9}}, {2, {0x71, 0xA4}},
    {3, {0x71, 0xA4}},   {4, {0x2B, 0xE9}},   {5, {0x2B, 0xE9}},
    {6, {0x96, 0x82}},   {7, {0x96, 0x82}},   {8, {0x4D, 0xC6}},
    {9, {0x4D, 0xC6}},   {10, {0xA5, 0x6F}},  {11, {0xA5, 0x6F}},
    {12, {0x1F, 0xF4}},  {13, {0x1F, 0xF4}},  {14, {0x83, 0x93}},
    {15, {0x83, 0x93}},  {16, {0x67, 0xB0}},  {17, {0x67, 0xB0}},
    {18, {0xC2, 0x56}},  {19, {0xC2, 0x56}},  {20, {0x39, 0xE5}},
    {21, {0x39, 0xE5}},  {22, {0xD4, 0x31}},  {23, {0xD4, 0x31}},
    {24, {0x58, 0xBE}},  {25, {0x58, 0xBE}},  {26, {0x8A, 0x88}},
    {27, {0x8A, 0x88}},  {28, {0x12, 0xFD}},  {29, {0x12, 0xFD}},
    {30, {0xB7, 0x65}},  {31, {0xB7, 0x65}},
};
