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

void ClearConsole(FILE* out) {
  // What is printed before "cls" must be on screen before it clears.
  fflush(out);
  (void)system("cls");
}
