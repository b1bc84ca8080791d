// The window's gamepads: SDL game controllers, hot-plug, the watched descriptors, the test pipe.
#include "host/sdl/gamepads.h"

#ifndef _WIN32
#include <fcntl.h>
#include <sys/inotify.h>
#include <unistd.h>
#endif

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <sstream>

namespace zp {
namespace {

// A pad without a descriptor of its own is looked at this often; after a device appeared or
// went, the folder is looked at this often for a while (a node may get its permissions late).
constexpr uint64_t kUnwatchedLookUs = 16'000;
constexpr uint64_t kSettleLookUs = 250'000;
// With a look each 250 ms, these 2 s give about eight looks after the last change.
constexpr uint64_t kSettleUs = 2'000'000;
// Where /dev/input cannot be watched, SDL looks for new pads this often (at a read of the display).
constexpr uint64_t kUnwatchedFolderUs = 1'000'000;

// Buttons without a meaning here give nullopt, which Handle takes as an event to swallow without
// any change of state.
std::optional<pad::Button> ControllerButton(uint8_t b) {
  switch (b) {
    case SDL_CONTROLLER_BUTTON_A:
      return pad::Button::kA;
    case SDL_CONTROLLER_BUTTON_B:
      return pad::Button::kB;
    case SDL_CONTROLLER_BUTTON_START:
      return pad::Button::kStart;
    case SDL_CONTROLLER_BUTTON_BACK:
      return pad::Button::kBack;
    case SDL_CONTROLLER_BUTTON_DPAD_UP:
      return pad::Button::kUp;
    case SDL_CONTROLLER_BUTTON_DPAD_DOWN:
      return pad::Button::kDown;
    case SDL_CONTROLLER_BUTTON_DPAD_LEFT:
      return pad::Button::kLeft;
    case SDL_CONTROLLER_BUTTON_DPAD_RIGHT:
      return pad::Button::kRight;
    default:
      return std::nullopt;
  }
}

// Gives SDL's number for a button name of the test pipe, or -1 for an unknown name, which
// RunTestCommand reports as an ignored line.
int TestButton(const std::string& name) {
  if (name == "a") return SDL_CONTROLLER_BUTTON_A;
  if (name == "b") return SDL_CONTROLLER_BUTTON_B;
  if (name == "start") return SDL_CONTROLLER_BUTTON_START;
  if (name == "back") return SDL_CONTROLLER_BUTTON_BACK;
  if (name == "up") return SDL_CONTROLLER_BUTTON_DPAD_UP;
  if (name == "down") return SDL_CONTROLLER_BUTTON_DPAD_DOWN;
  if (name == "left") return SDL_CONTROLLER_BUTTON_DPAD_LEFT;
  if (name == "right") return SDL_CONTROLLER_BUTTON_DPAD_RIGHT;
  return -1;
}

// The descriptors watched while the window waits itself. On Windows there are none: SDL's own
// wait watches the pads there, and there is no test pipe.
#ifdef _WIN32
int OpenFolderWatch() { return -1; }
int OpenDevice(const char*) { return -1; }
int OpenPipe(const char*) { return -1; }
void CloseFd(int) {}
long ReadFd(int, char*, size_t) { return -1; }
#else
// A watch of /dev/input for pads coming and going, or -1.
int OpenFolderWatch() {
  int fd = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  if (fd >= 0 && inotify_add_watch(fd, "/dev/input", IN_CREATE | IN_DELETE | IN_ATTRIB) < 0) {
    ::close(fd);
    // Without the watch the descriptor is of no use; -1 makes Update fall back to its timed look
    // at the folder.
    fd = -1;
  }
  return fd;
}
int OpenDevice(const char* path) { return ::open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC); }
// Read and write: the pipe never reads as ended while the test has it closed.
int OpenPipe(const char* path) { return ::open(path, O_RDWR | O_NONBLOCK | O_CLOEXEC); }
void CloseFd(int fd) { ::close(fd); }
long ReadFd(int fd, char* buffer, size_t size) { return static_cast<long>(read(fd, buffer, size)); }
#endif

// Relies on the descriptors being non-blocking: once nothing is left the read fails and the loop
// ends. The bytes are thrown away, as they only serve to wake the wait; a pad's state comes from
// SDL's events.
void DrainFd(int fd) {
  char buffer[4096];
  while (ReadFd(fd, buffer, sizeof buffer) > 0) {
  }
}

}  // namespace

