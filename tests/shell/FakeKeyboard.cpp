// A stand-in on-screen keyboard: notes its process id in the file named by
// VEL_FAKE_KEYBOARD_LOG and stays until it is ended.
#include <unistd.h>

#include <cstdlib>
#include <fstream>

int main() {
  if (const char* log = std::getenv("VEL_FAKE_KEYBOARD_LOG")) std::ofstream(log, std::ios::app) << getpid() << "\n";
  for (;;) pause();
}
