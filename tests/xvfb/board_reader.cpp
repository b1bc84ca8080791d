// Reads a screenshot of the game's window and prints what its 640x480 picture shows.
//
//   board_reader SHOT.png OX OY
//     The picture is the 640x480 rectangle of SHOT.png whose top left corner is (OX, OY).
//     Prints, in logical coordinates (colours as palette indices 0..15, -1 for any other):
//       board B piece P     B: colour at (342, 80); P: commonest colour of rows 160..479
//                           other than 0 and 15, -1 when there is none
//       hole k C            k = 1..6: colour at the hole centre (Hx, 80)
//       piece k X Y         each disc of colour P below the board whose size is piece k's,
//                           centre (X, Y) of its bounding box, ordered by k
//       other X0 Y0 X1 Y1   bounding box of any other region of colour P below the board
//   board_reader SHOT.png OX OY X0 Y0 X1 Y1
//     Prints "colour C N" for every colour C found in the logical rectangle (X0,Y0)-(X1,Y1),
//     both corners included, N its pixel count, ordered by C.
//
// Exit status 0; 2 on an unreadable image or an offset or rectangle outside it; 64 on a wrong
// command line. The message goes to stderr.
#include <png.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "platform/types.h"

namespace {

constexpr int kW = zp::kScreenWidth;
constexpr int kH = zp::kScreenHeight;
constexpr int kBoardBottom = 159;  // the board strip is rows 0..159
constexpr int kBoardSampleX = 342;
constexpr int kBoardSampleY = 80;
constexpr int kHoleY = 80;
constexpr int kHoleX[6] = {34, 99, 183, 287, 411, 556};
constexpr int kMaxImageSide = 16384;  // larger screenshots are refused, not allocated

// Radius of piece k (1..6).
constexpr int Radius(int k) { return 8 * k + 8; }

int Fail(const std::string& why) {
  std::fprintf(stderr, "board_reader: %s\n", why.c_str());
  return 2;
}

// Parses a whole decimal integer within -100000..100000.
bool ParseInt(const char* text, int& out) {
  errno = 0;
  char* end = nullptr;
  const long v = std::strtol(text, &end, 10);
  if (errno != 0 || end == text || *end != '\0' || v < -100000 || v > 100000) return false;
  out = static_cast<int>(v);
  return true;
}

// The 640x480 picture as palette indices (-1 for a colour outside the palette).
struct Picture {
  std::vector<int8_t> index = std::vector<int8_t>(static_cast<size_t>(kW) * kH, -1);
  int at(int x, int y) const { return index[static_cast<size_t>(y * kW + x)]; }
};

int PaletteIndex(uint32_t rgb) {
  for (int i = 0; i < 16; ++i)
    if (zp::kPalette[i] == rgb) return i;
  return -1;
}

// Loads the picture at (ox, oy) of the PNG file; empty string on success, else the reason.
std::string Load(const char* path, int ox, int oy, Picture& picture) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&image, path))
    return std::string(path) + ": cannot read as PNG (" + image.message + ")";
  if (image.width == 0 || image.height == 0 || image.width > kMaxImageSide ||
      image.height > kMaxImageSide) {
    png_image_free(&image);
    return std::string(path) + ": image size " + std::to_string(image.width) + "x" +
           std::to_string(image.height) + " is out of range";
  }
  const int width = static_cast<int>(image.width);
  const int height = static_cast<int>(image.height);
  if (ox < 0 || oy < 0 || ox + kW > width || oy + kH > height) {
    png_image_free(&image);
    return "offset " + std::to_string(ox) + "," + std::to_string(oy) +
           ": a 640x480 picture there " + "does not fit in the " + std::to_string(width) + "x" +
           std::to_string(height) + " image";
  }
  image.format = PNG_FORMAT_RGB;
  std::vector<png_byte> rgb(PNG_IMAGE_SIZE(image));
  if (!png_image_finish_read(&image, nullptr, rgb.data(), 0, nullptr)) {
    std::string why = std::string(path) + ": cannot decode (" + image.message + ")";
    png_image_free(&image);
    return why;
  }
  const size_t stride = PNG_IMAGE_ROW_STRIDE(image);
  for (int y = 0; y < kH; ++y) {
    const png_byte* row =
        rgb.data() + static_cast<size_t>(oy + y) * stride + static_cast<size_t>(ox) * 3;
    for (int x = 0; x < kW; ++x) {
      const uint32_t c =
          (uint32_t{row[3 * x]} << 16) | (uint32_t{row[3 * x + 1]} << 8) | row[3 * x + 2];
      picture.index[static_cast<size_t>(y * kW + x)] = static_cast<int8_t>(PaletteIndex(c));
    }
  }
  return {};
}

