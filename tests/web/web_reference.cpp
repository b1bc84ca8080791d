// The web tests' reference: plays a script of input on the headless host and writes what the game
// shows at given virtual moments, so the browser's canvas can be compared with it pixel by pixel.
//
// Usage: web_reference SCRIPT OUTDIR
// SCRIPT has one command a line (times T in virtual seconds; '#' starts a comment):
//   tod SECONDS          the time of day at time 0 (and so the seed), 0 <= SECONDS < 86400
//   move T X Y           the pointer to logical (X, Y)
//   down T B | up T B    button B (0 left, 1 right)
//   key T ASCII SCAN     a key
//   touchstart T X Y     a finger down: the pointer there, then button 0 down
//   touchmove T X Y      the finger moved: the pointer there
//   touchend T X Y       the finger lifted: button 0 up
//   snap T NAME          what the game shows at T -> OUTDIR/NAME.frame ("ZPF1 W H\n", RGBA)
//   layout T NAME        the board at T -> OUTDIR/NAME.json (pieces' centres and colours)
//   ica T NAME           the communication area at T -> OUTDIR/NAME.txt (32 hex digits)
// Each snap, layout and ica is a run of its own from a fresh start up to T, in an empty folder.
// Exit status: 0 when everything was written, 1 on a run or write failure, 64 on a bad script.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "app/headless_rig.h"
#include "game/game.h"
#include "platform/machine.h"

namespace {

struct Command {
  std::string verb;
  double t = 0;
  int x = 0, y = 0;  // or button; or ascii, scan
  std::string name;
  int line = 0;
};

[[noreturn]] void Fail(const std::string& message, int status) {
  std::cerr << "web_reference: " << message << "\n";
  std::exit(status);
}

std::vector<Command> ReadScript(const std::string& path, double& tod) {
  std::ifstream in(path);
  if (!in) Fail("cannot read " + path, 64);
  std::vector<Command> commands;
  std::string text;
  int line = 0;
  while (std::getline(in, text)) {
    ++line;
    if (const size_t hash = text.find('#'); hash != std::string::npos) text.resize(hash);
    std::istringstream words(text);
    Command c;
    c.line = line;
    if (!(words >> c.verb)) continue;
    const std::string where = path + ":" + std::to_string(line) + ": ";
    if (c.verb == "tod") {
      if (!(words >> tod) || tod < 0 || tod >= 86400)
        Fail(where + "tod needs 0 <= SECONDS < 86400", 64);
      continue;
    }
    if (!(words >> c.t) || c.t < 0 || c.t > 86400)
      Fail(where + "a time 0..86400 must follow " + c.verb, 64);
    bool ok = true;
    if (c.verb == "move" || c.verb == "touchstart" || c.verb == "touchmove" ||
        c.verb == "touchend" || c.verb == "key") {
      ok = static_cast<bool>(words >> c.x >> c.y);
    } else if (c.verb == "down" || c.verb == "up") {
      ok = static_cast<bool>(words >> c.x) && (c.x == 0 || c.x == 1);
    } else if (c.verb == "snap" || c.verb == "layout" || c.verb == "ica") {
      ok = static_cast<bool>(words >> c.name) && c.name.find('/') == std::string::npos;
    } else {
      Fail(where + "unknown command '" + c.verb + "'", 64);
    }
    if (!ok) Fail(where + "wrong arguments for " + c.verb, 64);
    commands.push_back(c);
  }
  return commands;
}

// Plays every input command on a fresh rig and runs the program until it would wait past t.
void RunUntil(zp::HeadlessRig& rig, const std::vector<Command>& script, double tod, double t) {
  rig.host.SetTimeOfDay(tod);
  for (const Command& c : script) {
    zp::HeadlessHost& h = rig.host.At(c.t);
    if (c.verb == "move" || c.verb == "touchmove") h.Move(c.x, c.y);
    if (c.verb == "touchstart") h.Move(c.x, c.y).Down(0);
    if (c.verb == "touchend") h.Up(0);
    if (c.verb == "down") h.Down(c.x);
    if (c.verb == "up") h.Up(c.x);
    if (c.verb == "key") h.Key(static_cast<uint8_t>(c.x), static_cast<uint8_t>(c.y));
  }
  rig.host.StopAt(t);
  try {
    RunProgram();
  } catch (const zp::ScriptEnded&) {
  } catch (const zp::ProgramExit&) {
  }
}

void Write(const std::filesystem::path& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary);
  out << bytes;
  if (!out) Fail("cannot write " + path.string(), 1);
  std::cout << path.string() << "\n";
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::cerr << "usage: web_reference SCRIPT OUTDIR\n";
    return 64;
  }
  double tod = 12 * 3600.0;
  const std::vector<Command> script = ReadScript(argv[1], tod);
  const std::filesystem::path out = std::filesystem::absolute(argv[2]);
  std::filesystem::create_directories(out);
  // No launcher can be found: the hand-off fails as it does beside no "menu".
  char folder[] = "/tmp/zp-web-reference-XXXXXX";
  if (mkdtemp(folder) == nullptr) Fail("cannot make a temporary folder", 1);
  std::filesystem::current_path(folder);

  for (const Command& c : script) {
    if (c.verb != "snap" && c.verb != "layout" && c.verb != "ica") continue;
    ResetProgramVariables();
    zp::HeadlessRig rig;
    RunUntil(rig, script, tod, c.t);
    if (c.verb == "snap") {
      const zp::Frame f = rig.machine.Compose();
      std::string bytes = "ZPF1 " + std::to_string(f.width) + " " + std::to_string(f.height) + "\n";
      const size_t n = static_cast<size_t>(f.width) * static_cast<size_t>(f.height);
      for (size_t i = 0; i < n; ++i) {
        const uint32_t p = f.pixels[i];
        bytes += static_cast<char>((p >> 16) & 0xFF);
        bytes += static_cast<char>((p >> 8) & 0xFF);
        bytes += static_cast<char>(p & 0xFF);
        bytes += static_cast<char>(0xFF);
      }
      Write(out / (c.name + ".frame"), bytes);
    } else if (c.verb == "layout") {
      std::string json = "{\"pieces\": [";
      for (size_t k = 1; k <= 6; ++k) {
        json += (k > 1 ? ", [" : "[") + std::to_string(PieceX[k]) + ", " +
                std::to_string(PieceY[k]) + "]";
      }
      json += "], \"board\": " + std::to_string(BoardColour) +
              ", \"piece\": " + std::to_string(PieceColour) +
              ", \"placed\": " + std::to_string(Placed) + "}\n";
      Write(out / (c.name + ".json"), json);
    } else {
      Write(out / (c.name + ".txt"), rig.machine.bios().CommunicationAreaHex() + "\n");
    }
  }
  std::filesystem::current_path("/");
  std::filesystem::remove_all(folder);
  return 0;
}
