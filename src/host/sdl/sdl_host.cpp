// The real-window host over SDL2: window, input, clocks, notices; the picture is presenter_sdl.h's.
#include "host/sdl/sdl_host.h"

#include <signal.h>
#include <unistd.h>
#ifndef _WIN32
#include <poll.h>
#include <sys/mman.h>
#endif

#include <algorithm>
#include <chrono>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <optional>
#include <system_error>

#include "host/sdl/gamepads.h"
#include "host/sdl/pointer_policy.h"
#include "host/sdl/presenter_sdl.h"
#include "host/sdl/pump_gate.h"
#include "host/sdl/relative_pointer.h"
#include "host/sdl/scoped_variable.h"
#include "host/sdl/screenshot.h"
#include "host/sdl/sdl_library.h"
#include "host/sdl/timing_log.h"
#include "host/sdl/wayland_loss.h"
#include "host/sdl/x11_loss.h"
#include "host/sdl/x11_selection.h"
#include "host/sdl/x11_wait.h"
#include "hostkit/files.h"
#include "hostkit/keys.h"
#ifdef _WIN32
#include "hostkit/launcher_windows.h"
#else
#include "hostkit/launcher.h"
#endif
#include "platform/types.h"

namespace zp {
namespace {

constexpr int kMaxFrameSide = 4096;
// A D-Bus address of a transport that does not exist: libdbus refuses it without a system call.
constexpr char kNoBus[] = "zephorandule-none:";
constexpr char kTitle[] = "ZEPHORANDULE";
// How long the title shows where a screenshot went.
constexpr uint64_t kNoticeUs = 4'000'000;
bool g_host_open = false;  // SDL is process-wide: one host at a time

const char* EnvText(const char* name) {
  const char* v = std::getenv(name);
  return v != nullptr ? v : "";
}
bool EnvSet(const char* name) { return *EnvText(name) != '\0'; }

// SDL's last error on one line.
std::string SdlError() {
  std::string e = SDL_GetError();
  std::replace(e.begin(), e.end(), '\n', ' ');
  return e.empty() ? "unknown SDL error" : e;
}

std::string OpenError() {
  std::string cause = SdlError();
#ifdef _WIN32
  return "cannot open a window: " + cause;
#endif
  if (!EnvSet("DISPLAY") && !EnvSet("WAYLAND_DISPLAY") && !EnvSet("SDL_VIDEODRIVER")) {
    return "cannot open a window: no display (DISPLAY/WAYLAND_DISPLAY not set; SDL: " + cause + ")";
  }
  if (EnvSet("DISPLAY") && !EnvSet("WAYLAND_DISPLAY") && !EnvSet("SDL_VIDEODRIVER")) {
    return std::string("cannot open a window: the X display ") + EnvText("DISPLAY") +
           " does not answer (SDL: " + cause + ")";
  }
  return "cannot open a window: " + cause;
}

bool IsInvisibleDriver(const char* name) {
  return name != nullptr &&
         (std::strcmp(name, "offscreen") == 0 || std::strcmp(name, "dummy") == 0);
}

// The usable desktop area of the window's display, in points (0 x 0 when unknown).
Size UsablePoints(SDL_Window* window) {
  const int display = std::max(0, SDL_GetWindowDisplayIndex(window));
  SDL_Rect usable{};
  if (SDL_GetDisplayUsableBounds(display, &usable) == 0) return {usable.w, usable.h};
  SDL_DisplayMode mode{};
  if (SDL_GetDesktopDisplayMode(display, &mode) == 0) return {mode.w, mode.h};
  return {};
}

// True when SDL's video will be X11's (asked for by name, or only an X display named): its start
// then goes without D-Bus, the compose table and the player's locale (Init).
bool StartsOnX11() {
#ifdef _WIN32
  return false;
#else
  if (EnvSet("SDL_VIDEODRIVER")) return EnvText("SDL_VIDEODRIVER") == std::string("x11");
  return EnvSet("DISPLAY") && !EnvSet("WAYLAND_DISPLAY");
#endif
}

bool IsDriver(const char* name) {
  const char* driver = SDL_GetCurrentVideoDriver();
  return driver != nullptr && std::strcmp(driver, name) == 0;
}

}  // namespace

// What the host holds; the public methods of SdlHost are these (their contracts in the header).
struct SdlHost::Impl {
  uint64_t NowMicros();
  double LocalSecondsSinceMidnight();
  bool Pump(InputSink& sink);
  void WaitFor(InputSink& sink, const WaitDeadlines& until);
  void Present(Picture& picture);
  void WarpPointer(int x, int y);
  StartOutcome StartProgram(const StartRequest& request);
  void Close();
  WindowGeometry Geometry() const;
  void TakeScreenshot();
  bool Init(const WindowConfig& config, std::string& error);
  // Sizes the hidden window in real pixels, places it and applies fullscreen.
  void SizeWindow(const WindowConfig& config);
  // Reads the display whole (SDL's pump) and handles every event SDL then holds; true when it
  // delivered input to the sink.
  bool ReadDisplay(InputSink& sink);
  // True when input waits already on this side of the connection (SDL's queue, Xlib's).
  bool Queued() const;
  // Under X11, before sleeping: true when input may wait on this side of the connection (queued
  // already, or, after a request of the kind talked_ notes, read in by Xlib's flush now).
  bool MayHaveInput();
  // Under X11, before SDL's read: when what the server sent is plain pointer motion alone
  // (x11_wait.h's TakeMotions), hands it on without SDL (whose read costs several system calls a
  // move) and does the rest of a read; true then, with `delivered` set when it delivered input.
  bool ReadOwnMotion(InputSink& sink, bool& delivered);
  // Handles one event; true when it delivered input to the sink.
  bool Handle(const SDL_Event& event, InputSink& sink);
  bool HandleKey(const SDL_Event& event, InputSink& sink);
  // The keyboard pointer's keys going down or up; true when the key is the pointer's alone.
  bool HandlePointerKey(const SDL_Event& event, InputSink& sink, bool& delivered);
  // Does what the pads (or the keyboard pointer) asked; true when it delivered input.
  bool ApplyPad(const pad::Output& out, InputSink& sink);
  // The pads' glide and repeats up to now; true when it delivered input.
  bool AdvancePads(InputSink& sink);
  // Starts the game-controller subsystem once, after the first picture (or at the first wait,
  // should one come before it): connected pads come as "added" events at the next read.
  void StartPads();
  // Once the pads rest, the real pointer is moved over the game's, where allowed.
  void SettlePadPointer();
  // Under X11: sleeps until the connection or a pad's descriptor is readable or `timeout_ms`
  // (-1: no limit) has passed; true when something came (the pads' descriptors drained).
  bool SleepOnConnection(int timeout_ms);
  bool HandleText(const SDL_Event& event, InputSink& sink);
  bool HandleMotion(int wx, int wy, InputSink& sink);
  // The captured pointer moved by (dx, dy) window points.
  bool HandleRelative(int dx, int dy, InputSink& sink);
  // Does what the pointer policy asked: moves the real pointer, hands the game's pointer on.
  bool Carry(const PointerPolicy::Outcome& outcome, InputSink& sink);
  // Hands one event to the sink (noting its time for the timing log).
  void Hand(const InputEvent& event, InputSink& sink);
  // True when the next queued event is the pointer leaving the window.
  bool LeavesNext() const;
  // Under X11 and Wayland: the handlers that turn display loss into one line and
  // kExitDisplayLost.
  void WatchForLoss();
  // Under X11, without the captured pointer: gives back the raw events SDL selected that nothing
  // reads (x11_selection.h); the timing log's "raw-events" line says what stays selected.
  void DropUnreadSelections();
  // Under X11: the picture from an image of our own (presenter_sdl.h's UseX11); false with why.
  bool UseOwnPut(std::string& why);
  // Why the display counts as lost (x11_loss.h, wayland_loss.h); empty while it is not.
  std::string LostReason() const;
  // Reports a lost display once and throws ProgramExit{kExitDisplayLost}.
  void ThrowIfLost();
  // Hands the window's state (fullscreen, windowed size) to the OnFinalState callback, once.
  void ReportFinalState();
  // The last step before the exec of a started program (see StartProgram).
  void ReadyForExec();
  void ToggleFullscreen();
  // After a change of the window's size or place (`ours`: our own fullscreen toggle): tells the
  // pointer policy, and moves the real pointer as it says.
  void WindowChanged(bool ours);
  bool WarpAllowed() const;
  // Shows `text` in the title for a few seconds.
  void ShowNotice(const std::string& text);
  // Puts the plain title back once the notice's time is over; true when it did.
  bool EndNotice(uint64_t now_us);
  // Draws the whole kept frame (or black) into the viewport and shows it.
  void Render() {
    presenter_.Render();
    drawn_ = true;
    if (renderer_path_) talked_ = true;
  }
  // Notes the time of input not yet followed by a present (for the timing log).
  void NoteInput();