// Commonest colour below the board other than black and white; -1 when there is none.
int PieceColour(const Picture& p) {
  int count[16] = {};
  for (int y = kBoardBottom + 1; y < kH; ++y)
    for (int x = 0; x < kW; ++x)
      if (int c = p.at(x, y); c > 0 && c < 15) ++count[c];
  int best = -1;
  for (int c = 1; c < 15; ++c)
    if (count[c] > 0 && (best < 0 || count[c] > count[best])) best = c;
  return best;
}

struct Box {
  int x0, y0, x1, y1;
};

// Bounding boxes of the 4-connected regions of colour c below the board, in scan order.
std::vector<Box> Regions(const Picture& p, int c) {
  std::vector<Box> boxes;
  std::vector<uint8_t> seen(static_cast<size_t>(kW) * kH, 0);
  std::vector<int> stack;
  for (int y = kBoardBottom + 1; y < kH; ++y) {
    for (int x = 0; x < kW; ++x) {
      const size_t i = static_cast<size_t>(y * kW + x);
      if (seen[i] || p.at(x, y) != c) continue;
      Box b{x, y, x, y};
      seen[i] = 1;
      stack.assign(1, static_cast<int>(i));
      while (!stack.empty()) {
        const int j = stack.back();
        stack.pop_back();
        const int px = j % kW, py = j / kW;
        b.x0 = std::min(b.x0, px);
        b.x1 = std::max(b.x1, px);
        b.y0 = std::min(b.y0, py);
        b.y1 = std::max(b.y1, py);
        const int nx[4] = {px - 1, px + 1, px, px};
        const int ny[4] = {py, py, py - 1, py + 1};
        for (int n = 0; n < 4; ++n) {
          if (nx[n] < 0 || nx[n] >= kW || ny[n] <= kBoardBottom || ny[n] >= kH) continue;
          const size_t k = static_cast<size_t>(ny[n] * kW + nx[n]);
          if (seen[k] || p.at(nx[n], ny[n]) != c) continue;
          seen[k] = 1;
          stack.push_back(static_cast<int>(k));
        }
      }
      boxes.push_back(b);
    }
  }
  return boxes;
}

// The piece 1..6 whose disc fits the box (the fill inside a white circle of radius r spans
// 2r - 1 pixels each way), or 0 when none does.
int PieceOfBox(const Box& b) {
  const int w = b.x1 - b.x0 + 1, h = b.y1 - b.y0 + 1;
  for (int k = 1; k <= 6; ++k) {
    const int span = 2 * Radius(k) - 1;
    if (std::abs(w - span) <= 2 && std::abs(h - span) <= 2) return k;
  }
  return 0;
}

void PrintSummary(const Picture& p) {
  const int piece_colour = PieceColour(p);
  std::printf("board %d piece %d\n", p.at(kBoardSampleX, kBoardSampleY), piece_colour);
  for (int k = 1; k <= 6; ++k) std::printf("hole %d %d\n", k, p.at(kHoleX[k - 1], kHoleY));
  if (piece_colour < 0) return;
  std::vector<Box> boxes = Regions(p, piece_colour);
  std::stable_sort(boxes.begin(), boxes.end(),
                   [](const Box& a, const Box& b) { return PieceOfBox(a) < PieceOfBox(b); });
  for (const Box& b : boxes) {
    if (const int k = PieceOfBox(b); k > 0)
      std::printf("piece %d %d %d\n", k, (b.x0 + b.x1) / 2, (b.y0 + b.y1) / 2);
  }
  for (const Box& b : boxes) {
    if (PieceOfBox(b) == 0) std::printf("other %d %d %d %d\n", b.x0, b.y0, b.x1, b.y1);
  }
}

void PrintColours(const Picture& p, const Box& r) {
  std::map<int, long> count;
  for (int y = r.y0; y <= r.y1; ++y)
    for (int x = r.x0; x <= r.x1; ++x) ++count[p.at(x, y)];
  for (const auto& [c, n] : count) std::printf("colour %d %ld\n", c, n);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4 && argc != 8) {
    std::fprintf(stderr, "usage: board_reader SHOT.png OX OY [X0 Y0 X1 Y1]\n");
    return 64;
  }
  int v[6] = {};
  for (int i = 2; i < argc; ++i) {
    if (!ParseInt(argv[i], v[i - 2]))
      return Fail(std::string("not a number in range: '") + argv[i] + "'");
  }
  const Box rect{v[2], v[3], v[4], v[5]};
  if (argc == 8 && (rect.x0 < 0 || rect.y0 < 0 || rect.x1 >= kW || rect.y1 >= kH ||
                    rect.x0 > rect.x1 || rect.y0 > rect.y1)) {
    return Fail("rectangle " + std::to_string(rect.x0) + "," + std::to_string(rect.y0) + "-" +
                std::to_string(rect.x1) + "," + std::to_string(rect.y1) +
                " is not within 0,0-639,479 with its corners in order");
  }
  Picture picture;
  if (std::string why = Load(argv[1], v[0], v[1], picture); !why.empty()) return Fail(why);
  if (argc == 8)
    PrintColours(picture, rect);
  else
    PrintSummary(picture);
  return 0;
}
