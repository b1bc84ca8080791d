// The window's presenter over SDL's offscreen "dummy" video driver: what a window shows after a
// sequence of presents (changed rectangles, a frame in another buffer, a size change) and after
// each redraw (an expose, a resize) is what a fresh window shows of the last frame, on every path;
// on the plain surface path that is the frame scaled into the viewport by the scaler.
#include <gtest/gtest.h>

#include <cctype>
#include <cstddef>
#include <cstdint>
#include <ostream>
#include <random>
#include <string>
#include <vector>

#include "host/sdl/presenter_sdl.h"
#include "host/sdl/scaler.h"
#include "host/sdl/sdl_library.h"
#include "support/test_pictures.h"

namespace zp {
namespace {

struct Path {
  const char* name;
  bool renderer;
  bool crt;
  Scaling scaling;
  int w, h;              // the window at first
  int later_w, later_h;  // after the resize
};

void PrintTo(const Path& p, std::ostream* os) { *os << p.name; }

constexpr Path kPaths[] = {
    {"surface", false, false, Scaling::kSharp, 640, 480, 1000, 600},
    {"surface, fit", false, false, Scaling::kFit, 700, 500, 333, 777},
    {"surface, CRT look", false, true, Scaling::kSharp, 1280, 960, 700, 700},
    {"renderer", true, false, Scaling::kSharp, 640, 480, 1300, 980},
    {"renderer, fit", true, false, Scaling::kFit, 900, 500, 640, 480},
    {"renderer, CRT look", true, true, Scaling::kFit, 800, 700, 1280, 960},
};

using test::Paint;
using test::Picture;

class SdlPresenterTest : public ::testing::TestWithParam<Path> {
 protected:
  static void SetUpTestSuite() {
    std::string error;
    if (!sdl::Load(error)) {
      skip_ = error;
      return;
    }
    SDL_SetHint(SDL_HINT_VIDEODRIVER, "dummy");
    SDL_SetHint(SDL_HINT_RENDER_DRIVER, "software");
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    if (SDL_Init(SDL_INIT_VIDEO) != 0) skip_ = SDL_GetError();
  }
  static void TearDownTestSuite() {
    if (skip_.empty()) SDL_Quit();
  }
  void SetUp() override {
    if (!skip_.empty()) GTEST_SKIP() << "no SDL here: " << skip_;
  }

  // A window of w x h with a presenter of the path's own.
  struct Shown {
    SDL_Window* window = nullptr;
    SdlPresenter presenter;
    ~Shown() {
      presenter.Close();
      if (window != nullptr) SDL_DestroyWindow(window);
    }
  };
  void Open(Shown& s, int w, int h) {
    const Path& path = GetParam();
    s.window = SDL_CreateWindow("presenter test", 0, 0, w, h, SDL_WINDOW_HIDDEN);
    ASSERT_NE(s.window, nullptr) << SDL_GetError();
    std::string error;
    ASSERT_TRUE(s.presenter.Open(s.window, path.renderer, path.scaling, path.crt, error)) << error;
  }
  // What the window's surface holds, 0xRRGGBB a pixel, with its size.
  static std::vector<uint32_t> Pixels(SDL_Window* window, int& w, int& h) {
    SDL_Surface* s = SDL_GetWindowSurface(window);
    if (s == nullptr) return {};
    w = s->w;
    h = s->h;
    std::vector<uint32_t> out(static_cast<size_t>(w) * static_cast<size_t>(h));
    if (SDL_MUSTLOCK(s)) SDL_LockSurface(s);
    for (int y = 0; y < h; ++y) {
      const auto* row = reinterpret_cast<const uint32_t*>(static_cast<const uint8_t*>(s->pixels) +
                                                          static_cast<ptrdiff_t>(y) * s->pitch);
      for (int x = 0; x < w; ++x) out[static_cast<size_t>(y * w + x)] = row[x] & 0xFFFFFFu;
    }
    if (SDL_MUSTLOCK(s)) SDL_UnlockSurface(s);
    return out;
  }
  // What a fresh window of w x h shows of the picture when it is presented whole.
  std::vector<uint32_t> Fresh(std::vector<uint32_t> picture, int fw, int fh, int w, int h) {
    Shown s;
    Open(s, w, h);
    s.presenter.Show(Frame{fw, fh, picture.data()}, Rect{0, 0, fw - 1, fh - 1});
    int sw = 0, sh = 0;
    return Pixels(s.window, sw, sh);
  }
  // Expects the window to show what a fresh one of its size shows of the picture.
  void ExpectShows(Shown& s, const std::vector<uint32_t>& picture, int fw, int fh,
                   const char* when) {
    int w = 0, h = 0;
    const std::vector<uint32_t> got = Pixels(s.window, w, h);
    const std::vector<uint32_t> want = Fresh(picture, fw, fh, w, h);
    ASSERT_EQ(got.size(), want.size()) << when;
    size_t differ = 0;
    for (size_t i = 0; i < got.size(); ++i) differ += got[i] != want[i] ? 1u : 0u;
    EXPECT_EQ(differ, 0u) << GetParam().name << ", " << when << ": " << differ << " of " << w << "x"
                          << h << " pixels differ";
  }

