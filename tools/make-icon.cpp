// Icon tool: plays the game on the headless host until a piece is carried over its hole, and saves
// that part of the screen as the application icon at every hicolor size.
#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <filesystem>
#include <iterator>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include "app/headless_rig.h"  // HeadlessRig (with HeadlessHost, ScriptEnded)
#include "game/game.h"
#include "game/pieces.h"
#include "image/png.h"
#include "number_arg.h"
#include "platform/machine.h"

namespace {

constexpr const char* kUsage =
    "Usage: zephorandule_make_icon OUT_DIR [--piece K] [--time-of-day SECONDS] [--ico FILE] "
    "[--web]\n"
    "\n"
    "Plays the game without a window: a game starts, piece K is picked up and carried over\n"
    "its hole. The 128x128 pixels of the screen around the carried piece become the icon,\n"
    "written as OUT_DIR/NxN/apps/zephorandule.png for N = 16 22 24 32 48 64 128 256\n"
    "(a hicolor icon theme tree).\n"
    "\n"
    "  --web                  the web page's icons instead: OUT_DIR/icon-N.png for\n"
    "                         N = 192 512\n"
    "  --piece K              the piece carried, 2..5 (default 5); the square around piece 1\n"
    "                         would reach past the screen's edge, piece 6 fills it\n"
    "  --time-of-day SECONDS  clock at start, 0 <= SECONDS < 86400 (default 3500: a cyan\n"
    "                         board, green pieces); it sets the colours and the layout\n"
    "  --ico FILE             also the Windows icon FILE: the 16, 24, 32, 48, 64 and 256\n"
    "                         pixel pictures in one .ico, each as its PNG file\n"
    "\n"
    "Exit status: 0 when written, 1 when the picture could not be made or written,\n"
    "64 on a wrong command line.\n";

constexpr int kUsageError = 64;
constexpr int kSizes[] = {16, 22, 24, 32, 48, 64, 128, 256};
constexpr int kWebSizes[] = {192, 512};  // what a web app manifest asks for
constexpr int kCrop = 128;               // side of the square of the screen the icon shows, pixels
constexpr int kFirstPiece = 2;           // piece 1's square would start left of the screen
constexpr int kLastPiece = 5;  // piece 6's carried square (128x129) leaves no board around it
// The script, in virtual seconds: the title's pause is over by kStartAt.
constexpr double kStartAt = 1.5;  // the pointer moves: a game starts
constexpr double kPointAt = 2.0;  // the pointer goes to the piece's centre
constexpr double kPickAt = 2.2;   // a click there picks it up
constexpr double kCarryAt = 2.5;  // the pointer goes to the hole's centre
constexpr double kShotAt = 3.0;   // the screen is taken
constexpr int kStartX = 320, kStartY = 300;

struct Options {
  std::string out_dir;
  int piece = 5;
  double time_of_day = 3500.0;  // a cyan board with green pieces, as in the README's pictures
  std::string ico;              // the Windows icon's file; empty: none
  bool web = false;             // the page's flat icon-N.png files, not the hicolor tree
};

int UsageError(const std::string& message) {
  std::fprintf(stderr, "zephorandule_make_icon: %s (try --help)\n", message.c_str());
  return kUsageError;
}

// Fills opt from the command line; returns -1 to go on, else the exit status.
int ParseArguments(int argc, char** argv, Options& opt) {
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--help" || arg == "-h") {
      std::fputs(kUsage, stdout);
      return 0;
    }
    if (arg == "--piece" || arg == "--time-of-day") {
      if (i + 1 >= argc) return UsageError("missing value after " + arg);
      const char* text = argv[++i];
      double v = 0;
      if (!zp::tools::ParseNumber(text, v))
        return UsageError("'" + std::string(text) + "' is not a number for " + arg);
      if (arg == "--piece") {
        if (v != std::floor(v) || v < kFirstPiece || v > kLastPiece)
          return UsageError("--piece must be 2, 3, 4 or 5");
        opt.piece = static_cast<int>(v);
      } else {
        if (v < 0 || v >= 86400)
          return UsageError("--time-of-day must be at least 0 and below 86400");
        opt.time_of_day = v;
      }
      continue;
    }
    if (arg == "--ico") {
      if (i + 1 >= argc || argv[i + 1][0] == '\0') return UsageError("missing file after --ico");
      opt.ico = argv[++i];
      continue;
    }
    if (arg == "--web") {
      opt.web = true;
      continue;
    }
    if (arg.size() > 1 && arg[0] == '-') return UsageError("unknown option '" + arg + "'");
    if (!opt.out_dir.empty())
      return UsageError("more than one output folder ('" + opt.out_dir + "', '" + arg + "')");
    if (arg.empty()) return UsageError("empty output folder name");
    opt.out_dir = arg;
  }
  if (opt.out_dir.empty()) return UsageError("no output folder given");
  return -1;
}

