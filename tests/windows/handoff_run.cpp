// The hand-off's probe for the wine tests: the game on the headless host in the current
// folder, Esc at the title at 1.5 s and a key at 3 s; prints the text screen's rows that are
// not blank and ends with the program's status (or, once it handed over, the started one's).
#include <cstdio>
#include <string>

#include "app/headless_rig.h"
#include "game/game.h"
#include "platform/machine.h"

int main() {
  zp::HeadlessRig rig;
  rig.host.At(1.5).Esc();
  rig.host.At(3).Key(' ');
  int status = 0;
  try {
    RunProgram();
    std::puts("the program returned");
    status = 99;
  } catch (const zp::ScriptEnded&) {
    std::puts("the script ended with the program waiting");
    status = 98;
  } catch (const zp::ProgramExit& e) {
    status = e.status;
  }
  for (int row = 1; row <= zp::kTextRows; ++row) {
    std::string text;
    for (int c = 1; c <= zp::kTextColumns; ++c)
      text += static_cast<char>(rig.machine.display().cell(row, c).ch);
    if (text.find_first_not_of(" \0", 0, 2) != std::string::npos) std::printf("%s\n", text.c_str());
  }
  std::fflush(stdout);
  return status;
}
