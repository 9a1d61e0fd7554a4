/*
 * Builds temporary names from a seed that mixes the time, the process id, the clock and a stack
 * address, stepped by a 64-bit linear congruential update; each name is kTempStem plus six base-36
 * letters.
 */
#include "temp_name.h"

#include <cstdint>
#include <cstring>
#include <ctime>

unsigned long long TempSeed(unsigned long long process) {
  int local = 0;
  return static_cast<unsigned long long>(time(nullptr)) ^ process << 32 ^
         static_cast<unsigned long long>(clock()) << 16 ^ reinterpret_cast<uintptr_t>(&local);
}

void NextTempName(unsigned long long* state, char* name) {
  static const char kLetters[] = "abcdefghijklmnopqrstuvwxyz0123456789";
  *state = *state * 6364136223846793005ULL + 1442695040888963407ULL;
  // Drops the low 20 bits, whose periods are short in a power-of-two-modulus generator.
  unsigned long long bits = *state >> 20;
  memcpy(name, kTempStem, sizeof kTempStem - 1);
  // Fills the six slots between the stem and the final NUL, each with the next base-36 digit of
  // bits.
  for (size_t i = sizeof kTempStem - 1; i + 1 < kTempNameSize; ++i, bits /= 36)
    name[i] = kLetters[bits % 36];
  name[kTempNameSize - 1] = '\0';
}
