// quor-benchgen: makes a benchmark dictionary of any size.
//
//   quor-benchgen [-s SIZE] [-r SEED] DATA-DIR PLAIN-DIR
//
// Writes the 35 data files NUMBER.quor into DATA-DIR, scrambled with the
// project's keys, and the same text unscrambled as NUMBER.txt into
// PLAIN-DIR. SIZE is the plain total in bytes, with an optional suffix K, M
// or G (default 64M), met to within a line per file; the same SIZE and SEED
// always give the same bytes.
//
// The text has the shapes of the sample dictionary: "|word| n. 释义；释义"
// in file 0, "english term 中文" in the others, GBK, 20 to 120 bytes a line
// with its CR LF. Files 101 to 104 hold about 45% of the bytes, file 0
// about 8%, the 30 domains the rest in unequal shares.
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "plan.h"
#include "scramble.h"
#include "tables.h"
#include "words.h"

namespace {

constexpr const int (&kFiles)[kQuorPlanSteps] = kQuorPlanFiles;
constexpr int kFileCount = kQuorPlanSteps;

constexpr size_t kLineMin = 20;   // bytes, CR LF included
constexpr size_t kLineMax = 120;

constexpr int kEnglishCount = sizeof kEnglishWords / sizeof kEnglishWords[0];
constexpr int kChineseCount = sizeof kChineseWords / sizeof kChineseWords[0];
constexpr int kPosCount = sizeof kPartsOfSpeech / sizeof kPartsOfSpeech[0];

// splitmix64: small, fast and the same everywhere.
struct Random {
  uint64_t state;
};

uint64_t Next(Random* r) {
  uint64_t z = (r->state += 0x9E3779B97F4A7C15ull);
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
  return z ^ (z >> 31);
}

// 0 .. n-1.
int Uniform(Random* r, int n) { return static_cast<int>(Next(r) % static_cast<uint64_t>(n)); }

// 0 .. n-1, small values much more often (the minimum of two draws, twice):
// a few words make up much of a real text.
int Skewed(Random* r, int n) {
  int a = Uniform(r, n), b = Uniform(r, n), c = Uniform(r, n);
  if (b < a) a = b;
  return c < a ? c : a;
}

struct Line {
  char text[kLineMax * 2];
  size_t len;
};

void Append(Line* line, const char* s) {
  const size_t n = strlen(s);
  if (line->len + n < sizeof line->text) {
    memcpy(line->text + line->len, s, n);
    line->len += n;
  }
}

// One to three Chinese words run together: one meaning.
void AppendGloss(Line* line, Random* r) {
  const int words = 1 + Skewed(r, 3);
  for (int i = 0; i < words; ++i) Append(line, kChineseWords[Uniform(r, kChineseCount)]);
}

// "|word| n. 释义；释义", now and then with a second part of speech.
void MakeCommonLine(Line* line, Random* r) {
  Append(line, "|");
  Append(line, kEnglishWords[Skewed(r, kEnglishCount)]);
  Append(line, "| ");
  const int parts = Uniform(r, 4) == 0 ? 2 : 1;
  for (int p = 0; p < parts; ++p) {
    if (p > 0) Append(line, " ");
    Append(line, kPartsOfSpeech[Uniform(r, kPosCount)]);
    Append(line, " ");
    const int glosses = 1 + Uniform(r, 3) + Skewed(r, 4);
    for (int g = 0; g < glosses; ++g) {
      if (g > 0) Append(line, "；");
      AppendGloss(line, r);
    }
  }
}

// "english term 中文；中文", one to a few meanings.
void MakeTermLine(Line* line, Random* r) {
  const int words = 1 + Uniform(r, 4);
  for (int i = 0; i < words; ++i) {
    if (i > 0) Append(line, " ");
    Append(line, kEnglishWords[Skewed(r, kEnglishCount)]);
  }
  Append(line, " ");
  const int meanings = 1 + Uniform(r, 2) + Skewed(r, 5);
  for (int m = 0; m < meanings; ++m) {
    if (m > 0) Append(line, "；");
    AppendGloss(line, r);
  }
}

// A line of kLineMin to kLineMax bytes, CR LF included.
void MakeLine(Line* line, Random* r, bool common) {
  for (;;) {
    line->len = 0;
    if (common)
      MakeCommonLine(line, r);
    else
      MakeTermLine(line, r);
    Append(line, "\r\n");
    if (line->len >= kLineMin && line->len <= kLineMax) return;
  }
}

bool ParseSize(const char* s, uint64_t* size) {
  char* end = nullptr;
  errno = 0;
  const unsigned long long n = strtoull(s, &end, 10);
  if (end == s || errno != 0) return false;
  uint64_t unit = 1;
  if (*end == 'K' || *end == 'k') unit = 1ull << 10;
  if (*end == 'M' || *end == 'm') unit = 1ull << 20;
  if (*end == 'G' || *end == 'g') unit = 1ull << 30;
  if (unit != 1) ++end;
  if (*end != '\0') return false;
  *size = n * unit;
  return true;
}

// Each file's share of the total, in millionths.
void Shares(uint64_t seed, long shares[kFileCount]) {
  Random r{seed ^ 0x5EEDull};
  long weights[kFileCount] = {};
  long domainWeights = 0;
  for (int i = 0; i < kFileCount; ++i) {
    if (kFiles[i] >= 2 && kFiles[i] <= 31) {
      weights[i] = 50 + Uniform(&r, 101);  // 50..150: domains differ in size
      domainWeights += weights[i];
    }
  }
  for (int i = 0; i < kFileCount; ++i) {
    if (kFiles[i] == 0)
      shares[i] = 80000;
    else if (kFiles[i] >= 101)
      shares[i] = 112500;
    else
      shares[i] = 470000 * weights[i] / domainWeights;
  }
}

bool WriteFiles(const char* dataDir, const char* plainDir, int file, uint64_t bytes,
                uint64_t seed) {
  char dataName[4096], plainName[4096];
  snprintf(dataName, sizeof dataName, "%s/%d.quor", dataDir, file);
  snprintf(plainName, sizeof plainName, "%s/%d.txt", plainDir, file);
  FILE* data = fopen(dataName, "wb");
  FILE* plain = fopen(plainName, "wb");
  if (data == nullptr || plain == nullptr) {
    fprintf(stderr, "quor-benchgen: cannot create %s: %s\n",
            data == nullptr ? dataName : plainName, strerror(errno));
    if (data != nullptr) fclose(data);
    if (plain != nullptr) fclose(plain);
    return false;
  }
  const ScrambleKey key = FindScrambleKey(file);
  Random r{seed * 1000003u + static_cast<uint64_t>(file)};
  Line line;
  bool ok = true;
  // Whole lines only: the file ends up to one line short of its share.
  for (uint64_t written = 0; ok; written += line.len) {
    MakeLine(&line, &r, file == 0);
    if (written + line.len > bytes) break;
    unsigned char stored[sizeof line.text];
    for (size_t i = 0; i < line.len; ++i) {
      const unsigned char c = static_cast<unsigned char>(line.text[i]);
      const int s = ScrambleByte(c, key);
      if (s < 0) {
        fprintf(stderr, "quor-benchgen: byte 0x%02X cannot be stored in %d.quor\n", c, file);
        ok = false;
        break;
      }
      stored[i] = static_cast<unsigned char>(s);
    }
    if (ok) {
      fwrite(line.text, 1, line.len, plain);
      fwrite(stored, 1, line.len, data);
    }
  }
  if (fclose(data) != 0 || fclose(plain) != 0) {
    if (ok) fprintf(stderr, "quor-benchgen: writing %s failed\n", dataName);
    ok = false;
  }
  return ok;
}

int Usage() {
  fprintf(stderr, "usage: quor-benchgen [-s SIZE[K|M|G]] [-r SEED] DATA-DIR PLAIN-DIR\n");
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  uint64_t size = 64ull << 20;
  uint64_t seed = 1;
  int i = 1;
  for (; i + 1 < argc && argv[i][0] == '-'; i += 2) {
    if (strcmp(argv[i], "-s") == 0) {
      if (!ParseSize(argv[i + 1], &size)) return Usage();
    } else if (strcmp(argv[i], "-r") == 0) {
      char* end = nullptr;
      seed = strtoull(argv[i + 1], &end, 10);
      if (end == argv[i + 1] || *end != '\0') return Usage();
    } else {
      return Usage();
    }
  }
  if (argc - i != 2) return Usage();
  const char* dataDir = argv[i];
  const char* plainDir = argv[i + 1];

  long shares[kFileCount];
  Shares(seed, shares);
  for (int f = 0; f < kFileCount; ++f) {
    const uint64_t bytes = size / 1000000 * static_cast<uint64_t>(shares[f]) +
                           size % 1000000 * static_cast<uint64_t>(shares[f]) / 1000000;
    if (!WriteFiles(dataDir, plainDir, kFiles[f], bytes, seed)) return 1;
  }
  return 0;
}
