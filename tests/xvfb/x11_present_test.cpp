// The window's picture under a real X server (run by x11_present.sh under a private Xvfb): what
// the window shows, read back from the server, is the last frame scaled into the viewport with
// black bars, after random rectangles at several scales, an expose and a resize, on our own
// shared-memory image and on SDL's window surface alike; and nothing is lost when a present comes
// while the server has not read the last put yet.
#include <gtest/gtest.h>  // before Xlib's macros (None, Bool) meet it
#include <unistd.h>

#include <cctype>
#include <chrono>
#include <cstdint>
#include <ostream>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "host/sdl/presenter_sdl.h"
#include "host/sdl/scaler.h"
#include "host/sdl/sdl_library.h"
#include "support/test_pictures.h"
// After the rest: Xlib's macros clash with much.
#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace zp {
namespace {

struct Case {
  const char* name;
  bool own_image;  // our shared-memory image (else SDL's window surface)
  bool crt;
  Scaling scaling;
  int w, h;              // the window at first
  int later_w, later_h;  // after the resize
};

void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

constexpr Case kCases[] = {
    {"own image 1x", true, false, Scaling::kSharp, 640, 480, 1280, 960},
    {"own image 2x", true, false, Scaling::kSharp, 1280, 960, 900, 700},
    {"own image sharp with bars", true, false, Scaling::kSharp, 1000, 600, 640, 480},
    {"own image fit with bars", true, false, Scaling::kFit, 700, 500, 333, 777},
    {"own image CRT look", true, true, Scaling::kFit, 1100, 800, 640, 480},
    {"SDL surface fit with bars", false, false, Scaling::kFit, 700, 500, 1000, 600},
    {"SDL surface CRT look", false, true, Scaling::kSharp, 1280, 960, 700, 700},
};

using test::Paint;
using test::Picture;

class X11PresentTest : public ::testing::TestWithParam<Case> {
 protected:
  static void SetUpTestSuite() {
    std::string error;
    if (!sdl::Load(error)) {
      skip_ = error;
      return;
    }
    SDL_SetHint(SDL_HINT_VIDEODRIVER, "x11");
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    if (SDL_Init(SDL_INIT_VIDEO) != 0) skip_ = SDL_GetError();
  }
  static void TearDownTestSuite() {
    if (skip_.empty()) SDL_Quit();
  }
  void SetUp() override {
    if (!skip_.empty()) GTEST_SKIP() << "no X display here: " << skip_;
  }
  void TearDown() override {
    presenter_.Close();
    if (window_ != nullptr) SDL_DestroyWindow(window_);
  }

  void Open() {
    const Case& c = GetParam();
    window_ = SDL_CreateWindow("x11 present test", 0, 0, c.w, c.h, SDL_WINDOW_RESIZABLE);
    ASSERT_NE(window_, nullptr) << SDL_GetError();
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    ASSERT_EQ(SDL_GetWindowWMInfo(window_, &info), SDL_TRUE) << SDL_GetError();
    ASSERT_EQ(info.subsystem, SDL_SYSWM_X11);
    display_ = info.info.x11.display;
    xwindow_ = info.info.x11.window;
    std::string why;
    if (c.own_image) {
      ASSERT_TRUE(presenter_.UseX11(window_, display_, xwindow_, why)) << why;
      EXPECT_STREQ(presenter_.path(), "x11-shm");
    }
    ASSERT_TRUE(presenter_.Open(window_, false, c.scaling, c.crt, error_)) << error_;
    if (!c.own_image) {
      EXPECT_STREQ(presenter_.path(), "sdl-surface");
    }
    Settle();
  }
  // Lets the server and SDL catch up (the window mapped, a resize configured), as the host's
  // reads do.
  void Settle() {
    for (int i = 0; i < 20; ++i) {
      XSync(display_, False);
      Drop();
      usleep(5000);
    }
  }
  // A read of the display as the host's: SDL's pump, its events taken (none matters here).
  void Drop() {
    SDL_PumpEvents();
    SDL_Event e;
    while (SDL_PeepEvents(&e, 1, SDL_GETEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT) == 1) {
    }
  }
  // What the server shows in the window, 0xRRGGBB a pixel, with its size.
  std::vector<uint32_t> Shown(int& w, int& h) {
    XWindowAttributes a{};
    XGetWindowAttributes(display_, xwindow_, &a);
    w = a.width;
    h = a.height;
    XImage* image = XGetImage(display_, xwindow_, 0, 0, static_cast<unsigned>(w),
                              static_cast<unsigned>(h), AllPlanes, ZPixmap);
    if (image == nullptr) return {};
    std::vector<uint32_t> out(static_cast<size_t>(w) * static_cast<size_t>(h));
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x)
        out[static_cast<size_t>(y * w + x)] =
            static_cast<uint32_t>(XGetPixel(image, x, y)) & 0xFFFFFFu;
    XDestroyImage(image);
    return out;
  }
  // The whole frame scaled into a w x h window as the scaler scales it, black bars around.
  std::vector<uint32_t> Scaled(const std::vector<uint32_t>& frame, int fw, int fh, int w, int h) {
    std::vector<uint32_t> want(static_cast<size_t>(w) * static_cast<size_t>(h), 0);
    const Viewport v = FitViewport(w, h, GetParam().scaling);
    std::vector<int> columns;
    std::vector<uint32_t> glow;
    if (GetParam().crt) {
      ScaleBandCrt(frame.data(), fw, fh, RowBand{0, fh - 1}, want.data(), w, v, columns, glow);
    } else {
      ScaleArea(frame.data(), fw, fh, Rect{0, 0, fw - 1, fh - 1}, want.data(), w, v, columns);
    }
    return want;
  }
  void ExpectShows(const std::vector<uint32_t>& frame, int fw, int fh, const std::string& when) {
    int w = 0, h = 0;
    const std::vector<uint32_t> got = Shown(w, h);
    const std::vector<uint32_t> want = Scaled(frame, fw, fh, w, h);
    ASSERT_EQ(got.size(), want.size()) << when;
    size_t differ = 0, first = got.size();
    for (size_t i = 0; i < got.size(); ++i) {
      if (got[i] == want[i]) continue;
      if (differ++ == 0) first = i;
    }
    EXPECT_EQ(differ, 0u) << GetParam().name << ", " << when << ": " << differ << " of " << w << "x"
                          << h << " pixels differ, the first at (" << first % size_t(w) << ", "
                          << first / size_t(w) << ")";
  }

