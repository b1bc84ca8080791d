// The web-page host over emscripten's html5.h and a 2D canvas; waits await one promise (Asyncify).
#include "host/web/web_host.h"

#include <emscripten/html5.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <string>

#include "hostkit/keys.h"

// The page's JavaScript, in library_zephorandule.js beside index.html (linked with
// --js-library).
extern "C" {
// The page side, Module.zpWeb: the canvas, the one pending wait, the launcher look-up and the
// figures the page's tests read (first frame, wake-ups, and with metrics=1 input-to-canvas
// times); start_ms: performance.now() at host time 0 (zpWeb.startMs).
void zp_web_init(double start_ms);
#ifdef ZP_WEB_TEST_PAGE
// The test page's clock (library_zephorandule_test.js), window.zpTest:
//   zpTest.now                      virtual microseconds
//   await zpTest.advanceTo(us)      moves virtual time to `us` the way the headless host does:
//                                   deadline by deadline, the program running at each, until
//                                   it waits for something later; then resolves
//   await zpTest.settled()          resolves once the program waits with no input held back
// Returns the time of day at virtual time 0 (?tod=SECONDS).
double zp_web_test_init();
double zp_web_test_now_us();
// Sleeps until poked; advanceTo pokes once virtual time reaches deadline_us (Infinity: none).
void zp_web_test_wait(double deadline_us);
#endif
double zp_web_local_seconds();
void zp_web_poke();
// Sleeps until poked or, unless timeout_ms < 0, for timeout_ms.
void zp_web_wait(double timeout_ms);
// Asks the page's server whether menu.html is there (HEAD, not cached, 3 s at most); the answer
// waits in lookupAnswer (1 there, 0 not) and pokes the wait.
void zp_web_lookup_start();
// The look-up's answer once (1 there, 0 not), or -1 while there is none.
int zp_web_lookup_take();
void zp_web_canvas_box(double* out);
void zp_web_resize(int width, int height);
// Puts the rectangle x..x+w-1 of `rows` rows of RGBA pixels, `width` wide, from wasm memory at
// `pixels` (the first of those rows) into the canvas at (x, y); only that rectangle changes.
// input_ms: the DOM event time of the first input shown by this picture (0: none); handled_ms:
// when its handler ran. keep 0 or 1: the picture is a blink flip alone, and a copy of the
// rectangle is kept as that phase's band (zp_web_blink_start); -1: any other picture, which ends
// what the page knew of the blink.
void zp_web_put(const uint8_t* pixels, int width, int x, int y, int w, int rows, double input_ms,
                double handled_ms, int keep);
// While the program sleeps: puts the kept band `first` at host time first_us, the other at
// first_us + period_us, and so on, each put at or after its moment, as the program's own wake-up
// for the flip would put it (on the test clock, as zpTest.advanceTo passes those moments).
void zp_web_blink_start(double first_us, double period_us, int first);
// Stops those puts; when the canvas then shows the other band than the last picture put, puts
// that picture's band back, so that the canvas shows what the program last presented.
void zp_web_blink_stop();
void zp_web_leave(const char* ica);
void zp_web_ended(int status);
// The page's callbacks are set up: Module.zpWeb.listening becomes true.
void zp_web_attached();
// The gamepads: listens for pads coming and going (each pokes the wait); returns 1 when the
// page asks for the keyboard pointer (keys=1), else 0.
int zp_web_pad_init();
// How many pads are connected.
int zp_web_pad_connected();
// Reads up to `max` connected pads into out, 10 numbers each: the left stick's x and y, then
// 1 or 0 for A, B, Start, Back, up, down, left, right. Returns how many were read.
int zp_web_pad_read(double* out, int max);
}

