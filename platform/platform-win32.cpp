#include "platform.h"

#include <fcntl.h>
#include <io.h>
#include <stdlib.h>
#include <windows.h>

void PlatformInitConsole() {
  // The keyword reader applies the text rules itself; reading stdin in text
  // mode as well would translate a second time.
  _setmode(_fileno(stdin), _O_BINARY);
}

uint32_t TickCountMs() { return GetTickCount(); }

void ClearConsole(FILE* out) {
  fflush(out);
  (void)system("cls");
}
