// PNG files of 0xRRGGBB pixels (libpng): the screenshots, the replay's pictures, the tools' images.
#pragma once
#include <cstdint>
#include <string>

namespace zp {

// A picture to write: width x height pixels, 0xRRGGBB each (the top byte is ignored), row by
// row from the top; `pixels` holds width * height of them.
struct PixelView {
  int width = 0;
  int height = 0;
  const uint32_t* pixels = nullptr;
};

// The shape of one pixel as the picture is meant to be shown, width : height, both >= 1.
// 1 : 1 writes no aspect; anything else is written in the file's pHYs chunk, so that viewers
// that honour it show the picture at its shape (the 720x400 text screen at 4:3 is 20 : 27).
struct PixelAspect {
  int width = 1;
  int height = 1;
};

// Writes the picture as an 8-bit RGB PNG file at `path`, replacing what is there: through a
// temporary file beside it (made anew, close-on-exec), every write and the close checked, then
// renamed over `path` (a symbolic link there is replaced, not followed); on any failure the
// temporary file is removed and `path` left as it was. libpng prints nothing. Returns
// false, with "PATH: why" in *error when error is not null, for an empty picture, a bad aspect,
// or a file that cannot be written.
bool WritePng(const PixelView& image, const std::string& path, std::string* error = nullptr,
              PixelAspect aspect = {});

}  // namespace zp