  SDL_Window* window_ = nullptr;
  SdlPresenter presenter_;  // the picture in the window
  bool sdl_open_ = false;
  bool watching_x11_ = false;         // the X11 loss handlers are installed
  bool watching_wayland_ = false;     // the Wayland loss filter is installed
  unsigned long x11_window_ = 0;      // the X window watched for loss; 0: not under X11
  void* x11_display_ = nullptr;       // its Xlib Display; null: not under X11
  bool watching_connection_ = false;  // x11_wait.h watches Xlib's queue and connection
#ifdef ZEPHORANDULE_BUSY_POLL
  PumpGate gate_{true};  // the comparison build reads at every poll, as it always did
#else
  PumpGate gate_;  // when a poll reads the display
#endif
  // The host made a request since it last read the display whole whose events Xlib may not hold
  // yet: one Xlib may not have sent or whose reply it did not wait for (a warp, the title,
  // fullscreen), or the renderer's, whose library talks to the server past Xlib. The window
  // surface's update waits for the server's reply through Xlib, which queues what came with it.
  bool talked_ = true;
  bool renderer_path_ = false;  // the picture goes through an SDL renderer
  bool drawn_ = false;          // the window has been drawn into (a present, or Render)
  // Our own read of motion (ReadOwnMotion): its scratch; the pointer's place SDL has not seen
  // (own_pointer_) and where; the motion put back for SDL during its next read.
  std::vector<x11::Motion> motions_;
  std::vector<int> wait_fds_;  // SleepOnConnection's scratch
#ifndef _WIN32
  std::vector<pollfd> wait_polls_;
#endif
  bool own_pointer_ = false;
  Point own_at_;
  std::optional<Point> put_back_;
  bool loss_reported_ = false;

  bool capture_ = false;  // the player's choice: the pointer captured

  std::function<void(const WindowState&)> on_final_state_;
  Size windowed_size_;  // the last size as a window, in drawable pixels

  // The title's notice (a screenshot's place) until then; kNoDeadline: none shown.
  uint64_t notice_until_us_ = kNoDeadline;

  // ZEPHORANDULE_TIMING_LOG: a line a present, "present WALL_US INPUT_WALL_US ROWS", where
  // INPUT_WALL_US is when the first input since the last present was taken (0: none).
  TimingLog timing_log_;
  bool logged_present_ = false;  // the first present's line was written
  uint64_t input_us_ = 0;

  // The gamepads and the keyboard pointer (gamepads.h); the X connection watched by the wait.
  SdlGamepads pads_;
  bool pads_started_ = false;  // StartPads has run
  bool keyboard_pointer_ = false;
  bool key_wait_ = false;   // the last wait was for a key alone: every key counts there
  bool pad_moved_ = false;  // the pads moved the game's pointer and the real one is not over it
  char swallow_text_ = 0;   // the text input of a keyboard pointer key just taken, not typed

  // The game's pointer over the real one (the policy's contract says how).
  PointerPolicy pointer_;
  bool warps_refused_ = false;  // the system never moves the real pointer
  // The window's place and sizes as last seen, to notice a change.
  int known_x_ = 0, known_y_ = 0;
  WindowGeometry known_;
  // The captured pointer.
  RelativePointer relative_;