// Runs the program until it waits past stop_at; false (with a message) if it ended otherwise.
bool RunUntil(zp::HeadlessRig& rig, double stop_at, std::string& error) {
  rig.host.StopAt(stop_at);
  try {
    RunProgram();
    error = "the program returned unexpectedly";
    return false;
  } catch (const zp::ScriptEnded&) {
    return true;  // stopped at the time asked for
  } catch (const zp::ProgramExit& e) {
    error = "the program ended with status " + std::to_string(e.status);
    return false;
  } catch (const std::exception& e) {
    error = e.what();
    return false;
  }
}

struct Layout {
  int16_t x[7] = {}, y[7] = {};
};

// Starts a game and stops before anyone touches it: where its pieces lie. The layout depends
// only on the time of day and the moment the game starts, so a second run with the same
// start lays the pieces out the same way.
bool LearnLayout(const Options& opt, Layout& layout, std::string& error) {
  zp::HeadlessRig rig;
  rig.host.SetTimeOfDay(opt.time_of_day);
  rig.host.At(kStartAt).Move(kStartX, kStartY);
  if (!RunUntil(rig, kPointAt - 0.1, error)) return false;
  if (rig.machine.display().mode() != zp::DisplayMode::kGraphics || Placed != 0) {
    error = "no game had started by " + std::to_string(kPointAt) + " s";
    return false;
  }
  for (int k = 1; k <= 6; ++k) {
    layout.x[k] = PieceX[k];
    layout.y[k] = PieceY[k];
  }
  return true;
}

// The same game again, with piece k picked up and carried to its hole's centre.
bool CarryOverHole(const Options& opt, const Layout& layout, zp::HeadlessRig& rig,
                   std::string& error) {
  const int k = opt.piece;
  rig.host.SetTimeOfDay(opt.time_of_day);
  rig.host.At(kStartAt).Move(kStartX, kStartY);
  rig.host.At(kPointAt).Move(layout.x[k], layout.y[k]);
  rig.host.At(kPickAt).Click();
  rig.host.At(kCarryAt).Move(Pieces[k].hx, HoleY);
  if (!RunUntil(rig, kShotAt, error)) return false;
  // The piece must be lifted (its place set to 1000) and every other one where it lay.
  if (PieceX[k] != 1000 || PieceY[k] != 1000 || Placed != 0) {
    error = "piece " + std::to_string(k) + " was not being carried at " + std::to_string(kShotAt) +
            " s";
    return false;
  }
  for (int j = 1; j <= 6; ++j) {
    if (j != k && (PieceX[j] != layout.x[j] || PieceY[j] != layout.y[j])) {
      error = "the second run laid the pieces out differently";
      return false;
    }
  }
  return true;
}

// sRGB component 0..255 to linear light 0..1, and back.
double ToLinear(uint32_t c) {
  const double v = static_cast<double>(c) / 255.0;
  return v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
}
uint32_t FromLinear(double v) {
  const double s = v <= 0.0031308 ? v * 12.92 : 1.055 * std::pow(v, 1.0 / 2.4) - 0.055;
  return static_cast<uint32_t>(std::lround(std::clamp(s, 0.0, 1.0) * 255.0));
}