void SdlGamepads::Open(bool own_wait) {
  if (open_) return;
  // SDL would update its pads at every pump, system calls each time: under the window's own
  // wait Update does it where something can be new.
  own_update_ = own_wait;
  SDL_SetHint(SDL_HINT_AUTO_UPDATE_JOYSTICKS, own_wait ? "0" : "1");
  // Lets the first Update through although no pad is known yet.
  update_ = true;
  if (SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER) != 0) {
    std::fprintf(stderr, "zephorandule: no gamepads: %s\n", SDL_GetError());
    return;
  }
  // Set only after SDL has started, so after a failure Close, Update and LookAgainUs do nothing.
  // The keyboard pointer doesn't depend on it.
  open_ = true;
  inotify_fd_ = OpenFolderWatch();
  // An empty variable counts as unset. A pipe that can't be opened costs only the test commands;
  // real pads go on working.
  if (const char* fifo = std::getenv("ZEPHORANDULE_TEST_PAD"); fifo != nullptr && *fifo != '\0') {
    test_fd_ = OpenPipe(fifo);
    if (test_fd_ < 0)
      std::fprintf(stderr, "zephorandule: ZEPHORANDULE_TEST_PAD %s: %s\n", fifo,
                   std::strerror(errno));
  }
  // Pads connected already come as "added" events at the first pump.
}

void SdlGamepads::Close() {
  if (!open_) return;
  // Controllers and joysticks are closed while their subsystem still runs; it is shut down only
  // after them.
  for (auto& [id, p] : pads_) {
    if (p.fd >= 0) CloseFd(p.fd);
    SDL_GameControllerClose(p.controller);
  }
  pads_.clear();
  for (SDL_Joystick* j : test_pads_) SDL_JoystickClose(j);
  test_pads_.clear();
  if (inotify_fd_ >= 0) CloseFd(inotify_fd_);
  if (test_fd_ >= 0) CloseFd(test_fd_);
  inotify_fd_ = test_fd_ = -1;
  SDL_QuitSubSystem(SDL_INIT_GAMECONTROLLER);
  open_ = false;
}

// Opens a second descriptor on the pad's device, just to be waited on. If there is no /dev/ path
// or the open fails, the pad counts as unwatched and LookAgainUs asks for a look every 16 ms
// instead.
void SdlGamepads::WatchDevice(SDL_JoystickID id, SDL_GameController* c) {
  Pad& p = pads_[id];
  p.controller = c;
  const char* path = SDL_JoystickPath(SDL_GameControllerGetJoystick(c));
  if (path != nullptr && std::strncmp(path, "/dev/", 5) == 0) p.fd = OpenDevice(path);
  // A virtual pad changes only through the test pipe, which is watched.
  p.watched = p.fd >= 0 || (path == nullptr && test_fd_ >= 0);
  if (!p.watched) unwatched_ = true;
}

