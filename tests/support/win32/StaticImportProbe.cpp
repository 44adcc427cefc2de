// Imports msimg32.dll the ordinary way, loaded before main: the control that shows a planted
// library is found where Windows looks first.
#include <windows.h>

int main() {
  volatile auto blend = &AlphaBlend;
  return blend ? 0 : 1;
}