  static inline std::string skip_;
};

TEST_P(SdlPresenterTest, ShowsAndRedrawsTheLastFrameExactly) {
  const Path& path = GetParam();
  Shown s;
  Open(s, path.w, path.h);
  // A graphics picture, whole, then a rectangle of it changed in place.
  std::vector<uint32_t> a = Picture(640, 480, 1);
  s.presenter.Show(Frame{640, 480, a.data()}, Rect{0, 0, 639, 479});
  ExpectShows(s, a, 640, 480, "the first picture");
  if (!path.renderer && !path.crt) {
    // The fresh window itself, on the plain surface path: black bars and the frame scaled into
    // the viewport as the scaler scales it. (The renderer's scaling is SDL's own.)
    std::vector<uint32_t> want(static_cast<size_t>(path.w) * static_cast<size_t>(path.h), 0);
    std::vector<int> columns;
    ScaleArea(a.data(), 640, 480, Rect{0, 0, 639, 479}, want.data(), path.w,
              FitViewport(path.w, path.h, path.scaling), columns);
    EXPECT_EQ(Fresh(a, 640, 480, path.w, path.h), want);
  }
  const Rect r1{100, 50, 130, 65};
  Paint(a, 640, r1, kPalette[14]);
  EXPECT_EQ(s.presenter.Show(Frame{640, 480, a.data()}, r1), r1);
  ExpectShows(s, a, 640, 480, "a rectangle changed");
  // The next picture in another buffer, changed only in a rectangle; the first buffer is then
  // scribbled over, as a buffer given back is: only the new one may be read from now on.
  std::vector<uint32_t> b = a;
  const Rect r2{600, 400, 639, 479};
  Paint(b, 640, r2, kPalette[9]);
  s.presenter.Show(Frame{640, 480, b.data()}, r2);
  Paint(a, 640, Rect{0, 0, 639, 479}, kPalette[4]);
  ExpectShows(s, b, 640, 480, "a picture in another buffer");
  s.presenter.Render();  // an expose
  ExpectShows(s, b, 640, 480, "redrawn after a picture in another buffer");
  // A text screen's picture: another size, so all of it, whatever the rectangle says.
  std::vector<uint32_t> t = Picture(720, 400, 2);
  s.presenter.Show(Frame{720, 400, t.data()}, Rect{0, 0, 9, 9});
  ExpectShows(s, t, 720, 400, "a picture of another size");
  s.presenter.Render();
  ExpectShows(s, t, 720, 400, "redrawn");
  // The window resized, then redrawn as after its size-changed event.
  SDL_SetWindowSize(s.window, path.later_w, path.later_h);
  s.presenter.Render();
  ExpectShows(s, t, 720, 400, "redrawn after a resize");
  // The screenshot's source: the last frame, as the game drew it.
  const Frame last = s.presenter.last();
  EXPECT_EQ(last.pixels, t.data());
  EXPECT_EQ(last.width, 720);
  EXPECT_EQ(last.height, 400);
}

INSTANTIATE_TEST_SUITE_P(Paths, SdlPresenterTest, ::testing::ValuesIn(kPaths),
                         [](const ::testing::TestParamInfo<Path>& info) {
                           std::string n = info.param.name;
                           for (char& c : n)
                             if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
                           return n;
                         });

}  // namespace
}  // namespace zp
