// Screenshots of the window: the folder they go to, their names, and the file itself.
#pragma once
#include <cstdint>
#include <ctime>
#include <string>

namespace zp {

// The folder screenshots go to: $XDG_PICTURES_DIR when it is set (made when missing), else
// $HOME/Pictures when that is a folder, else the current directory ("."). Null or empty
// values count as unset.
std::string PicturesFolder(const char* xdg_pictures_dir, const char* home);

#ifdef _WIN32
// The folder screenshots go to on Windows: the user's Pictures folder (the known folder, in
// UTF-8; made when missing), else %USERPROFILE%\Pictures when that is a folder, else ".".
std::string UserPicturesFolder();
#endif

// "zephorandule-YYYYMMDD-HHMMSS.png" for the local time `t`, with "-2", "-3" ... before ".png"
// for the second, third ... of the same second (n >= 2).
std::string ScreenshotName(const std::tm& t, int n = 1);

// Writes the picture (w x h pixels, 0xRRGGBB) into `folder` under the first ScreenshotName of
// time `t` not taken yet, as a PNG file; a 720x400 text screen is marked to be shown at 4:3.
// Returns the path written, or "" with a one-line reason in `error`.
std::string SaveScreenshot(const uint32_t* pixels, int w, int h, const std::string& folder,
                           const std::tm& t, std::string& error);

}  // namespace zp