  SDL_Window* window_ = nullptr;
  SdlPresenter presenter_;
  Display* display_ = nullptr;
  Window xwindow_ = 0;
  std::string error_;
  static inline std::string skip_;
};

TEST_P(X11PresentTest, ShowsTheLastFrameScaledAfterRectanglesAnExposeAndAResize) {
  Open();
  if (HasFatalFailure()) return;
  std::mt19937 rng(7);
  std::vector<uint32_t> a = Picture(640, 480, 1);
  presenter_.Show(Frame{640, 480, a.data()}, Rect{0, 0, 639, 479});
  ExpectShows(a, 640, 480, "the first picture");
  // Rectangles of every shape (a pointer's, a piece's, a column, a row), in place and, every
  // third one, in another buffer (the one before scribbled over, as a buffer given back is).
  std::vector<uint32_t> b;
  for (int i = 1; i <= 60; ++i) {
    const int l = static_cast<int>(rng() % 640), t = static_cast<int>(rng() % 480);
    const int r = std::min(639, l + static_cast<int>(rng() % (i % 5 == 0 ? 640 : 40)));
    const int bottom = std::min(479, t + static_cast<int>(rng() % (i % 7 == 0 ? 480 : 30)));
    const Rect changed{l, t, r, bottom};
    Paint(a, 640, changed, kPalette[rng() % 16]);
    if (i % 3 == 0) {
      b = a;
      presenter_.Show(Frame{640, 480, b.data()}, changed);
      Paint(a, 640, Rect{0, 0, 639, 479}, kPalette[4]);
      a = b;
      presenter_.Show(Frame{640, 480, a.data()}, Rect{});
    } else {
      presenter_.Show(Frame{640, 480, a.data()}, changed);
    }
    if (i % 20 == 0) ExpectShows(a, 640, 480, "after " + std::to_string(i) + " rectangles");
  }
  // An expose: something else drew over the window; the host redraws it whole.
  GC gc = XCreateGC(display_, xwindow_, 0, nullptr);
  XSetForeground(display_, gc, 0x00FF00FF);
  XFillRectangle(display_, xwindow_, gc, 0, 0, 5000, 5000);
  XFreeGC(display_, gc);
  presenter_.Render();
  ExpectShows(a, 640, 480, "redrawn after an expose");
  // A text screen's picture: another size, so all of it.
  std::vector<uint32_t> text = Picture(720, 400, 2);
  presenter_.Show(Frame{720, 400, text.data()}, Rect{0, 0, 9, 9});
  ExpectShows(text, 720, 400, "a picture of another size");
  // A resize, then the redraw of its size-changed event.
  SDL_SetWindowSize(window_, GetParam().later_w, GetParam().later_h);
  Settle();
  presenter_.Render();
  ExpectShows(text, 720, 400, "redrawn after a resize");
  const Rect changed{700, 390, 719, 399};
  Paint(text, 720, changed, kPalette[13]);
  presenter_.Show(Frame{720, 400, text.data()}, changed);
  ExpectShows(text, 720, 400, "a rectangle after the resize");
}

TEST_P(X11PresentTest, PresentsWhileTheServerHasNotReadTheLastPutAreAllShownOnceItHas) {
  if (!GetParam().own_image) GTEST_SKIP() << "SDL's surface waits for the server at every put";
  Open();
  if (HasFatalFailure()) return;
  std::vector<uint32_t> a = Picture(640, 480, 3);
  presenter_.Show(Frame{640, 480, a.data()}, Rect{0, 0, 639, 479});
  ExpectShows(a, 640, 480, "the first picture");
  // Another client holds the server for a while: our requests wait unread, the first put among
  // them, and the next present waits for the server to have read it.
  Display* other = XOpenDisplay(nullptr);
  ASSERT_NE(other, nullptr);
  XGrabServer(other);
  XSync(other, False);
  std::thread release([other] {
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    XUngrabServer(other);
    XSync(other, False);
  });
  const Rect r1{10, 10, 40, 30}, r2{300, 200, 340, 260}, r3{20, 20, 60, 50};
  Paint(a, 640, r1, kPalette[14]);
  presenter_.Show(Frame{640, 480, a.data()}, r1);
  std::vector<uint32_t> b = a;  // the next frames, in another buffer
  Paint(b, 640, r2, kPalette[9]);
  presenter_.Show(Frame{640, 480, b.data()}, r2);
  Paint(b, 640, r3, kPalette[12]);
  presenter_.Show(Frame{640, 480, b.data()}, r3);
  Paint(a, 640, Rect{0, 0, 639, 479}, kPalette[4]);  // the first buffer given back
  release.join();
  XCloseDisplay(other);
  ExpectShows(b, 640, 480, "the presents made while the server was held");
}

INSTANTIATE_TEST_SUITE_P(Paths, X11PresentTest, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<Case>& info) {
                           std::string n = info.param.name;
                           for (char& c : n)
                             if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
                           return n;
                         });

}  // namespace
}  // namespace zp