  // The machine's clock: the steady clock since Init, read directly (dozens of times a pointer
  // move); never going back.
  std::chrono::steady_clock::time_point clock_start_ = std::chrono::steady_clock::now();
  uint64_t last_micros_ = 0;
};

std::unique_ptr<SdlHost> SdlHost::Open(const WindowConfig& config, std::string& error) {
  if (g_host_open) {
    error = "cannot open a window: one is already open";
    return nullptr;
  }
  if (std::string why; !sdl::Load(why, StartsOnX11())) {
    error = "cannot open a window: " + why;
    return nullptr;
  }
  std::unique_ptr<SdlHost> host(new SdlHost());
  if (!host->impl_->Init(config, error)) return nullptr;  // the destructor releases what was made
  return host;
}

namespace {
// True when the machine has a GPU the renderer can use: a DRM render node or card. Without
// one, OpenGL would rasterise on the CPU and cost several times more per frame than writing
// the changed rows straight into the window.
bool HasGpuDevice() {
  for (const char* node :
       {"/dev/dri/renderD128", "/dev/dri/renderD129", "/dev/dri/card0", "/dev/dri/card1"}) {
    if (access(node, R_OK | W_OK) == 0) return true;
  }
  return false;
}

// Microseconds of the wall clock, for the timing log.
uint64_t RealtimeMicros() {
  using std::chrono::duration_cast;
  using std::chrono::microseconds;
  using std::chrono::system_clock;
  return static_cast<uint64_t>(
      duration_cast<microseconds>(system_clock::now().time_since_epoch()).count());
}

// How long the video start-up (the connection, the server's first replies, the window made and
// shown) may take before the display counts as not answering.
constexpr unsigned kStartUpSeconds = 5;

#ifdef _WIN32
// A Windows desktop answers in process: no server can hang the start-up, nothing is watched.
class StartUpWatchdog {
 public:
  explicit StartUpWatchdog(const std::string&) {}
};
std::string ServerName(bool) { return {}; }
#else
// The watchdog's line, made before the alarm is set: the handler only writes it.
char g_start_line[512];
size_t g_start_line_len = 0;

extern "C" void OnStartUpTimeout(int) {
  ssize_t ignored = write(STDERR_FILENO, g_start_line, g_start_line_len);
  (void)ignored;
  _exit(kExitNoWindow);
}

// The display server the start-up talks to, for its line: "the X display :1", ...
std::string ServerName(bool chosen) {
  const std::string driver = chosen ? EnvText("SDL_VIDEODRIVER") : "";
  const std::string wayland = EnvSet("WAYLAND_DISPLAY") ? EnvText("WAYLAND_DISPLAY") : "wayland-0";
  if (driver == "wayland") return "the Wayland display " + wayland;
  if (driver == "x11" || (!chosen && !EnvSet("WAYLAND_DISPLAY") && EnvSet("DISPLAY")))
    return std::string("the X display ") + EnvText("DISPLAY");
  if (!chosen && EnvSet("WAYLAND_DISPLAY") && !EnvSet("DISPLAY"))
    return "the Wayland display " + wayland;
  return std::string("the display (DISPLAY=") + EnvText("DISPLAY") +
         ", WAYLAND_DISPLAY=" + EnvText("WAYLAND_DISPLAY") + ")";
}

#ifndef _WIN32
// The room a window's start must find free (twice what it takes, for the margin).
constexpr size_t kStartUpRoomBytes = size_t{4} << 20;

// True when `bytes` of address space can be had now (reserved and given back at once).
bool HasRoom(size_t bytes) {
  void* room = mmap(nullptr, bytes, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
  if (room == MAP_FAILED) return false;
  munmap(room, bytes);
  return true;
}
#endif

// While it lives, a display server that takes the connection and never answers (a stopped one,
// or something else listening at its socket) ends the process after kStartUpSeconds with one
// line and kExitNoWindow; SDL would wait for its first reply for good. SIGALRM's handler is put
// back as it was, and the alarm cleared, when it goes.
class StartUpWatchdog {
 public:
  explicit StartUpWatchdog(const std::string& server) {
    const int n = std::snprintf(g_start_line, sizeof g_start_line,
                                "zephorandule: cannot open a window: %s does not answer "
                                "(nothing within %u s)\n",
                                server.c_str(), kStartUpSeconds);
    g_start_line_len = n <= 0 ? 0 : std::min(static_cast<size_t>(n), sizeof g_start_line - 1);
    struct sigaction sa {};
    sa.sa_handler = OnStartUpTimeout;
    sigemptyset(&sa.sa_mask);
    armed_ = sigaction(SIGALRM, &sa, &old_) == 0;
    if (armed_) alarm(kStartUpSeconds);
  }
  ~StartUpWatchdog() {
    if (!armed_) return;
    alarm(0);
    sigaction(SIGALRM, &old_, nullptr);
  }
  StartUpWatchdog(const StartUpWatchdog&) = delete;
  StartUpWatchdog& operator=(const StartUpWatchdog&) = delete;

 private:
  struct sigaction old_ {};
  bool armed_ = false;
};
#endif

// The local calendar time of `t`; false when it cannot be told.
bool LocalTime(std::time_t t, std::tm& out) {
#ifdef _WIN32
  return localtime_s(&out, &t) == 0;
#else
  return localtime_r(&t, &out) != nullptr;
#endif
}
}  // namespace

bool SdlHost::Impl::Init(const WindowConfig& config, std::string& error) {
  clock_start_ = std::chrono::steady_clock::now();
  capture_ = config.capture;
  keyboard_pointer_ = config.keyboard_pointer;

  SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "0");
  // Real pixels on a scaled display (elsewhere SDL_WINDOW_ALLOW_HIGHDPI does it).
  SDL_SetHint(SDL_HINT_WINDOWS_DPI_AWARENESS, "permonitorv2");
  SDL_SetHint(SDL_HINT_WINDOWS_DPI_SCALING, "1");
  SDL_SetHint(SDL_HINT_MOUSE_FOCUS_CLICKTHROUGH, "1");
  SDL_SetHint(SDL_HINT_VIDEO_MINIMIZE_ON_FOCUS_LOSS, "0");
  // Signals are the executable's business: SDL must not turn SIGINT and SIGTERM into a quit.
  SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
  // Without a display server only the console (KMSDRM) can show a window; SDL's invisible
  // drivers (offscreen, dummy) count as no display unless asked for by name. With only an X
  // display named, only X11 is tried: the Wayland library would print a line of its own.
  const bool chosen = EnvSet("SDL_VIDEODRIVER");
#ifdef _WIN32
  // Windows' own video driver is the one there is: no display server is chosen.
  const bool no_server = false;
  const bool only_x = false;
#else
  const bool no_server = !EnvSet("DISPLAY") && !EnvSet("WAYLAND_DISPLAY");
  const bool only_x = EnvSet("DISPLAY") && !EnvSet("WAYLAND_DISPLAY");
  // Xlib does not survive memory running out inside its connection (an assertion, a crash), so
  // a start without room for SDL's video, the window and its surface (about 2 MB) ends here.
  if (!HasRoom(kStartUpRoomBytes)) {
    error = "cannot open a window: out of memory (less than 4 MB left for its start)";
    return false;
  }
#endif
  const StartUpWatchdog watchdog(ServerName(chosen));
  if (!chosen && no_server) SDL_SetHint(SDL_HINT_VIDEODRIVER, "KMSDRM");
  if (!chosen && only_x) SDL_SetHint(SDL_HINT_VIDEODRIVER, "x11");
  // No compose table for X11's input method: reading the locale's costs about 1 MB and 12 ms at
  // every start, and the game tells only Esc from any other key, which a key without composing
  // is too. Put back before anything could start "menu". (Not for Wayland, whose xkbcommon
  // takes an empty compose file for an error and says so.)
  // Under X11 SDL's start also talks to no D-Bus: the D-Bus stand-in (stand_ins.h) has none of
  // its functions, or, should it not be loaded, the session bus answers nothing at once (an
  // address of no transport); either way SDL gives D-Bus up for the process. Its connections (and,
  // without a session bus, the dbus-launch it runs) cost milliseconds and memory at every start;
  // what SDL used them for the game has otherwise: the screen saver is held off through X's own
  // extension, and the keys come through X's input method (the game reads printable ASCII
  // alone). Nor does the input method load the player's locale, which it would read (and keep)
  // only to compose what the game never reads. Each is put back before anything could start
  // "menu".
  std::optional<ScopedVariable> no_compose, no_bus, plain_locale;
  if (StartsOnX11()) {
    no_compose.emplace("XCOMPOSEFILE", "/dev/null");
    no_bus.emplace("DBUS_SESSION_BUS_ADDRESS", kNoBus);
    plain_locale.emplace("LC_ALL", "C");
  }
  const int init = SDL_Init(SDL_INIT_VIDEO);
  no_compose.reset();
  no_bus.reset();
  plain_locale.reset();
  if (!chosen && (no_server || only_x)) SDL_ResetHint(SDL_HINT_VIDEODRIVER);
  if (init != 0) {
    error = OpenError();
    SDL_Quit();
    return false;
  }
  sdl_open_ = true;
  g_host_open = true;
  const char* driver = SDL_GetCurrentVideoDriver();
  if (driver != nullptr && std::strcmp(driver, "x11") == 0)
    watching_x11_ = x11::InstallLossHandlers("zephorandule");
  if (!chosen && IsInvisibleDriver(SDL_GetCurrentVideoDriver())) {
    error = std::string("cannot open a window: no display answers (DISPLAY=") + EnvText("DISPLAY") +
            ", WAYLAND_DISPLAY=" + EnvText("WAYLAND_DISPLAY") + ")";
    return false;
  }

