// The hosts' one key table: each host's spelling of a key to the game's code or the host's own
// action, and the one rule for typed characters.
#include "hostkit/keys.h"

#include <gtest/gtest.h>

#include <string>

namespace zp::keys {
namespace {

// Checks MapNamedKey, MapPageKey and Typed against expected results, in two passes. The first
// walks hand-written rows through MapNamedKey and sends the page rows through MapPageKey as well,
// so the page's entry point has to agree with the named-key table. The second covers the 256 byte
// values and works out its expectation from a string of the printable characters, first for Typed
// and then for MapPageKey with a one-byte key. Nothing is carried from one call to the next, so
// rows can be added or reordered freely.
constexpr From kWin = From::kWindow;
constexpr From kPage = From::kPage;

// Alt changes the result for the Enter keys alone: Return with Alt false is delivered as 13, with
// Alt true it toggles fullscreen. The Escape, Delete and F12 rows with Alt show that it leaves
// other names as they are.
TEST(KeyTable, EachHostsSpellingGivesTheSameKeyOrAction) {
  struct Case {
    From from;
    const char* name;  // SDL_GetKeyName's spelling for the window, KeyboardEvent.key's for the page
    bool alt;
    Action action;
    // An ascii of 0 means a key without a character, told apart by its scan alone, as Up (0x48) is
    // from Down (0x50). Rows whose action is not kDeliver keep both at zero.
    uint8_t ascii, scan;
  };
  const Case cases[] = {
      {kWin, "Escape", false, Action::kDeliver, 27, 0x01},
      {kPage, "Escape", false, Action::kDeliver, 27, 0x01},
      {kPage, "Escape", true, Action::kDeliver, 27, 0x01},  // named keys ignore modifiers
      {kWin, "Return", false, Action::kDeliver, 13, 0x1C},
      {kWin, "Keypad Enter", false, Action::kDeliver, 13, 0x1C},
      {kPage, "Enter", false, Action::kDeliver, 13, 0x1C},
      {kWin, "Backspace", false, Action::kDeliver, 8, 0x0E},
      {kPage, "Backspace", false, Action::kDeliver, 8, 0x0E},
      {kWin, "Tab", false, Action::kDeliver, 9, 0x0F},
      {kPage, "Tab", false, Action::kDeliver, 9, 0x0F},
      {kWin, "Up", false, Action::kDeliver, 0, 0x48},
      {kPage, "ArrowUp", false, Action::kDeliver, 0, 0x48},
      {kWin, "Down", false, Action::kDeliver, 0, 0x50},
      {kPage, "ArrowDown", false, Action::kDeliver, 0, 0x50},
      {kWin, "Left", false, Action::kDeliver, 0, 0x4B},
      {kPage, "ArrowLeft", false, Action::kDeliver, 0, 0x4B},
      {kWin, "Right", false, Action::kDeliver, 0, 0x4D},
      {kPage, "ArrowRight", false, Action::kDeliver, 0, 0x4D},
      {kWin, "Home", false, Action::kDeliver, 0, 0x47},
      {kPage, "End", false, Action::kDeliver, 0, 0x4F},
      {kWin, "PageUp", false, Action::kDeliver, 0, 0x49},
      {kPage, "PageDown", false, Action::kDeliver, 0, 0x51},
      {kWin, "Insert", false, Action::kDeliver, 0, 0x52},
      {kPage, "Delete", false, Action::kDeliver, 0, 0x53},
      {kWin, "Delete", true, Action::kDeliver, 0, 0x53},
      {kWin, "F1", false, Action::kDeliver, 0, 0x3B},
      {kPage, "F1", false, Action::kDeliver, 0, 0x3B},
      {kWin, "F10", false, Action::kDeliver, 0, 0x44},
      {kPage, "F10", false, Action::kDeliver, 0, 0x44},
      // The hosts' own keys, the same in both.
      {kWin, "F11", false, Action::kToggleFullscreen, 0, 0},
      {kPage, "F11", false, Action::kToggleFullscreen, 0, 0},
      {kWin, "Return", true, Action::kToggleFullscreen, 0, 0},
      {kWin, "Keypad Enter", true, Action::kToggleFullscreen, 0, 0},
      {kPage, "Enter", true, Action::kToggleFullscreen, 0, 0},
      // F12 never reaches the game: the window's screenshot, the browser's key in the page.
      {kWin, "F12", false, Action::kScreenshot, 0, 0},
      {kPage, "F12", false, Action::kNone, 0, 0},
      {kPage, "F12", true, Action::kNone, 0, 0},
      // Each host's spelling only: the other's names mean nothing there.
      {kWin, "ArrowUp", false, Action::kNone, 0, 0},
      {kWin, "Enter", false, Action::kNone, 0, 0},
      {kPage, "Up", false, Action::kNone, 0, 0},
      {kPage, "Return", false, Action::kNone, 0, 0},
      {kPage, "Keypad Enter", false, Action::kNone, 0, 0},
      // Not in the table: letters (typed characters come as text), modifiers, others.
      {kWin, "A", false, Action::kNone, 0, 0},
      {kWin, "Space", false, Action::kNone, 0, 0},
      {kWin, "Left Shift", false, Action::kNone, 0, 0},
      {kWin, "F13", false, Action::kNone, 0, 0},
      {kWin, "", false, Action::kNone, 0, 0},
      {kPage, "Shift", false, Action::kNone, 0, 0},
      {kPage, "Dead", false, Action::kNone, 0, 0},
      {kPage, "F13", false, Action::kNone, 0, 0},
      {kPage, "", false, Action::kNone, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.from == kWin ? "window" : "page") + " key '" + c.name + "' alt " +
                 std::to_string(c.alt));
    // The whole KeyAction is compared, so a kNone or kScreenshot that still carried a key code
    // would fail too.
    const KeyAction want{c.action, {c.ascii, c.scan}};
    EXPECT_EQ(MapNamedKey(c.from, c.name, c.alt), want);
    // The page names here are empty or longer than one byte, so MapPageKey has to treat them as
    // names and not as typed characters. Window rows are left out because MapPageKey takes no From
    // and reads the page's spelling.
    if (c.from == kPage) {
      EXPECT_EQ(MapPageKey(c.name, c.alt, false, false), want) << "a page key is a named key";
      EXPECT_EQ(MapPageKey(c.name, c.alt, true, true), want) << "Ctrl and Meta change nothing";
    }
  }
}

// Typed characters, in both hosts: the window's text input and the page's one-character key.
TEST(KeyTable, OneRuleForTypedCharacters) {
  const std::string printable = [] {
    std::string s;
    for (int c = 32; c <= 126; ++c) s += static_cast<char>(c);
    return s;
  }();
  // The counter is an int because an unsigned char would wrap from 255 to 0 and the loop would
  // never end.
  for (int c = 0; c < 256; ++c) {
    SCOPED_TRACE("character " + std::to_string(c));
    const auto u = static_cast<unsigned char>(c);
    // Character 0 is searched for like any other and not found, so it counts as undelivered. So do
    // 8, 9, 13 and 27, which reach the game through the named keys instead.
    const bool delivered = printable.find(static_cast<char>(u)) != std::string::npos;
    // A typed character carries no scan code: 'A' is expected as {65, 0}.
    const std::optional<KeyCode> want =
        delivered ? std::optional<KeyCode>(KeyCode{u, 0}) : std::nullopt;
    EXPECT_EQ(Typed(u, false, false), want);
    EXPECT_EQ(Typed(u, true, false), std::nullopt) << "Ctrl: a shortcut";
    EXPECT_EQ(Typed(u, false, true), std::nullopt) << "Meta: a shortcut";
    const char key[2] = {static_cast<char>(u), '\0'};
    // The length is given explicitly so that character 0 makes a key of one NUL byte; built from
    // the pointer alone, the view would be empty and test another case.
    const std::string_view one(key, 1);
    const KeyAction page = MapPageKey(one, false, false, false);
    const KeyAction want_page = delivered ? KeyAction{Action::kDeliver, {u, 0}} : KeyAction{};
    EXPECT_EQ(page, want_page);
    EXPECT_EQ(MapPageKey(one, true, false, false), page) << "Alt changes nothing";
    EXPECT_EQ(MapPageKey(one, false, true, false), KeyAction{});
    EXPECT_EQ(MapPageKey(one, false, false, true), KeyAction{});
  }
  // One character on the screen but two bytes in UTF-8, so it is neither a one-byte key nor a name
  // in the table.
  EXPECT_EQ(MapPageKey("\xC3\xA9", false, false, false), KeyAction{}) << "é: not ASCII";
}

}  // namespace
}  // namespace zp::keys