namespace zp {
namespace {

constexpr int kMaxFrameSide = 4096;
constexpr const char* kStage = "#stage";

WebHost* g_host = nullptr;

EM_BOOL MouseCallback(int type, const EmscriptenMouseEvent* e, void*) {
  if (g_host == nullptr) return EM_FALSE;
  const auto x = static_cast<double>(e->clientX);
  const auto y = static_cast<double>(e->clientY);
  switch (type) {
    case EMSCRIPTEN_EVENT_MOUSEMOVE:
      g_host->OnMouseMove(x, y, e->timestamp);
      return EM_FALSE;
    case EMSCRIPTEN_EVENT_MOUSEDOWN:
    case EMSCRIPTEN_EVENT_MOUSEUP:
      g_host->OnMouseButton(e->button, type == EMSCRIPTEN_EVENT_MOUSEDOWN, x, y, e->timestamp);
      return EM_FALSE;  // focus and the page's own handling stay as they are
    case EMSCRIPTEN_EVENT_MOUSELEAVE:
      g_host->OnMouseLeave();
      return EM_FALSE;
    default:
      return EM_FALSE;
  }
}

EM_BOOL KeyCallback(int, const EmscriptenKeyboardEvent* e, void*) {
  if (g_host == nullptr) return EM_FALSE;
  return g_host->OnKeyDown(e->key, e->altKey != 0, e->ctrlKey != 0, e->metaKey != 0, e->repeat != 0)
             ? EM_TRUE
             : EM_FALSE;
}

EM_BOOL KeyUpCallback(int, const EmscriptenKeyboardEvent* e, void*) {
  if (g_host == nullptr) return EM_FALSE;
  return g_host->OnKeyUp(e->key) ? EM_TRUE : EM_FALSE;
}

EM_BOOL TouchCallback(int type, const EmscriptenTouchEvent* e, void*) {
  if (g_host == nullptr) return EM_FALSE;
  const int n = std::clamp(e->numTouches, 0, 32);
  for (int i = 0; i < n; ++i) {
    const EmscriptenTouchPoint& t = e->touches[i];
    if (t.isChanged == 0) continue;
    g_host->OnTouch(type, t.identifier, static_cast<double>(t.clientX),
                    static_cast<double>(t.clientY), e->timestamp);
  }
  return EM_TRUE;  // no scrolling, zooming or mouse events made up from the touch
}

EM_BOOL VisibilityCallback(int, const EmscriptenVisibilityChangeEvent* e, void*) {
  if (g_host != nullptr) g_host->OnVisibility(e->hidden != 0);
  return EM_FALSE;
}

web::CanvasBox CanvasBoxNow() {
  double box[4] = {};
  zp_web_canvas_box(box);
  return {box[0], box[1], box[2], box[3]};
}

}  // namespace

WebHost::WebHost() {
  start_ms_ = emscripten_get_now();
  zp_web_init(start_ms_);
#ifdef ZP_WEB_TEST_PAGE
  test_time_of_day_ = zp_web_test_init();
#endif
  g_host = this;
  EmscriptenVisibilityChangeEvent visibility{};
  if (emscripten_get_visibility_status(&visibility) == EMSCRIPTEN_RESULT_SUCCESS)
    hidden_ = visibility.hidden != 0;
  listening_ = true;  // the page's callbacks come at the first wait (Attach)
}

void WebHost::Attach() {
  if (attached_ || !listening_) return;
  attached_ = true;
  EmscriptenVisibilityChangeEvent visibility{};
  if (emscripten_get_visibility_status(&visibility) == EMSCRIPTEN_RESULT_SUCCESS)
    hidden_ = visibility.hidden != 0;
  const char* doc = EMSCRIPTEN_EVENT_TARGET_DOCUMENT;
  // On the document, bubbling: the black bars count (as the nearest edge), and the page's own
  // buttons keep their clicks by stopping them.
  emscripten_set_mousemove_callback(doc, nullptr, EM_FALSE, MouseCallback);
  emscripten_set_mousedown_callback(doc, nullptr, EM_FALSE, MouseCallback);
  emscripten_set_mouseup_callback(doc, nullptr, EM_FALSE, MouseCallback);
  emscripten_set_mouseleave_callback(kStage, nullptr, EM_FALSE, MouseCallback);  // the page
  emscripten_set_keydown_callback(EMSCRIPTEN_EVENT_TARGET_WINDOW, nullptr, EM_FALSE, KeyCallback);
  emscripten_set_keyup_callback(EMSCRIPTEN_EVENT_TARGET_WINDOW, nullptr, EM_FALSE, KeyUpCallback);
  keyboard_pointer_ = zp_web_pad_init() != 0;
  emscripten_set_touchstart_callback(kStage, nullptr, EM_FALSE, TouchCallback);
  emscripten_set_touchmove_callback(kStage, nullptr, EM_FALSE, TouchCallback);
  emscripten_set_touchend_callback(kStage, nullptr, EM_FALSE, TouchCallback);
  emscripten_set_touchcancel_callback(kStage, nullptr, EM_FALSE, TouchCallback);
  emscripten_set_visibilitychange_callback(nullptr, EM_FALSE, VisibilityCallback);
  zp_web_attached();
  StartLookup();  // so that the launcher's answer is in before anyone asks
}

void WebHost::AttachSoon() {
  if (attach_scheduled_) return;
  attach_scheduled_ = true;
#ifdef ZP_WEB_TEST_PAGE
  Attach();  // the test clock's page: before its first wait, so that settled() means listening
#else
  // The first picture is in the canvas: the browser draws it before the callbacks' set-up (some
  // milliseconds of the page's script). A hidden page draws no frame, hence the timer too.
  if (hidden_) {
    Attach();
    return;
  }
  emscripten_request_animation_frame(
      [](double, void*) -> EM_BOOL {
        emscripten_set_timeout(AttachHost, 0, nullptr);
        return EM_FALSE;
      },
      nullptr);
  emscripten_set_timeout(AttachHost, kAttachLatestMs, nullptr);
#endif
}

void WebHost::AttachHost(void*) {
  if (g_host != nullptr) g_host->Attach();
}

WebHost::~WebHost() {
  if (attached_) emscripten_html5_remove_all_event_listeners();
  if (g_host == this) g_host = nullptr;
}

uint64_t WebHost::NowMicros() {
#ifdef ZP_WEB_TEST_PAGE
  const uint64_t us = static_cast<uint64_t>(std::max(0.0, zp_web_test_now_us()));
#else
  const double ms = emscripten_get_now() - start_ms_;
  const uint64_t us = static_cast<uint64_t>(std::max(0.0, ms * 1000.0));
#endif
  last_us_ = std::max(last_us_, us);
  return last_us_;
}

double WebHost::LocalSecondsSinceMidnight() {
#ifdef ZP_WEB_TEST_PAGE
  return std::fmod(test_time_of_day_ + static_cast<double>(NowMicros()) / 1e6, 86400.0);
#else
  return web::SecondsOfDay(zp_web_local_seconds());
#endif
}

void WebHost::StartLookup() {
  if (lookup_in_flight_ || leaving_) return;
  lookup_in_flight_ = true;
  zp_web_lookup_start();
}

void WebHost::TakeLookupAnswer() {
  if (!lookup_in_flight_) return;
  const int answer = zp_web_lookup_take();
  if (answer < 0) return;
  lookup_in_flight_ = false;
  launcher_there_ = answer == 1;
}

bool WebHost::Pump(InputSink& sink) {
  TakeLookupAnswer();
  ReadPads();
  bool delivered = false;
  while (!queue_.empty()) {
    const Input in = queue_.front();
    if (in.after_lookup && lookup_in_flight_) break;  // and everything after it, in order
    queue_.pop_front();
    Deliver(sink, in.event);
    delivered = true;
  }
  return delivered;
}

void WebHost::WaitFor(InputSink& sink, const WaitDeadlines& until) {
  flip_due_ = false;
  if (!listening_ || Pump(sink)) return;
  AttachSoon();
  key_wait_ = until.key_only;  // until the next wait, as in the window
  const uint64_t pads = PadDeadline();
  // Only the blink is due before anything the program reads: the page may flip it alone.
  const bool picture_first = !hidden_ && until.picture_us < std::min(until.program_us, pads);
  const bool blink = picture_first && blink_.Continues(until.picture_us);
  // A hidden page shows nothing: only what the program reads can wake it; nor need the program
  // wake for a blink the page flips by itself.
  const uint64_t deadline = std::min(hidden_ || blink ? until.program_us : until.earliest(), pads);
  const uint64_t now = NowMicros();
  if (deadline <= now) return;
  if (blink) {
    zp_web_blink_start(static_cast<double>(until.picture_us),
                       static_cast<double>(blink_.period_us()), blink_.NextPhase());
  }
#ifdef ZP_WEB_TEST_PAGE
  zp_web_test_wait(deadline == kNoDeadline ? HUGE_VAL : static_cast<double>(deadline));
#else
  double timeout_ms = -1;
  if (deadline != kNoDeadline) timeout_ms = std::ceil(static_cast<double>(deadline - now) / 1000.0);
  zp_web_wait(timeout_ms);
#endif
  if (blink) {
    zp_web_blink_stop();
    blink_.Forget();  // the program presents what is due now; the bands are learnt again
  }
  const bool delivered = Pump(sink);
  // Woken for the flip with nothing else: what the program presents next is the flip alone.
  flip_due_ = picture_first && !blink && !delivered && NowMicros() >= until.picture_us;
  flip_us_ = until.picture_us;
}

void WebHost::Present(Picture& picture) {
  if (!listening_) return;
  const Frame frame = picture.Pixels();
  if (frame.pixels == nullptr || frame.width <= 0 || frame.height <= 0 ||
      frame.width > kMaxFrameSide || frame.height > kMaxFrameSide) {
    return;
  }
  // Only the picture's changed area is converted and put, so that only it is copied and redrawn
  // (the pointer's old and new squares on the board).
  Rect area = picture.changedArea();
  if (frame.width != frame_w_ || frame.height != frame_h_) {
    frame_w_ = frame.width;
    frame_h_ = frame.height;
    // Not filled: the whole of a new size is converted below before anything is put.
    rgba_.reset(new uint8_t[static_cast<size_t>(frame_w_) * static_cast<size_t>(frame_h_) * 4]);
    zp_web_resize(frame_w_, frame_h_);
    area = Rect{0, 0, frame_w_ - 1, frame_h_ - 1};
    flip_due_ = false;
  }
  area = area.Clipped(frame_w_, frame_h_);
  if (area.empty()) return;
  // A flip alone keeps its band for the page's own flips; any other picture ends them.
  int keep = -1;
  if (flip_due_) {
    keep = blink_.Flipped(area, flip_us_);
  } else {
    blink_.Forget();
  }
  flip_due_ = false;
  const size_t width = static_cast<size_t>(frame_w_);
  for (int y = area.top; y <= area.bottom; ++y) {
    const size_t row = static_cast<size_t>(y) * width;
    const size_t end = row + static_cast<size_t>(area.right) + 1;
    for (size_t i = row + static_cast<size_t>(area.left); i < end; ++i) {
      const uint32_t p = frame.pixels[i];
      uint8_t* out = &rgba_[i * 4];
      out[0] = static_cast<uint8_t>(p >> 16);
      out[1] = static_cast<uint8_t>(p >> 8);
      out[2] = static_cast<uint8_t>(p);
      out[3] = 255;
    }
  }
  zp_web_put(&rgba_[static_cast<size_t>(area.top) * width * 4], frame_w_, area.left, area.top,
             area.right - area.left + 1, area.bottom - area.top + 1, first_input_ms_,
             first_handled_ms_, keep);
  first_input_ms_ = 0;
}

void WebHost::WarpPointer(int x, int y) {
  last_point_ = {std::clamp(x, 0, kScreenWidth - 1), std::clamp(y, 0, kScreenHeight - 1)};
  have_point_ = true;
  pointer_.Warp(last_point_);  // nothing while the mouse is off the page or has not moved yet
}

StartOutcome WebHost::StartProgram(const StartRequest& request) {
  if (leaving_ || request.name != kLauncher || !launcher_there_) return StartOutcome::NotFound();
  if (attached_) emscripten_html5_remove_all_event_listeners();
  listening_ = false;
  if (request.before_start) request.before_start();
  leaving_ = true;
  zp_web_leave(CommunicationAreaHex(request.communication_area).c_str());
  return StartOutcome::Started();
}

void WebHost::Ended(int status) {
  if (leaving_) return;
  if (attached_) emscripten_html5_remove_all_event_listeners();
  listening_ = false;
  zp_web_ended(status);
}

void WebHost::Queue(const Input& input, double timestamp_ms) {
  if (!listening_) return;
  queue_.push_back(input);
  if (first_input_ms_ == 0 && input.event.kind != InputEvent::Kind::kKey) {
    first_input_ms_ = timestamp_ms;
    first_handled_ms_ = emscripten_get_now();
  }
  zp_web_poke();
}

void WebHost::MoveTo(Point p, double timestamp_ms) {
  if (have_point_ && p == last_point_) return;  // the same logical pixel is no input
  last_point_ = p;
  have_point_ = true;
  Queue({InputEvent::Motion(p)}, timestamp_ms);
}

void WebHost::OnMouseMove(double client_x, double client_y, double timestamp_ms) {
  const Point real = web::UnclampedLogical(client_x, client_y, CanvasBoxNow());
  MoveTo(pointer_.Follow(real), timestamp_ms);
}

void WebHost::OnMouseButton(int dom_button, bool down, double client_x, double client_y,
                            double timestamp_ms) {
  const int button = dom_button == 0 ? 0 : dom_button == 2 ? 1 : -1;
  if (button < 0) return;
  OnMouseMove(client_x, client_y, timestamp_ms);  // where the click happened, first
  Queue({InputEvent::Button(button, down)}, timestamp_ms);
}

void WebHost::OnMouseLeave() { pointer_.Left(); }

bool WebHost::OnKeyDown(const char* key, bool alt, bool ctrl, bool meta, bool repeat) {
  if (const std::optional<pad::Button> b =
          keyboard_pointer_ ? pad::KeyboardButton(pad::KeyFrom::kPage, key) : std::nullopt;
      b && !(alt && *b == pad::Button::kA)) {  // Alt+Enter stays the fullscreen toggle
    if (!repeat) {
      keys_.Set(*b, true);
      Recombine();
    }
    // Where the program waits for a key alone every key counts: it goes on as a key too.
    if (!key_wait_) return true;
  }
  const keys::KeyAction a = keys::MapPageKey(key, alt, ctrl, meta);
  switch (a.action) {
    case keys::Action::kNone:
    case keys::Action::kScreenshot:  // the table gives the page none: F12 is the browser's
      return false;
    case keys::Action::kToggleFullscreen:
      if (!repeat) ToggleFullscreen();
      return true;
    case keys::Action::kDeliver:
      break;
  }
  // Esc is the game's way out: the launcher look-up is made again before the game sees it.
  const bool esc = a.code.ascii == 27;
  if (esc) StartLookup();
  Queue({InputEvent::Key(a.code), esc}, 0);  // repeats too
  return true;
}

void WebHost::OnTouch(int kind, long id, double client_x, double client_y, double timestamp_ms) {
  web::FingerTracker::Step step = web::FingerTracker::Step::kNone;
  switch (kind) {
    case EMSCRIPTEN_EVENT_TOUCHSTART:
      step = finger_.Start(id);
      break;
    case EMSCRIPTEN_EVENT_TOUCHMOVE:
      step = finger_.Move(id);
      break;
    default:  // end, cancel
      step = finger_.End(id);
      break;
  }
  using Step = web::FingerTracker::Step;
  if (step == Step::kNone) return;
  const Point at = web::UnclampedLogical(client_x, client_y, CanvasBoxNow());
  MoveTo(pointer_.Touch(at), timestamp_ms);
  if (step == Step::kMoveAndPress) Queue({InputEvent::Button(0, true)}, timestamp_ms);
  if (step == Step::kRelease) Queue({InputEvent::Button(0, false)}, timestamp_ms);
}

void WebHost::OnVisibility(bool hidden) {
  hidden_ = hidden;
  if (!hidden) StartLookup();  // whenever it can: the server may have changed meanwhile
  zp_web_poke();               // the wait takes up its deadlines anew
}

void WebHost::ToggleFullscreen() {
  EmscriptenFullscreenChangeEvent status{};
  if (emscripten_get_fullscreen_status(&status) == EMSCRIPTEN_RESULT_SUCCESS &&
      status.isFullscreen != 0) {
    emscripten_exit_fullscreen();
  } else {
    emscripten_request_fullscreen(kStage, EM_TRUE);
  }
}

// --- The gamepads and the keyboard pointer ---

bool WebHost::OnKeyUp(const char* key) {
  if (!keyboard_pointer_) return false;
  const std::optional<pad::Button> b = pad::KeyboardButton(pad::KeyFrom::kPage, key);
  if (!b) return false;
  keys_.Set(*b, false);
  Recombine();
  return true;
}

uint64_t WebHost::PadDeadline() const {
  if (hidden_) return kNoDeadline;
  const uint64_t read = zp_web_pad_connected() > 0 ? next_pad_read_us_ : kNoDeadline;
  return std::min(read, pad_.NextUs());
}

void WebHost::ReadPads() {
  if (!attached_ || !listening_) return;
  const uint64_t now = NowMicros();
  if (zp_web_pad_connected() > 0 || !pad_states_.empty()) {
    if (now >= next_pad_read_us_) {
      next_pad_read_us_ = now + kPadPollUs;
      constexpr int kMaxPads = 8;
      double raw[kMaxPads * 10] = {};
      const int n = std::clamp(zp_web_pad_read(raw, kMaxPads), 0, kMaxPads);
      std::vector<pad::State> states(static_cast<size_t>(n));
      constexpr pad::Button kOrder[] = {pad::Button::kA,    pad::Button::kB,    pad::Button::kStart,
                                        pad::Button::kBack, pad::Button::kUp,   pad::Button::kDown,
                                        pad::Button::kLeft, pad::Button::kRight};
      for (size_t i = 0; i < states.size(); ++i) {
        const double* v = &raw[i * 10];
        states[i].x = v[0];
        states[i].y = v[1];
        for (size_t k = 0; k < std::size(kOrder); ++k) states[i].Set(kOrder[k], v[2 + k] != 0);
      }
      if (states != pad_states_) {
        pad_states_ = std::move(states);
        Recombine();
        return;
      }
    }
  }
  if (pad_.NextUs() <= now) ApplyPad(pad_.Advance(now, PadAt()));
}

void WebHost::Recombine() {
  std::vector<pad::State> all = pad_states_;
  all.push_back(keys_);
  ApplyPad(pad_.Update(NowMicros(), pad::Combine(all), PadAt()));
}

void WebHost::ApplyPad(const pad::Output& out) {
  if (out.moved) {
    pointer_.Warp(*out.moved);  // the mouse goes on from the pad's place
    MoveTo(*out.moved, 0);
  }
  for (const InputEvent& e : out.events) {
    const bool esc = e.kind == InputEvent::Kind::kKey && e.key.ascii == 27;
    if (esc) StartLookup();  // as for the Esc key: the launcher looked up again first
    Queue({e, esc}, 0);
  }
  if (out.toggle_fullscreen) ToggleFullscreen();
}

}  // namespace zp
