#include "control/main_loop.h"
#include "platform/terminal_platform.h"

int main(int argc, char** argv) {
  ze::TerminalPlatform platform(argc, argv);
  ze::SetPlatform(&platform);
  ze::RunProgram();
}
