// The one key table of the hosts: host key names to the keyboard buffer's codes, and the keys the
// host keeps for itself (fullscreen, screenshot), the same in the window and in the page.
#pragma once
#include <cstdint>
#include <optional>
#include <string_view>

#include "platform/types.h"

namespace zp::keys {

// Which host a key comes from: it picks the spelling of the key's name and whether the host
// has a screenshot.
enum class From : uint8_t {
  kWindow,  // the SDL window: names as SDL_GetKeyName spells them ("Return", "Up", "F1")
  kPage,    // the web page: names as KeyboardEvent.key spells them ("Enter", "ArrowUp", "F1")
};

// What a key press does.
enum class Action : uint8_t {
  kNone,              // not ours: nothing reaches the game; the page leaves the key's default alone
  kDeliver,           // `code` goes to the game (repeats too, as the BIOS typematic does)
  kToggleFullscreen,  // the host's own: F11, Alt+Enter (on a repeat, nothing)
  kScreenshot,        // the window's own: F12 saves the picture (on a repeat, nothing)
};

struct KeyAction {
  Action action = Action::kNone;
  KeyCode code;  // kDeliver only
  friend constexpr bool operator==(const KeyAction&, const KeyAction&) = default;
};

// One named key: its spelling in each host ("" where that host has none of its own), what it
// does, and its code as the BIOS reports it.
struct NamedKey {
  std::string_view window;
  std::string_view page;
  Action action;
  KeyCode code;
  bool alt_enter;  // an Enter key: with Alt held it toggles fullscreen instead
};

// The table. Named keys act whatever modifiers are held (but Alt+Enter). F11 and F12 never
// reach the game, in either host. In the page F12 is the browser's (its developer tools):
// the page has no screenshot, so the key is neither delivered nor kept from the browser. The
// numeric keypad's Enter has a name of its own only in the window (the page's `key` says
// "Enter" for both).
inline constexpr NamedKey kNamedKeys[] = {
    {"Escape", "Escape", Action::kDeliver, {27, 0x01}, false},
    {"Return", "Enter", Action::kDeliver, {13, 0x1C}, true},
    {"Keypad Enter", "", Action::kDeliver, {13, 0x1C}, true},
    {"Backspace", "Backspace", Action::kDeliver, {8, 0x0E}, false},
    {"Tab", "Tab", Action::kDeliver, {9, 0x0F}, false},
    {"Up", "ArrowUp", Action::kDeliver, {0, 0x48}, false},
    {"Down", "ArrowDown", Action::kDeliver, {0, 0x50}, false},
    {"Left", "ArrowLeft", Action::kDeliver, {0, 0x4B}, false},
    {"Right", "ArrowRight", Action::kDeliver, {0, 0x4D}, false},
    {"Home", "Home", Action::kDeliver, {0, 0x47}, false},
    {"End", "End", Action::kDeliver, {0, 0x4F}, false},
    {"PageUp", "PageUp", Action::kDeliver, {0, 0x49}, false},
    {"PageDown", "PageDown", Action::kDeliver, {0, 0x51}, false},
    {"Insert", "Insert", Action::kDeliver, {0, 0x52}, false},
    {"Delete", "Delete", Action::kDeliver, {0, 0x53}, false},
    {"F1", "F1", Action::kDeliver, {0, 0x3B}, false},
    {"F2", "F2", Action::kDeliver, {0, 0x3C}, false},
    {"F3", "F3", Action::kDeliver, {0, 0x3D}, false},
    {"F4", "F4", Action::kDeliver, {0, 0x3E}, false},
    {"F5", "F5", Action::kDeliver, {0, 0x3F}, false},
    {"F6", "F6", Action::kDeliver, {0, 0x40}, false},
    {"F7", "F7", Action::kDeliver, {0, 0x41}, false},
    {"F8", "F8", Action::kDeliver, {0, 0x42}, false},
    {"F9", "F9", Action::kDeliver, {0, 0x43}, false},
    {"F10", "F10", Action::kDeliver, {0, 0x44}, false},
    {"F11", "F11", Action::kToggleFullscreen, {}, false},
    {"F12", "F12", Action::kScreenshot, {}, false},
};

// What the named key `name` (in `from`'s spelling) does, Alt held or not. Unknown names
// (letters, Shift, "Dead", "", ...) do nothing: printable characters come through Typed.
constexpr KeyAction MapNamedKey(From from, std::string_view name, bool alt) {
  if (name.empty()) return {};
  for (const NamedKey& k : kNamedKeys) {
    if ((from == From::kWindow ? k.window : k.page) != name) continue;
    if (k.alt_enter && alt) return {Action::kToggleFullscreen, {}};
    if (k.action == Action::kScreenshot && from == From::kPage) return {};  // the browser's
    return {k.action, k.action == Action::kDeliver ? k.code : KeyCode{}};
  }
  return {};
}

// Which typed characters reach the game, in either host (the window gets them as text input,
// the page as a `key` of one character): printable ASCII, 32..126, as itself, unless Ctrl or
// Meta (the Super or Command key) is held, which makes it a shortcut of the desktop's or the
// browser's. Alt is no shortcut here (AltGr types characters on many layouts).
constexpr std::optional<KeyCode> Typed(unsigned char c, bool ctrl, bool meta) {
  if (ctrl || meta || c < 32 || c > 126) return std::nullopt;
  return KeyCode{c, 0};
}

// A page's keydown: KeyboardEvent.key and its modifiers. A named key by the table; else a key
// of exactly one character by Typed; anything else (non-ASCII characters, "Dead") nothing.
constexpr KeyAction MapPageKey(std::string_view key, bool alt, bool ctrl, bool meta) {
  if (key.size() == 1) {
    const std::optional<KeyCode> c = Typed(static_cast<unsigned char>(key[0]), ctrl, meta);
    return c ? KeyAction{Action::kDeliver, *c} : KeyAction{};
  }
  return MapNamedKey(From::kPage, key, alt);
}

}  // namespace zp::keys
