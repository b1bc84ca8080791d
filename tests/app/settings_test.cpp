// The settings file: its values, damaged files, where it lives, the round trip through the file
// and the atomic write; and how the command line's choices win over the file's.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "app/settings.h"
#include "support/temp_dir.h"

namespace zp {
namespace {

namespace fs = std::filesystem;

// Gives each file test a fresh folder of its own, so the tests can damage files and permissions
// without touching real settings or each other.
class SettingsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = zp::test::MakeTempDir("zp-settings");
    // A fatal failure here keeps the test body from running with an empty path.
    ASSERT_FALSE(dir_.empty());
  }
  void TearDown() override {
    // Owner rights come first, since entries cannot be removed from a folder that may not be
    // written.
    fs::permissions(dir_, fs::perms::owner_all);
    fs::remove_all(dir_);
  }
  // Makes the parent folders as needed. Binary mode keeps carriage returns and zero bytes exactly
  // as given, and the unnamed stream closes at the end of the statement, so the text is on file
  // before the code under test opens it.
  void Write(const fs::path& p, const std::string& text) {
    fs::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary) << text;
  }
  // Reads the raw bytes without the settings reader, so a check on the old file does not depend on
  // the parser.
  static std::string Slurp(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }
  fs::path dir_;
};

// The set that the complete texts in the first table spell out. capture is false on purpose: an
// explicit false must stay distinct from a choice never made.
WindowChoices All() {
  WindowChoices c;
  c.fullscreen = true;
  c.scale = 3;
  c.scaling = Scaling::kFit;
  c.crt = true;
  c.capture = false;
  c.window = Size{1000, 700};
  return c;
}

// Runs each text through ParseSettings: accepted ones must give the expected choices, refused ones
// must name the right line and leave the caller's choices alone.
TEST(SettingsText, ReadsEveryKeyAndRefusesWhatItDoesNotKnow) {
  struct Case {
    const char* text;
    const char* error;  // nullptr: read; else the start of the reason
  };
  // The complete texts differ only in layout: spaced, CRLF without a final newline, and extra
  // blanks in another key order. The refusals sit close to the limits where there are any, such as
  // scale 0 and 17 around 1..16, and width 3 just under the least of 4.
  const Case cases[] = {
      {"", nullptr},
      {"# a comment\n; another\n\n   \n", nullptr},
      {"fullscreen = true\nscale = 3\nscaling = fit\ncrt = true\ncapture = false\nwindow = "
       "1000x700\n",
       nullptr},
      {"fullscreen=true\r\nwindow=1000x700\r\nscale=3\r\nscaling=fit\r\ncrt=true\r\ncapture=false",
       nullptr},
      {"  scale   =   3  \nfullscreen = true\nscaling = fit\ncrt = true\ncapture = false\nwindow = "
       "1000x700",
       nullptr},
      {"volume = 11\n", "line 1: unknown key 'volume'"},
      {"# ok\nfullscreen\n", "line 2: not 'key = value'"},
      {"fullscreen = yes\n", "line 1: 'yes' is not a value for fullscreen"},
      {"crt = 1\n", "line 1: '1' is not a value for crt"},
      {"scale = 0\n", "line 1: '0' is not a value for scale"},
      {"scale = 17\n", "line 1: '17' is not a value for scale"},
      {"scale = 2.0\n", "line 1: '2.0' is not a value for scale"},
      {"scale = +2\n", "line 1: '+2' is not a value for scale"},
      {"scaling = Sharp\n", "line 1: 'Sharp' is not a value for scaling"},
      {"window = 1000\n", "line 1: '1000' is not a value for window"},
      {"window = 3x700\n", "line 1: '3x700' is not a value for window"},
      {"window = 1000x700x2\n", "line 1: '1000x700x2' is not a value for window"},
      {"window = 99999999999x700\n", "line 1: '99999999999x700' is not a value for window"},
      {"crt = true\ncrt = false\n", "line 2: crt is given twice"},
      // Bytes from the file never break the error's line or reach the terminal as they are.
      {"fullscreen = fal\r]\n", "line 1: 'fal\\x0D]' is not a value for fullscreen"},
      {"crt = \x1b[2J\n", "line 1: '\\x1B[2J' is not a value for crt"},
      {"cr\x7ft = 1\n", "line 1: unknown key 'cr\\x7Ft'"},
      {"scale = 1234567890123456789012345678901234567890123456789012345678901234567890\n",
       "line 1: '123456789012345678901234567890123456789012345678901234567890...' is not a value "
       "for "
       "scale"},
  };
  for (const Case& c : cases) {
    // Prints the text of the case with any failure inside the loop, which would otherwise not say
    // which row it was.
    SCOPED_TRACE(c.text);
    WindowChoices got;
    got.scale = 9;  // left as it was when the text is refused
    const std::optional<std::string> error = ParseSettings(c.text, got);
    if (c.error == nullptr) {
      EXPECT_FALSE(error.has_value()) << *error;
      // Among the accepted texts only the complete ones mention scale; the empty and comment-only
      // ones are just required to parse.
      if (std::string(c.text).find("scale") != std::string::npos) {
        EXPECT_EQ(got, All());
      }
    } else {
      ASSERT_TRUE(error.has_value());
      // rfind with position 0 can match only at the start, so this is a prefix test; the hint
      // after the reason is left free.
      EXPECT_EQ(error->rfind(c.error, 0), 0u) << *error;
      // No text asks for 9, so finding it still there shows nothing was copied out. The crt check
      // covers the repeated key, whose first line was good and must not survive the second.
      EXPECT_EQ(got.scale, 9);
      EXPECT_FALSE(got.crt.has_value());
    }
  }
}