// True means the event belongs to the pads, even when it changes nothing. `out` is written only by
// way of Recombine, so on the other paths the caller's value stays as it was.
bool SdlGamepads::Handle(const SDL_Event& event, uint64_t now_us, Point at, pad::Output& out) {
  switch (event.type) {
    case SDL_CONTROLLERDEVICEADDED: {
      SDL_GameController* c = SDL_GameControllerOpen(event.cdevice.which);
      if (c == nullptr) return true;
      // SDL names an added pad by its device index, which can shift, but the later events by
      // instance id; pads_ is therefore keyed by the id.
      const SDL_JoystickID id = SDL_JoystickInstanceID(SDL_GameControllerGetJoystick(c));
      if (pads_.count(id) != 0) {
        // SDL counts the opens of a controller, so this gives back only the extra one and the
        // entry in pads_ stays usable.
        SDL_GameControllerClose(c);  // opened already (seen at the start and as added)
        return true;
      }
      WatchDevice(id, c);
      settle_until_us_ = now_us + kSettleUs;
      return true;
    }
    case SDL_CONTROLLERDEVICEREMOVED: {
      const auto it = pads_.find(event.cdevice.which);
      if (it == pads_.end()) return true;
      if (it->second.fd >= 0) CloseFd(it->second.fd);
      SDL_GameControllerClose(it->second.controller);
      pads_.erase(it);
      // Worked out afresh, since another pad without a descriptor may still be connected.
      unwatched_ = std::any_of(pads_.begin(), pads_.end(),
                               [](const auto& kv) { return !kv.second.watched; });
      // The pad is already out of pads_, so whatever it held is missing from the new combination
      // and is let go.
      Recombine(now_us, at, out);
      return true;
    }
    case SDL_CONTROLLERAXISMOTION: {
      const auto it = pads_.find(event.caxis.which);
      if (it == pads_.end()) return true;
      // Only the left stick steers; the other axes are swallowed without a Recombine. Each event
      // carries one axis, so the other keeps its last value in the pad's state.
      if (event.caxis.axis == SDL_CONTROLLER_AXIS_LEFTX)
        it->second.state.x = pad::AxisFraction(event.caxis.value);
      else if (event.caxis.axis == SDL_CONTROLLER_AXIS_LEFTY)
        it->second.state.y = pad::AxisFraction(event.caxis.value);
      else
        return true;
      Recombine(now_us, at, out);
      return true;
    }
    case SDL_CONTROLLERBUTTONDOWN:
    case SDL_CONTROLLERBUTTONUP: {
      const auto it = pads_.find(event.cbutton.which);
      const std::optional<pad::Button> b = ControllerButton(event.cbutton.button);
      if (it == pads_.end() || !b) return true;
      it->second.state.Set(*b, event.type == SDL_CONTROLLERBUTTONDOWN);
      Recombine(now_us, at, out);
      return true;
    }
    case SDL_CONTROLLERDEVICEREMAPPED:
    case SDL_JOYDEVICEADDED:
    case SDL_JOYDEVICEREMOVED:
    case SDL_JOYAXISMOTION:
    case SDL_JOYBALLMOTION:
    case SDL_JOYHATMOTION:
    case SDL_JOYBUTTONDOWN:
    case SDL_JOYBUTTONUP:
    case SDL_JOYBATTERYUPDATED:
    case SDL_CONTROLLERTOUCHPADDOWN:
    case SDL_CONTROLLERTOUCHPADMOTION:
    case SDL_CONTROLLERTOUCHPADUP:
    case SDL_CONTROLLERSENSORUPDATE:
      return true;  // nothing of ours
    default:
      return false;
  }
}

void SdlGamepads::Key(pad::Button button, bool down, uint64_t now_us, Point at, pad::Output& out) {
  keys_.Set(button, down);
  Recombine(now_us, at, out);
}

// Builds the whole input anew from the keys and every pad's stored state, so no change needs
// release logic of its own. keys_ is always in the list, which makes it work with no pad
// connected.
void SdlGamepads::Recombine(uint64_t now_us, Point at, pad::Output& out) {
  std::vector<pad::State> states{keys_};
  for (const auto& [id, p] : pads_) states.push_back(p.state);
  out = pointer_.Update(now_us, pad::Combine(states), at);
}

uint64_t SdlGamepads::NextUs() const { return pointer_.NextUs(); }

void SdlGamepads::WatchFds(std::vector<int>& fds) const {
  if (inotify_fd_ >= 0) fds.push_back(inotify_fd_);
  if (test_fd_ >= 0) fds.push_back(test_fd_);
  for (const auto& [id, p] : pads_)
    if (p.fd >= 0) fds.push_back(p.fd);
}

// The earlier of two reasons wins. After a look at 1,000,000, an unwatched pad asks for 1,016,000
// and a settling folder for 1,250,000. Both count from last_look_us_, so Drain must run at that
// time, or the answer stays in the past and a wait would return at once.
uint64_t SdlGamepads::LookAgainUs() const {
  if (!open_) return kNoDeadline;
  uint64_t next = kNoDeadline;
  if (unwatched_) next = last_look_us_ + kUnwatchedLookUs;
  if (last_look_us_ < settle_until_us_) next = std::min(next, last_look_us_ + kSettleLookUs);
  return next;
}

void SdlGamepads::Update(uint64_t now_us) {
  if (!open_ || !own_update_) return;
  const bool folder_due = inotify_fd_ < 0 && now_us - last_update_us_ >= kUnwatchedFolderUs;
  // A test pad counts from its attach on, before its added event has put it into pads_; without
  // that its changes might never be fetched.
  if (!update_ && pads_.empty() && test_pads_.empty() && !folder_due) return;
  SDL_GameControllerUpdate();
  update_ = false;
  last_update_us_ = now_us;
}