// Resamples a side x side picture (0xRRGGBB) to n x n: each output pixel is the average, in
// linear light, of the source area it covers (whole and partial pixels by their coverage).
// Doubling repeats every pixel; halving averages each 2x2 group.
std::vector<uint32_t> Resample(const std::vector<uint32_t>& src, int side, int n) {
  std::vector<uint32_t> out(static_cast<size_t>(n) * static_cast<size_t>(n));
  const double scale = static_cast<double>(side) / n;  // source pixels per output pixel
  for (int oy = 0; oy < n; ++oy) {
    const double y0 = oy * scale, y1 = (oy + 1) * scale;
    for (int ox = 0; ox < n; ++ox) {
      const double x0 = ox * scale, x1 = (ox + 1) * scale;
      double sum[3] = {0, 0, 0}, area = 0;
      for (int sy = static_cast<int>(y0); sy < side && sy < y1; ++sy) {
        const double wy = std::min<double>(sy + 1, y1) - std::max<double>(sy, y0);
        for (int sx = static_cast<int>(x0); sx < side && sx < x1; ++sx) {
          const double w = wy * (std::min<double>(sx + 1, x1) - std::max<double>(sx, x0));
          if (w <= 0) continue;
          const uint32_t p =
              src[static_cast<size_t>(sy) * static_cast<size_t>(side) + static_cast<size_t>(sx)];
          sum[0] += w * ToLinear((p >> 16) & 0xFF);
          sum[1] += w * ToLinear((p >> 8) & 0xFF);
          sum[2] += w * ToLinear(p & 0xFF);
          area += w;
        }
      }
      out[static_cast<size_t>(oy) * static_cast<size_t>(n) + static_cast<size_t>(ox)] =
          FromLinear(sum[0] / area) << 16 | FromLinear(sum[1] / area) << 8 |
          FromLinear(sum[2] / area);
    }
  }
  return out;
}

// The kCrop x kCrop square of the frame centred on the piece carried over hole k (the picture
// is drawn around the pointer rounded down to a multiple of 8). Empty when the square is not
// wholly on the screen.
std::vector<uint32_t> CropAroundHole(const zp::Frame& frame, int k) {
  const int cx = Pieces[k].hx - Pieces[k].hx % 8;
  const int left = cx - kCrop / 2, top = HoleY - kCrop / 2;
  if (left < 0 || top < 0 || left + kCrop > frame.width || top + kCrop > frame.height) return {};
  std::vector<uint32_t> out;
  out.reserve(static_cast<size_t>(kCrop) * kCrop);
  for (int y = top; y < top + kCrop; ++y) {
    const uint32_t* row = frame.pixels + static_cast<size_t>(y) * static_cast<size_t>(frame.width);
    out.insert(out.end(), row + left, row + left + kCrop);
  }
  return out;
}

// The sizes the Windows icon holds.
constexpr int kIcoSizes[] = {16, 24, 32, 48, 64, 256};

// Writes the .ico at `path` from the PNG files of `pngs` (size, bytes), each stored whole as
// its entry (32 bits a pixel; 256 is written as 0); false with the reason when it cannot.
bool WriteIco(const std::string& path, const std::vector<std::pair<int, std::string>>& pngs,
              std::string& error) {
  std::string ico;
  const auto u16 = [&](unsigned v) {
    ico += static_cast<char>(v & 0xFF);
    ico += static_cast<char>(v >> 8 & 0xFF);
  };
  const auto u32 = [&](size_t v) {
    for (int shift = 0; shift < 32; shift += 8) ico += static_cast<char>(v >> shift & 0xFF);
  };
  u16(0);  // reserved
  u16(1);  // an icon
  u16(static_cast<unsigned>(pngs.size()));
  size_t offset = 6 + 16 * pngs.size();
  for (const auto& [n, bytes] : pngs) {
    ico += static_cast<char>(n >= 256 ? 0 : n);  // width
    ico += static_cast<char>(n >= 256 ? 0 : n);  // height
    ico += '\0';                                 // no palette
    ico += '\0';                                 // reserved
    u16(1);                                      // planes
    u16(32);                                     // bits a pixel
    u32(bytes.size());
    u32(offset);
    offset += bytes.size();
  }
  for (const auto& entry : pngs) ico += entry.second;
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (f == nullptr) {
    error = path + ": " + std::strerror(errno);
    return false;
  }
  const bool written = std::fwrite(ico.data(), 1, ico.size(), f) == ico.size();
  if (std::fclose(f) != 0 || !written) {
    error = path + ": cannot be written";
    std::remove(path.c_str());
    return false;
  }
  return true;
}