// The same accept or refuse check for the pointer keys, followed by the rule for merging the
// command line over the file.
TEST(SettingsText, ThePointerWithoutAMouseHasItsOwnKeys) {
  struct Case {
    const char* text;
    std::optional<bool> keyboard;
    std::optional<int> speed, dead_zone;
    const char* error;  // nullptr: read; else the start of the reason
  };
  // Both ends of each range are accepted (100 and 4000, 0 and 90) and their outer neighbours 99,
  // 4001, 91 and -1 refused. The switch takes on and off as well as true and false, in lower case
  // only.
  const Case cases[] = {
      {"keyboard_pointer = on\n", true, {}, {}, nullptr},
      {"keyboard_pointer = off\n", false, {}, {}, nullptr},
      {"keyboard_pointer = true\n", true, {}, {}, nullptr},
      {"keyboard_pointer = false\n", false, {}, {}, nullptr},
      {"gamepad_speed = 100\ngamepad_dead_zone = 0\n", {}, 100, 0, nullptr},
      {"gamepad_speed = 4000\ngamepad_dead_zone = 90\n", {}, 4000, 90, nullptr},
      {"keyboard_pointer = yes\n", {}, {}, {}, "line 1: 'yes' is not a value for keyboard_pointer"},
      {"keyboard_pointer = On\n", {}, {}, {}, "line 1: 'On' is not a value for keyboard_pointer"},
      {"gamepad_speed = 99\n", {}, {}, {}, "line 1: '99' is not a value for gamepad_speed (100 to"},
      {"gamepad_speed = 4001\n", {}, {}, {}, "line 1: '4001' is not a value for gamepad_speed"},
      {"gamepad_speed = 8e2\n", {}, {}, {}, "line 1: '8e2' is not a value for gamepad_speed"},
      {"gamepad_dead_zone = 91\n", {}, {}, {}, "line 1: '91' is not a value for gamepad_dead_zone"},
      {"gamepad_dead_zone = -1\n", {}, {}, {}, "line 1: '-1' is not a value for gamepad_dead_zone"},
      {"gamepad_dead_zone = 20%\n", {}, {}, {}, "line 1: '20%' is not a value for gamepad_dead"},
      {"gamepad_speed = 500\ngamepad_speed = 600\n",
       {},
       {},
       {},
       "line 2: gamepad_speed is given twice"},
      {"keyboard_pointer = on\nkeyboard_pointer = on\n",
       {},
       {},
       {},
       "line 2: keyboard_pointer is given twice"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    WindowChoices got;
    // 777 lies inside the allowed range but in no text, so it can only come from here.
    got.gamepad_speed = 777;  // left as it was when the text is refused
    const std::optional<std::string> error = ParseSettings(c.text, got);
    if (c.error == nullptr) {
      ASSERT_FALSE(error.has_value()) << *error;
      EXPECT_EQ(got.keyboard_pointer, c.keyboard);
      // Rows that give no speed expect an unset one, so an accepted text must also clear the 777:
      // the parse replaces the whole set instead of merging into it.
      EXPECT_EQ(got.gamepad_speed, c.speed);
      EXPECT_EQ(got.gamepad_dead_zone, c.dead_zone);
    } else {
      ASSERT_TRUE(error.has_value());
      EXPECT_EQ(error->rfind(c.error, 0), 0u) << *error;
      EXPECT_EQ(got.gamepad_speed, 777);
    }
  }
  // The command line wins for these too.
  WindowChoices file, line;
  // The file sets all three choices and the command line two, so the speed of 500 shows that an
  // unset choice does not erase one.
  file.keyboard_pointer = true;
  file.gamepad_speed = 500;
  file.gamepad_dead_zone = 30;
  line.keyboard_pointer = false;
  line.gamepad_dead_zone = 5;
  // The argument wins, so the command line's choices must be passed in and the file's must be the
  // object; swapped, the file would win.
  file.TakeFrom(line);
  EXPECT_EQ(file.keyboard_pointer, false);
  EXPECT_EQ(file.gamepad_speed, 500);
  EXPECT_EQ(file.gamepad_dead_zone, 5);
}

// What FormatSettings writes, ParseSettings must read back as the same set. A new choice added to
// only one of the two shows up here once a set below uses it.
TEST(SettingsText, FormatsWhatItReadsBack) {
  WindowChoices pad = All();
  pad.keyboard_pointer = true;
  pad.gamepad_speed = 1234;
  pad.gamepad_dead_zone = 7;
  WindowChoices pad_off;
  pad_off.keyboard_pointer = false;
  // From nothing set to everything set; the last set holds a lone false, which would be lost if
  // the writer tested the value instead of its presence.
  for (const WindowChoices& c : {WindowChoices{}, All(), pad, pad_off}) {
    WindowChoices back;
    ASSERT_FALSE(ParseSettings(FormatSettings(c), back).has_value()) << FormatSettings(c);
    EXPECT_EQ(back, c) << FormatSettings(c);
  }
}

// crt goes from true to an explicit false, which fails if merging treats false as unset.
TEST(SettingsText, TheCommandLineWinsOverTheFile) {
  WindowChoices file = All();
  WindowChoices line;
  line.crt = false;
  line.scale = 1;
  file.TakeFrom(line);
  EXPECT_EQ(file.crt, false);
  EXPECT_EQ(file.scale, 1);
  EXPECT_EQ(file.fullscreen, true) << "what the command line leaves unsaid stays the file's";
  EXPECT_EQ(file.window, (Size{1000, 700}));
}

#ifndef _WIN32
// The XDG rule of Linux (Windows has its own, below).
TEST(SettingsPath, ConfigHomeElseHomeDotConfig) {
  EXPECT_EQ(SettingsPath("/cfg", "/home/u"), "/cfg/zephorandule/settings.ini");
  EXPECT_EQ(SettingsPath(nullptr, "/home/u"), "/home/u/.config/zephorandule/settings.ini");
  // An empty variable counts as an unset one and falls back to the home folder.
  EXPECT_EQ(SettingsPath("", "/home/u"), "/home/u/.config/zephorandule/settings.ini");
  EXPECT_EQ(SettingsPath("relative/cfg", "/home/u"), "/home/u/.config/zephorandule/settings.ini")
      << "a relative XDG_CONFIG_HOME is not used";
  // With no usable folder the path is empty rather than relative to the working folder.
  EXPECT_EQ(SettingsPath(nullptr, nullptr), "");
  EXPECT_EQ(SettingsPath(nullptr, ""), "");
}
#endif

TEST(SettingsPath, WindowsAppDataElseNone) {
  const struct {
    const char* appdata;
    const char* want;
  } cases[] = {
      {"C:\\Users\\u\\AppData\\Roaming",
       "C:\\Users\\u\\AppData\\Roaming\\zephorandule\\settings.ini"},
      {"C:\\Users\\u\\AppData\\Roaming\\",
       "C:\\Users\\u\\AppData\\Roaming\\zephorandule\\settings.ini"},
      {"d:/profiles/u//", "d:/profiles/u\\zephorandule\\settings.ini"},
      {"C:\\", "C:\\zephorandule\\settings.ini"},
      {"\\\\server\\share\\u", "\\\\server\\share\\u\\zephorandule\\settings.ini"},
      {"C:relative", ""},
      {"Roaming", ""},
      {"\\Users\\u", ""},
      {"C:", ""},
      {"", ""},
      {nullptr, ""},
  };
  for (const auto& c : cases)
    EXPECT_EQ(WindowsSettingsPath(c.appdata), c.want) << (c.appdata ? c.appdata : "(unset)");
}

// Covers the life of the file in order: missing, first written, read back, then replaced. Each
// step relies on what the one before left on disk.
TEST_F(SettingsTest, RoundTripThroughTheFile) {
#ifdef _WIN32
  const std::string path = WindowsSettingsPath(dir_.string().c_str());
#else
  // The temporary folder plays the part of the configuration home, so the path lies in a subfolder
  // that does not exist yet and the first write has to create it.
  const std::string path = SettingsPath(dir_.c_str(), nullptr);
#endif
  WindowChoices none;
  std::string error;
  ASSERT_TRUE(ReadSettingsFile(path, none, error)) << "a missing file is no error: " << error;
  EXPECT_EQ(none, WindowChoices{});
  ASSERT_TRUE(WriteSettingsFile(path, All(), error)) << error;  // makes the folder
  WindowChoices back;
  ASSERT_TRUE(ReadSettingsFile(path, back, error)) << error;
  EXPECT_EQ(back, All());
  // Written again over it: the new choices, and nothing left beside it.
  WindowChoices other;
  other.fullscreen = false;
  // The second set has only fullscreen, so if any line of the first file survived, the comparison
  // after reading again would fail.
  ASSERT_TRUE(WriteSettingsFile(path, other, error)) << error;
  WindowChoices again;
  ASSERT_TRUE(ReadSettingsFile(path, again, error)) << error;
  EXPECT_EQ(again, other);
  // Counts the entries in the folder, which catches a temporary file left behind by either write.
  int files = 0;
  for (const auto& entry : fs::directory_iterator(fs::path(path).parent_path())) {
    ++files;
    EXPECT_EQ(entry.path().filename(), "settings.ini");
  }
  EXPECT_EQ(files, 1) << "no temporary file is left";
}

// Whatever is wrong with the file, the reader must refuse it with one short printable line naming
// the path, and leave the choices unset.
TEST_F(SettingsTest, ADamagedOrUnreadableFileIsOneLineAndChangesNothing) {
  const fs::path path = dir_ / "settings.ini";
  struct Case {
    const char* what;
    std::string content;
    std::string says;
  };
  // The binary row passes its length of 10 because a plain literal would end at its first zero
  // byte. The 100 KB of '#' would be one valid comment line, so only the size limit can refuse it.
  const Case cases[] = {
      {"a bad value", "fullscreen = true\nscale = many\n", "line 2"},
      {"binary", std::string("\x89PNG\r\n\x1a\n\0\0", 10), "not text"},
      {"far too long", std::string(100 * 1024, '#'), "larger than 64 KB"},
      // Echoed values: control characters escaped, long ones cut; the line stays one line.
      {"a terminal escape in a value", "crt = \x1b[2J\n", "'\\x1B[2J' is not a value for crt"},
      {"a 10 KB value", "crt = " + std::string(10'000, 'y') + "\n",
       "'" + std::string(60, 'y') + "...'"},
      {"a carriage return in a key", "cr\rt = true\n", "unknown key 'cr\\x0Dt'"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Write(path, c.content);
    WindowChoices got;
    std::string error;
    EXPECT_FALSE(ReadSettingsFile(path.string(), got, error));
    // The path must be in the message, so that the user knows which file to mend.
    EXPECT_NE(error.find(path.string()), std::string::npos) << error;
    EXPECT_NE(error.find(c.says), std::string::npos) << error;
    EXPECT_EQ(error.find('\n'), std::string::npos) << "one line: " << error;
    EXPECT_EQ(error.find('\x1b'), std::string::npos) << "no raw escape: " << error;
    // Bounds the whole message, path included; the row with a 10,000-byte value would break it if
    // the value were echoed in full.
    EXPECT_LT(error.size(), 400u) << error;
    EXPECT_EQ(got, WindowChoices{});
  }
#ifndef _WIN32
  // A pipe, with nobody writing to it: refused at once, never waited on.
  fs::remove(path);
  // mkfifo fails on a name that exists, hence the removal just before it.
  ASSERT_EQ(mkfifo(path.c_str(), 0644), 0);
  alarm(20);  // an open that waits on the pipe ends the run rather than hanging it
  {
    WindowChoices got;
    std::string error;
    EXPECT_FALSE(ReadSettingsFile(path.string(), got, error));
    EXPECT_NE(error.find("not a regular file"), std::string::npos) << error;
  }
  // Cancels the timer; left running, it would end the process during some later test.
  alarm(0);
#endif
  fs::remove(path);
  // The same path once more, now as a folder: opening a folder for reading can succeed on some
  // systems, so it needs a refusal of its own.
  fs::create_directories(path);
  WindowChoices got;
  std::string error;
  EXPECT_FALSE(ReadSettingsFile(path.string(), got, error));
  EXPECT_NE(error.find("folder"), std::string::npos) << error;
}

// Some editors put these three bytes in front of UTF-8 text; without the skip the first key would
// be unknown.
TEST(SettingsText, AByteOrderMarkBeforeTheFirstLineIsSkipped) {
  WindowChoices got;
  // The literal is in two parts because a hex escape takes in all hex digits that follow: the 'c'
  // of crt would otherwise become part of \xBF.
  EXPECT_FALSE(
      ParseSettings("\xEF\xBB\xBF"
                    "crt = true\n",
                    got));
  EXPECT_EQ(got.crt, true);
  // Only before the first line: elsewhere it is part of a key.
  WindowChoices again;
  // The mark stands at the start of the second line here, so an error is expected.
  EXPECT_TRUE(
      ParseSettings("crt = true\n\xEF\xBB\xBF"
                    "capture = true\n",
                    again));
}

// Bytes are escaped one by one, so the two-byte letter in the fourth row gives two escapes. The 60
// and 61 character rows pin the default limit: exactly 60 stays whole, one more is cut and marked.
TEST(Printable, EscapesControlsAndBytesBeyondAsciiAndCutsLongText) {
  const std::pair<std::string, std::string> cases[] = {
      {"plain", "plain"},
      {"a\tb\rc\nd", "a\\x09b\\x0Dc\\x0Ad"},
      {"\x1b[31mred", "\\x1B[31mred"},
      {"caf\xC3\xA9", "caf\\xC3\\xA9"},
      {std::string(61, 'x'), std::string(60, 'x') + "..."},
      {std::string(60, 'x'), std::string(60, 'x')},
  };
  for (const auto& [in, want] : cases) EXPECT_EQ(Printable(in), want) << in;
  // A limit passed by the caller replaces the default; the dots come on top of the 3 characters
  // kept.
  EXPECT_EQ(Printable("abcdef", 3), "abc...");
}

// Makes the write fail in two ways and checks that a reason is given; in the second an existing
// file must also keep its contents.
TEST_F(SettingsTest, AWriteThatCannotHappenSaysWhyAndKeepsTheOldFile) {
  // The folder is a file.
  Write(dir_ / "blocker", "x");
  std::string error;
  // A regular file stands where the parent folder should be, so this fails for root too, unlike
  // the permission case below.
  EXPECT_FALSE(WriteSettingsFile((dir_ / "blocker" / "settings.ini").string(), All(), error));
  EXPECT_FALSE(error.empty());
  EXPECT_EQ(error.find('\n'), std::string::npos) << error;
#ifndef _WIN32
  // A folder that cannot be written (not for root, who writes anyway): the old file stays whole.
  if (geteuid() != 0) {
    const fs::path path = dir_ / "ro" / "settings.ini";
    Write(path, "crt = true\n");
    // Read and search stay allowed but not writing, so the old file can still be opened while no
    // temporary file can be created beside it.
    fs::permissions(dir_ / "ro", fs::perms::owner_read | fs::perms::owner_exec);
    error.clear();
    EXPECT_FALSE(WriteSettingsFile(path.string(), All(), error));
    // Compared byte for byte: writing straight into the old file, which itself is still writable,
    // would be noticed here.
    EXPECT_EQ(Slurp(path), "crt = true\n");
    // Given back here because TearDown restores only the top folder, and the file inside this one
    // could not be removed otherwise.
    fs::permissions(dir_ / "ro", fs::perms::owner_all);
  }
#endif
}

}  // namespace
}  // namespace zp
