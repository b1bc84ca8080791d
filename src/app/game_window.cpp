// The game's window: settings file, command line, and the settings remembered on closing.
#include "app/game_window.h"

#include <cstdio>
#include <cstdlib>

#include "app/settings.h"

namespace zp {

// Combines three layers of window choices, where a later one wins: the defaults written here, the
// settings file, then the command line. A file that fails to read leaves the choices empty, so the
// defaults fill in. The opened host gets a callback that writes the file anew at its final state.
// With no settings path nothing is read or remembered.
std::unique_ptr<SdlHost> OpenGameWindow(const Options& options, std::string& error) {
#ifdef _WIN32
  const std::string path = WindowsSettingsPath(std::getenv("APPDATA"));
#else
  const std::string path = SettingsPath(std::getenv("XDG_CONFIG_HOME"), std::getenv("HOME"));
#endif
  WindowChoices choices;
  std::string problem;
  if (!path.empty() && !ReadSettingsFile(path, choices, problem))
    std::fprintf(stderr, "zephorandule: ignoring the settings: %s\n", problem.c_str());
  choices.TakeFrom(options.window);

  WindowConfig config;
  config.fullscreen = choices.fullscreen.value_or(false);
  config.scale = choices.scale.value_or(0);
  if (choices.window) config.size = *choices.window;
  config.scaling = choices.scaling.value_or(Scaling::kSharp);
  config.crt = choices.crt.value_or(false);
  config.capture = choices.capture.value_or(false);
  config.keyboard_pointer = choices.keyboard_pointer.value_or(false);
  config.pad.speed = choices.gamepad_speed.value_or(pad::kDefaultSpeed);
  config.pad.dead_zone = choices.gamepad_dead_zone.value_or(pad::kDefaultDeadZone);
  std::unique_ptr<SdlHost> host = SdlHost::Open(config, error);
  if (!host || path.empty()) return host;

  // Captured by value: path, config and choices are gone by the time the callback runs. The
  // choices already include the command line's, so those are remembered too.
  host->OnFinalState([path, config, choices](const WindowState& state) {
    // The window's own size from now on, not the scale it started at.
    WindowChoices remembered;
    remembered.fullscreen = state.fullscreen;
    // A size without area is left out, since ParseWindowSize would refuse it at the next start.
    if (state.size.w > 0 && state.size.h > 0) remembered.window = state.size;
    remembered.scaling = config.scaling;
    remembered.crt = config.crt;
    remembered.capture = config.capture;
    remembered.keyboard_pointer = choices.keyboard_pointer;
    remembered.gamepad_speed = choices.gamepad_speed;
    remembered.gamepad_dead_zone = choices.gamepad_dead_zone;
    std::string why;
    if (!WriteSettingsFile(path, remembered, why))
      std::fprintf(stderr, "zephorandule: cannot remember the settings: %s\n", why.c_str());
  });
  return host;
}

}  // namespace zp