// The whole file at `path`, or "" when it cannot be read.
std::string Slurp(const std::string& path) {
  std::string bytes;
  std::FILE* f = std::fopen(path.c_str(), "rb");
  if (f == nullptr) return bytes;
  char buffer[4096];
  for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, f)) > 0;) bytes.append(buffer, n);
  std::fclose(f);
  return bytes;
}

}  // namespace

int main(int argc, char** argv) {
  Options opt;
  if (int status = ParseArguments(argc, argv, opt); status >= 0) return status;

  std::string error;
  Layout layout;
  if (!LearnLayout(opt, layout, error)) {
    std::fprintf(stderr, "zephorandule_make_icon: %s\n", error.c_str());
    return 1;
  }
  zp::HeadlessRig rig;
  if (!CarryOverHole(opt, layout, rig, error)) {
    std::fprintf(stderr, "zephorandule_make_icon: %s\n", error.c_str());
    return 1;
  }
  const zp::Frame frame = rig.machine.Compose();
  if (frame.width != zp::kScreenWidth || frame.height != zp::kScreenHeight) {
    std::fprintf(stderr, "zephorandule_make_icon: the screen is %dx%d, not the graphics mode\n",
                 frame.width, frame.height);
    return 1;
  }
  const std::vector<uint32_t> square = CropAroundHole(frame, opt.piece);
  if (square.empty()) {
    std::fprintf(stderr, "zephorandule_make_icon: the square around hole %d is not on the screen\n",
                 opt.piece);
    return 1;
  }

  if (opt.web) {
    for (int n : kWebSizes) {
      std::error_code ec;
      std::filesystem::create_directories(opt.out_dir, ec);
      const std::vector<uint32_t> icon = Resample(square, kCrop, n);
      const std::string path =
          (std::filesystem::path(opt.out_dir) / ("icon-" + std::to_string(n) + ".png")).string();
      if (ec || !zp::WritePng({n, n, icon.data()}, path, &error)) {
        std::fprintf(stderr, "zephorandule_make_icon: cannot write %s\n",
                     ec ? (opt.out_dir + ": " + ec.message()).c_str() : error.c_str());
        return 1;
      }
    }
    std::printf("%s: piece %d over its hole, the page's icons at 192 and 512 pixels\n",
                opt.out_dir.c_str(), opt.piece);
    return 0;
  }
  std::vector<std::pair<int, std::string>> ico_pngs;
  for (int n : kSizes) {
    const std::string size = std::to_string(n) + "x" + std::to_string(n);
    const std::filesystem::path dir = std::filesystem::path(opt.out_dir) / size / "apps";
    std::error_code ec;
    std::filesystem::create_directories(dir, ec);
    if (ec) {
      std::fprintf(stderr, "zephorandule_make_icon: cannot write %s: %s\n", dir.string().c_str(),
                   ec.message().c_str());
      return 1;
    }
    const std::vector<uint32_t> icon = Resample(square, kCrop, n);
    const std::string path = (dir / "zephorandule.png").string();
    if (!zp::WritePng({n, n, icon.data()}, path, &error)) {
      std::fprintf(stderr, "zephorandule_make_icon: cannot write %s\n", error.c_str());
      return 1;
    }
    if (!opt.ico.empty() &&
        std::find(std::begin(kIcoSizes), std::end(kIcoSizes), n) != std::end(kIcoSizes))
      ico_pngs.emplace_back(n, Slurp(path));
  }
  if (!opt.ico.empty()) {
    for (const auto& [n, bytes] : ico_pngs) {
      if (bytes.empty()) {
        std::fprintf(stderr, "zephorandule_make_icon: cannot read back the %dx%d picture\n", n, n);
        return 1;
      }
    }
    if (!WriteIco(opt.ico, ico_pngs, error)) {
      std::fprintf(stderr, "zephorandule_make_icon: cannot write %s\n", error.c_str());
      return 1;
    }
  }
  std::printf("%s: piece %d over its hole, %zu sizes from %d to %d pixels\n", opt.out_dir.c_str(),
              opt.piece, std::size(kSizes), kSizes[0], kSizes[std::size(kSizes) - 1]);
  return 0;
}
