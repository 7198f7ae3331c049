// The program in a web page. It runs from its start for as long as the page
// is open: after every end, once the user has asked for it, it starts again,
// as running it again at the prompt would.
#include "control/main_loop.h"
#include "platform/platform.h"
#include "platform/web/web_platform.h"

int main() {
  for (;;) {
    ze::WebPlatform platform;
    ze::SetPlatform(&platform);
    try {
      ze::RunProgram();
    } catch (const ze::WebPlatform::Restart&) {
      // A fresh machine and a fresh program.
    }
  }
}