// Runs on timed looks too, so update_ is set even if no descriptor held anything.
void SdlGamepads::Drain(uint64_t now_us) {
  last_look_us_ = now_us;
  update_ = true;
  if (inotify_fd_ >= 0) {
    char buffer[4096];
    // What the folder events say doesn't matter: any of them starts the settling time again.
    if (ReadFd(inotify_fd_, buffer, sizeof buffer) > 0) {
      DrainFd(inotify_fd_);
      settle_until_us_ = now_us + kSettleUs;
    }
  }
  // Unread data would keep the descriptor ready and end the next wait at once.
  for (const auto& [id, p] : pads_)
    if (p.fd >= 0) DrainFd(p.fd);
  if (test_fd_ < 0) return;
  char buffer[4096];
  long n = 0;
  while ((n = ReadFd(test_fd_, buffer, sizeof buffer)) > 0)
    test_buffer_.append(buffer, static_cast<size_t>(n));
  // Runs complete lines only. A command cut by a read, such as "axis 100" and then " 0" with its
  // newline, waits in test_buffer_ for the rest.
  for (size_t nl; (nl = test_buffer_.find('\n')) != std::string::npos;) {
    const std::string line = test_buffer_.substr(0, nl);
    test_buffer_.erase(0, nl + 1);
    RunTestCommand(line);
  }
}

void SdlGamepads::RunTestCommand(const std::string& line) {
  std::istringstream in(line);
  std::string verb;
  in >> verb;
  if (verb == "attach") {
    SDL_VirtualJoystickDesc desc;
    SDL_zero(desc);
    desc.version = SDL_VIRTUAL_JOYSTICK_DESC_VERSION;
    desc.type = SDL_JOYSTICK_TYPE_GAMECONTROLLER;
    // The virtual pad has as many axes and buttons as SDL's controller numbering, so the commands
    // below can use the SDL_CONTROLLER_ constants as raw numbers.
    desc.naxes = SDL_CONTROLLER_AXIS_MAX;
    desc.nbuttons = SDL_CONTROLLER_BUTTON_MAX;
    desc.name = "zephorandule test pad";
    const int index = SDL_JoystickAttachVirtualEx(&desc);
    SDL_Joystick* j = index >= 0 ? SDL_JoystickOpen(index) : nullptr;
    if (j == nullptr) {
      std::fprintf(stderr, "zephorandule: test pad: %s\n", SDL_GetError());
      return;
    }
    // This handle is for setting the pad's values and is closed by "detach" or Close. The pad
    // reaches pads_ like a real one, through its added event.
    test_pads_.push_back(j);
    return;
  }
  if (test_pads_.empty()) {
    std::fprintf(stderr, "zephorandule: test pad: '%s' with no pad attached\n", line.c_str());
    return;
  }
  SDL_Joystick* j = test_pads_.back();
  if (verb == "detach") {
    // The id must be read before the close, which ends the use of j. Detaching takes a device
    // index, so the loop then looks up the index that has this id now.
    const SDL_JoystickID id = SDL_JoystickInstanceID(j);
    SDL_JoystickClose(j);
    test_pads_.pop_back();
    for (int i = 0; i < SDL_NumJoysticks(); ++i) {
      if (SDL_JoystickGetDeviceInstanceID(i) == id) {
        SDL_JoystickDetachVirtual(i);
        break;
      }
    }
    return;
  }
  if (verb == "axis") {
    int x = 0, y = 0;
    if (in >> x >> y) {
      // Out-of-range values are clamped before the cast, which could otherwise wrap: 40000 becomes
      // 32767. SDL turns the new values into events at its next update, which Drain has asked for.
      SDL_JoystickSetVirtualAxis(j, SDL_CONTROLLER_AXIS_LEFTX,
                                 static_cast<Sint16>(std::clamp(x, -32768, 32767)));
      SDL_JoystickSetVirtualAxis(j, SDL_CONTROLLER_AXIS_LEFTY,
                                 static_cast<Sint16>(std::clamp(y, -32768, 32767)));
      return;
    }
  } else if (verb == "button") {
    std::string name;
    int down = 0;
    if (in >> name >> down && TestButton(name) >= 0) {
      SDL_JoystickSetVirtualButton(j, TestButton(name), down != 0 ? 1 : 0);
      return;
    }
  }
  // Reached by unknown verbs and by known ones with bad arguments, such as "axis 5" without its
  // second number.
  std::fprintf(stderr, "zephorandule: test pad: ignoring '%s'\n", line.c_str());
}

}  // namespace zp
