// The game in a web page: the platform's start-up over the web host, then the program flow.
#include "game/game.h"
#include "host/web/web_host.h"
#include "platform/machine.h"

int main() {
  zp::WebHost host;
  zp::Machine machine(host);
  zp::InstallMachine(&machine);
  int status = 0;
  try {
    RunProgram();
  } catch (const zp::ProgramExit& e) {
    status = e.status;
  }
  host.Ended(status);  // the canvas keeps its picture; nothing when the page left for the launcher
  return status;
}