  // Made hidden at its size as it would be without display scaling, then sized in real pixels
  // before it shows (the same size where points are pixels).
  const Size guess = ChooseWindowPixels(config.scale, config.size, Size{});
  window_ =
      SDL_CreateWindow(kTitle, SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, guess.w, guess.h,
                       SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI | SDL_WINDOW_HIDDEN);
  if (window_ == nullptr || (watching_x11_ && !x11::LostReason().empty())) {
    error = window_ == nullptr || !watching_x11_ ? OpenError()
                                                 : "cannot open a window: " + x11::LostReason();
    return false;
  }
  SizeWindow(config);
  // Wayland never lets a client move the pointer, nor does X on a Wayland desktop (the pointer
  // comes back at the next motion); a test asks for the same with ZEPHORANDULE_REFUSE_WARPS.
  warps_refused_ = IsDriver("wayland") || (IsDriver("x11") && EnvSet("WAYLAND_DISPLAY")) ||
                   EnvSet("ZEPHORANDULE_REFUSE_WARPS");
  // The changed rows go straight into the window's own surface unless a GPU makes the
  // renderer cheaper (or the renderer is asked for: ZEPHORANDULE_PRESENT, SDL_RENDER_DRIVER).
  const std::string choice = EnvText("ZEPHORANDULE_PRESENT");
  bool use_renderer = choice == "renderer" ||
                      (choice != "surface" && (HasGpuDevice() || EnvSet("SDL_RENDER_DRIVER")));
  if (!use_renderer && !SdlPresenter::DirectFormat(SDL_GetWindowPixelFormat(window_)))
    use_renderer = true;
  // Without this SDL backs the window surface with a GL texture, which without a GPU means
  // loading a software rasteriser (some 100 MB and 100 ms) and drawing the whole window in it
  // at every update.
  if (!use_renderer) SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
  // Under X11 with MIT-SHM the picture goes from an image of our own, put without waiting for
  // the server (ZEPHORANDULE_PRESENT=sdl-surface keeps SDL's window surface, which waits).
  std::string own_why = "not under X11";
  const bool own_put =
      !use_renderer && choice != "sdl-surface" && watching_x11_ && UseOwnPut(own_why);
  // A video driver without window surfaces of its own (Wayland) has none to give then: the
  // renderer it is, over whatever OpenGL there is (without a GPU, Mesa's on the CPU).
  if (!use_renderer && !own_put && SDL_GetWindowSurface(window_) == nullptr) use_renderer = true;
  if (!presenter_.Open(window_, use_renderer, config.scaling, config.crt, error)) return false;
  renderer_path_ = use_renderer;
  WatchForLoss();
  if (const char* log = std::getenv("ZEPHORANDULE_TIMING_LOG"); log != nullptr && *log != '\0') {
    if (timing_log_.Open(log)) {
      // Which way the picture goes, and why not our own image where it could have been.
      const std::string line = std::string("path ") + presenter_.path() + (own_put ? "" : " ") +
                               (own_put ? "" : own_why) + "\n";
      timing_log_.Add(line.c_str(), NowMicros());
    }
  }
  SDL_ShowCursor(SDL_DISABLE);
  SDL_StartTextInput();
  SDL_ShowWindow(window_);
  if (capture_ && SDL_SetRelativeMouseMode(SDL_TRUE) != 0) {
    std::fprintf(
        stderr, "zephorandule: the pointer cannot be captured here (%s); it follows the real one\n",
        SdlError().c_str());
    capture_ = false;
  }
  DropUnreadSelections();
  known_ = Geometry();
  SDL_GetWindowPosition(window_, &known_x_, &known_y_);
  // The first picture is drawn by the first present, bars and all: nothing is drawn here. The
  // pads start after it (StartPads).
  pads_.Configure(config.pad);
  return true;
}

void SdlHost::Impl::StartPads() {
  if (pads_started_) return;
  pads_started_ = true;
  pads_.Open(watching_connection_);
}

void SdlHost::Impl::SizeWindow(const WindowConfig& config) {
  // Pixels a point, measured on the window itself (the display's scaling, 1 without).
  int points_w = 0, points_h = 0, pixels_w = 0, pixels_h = 0;
  SDL_GetWindowSize(window_, &points_w, &points_h);
  SDL_GetWindowSizeInPixels(window_, &pixels_w, &pixels_h);
  const Size usable = PixelsForPoints(UsablePoints(window_), points_w, pixels_w);
  const Size px = ChooseWindowPixels(config.scale, config.size, usable);
  const Size pt = PointsForPixels(px, points_w, pixels_w);
  if (pt.w != points_w || pt.h != points_h) {
    SDL_SetWindowSize(window_, pt.w, pt.h);
    SDL_SetWindowPosition(window_, SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED);
  }
  windowed_size_ = px;
  if (config.fullscreen) SDL_SetWindowFullscreen(window_, SDL_WINDOW_FULLSCREEN_DESKTOP);
}

bool SdlHost::Impl::UseOwnPut(std::string& why) {
#ifdef _WIN32
  why = "not under X11";
  return false;
#else
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (SDL_GetWindowWMInfo(window_, &info) != SDL_TRUE || info.subsystem != SDL_SYSWM_X11) {
    why = "not under X11";
    return false;
  }
  if (!presenter_.UseX11(window_, info.info.x11.display,
                         static_cast<unsigned long>(info.info.x11.window), why))
    return false;
  talked_ = true;  // the image's attach waited for the server: Xlib may hold events
  return true;
#endif
}

void SdlHost::Impl::WatchForLoss() {
#ifndef _WIN32
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (SDL_GetWindowWMInfo(window_, &info) != SDL_TRUE) return;
  if (info.subsystem == SDL_SYSWM_WAYLAND) {
    watching_wayland_ = wayland::WatchDisplay(info.info.wl.display, EnvText("WAYLAND_DISPLAY"));
    return;
  }
  if (!watching_x11_ || info.subsystem != SDL_SYSWM_X11) return;
  x11_window_ = static_cast<unsigned long>(info.info.x11.window);
  x11_display_ = info.info.x11.display;
  watching_connection_ = x11::WatchConnection(info.info.x11.display);
  x11::WatchWindow(x11_window_);
  // The window destroyed from outside shows only as X11's own DestroyNotify.
  SDL_EventState(SDL_SYSWMEVENT, SDL_ENABLE);
#endif
}

void SdlHost::Impl::DropUnreadSelections() {
  // SDL's raw pointer events of the whole screen (every motion, press and touch anywhere) serve
  // its captured pointer and its global pointer state; the game reads them only when it
  // captures the pointer. Given back, the server makes and sends none of them.
  if (x11_display_ == nullptr) return;
  std::string why;
  if (!capture_ && x11::DropRawSelections(x11_display_, 0, why)) talked_ = true;  // not sent yet
  // The timing log says what the server holds selected now (a round trip).
  unsigned selected = 0;
  if (!timing_log_.open() || !x11::RawSelection(x11_display_, selected)) return;
  talked_ = true;
  std::string line = "raw-events";
  if (selected == 0) line += " none";
  if ((selected & x11::kRawMotion) != 0) line += " motion";
  if ((selected & x11::kRawButtons) != 0) line += " buttons";
  if ((selected & x11::kRawTouch) != 0) line += " touch";
  timing_log_.Add((line + "\n").c_str(), NowMicros(), true);
}

std::string SdlHost::Impl::LostReason() const {
  if (watching_x11_ && !x11::LostReason().empty()) return x11::LostReason();
  if (watching_wayland_ && !wayland::LostReason().empty()) return wayland::LostReason();
  return {};
}

void SdlHost::Impl::ThrowIfLost() {
  // At every poll: the reason is made only once there is one.
  if (!(watching_x11_ && !x11::LostReason().empty()) &&
      !(watching_wayland_ && !wayland::LostReason().empty()))
    return;
  const std::string reason = LostReason();
  if (reason.empty()) return;
  if (!loss_reported_) {
    loss_reported_ = true;
    std::fprintf(stderr, "zephorandule: %s\n", reason.c_str());
  }
  throw ProgramExit{kExitDisplayLost};
}

void SdlHost::Impl::ReportFinalState() {
  if (!on_final_state_ || window_ == nullptr) return;
  WindowState state;
  state.fullscreen = (SDL_GetWindowFlags(window_) & SDL_WINDOW_FULLSCREEN_DESKTOP) != 0;
  state.size = windowed_size_;
  if (!state.fullscreen) {
    const WindowGeometry g = Geometry();
    state.size = {g.output_w, g.output_h};
  }
  std::function<void(const WindowState&)> call = std::move(on_final_state_);
  on_final_state_ = nullptr;
  call(state);
}

StartOutcome SdlHost::Impl::StartProgram(const StartRequest& request) {
#ifdef _WIN32
  // The started program gets the screen: the window closes once the program exists.
  return StartChild(request, [this] {
    ReadyForExec();
    Close();
  });
#else
  return StartInPlace(request, [this] { ReadyForExec(); });
#endif
}

void SdlHost::Impl::ReadyForExec() {
  // The exec that follows ends this process with the window: the window's state is told now.
  ReportFinalState();
  // What was presented reaches the server before the exec closes the connection.
  presenter_.Flush();
  SDL_PumpEvents();
  timing_log_.Flush();
}

SdlHost::~SdlHost() { impl_->Close(); }

void SdlHost::Impl::Close() {
  if (!sdl_open_) return;
  if (!LostReason().empty()) {
    // Nothing more is asked of a lost display: releasing the window would only fail again,
    // in Xlib's own handler once SDL has put it back. The process is about to end.
    sdl_open_ = false;
    g_host_open = false;
    presenter_.Abandon();
    window_ = nullptr;
    return;
  }
  ReportFinalState();
  if (watching_x11_) x11::ForgetWindow();
  if (watching_connection_) x11::ForgetConnection();
  watching_connection_ = false;
  if (watching_wayland_) wayland::Forget();
  watching_wayland_ = false;
  x11_window_ = 0;
  x11_display_ = nullptr;
  SDL_StopTextInput();
  pads_.Close();
  presenter_.Close();
  if (window_ != nullptr) SDL_DestroyWindow(window_);
  window_ = nullptr;
  SDL_Quit();
  sdl_open_ = false;
  g_host_open = false;
  timing_log_.Close();
}

uint64_t SdlHost::Impl::NowMicros() {
  const auto since = std::chrono::duration_cast<std::chrono::microseconds>(
                         std::chrono::steady_clock::now() - clock_start_)
                         .count();
  last_micros_ = std::max(last_micros_, since > 0 ? static_cast<uint64_t>(since) : 0);
  return last_micros_;
}

double SdlHost::Impl::LocalSecondsSinceMidnight() {
  using std::chrono::system_clock;
  const system_clock::time_point now = system_clock::now();
  const std::time_t t = system_clock::to_time_t(now);
  std::tm local{};
  if (!LocalTime(t, local)) return 0.0;
  const double fraction = std::clamp(
      std::chrono::duration<double>(now - system_clock::from_time_t(t)).count(), 0.0, 0.999999);
  const int second = std::min(local.tm_sec, 59);  // a leap second stays in the last one
  const double s = local.tm_hour * 3600.0 + local.tm_min * 60.0 + second + fraction;
  return std::clamp(s, 0.0, 86399.999999);
}

WindowGeometry SdlHost::Impl::Geometry() const {
  WindowGeometry g;
  if (window_ == nullptr) return g;
  SDL_GetWindowSize(window_, &g.window_w, &g.window_h);
  if (!presenter_.OutputSize(g.output_w, g.output_h)) {
    g.output_w = g.window_w;
    g.output_h = g.window_h;
  }
  g.view = FitViewport(g.output_w, g.output_h, presenter_.scaling());
  return g;
}

bool SdlHost::Impl::Pump(InputSink& sink) {
  if (!sdl_open_) return false;
  if (notice_until_us_ != kNoDeadline) EndNotice(NowMicros());
  ThrowIfLost();
  const uint64_t now = NowMicros();
  timing_log_.WriteIfDue(now);
  if (!gate_.ShouldRead(Queued(), now)) return false;
  return ReadDisplay(sink);
}

bool SdlHost::Impl::Queued() const {
  // Peeked into an event: SDL_HasEvents would count SDL's own marker of a poll's end as one.
  SDL_Event next;
  if (SDL_PeepEvents(&next, 1, SDL_PEEKEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT) == 1) return true;
  return watching_connection_ && x11::EventsQueued();
}

bool SdlHost::Impl::ReadDisplay(InputSink& sink) {
  pads_.Update(NowMicros());
  bool delivered = false;
  if (ReadOwnMotion(sink, delivered)) return delivered;
  // SDL learns where our own read left the pointer before it reads on: that motion comes back
  // first and is not handed on again.
  x11::Motion back{};
  if (x11::PutBackLastMotion(back)) put_back_ = Point{back.x, back.y};
  SDL_PumpEvents();
  own_pointer_ = false;
  gate_.Read(NowMicros());
  talked_ = false;
  ThrowIfLost();
  SDL_Event event;
  // Taken without pumping again: what handling an event adds to the queue comes out here too.
  while (SDL_PeepEvents(&event, 1, SDL_GETEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT) == 1)
    delivered |= Handle(event, sink);
  put_back_.reset();
  ThrowIfLost();
  delivered |= AdvancePads(sink);
  return delivered;
}

bool SdlHost::Impl::ReadOwnMotion(InputSink& sink, bool& delivered) {
  // Not for the captured pointer (SDL's relative motion), nor where a request of ours may wait
  // unsent in Xlib (SDL's read flushes it), nor past what SDL holds already (order).
  if (!watching_connection_ || capture_ || talked_ || x11_window_ == 0) return false;
  SDL_Event next;
  if (SDL_PeepEvents(&next, 1, SDL_PEEKEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT) == 1) return false;
  int w = 0, h = 0;
  SDL_GetWindowSize(window_, &w, &h);
  motions_.clear();
  if (!x11::TakeMotions(x11_window_, w, h, false, motions_)) return false;
  gate_.Read(NowMicros());
  ThrowIfLost();
  for (const x11::Motion& m : motions_) {
    own_pointer_ = true;
    own_at_ = Point{m.x, m.y};
    delivered |= HandleMotion(m.x, m.y, sink);
  }
  ThrowIfLost();
  delivered |= AdvancePads(sink);
  return true;
}

bool SdlHost::Impl::MayHaveInput() {
  if (Queued()) return true;
  if (!talked_) return false;
  // Xlib's flush and read before a sleep: cheaper than SDL's whole pump; what it finds, a read
  // for real takes.
  const bool more = x11::EventsAfterFlush();
  ThrowIfLost();
  if (more) return true;
  talked_ = false;
  gate_.Read(NowMicros());
  return false;
}

void SdlHost::Impl::WaitFor(InputSink& sink, const WaitDeadlines& until) {
  key_wait_ = until.key_only;  // until the next wait: the pumps between waits of one kind see it
  if (!sdl_open_) return;
  // A program that waits before its first present sleeps with the window black.
  if (!drawn_) Render();
  StartPads();
#ifdef ZEPHORANDULE_BUSY_POLL
  // A build for comparison: the window's waits never sleep, the program polls back to back and
  // reads the display at every poll (a host on a virtual clock still waits, moving its clock on).
  return;
#endif
  // Nothing the display sent may be left behind while the host sleeps: a read for real first
  // (under X11 only when something can be there).
  if (!watching_connection_ || MayHaveInput()) {
    if (ReadDisplay(sink)) return;
  }
  for (;;) {
    const uint64_t now = NowMicros();
    if (AdvancePads(sink)) return;
    if (pads_.LookAgainUs() <= now) {
      pads_.Drain(now);
      if (ReadDisplay(sink)) return;
    }
    // The title's notice ends on its own time, which is not the machine's; so do the pads'
    // glide and repeats.
    const uint64_t deadline_us =
        std::min({until.earliest(), notice_until_us_, pads_.NextUs(), pads_.LookAgainUs()});
    int timeout_ms = -1;
    if (deadline_us != kNoDeadline) {
      if (now >= until.earliest()) return;
      if (now >= deadline_us) {
        EndNotice(now);
        continue;  // a pad's moment: taken at the top
      }
      const uint64_t ms = (deadline_us - now + 999) / 1000;  // rounded up: no spinning
      timeout_ms = static_cast<int>(std::min<uint64_t>(ms, INT_MAX));
    }
    // The timing log's kept lines are written before a sleep, once due (or it wakes for them).
    timeout_ms = timing_log_.SleepLimitMs(now, timeout_ms);
    if (watching_connection_) {
      // Under X11 the connection and the pads' descriptors (each pad's device node, the folder
      // pads appear in, the test pipe) are the only sources of events: sleep on them, then read.
      // With a pad open SDL's own wait would look every millisecond.
      if (MayHaveInput()) {
        if (ReadDisplay(sink)) return;
        continue;
      }
      if (SleepOnConnection(timeout_ms) && ReadDisplay(sink)) return;
      continue;
    }
    SDL_Event event;
    const int got = SDL_WaitEventTimeout(&event, timeout_ms);
    ThrowIfLost();
    if (got == 1) {
      const bool delivered = Handle(event, sink);
      if (ReadDisplay(sink) || delivered) return;
    } else if (timeout_ms < 0) {
      return;  // SDL cannot wait at all; returning early is allowed
    }
  }
}

bool SdlHost::Impl::SleepOnConnection(int timeout_ms) {
#ifdef _WIN32
  (void)timeout_ms;
  return false;  // no X connection here: watching_connection_ stays false
#else
  // Kept between waits: nothing is allocated at a wait.
  std::vector<int>& fds = wait_fds_;
  fds.assign(1, x11::ConnectionFd());
  pads_.WatchFds(fds);
  std::vector<pollfd>& watch = wait_polls_;
  watch.clear();
  for (const int fd : fds) watch.push_back({fd, POLLIN, 0});
  const int ready = poll(watch.data(), static_cast<nfds_t>(watch.size()), timeout_ms);
  ThrowIfLost();
  if (ready <= 0) return false;  // the time, or a signal (returning early is allowed)
  // The pads' descriptors follow the connection's: drained (and SDL's pads updated) only when
  // one of them woke the wait.
  const bool pads_woke =
      std::any_of(watch.begin() + 1, watch.end(), [](const pollfd& p) { return p.revents != 0; });
  if (pads_woke) pads_.Drain(NowMicros());
  return true;
#endif
}

bool SdlHost::Impl::AdvancePads(InputSink& sink) {
  const uint64_t now = NowMicros();
  if (pads_.NextUs() > now) return false;
  return ApplyPad(pads_.Advance(now, pointer_.game()), sink);
}

bool SdlHost::Impl::ApplyPad(const pad::Output& out, InputSink& sink) {
  bool delivered = false;
  if (out.moved) {
    const Point p = *out.moved;
    pointer_.Placed(p.x, p.y);
    if (capture_) relative_.Place(p.x, p.y);
    pad_moved_ = !capture_;
    Hand(InputEvent::Motion(p), sink);
    delivered = true;
  }
  for (const InputEvent& e : out.events) {
    Hand(e, sink);
    delivered = true;
  }
  if (out.toggle_fullscreen) ToggleFullscreen();
  if (pads_.Resting()) SettlePadPointer();
  return delivered;
}

void SdlHost::Impl::SettlePadPointer() {
  if (!pad_moved_ || window_ == nullptr) return;
  pad_moved_ = false;
  // Not on every step of a glide: a warp's own motion would come back after the next step.
  const Point g = pointer_.game();
  const PointerPolicy::Outcome out =
      pointer_.WarpAsked(g.x, g.y, Geometry(), NowMicros(), WarpAllowed());
  if (out.warp) SDL_WarpMouseInWindow(window_, out.warp->x, out.warp->y);
}

bool SdlHost::Impl::Handle(const SDL_Event& event, InputSink& sink) {
  if (pad::Output out; pads_.Handle(event, NowMicros(), pointer_.game(), out))
    return ApplyPad(out, sink);
  switch (event.type) {
    case SDL_QUIT:
      throw ProgramExit{kExitWindowClosed};
    case SDL_WINDOWEVENT:
      switch (event.window.event) {
        case SDL_WINDOWEVENT_CLOSE:
          throw ProgramExit{kExitWindowClosed};
        case SDL_WINDOWEVENT_EXPOSED:
        case SDL_WINDOWEVENT_SHOWN:
        case SDL_WINDOWEVENT_RESTORED:
        case SDL_WINDOWEVENT_MAXIMIZED:
        case SDL_WINDOWEVENT_SIZE_CHANGED:
          WindowChanged(false);
          // Before the first present there is nothing to draw again: it draws the whole window.
          if (drawn_) Render();
          break;
        case SDL_WINDOWEVENT_MOVED:
          WindowChanged(false);
          break;
        case SDL_WINDOWEVENT_LEAVE:
          // Leaving counts when the player takes the pointer out, not when the window changes.
          pointer_.Left(NowMicros());
          break;
        default:
          break;
      }
      return false;
    case SDL_RENDER_DEVICE_RESET:  // every texture is gone
    case SDL_RENDER_TARGETS_RESET:
      presenter_.Reset(event.type == SDL_RENDER_DEVICE_RESET);
      talked_ = true;
      return false;
    case SDL_KEYDOWN:
      return HandleKey(event, sink);
    case SDL_KEYUP: {
      bool delivered = false;
      HandlePointerKey(event, sink, delivered);
      return delivered;
    }
    case SDL_TEXTINPUT:
      return HandleText(event, sink);
#ifndef _WIN32
    case SDL_SYSWMEVENT: {
      if (event.syswm.msg == nullptr || event.syswm.msg->subsystem != SDL_SYSWM_X11) return false;
      const XEvent& x = event.syswm.msg->msg.x11.event;
      if (x.type == DestroyNotify && x11_window_ != 0 && x.xdestroywindow.window == x11_window_) {
        x11::MarkLost("the window was destroyed from outside");
        ThrowIfLost();
      }
      return false;
    }
#endif
    case SDL_MOUSEMOTION:
      if (capture_) return HandleRelative(event.motion.xrel, event.motion.yrel, sink);
      if (put_back_) {
        // The motion our own read handed on already, put back for SDL's sake: once.
        const bool again = put_back_->x == event.motion.x && put_back_->y == event.motion.y;
        put_back_.reset();
        if (again) return false;
      }
      // Leaving the window moves nothing: SDL reports the pointer's exit as a motion to the
      // nearest point of the window, one the player's pointer may never have been at. Only
      // while a button is held (SDL keeps the pointer's motion then) does motion beyond the
      // edges reach the game, at the nearest edge.
      if (event.motion.state == 0 && LeavesNext()) return false;
      return HandleMotion(event.motion.x, event.motion.y, sink);
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP: {
      const int button = event.button.button == SDL_BUTTON_LEFT    ? 0
                         : event.button.button == SDL_BUTTON_RIGHT ? 1
                                                                   : -1;
      if (button < 0) return false;
      // Where the click happened, first (the captured pointer is where its motion took it).
      if (!capture_) HandleMotion(event.button.x, event.button.y, sink);
      Hand(InputEvent::Button(button, event.type == SDL_MOUSEBUTTONDOWN), sink);
      return true;
    }
    default:
      return false;
  }
}

bool SdlHost::Impl::LeavesNext() const {
  SDL_Event next;
  if (SDL_PeepEvents(&next, 1, SDL_PEEKEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT) != 1) return false;
  return next.type == SDL_WINDOWEVENT && next.window.event == SDL_WINDOWEVENT_LEAVE;
}

bool SdlHost::Impl::HandlePointerKey(const SDL_Event& event, InputSink& sink, bool& delivered) {
  if (!keyboard_pointer_) return false;
  const SDL_Keysym& key = event.key.keysym;
  const char* name = SDL_GetKeyName(key.sym);
  const std::optional<pad::Button> b = pad::KeyboardButton(pad::KeyFrom::kWindow, name);
  if (!b) return false;
  const bool down = event.type == SDL_KEYDOWN;
  // Alt+Enter stays the fullscreen toggle.
  if (down && *b == pad::Button::kA && (key.mod & KMOD_ALT) != 0 &&
      keys::MapNamedKey(keys::From::kWindow, name, true).action == keys::Action::kToggleFullscreen)
    return false;
  if (!down || event.key.repeat == 0) {
    pad::Output out;
    pads_.Key(*b, down, NowMicros(), pointer_.game(), out);
    delivered = ApplyPad(out, sink);
  }
  // Where the program waits for a key alone ("Hit any key to return to system", the pauses)
  // every key counts: the key goes on to the game as well.
  if (!down || key_wait_) return !down;
  // What the key types (Space, a keypad digit) is the pointer's too.
  const SDL_Keycode typed = key.sym == SDLK_SPACE  ? ' '
                            : key.sym == SDLK_KP_8 ? '8'
                            : key.sym == SDLK_KP_2 ? '2'
                            : key.sym == SDLK_KP_4 ? '4'
                            : key.sym == SDLK_KP_6 ? '6'
                                                   : 0;
  swallow_text_ = static_cast<char>(typed);
  return true;
}

bool SdlHost::Impl::HandleKey(const SDL_Event& event, InputSink& sink) {
  if (bool delivered = false; HandlePointerKey(event, sink, delivered)) return delivered;
  swallow_text_ = 0;  // a keypad digit without Num Lock types nothing: the next text is typed
  const SDL_Keysym& key = event.key.keysym;
  const keys::KeyAction a =
      keys::MapNamedKey(keys::From::kWindow, SDL_GetKeyName(key.sym), (key.mod & KMOD_ALT) != 0);
  switch (a.action) {
    case keys::Action::kNone:
      return false;
    case keys::Action::kToggleFullscreen:
      if (event.key.repeat == 0) ToggleFullscreen();
      return false;
    case keys::Action::kScreenshot:
      if (event.key.repeat == 0) TakeScreenshot();
      return false;
    case keys::Action::kDeliver:
      break;
  }
  Hand(InputEvent::Key(a.code), sink);  // repeats too, as the BIOS typematic does
  return true;
}

bool SdlHost::Impl::HandleText(const SDL_Event& event, InputSink& sink) {
  bool delivered = false;
  const char* text = event.text.text;
  const size_t n = strnlen(text, sizeof(event.text.text));
  const SDL_Keymod mod = SDL_GetModState();
  const char swallow = swallow_text_;
  swallow_text_ = 0;
  if (swallow != 0 && n == 1 && text[0] == swallow) return false;
  for (size_t i = 0; i < n; ++i) {
    const std::optional<KeyCode> c = keys::Typed(static_cast<unsigned char>(text[i]),
                                                 (mod & KMOD_CTRL) != 0, (mod & KMOD_GUI) != 0);
    if (!c) continue;
    Hand(InputEvent::Key(*c), sink);
    delivered = true;
  }
  return delivered;
}

bool SdlHost::Impl::HandleMotion(int wx, int wy, InputSink& sink) {
  WindowChanged(false);  // a change not announced yet counts before the motion is judged
  return Carry(pointer_.Motion({wx, wy}, Geometry(), NowMicros(), WarpAllowed()), sink);
}

bool SdlHost::Impl::HandleRelative(int dx, int dy, InputSink& sink) {
  const Point p = relative_.Move(dx, dy, Geometry());
  if (!pointer_.Offer(p)) return false;
  Hand(InputEvent::Motion(p), sink);
  return true;
}

bool SdlHost::Impl::Carry(const PointerPolicy::Outcome& outcome, InputSink& sink) {
  if (outcome.warp) {
    SDL_WarpMouseInWindow(window_, outcome.warp->x, outcome.warp->y);
    talked_ = true;
  }
  if (!outcome.deliver) return false;
  Hand(InputEvent::Motion(*outcome.deliver), sink);
  return true;
}

void SdlHost::Impl::Hand(const InputEvent& event, InputSink& sink) {
  if (event.kind != InputEvent::Kind::kKey) NoteInput();
  zp::Deliver(sink, event);
}

bool SdlHost::Impl::WarpAllowed() const {
  if (window_ == nullptr || warps_refused_) return false;
  // Never pull the pointer in from another application's window.
  return (SDL_GetWindowFlags(window_) & (SDL_WINDOW_INPUT_FOCUS | SDL_WINDOW_MOUSE_FOCUS)) != 0;
}

void SdlHost::Impl::WarpPointer(int x, int y) {
  if (capture_) {
    pointer_.Placed(x, y);
    relative_.Place(pointer_.game().x, pointer_.game().y);
    return;
  }
  if (window_ == nullptr) {
    pointer_.Placed(x, y);
    return;
  }
  const PointerPolicy::Outcome out =
      pointer_.WarpAsked(x, y, Geometry(), NowMicros(), WarpAllowed());
  if (out.warp) {
    SDL_WarpMouseInWindow(window_, out.warp->x, out.warp->y);  // hands nothing on
    talked_ = true;
  }
}

void SdlHost::Impl::WindowChanged(bool ours) {
  if (window_ == nullptr) return;
  const WindowGeometry g = Geometry();
  int x = 0, y = 0;
  SDL_GetWindowPosition(window_, &x, &y);
  const bool changed = ours || x != known_x_ || y != known_y_ || g.window_w != known_.window_w ||
                       g.window_h != known_.window_h || g.output_w != known_.output_w ||
                       g.output_h != known_.output_h || !(g.view == known_.view);
  if (!changed) return;
  known_ = g;
  known_x_ = x;
  known_y_ = y;
  if ((SDL_GetWindowFlags(window_) & SDL_WINDOW_FULLSCREEN_DESKTOP) == 0 && g.output_w > 0 &&
      g.output_h > 0)
    windowed_size_ = {g.output_w, g.output_h};
  if (capture_) return;
  const bool mouse_inside = (SDL_GetWindowFlags(window_) & SDL_WINDOW_MOUSE_FOCUS) != 0;
  Point real;
  if (mouse_inside && own_pointer_) {
    real = own_at_;  // SDL has not seen the motion our own read took
  } else if (mouse_inside) {
    SDL_GetMouseState(&real.x, &real.y);
  }
  const PointerPolicy::Outcome out =
      pointer_.WindowChanged(ours, mouse_inside, real, g, NowMicros(), WarpAllowed());
  if (out.warp) {
    SDL_WarpMouseInWindow(window_, out.warp->x, out.warp->y);
    talked_ = true;
  }
}

void SdlHost::Impl::ToggleFullscreen() {
  const bool full = (SDL_GetWindowFlags(window_) & SDL_WINDOW_FULLSCREEN_DESKTOP) != 0;
  SDL_SetWindowFullscreen(window_, full ? 0 : SDL_WINDOW_FULLSCREEN_DESKTOP);
  talked_ = true;
  WindowChanged(true);
  Render();
}

void SdlHost::Impl::TakeScreenshot() {
  const std::time_t t = std::time(nullptr);
  std::tm local{};
  LocalTime(t, local);
  std::string error;
#ifdef _WIN32
  const std::string folder = UserPicturesFolder();
#else
  const std::string folder = PicturesFolder(std::getenv("XDG_PICTURES_DIR"), std::getenv("HOME"));
#endif
  const Frame shown = presenter_.last();
  const std::string path =
      SaveScreenshot(shown.pixels, shown.width, shown.height, folder, local, error);
  if (path.empty()) {
    std::fprintf(stderr, "zephorandule: no screenshot: %s\n", error.c_str());
    ShowNotice("no screenshot: " + error);
    return;
  }
  std::error_code ec;
  const std::filesystem::path where = std::filesystem::absolute(files::Path(path), ec);
  ShowNotice("screenshot saved as " + (ec ? path : files::Text(where.lexically_normal())));
}

void SdlHost::Impl::ShowNotice(const std::string& text) {
  if (window_ == nullptr) return;
  SDL_SetWindowTitle(window_, (std::string(kTitle) + " - " + text).c_str());
  talked_ = true;
  notice_until_us_ = NowMicros() + kNoticeUs;
}

bool SdlHost::Impl::EndNotice(uint64_t now_us) {
  if (notice_until_us_ == kNoDeadline || now_us < notice_until_us_) return false;
  notice_until_us_ = kNoDeadline;
  if (window_ != nullptr) SDL_SetWindowTitle(window_, kTitle);
  talked_ = true;
  return true;
}

void SdlHost::Impl::NoteInput() {
  if (timing_log_.open() && input_us_ == 0) input_us_ = RealtimeMicros();
}

void SdlHost::Impl::Present(Picture& picture) {
  if (window_ == nullptr) return;
  ThrowIfLost();
  const Frame frame = picture.Pixels();
  if (frame.pixels == nullptr || frame.width <= 0 || frame.height <= 0 ||
      frame.width > kMaxFrameSide || frame.height > kMaxFrameSide) {
    return;
  }
  const Rect area = presenter_.Show(frame, picture.changedArea());
  drawn_ = true;
  if (renderer_path_) talked_ = true;
  StartPads();
  if (area.empty()) return;
  if (timing_log_.open()) {
    timing_log_.AddNumbers("present",
                           {static_cast<long long>(RealtimeMicros()),
                            static_cast<long long>(input_us_), area.bottom - area.top + 1},
                           NowMicros(), !logged_present_);  // a meter waits for the first
    logged_present_ = true;
    input_us_ = 0;
  }
}

SdlHost::SdlHost() : impl_(std::make_unique<Impl>()) {}
uint64_t SdlHost::NowMicros() { return impl_->NowMicros(); }
double SdlHost::LocalSecondsSinceMidnight() { return impl_->LocalSecondsSinceMidnight(); }
bool SdlHost::Pump(InputSink& sink) { return impl_->Pump(sink); }
void SdlHost::WaitFor(InputSink& sink, const WaitDeadlines& until) { impl_->WaitFor(sink, until); }
void SdlHost::Present(Picture& picture) { impl_->Present(picture); }
void SdlHost::WarpPointer(int x, int y) { impl_->WarpPointer(x, y); }
StartOutcome SdlHost::StartProgram(const StartRequest& request) {
  return impl_->StartProgram(request);
}
void SdlHost::Close() { impl_->Close(); }
WindowGeometry SdlHost::Geometry() const { return impl_->Geometry(); }
void SdlHost::OnFinalState(std::function<void(const WindowState&)> callback) {
  impl_->on_final_state_ = std::move(callback);
}
void SdlHost::TakeScreenshot() { impl_->TakeScreenshot(); }

}  // namespace zp
