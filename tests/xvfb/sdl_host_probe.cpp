// A probe of the real-window host: shows a two-colour frame and logs every input it receives.
// Arguments set the window's configuration: --scale N, --fit, --crt, --capture, --fullscreen.
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "host/sdl/sdl_host.h"
#include "platform/host.h"

namespace {

constexpr uint32_t kLeft = 0x0000AA;   // left half of the frame
constexpr uint32_t kRight = 0xAAAAAA;  // right half

// Prints one flushed line per input; Esc ends the probe.
class LoggingSink final : public zp::InputSink {
 public:
  explicit LoggingSink(zp::SdlHost& host) : host_(host) {}
  bool done() const { return done_; }
  // The first picture: left half kLeft, right half kRight.
  void PresentFirst() { Present(640, 480, kLeft, kRight); }

  void PointerMoved(int x, int y) override { Print("move %d %d\n", x, y); }
  void ButtonChanged(int button, bool down) override {
    Print("button %d %s\n", button, down ? "down" : "up");
  }
  void KeyTyped(uint8_t ascii, uint8_t scan) override {
    Print("key %d %d\n", ascii, scan);
    if (ascii == 27) {
      Print("esc\n");
      done_ = true;
    } else if (ascii == 'w') {  // warps the pointer, to check where it lands
      Print("warp 100 100\n");
      host_.WarpPointer(100, 100);
    } else if (ascii == 't') {  // a text-mode sized frame: left red, right green
      Print("text frame\n");
      Present(720, 400, 0xAA0000, 0x00AA00);
    } else if (ascii == 'l') {  // a leak of the probe's own, which LeakSanitizer must report
      Print("leak\n");
      leaked_ = new char[64];  // through a volatile pointer: the allocation cannot be left out
      leaked_ = nullptr;
    } else if (ascii == 'g') {  // the host's idea of its window
      const zp::WindowGeometry g = host_.Geometry();
      Print("geometry %dx%d points %dx%d pixels view %d %d %d %d\n", g.window_w, g.window_h,
            g.output_w, g.output_h, g.view.x, g.view.y, g.view.w, g.view.h);
    }
  }

 private:
  __attribute__((format(printf, 1, 2))) static void Print(const char* format, ...) {
    va_list args;
    va_start(args, format);
    std::vprintf(format, args);
    va_end(args);
    std::fflush(stdout);
  }

  void Present(int w, int h, uint32_t left, uint32_t right) {
    pixels_.resize(static_cast<size_t>(w * h));
    for (int y = 0; y < h; ++y) {
      uint32_t* row = pixels_.data() + static_cast<size_t>(y * w);
      for (int x = 0; x < w; ++x) row[x] = x < w / 2 ? left : right;
    }
    StillPicture picture{zp::Frame{w, h, pixels_.data()}};
    host_.Present(picture);
  }

  // A picture that is all new each time.
  struct StillPicture final : zp::Picture {
    explicit StillPicture(zp::Frame f) : frame(f) {}
    zp::RowBand changed() const override { return {0, frame.height - 1}; }
    zp::Frame Pixels() override { return frame; }
    zp::Frame frame;
  };

  zp::SdlHost& host_;
  std::vector<uint32_t> pixels_;
  bool done_ = false;
  char* volatile leaked_ = nullptr;
};

}  // namespace

int main(int argc, char** argv) {
  zp::WindowConfig config;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--scale") == 0 && i + 1 < argc) {
      config.scale = std::atoi(argv[++i]);
    } else if (std::strcmp(argv[i], "--fit") == 0) {
      config.scaling = zp::Scaling::kFit;
    } else if (std::strcmp(argv[i], "--crt") == 0) {
      config.crt = true;
    } else if (std::strcmp(argv[i], "--capture") == 0) {
      config.capture = true;
    } else if (std::strcmp(argv[i], "--fullscreen") == 0) {
      config.fullscreen = true;
    } else {
      std::fprintf(stderr, "sdl_host_probe: unknown argument %s\n", argv[i]);
      return 64;
    }
  }
  std::string error;
  std::unique_ptr<zp::SdlHost> host = zp::SdlHost::Open(config, error);
  if (!host) {
    std::fprintf(stderr, "%s\n", error.c_str());
    return 2;
  }
  LoggingSink sink(*host);
  sink.PresentFirst();
#if defined(__SANITIZE_ADDRESS__)
  std::printf("sanitized\n");
#endif
  std::printf("ready\n");
  std::fflush(stdout);

  try {
    while (!sink.done()) host->WaitFor(sink, zp::WaitDeadlines{});
  } catch (const zp::ProgramExit& e) {
    std::printf("quit %d\n", e.status);
    return e.status;
  }
  host->Close();
  return 0;
}
