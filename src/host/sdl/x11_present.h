// The window's picture under X11 put from a shared-memory image of our own (MIT-SHM), without
// the round trip of SDL's window surface; Xlib and Xext are the libraries SDL loaded.
#pragma once
#include <cstdint>
#include <string>

#include "platform/types.h"

namespace zp::x11 {

#ifdef _WIN32
// Windows has no X server: no image is ever open and the window surface's path is taken.
class ShmImage {
 public:
  bool Open(void*, unsigned long, int, int, std::string& why) {
    why = "no X11 here";
    return false;
  }
  void Close() {}
  void Abandon() {}
  bool open() const { return false; }
  uint32_t* pixels() const { return nullptr; }
  int pitch() const { return 0; }
  int width() const { return 0; }
  int height() const { return 0; }
  void Put(Rect) {}
  bool Busy() const { return false; }
  void Finish() {}
};
#else
// A w x h 32-bit image (0x00RRGGBB, as the scaler writes) shared with the X server and put into
// one window. A put is sent at once and nothing is waited for; the server reads the shared pixels
// when it carries the put out, so they must not be written while Busy(). The server is known to
// have carried a put out once Xlib has read anything the server sent after it (any event's
// serial), which costs nothing when the next input comes; else Finish waits for it.
// Every call but Open and Abandon needs the display alive; all are no-ops while not open.
class ShmImage {
 public:
  ShmImage() = default;
  ShmImage(const ShmImage&) = delete;
  ShmImage& operator=(const ShmImage&) = delete;
  ~ShmImage() { Abandon(); }

  // Makes the image for `window` on `display` (SDL's Xlib Display* and Window): false, with
  // why on one line, when Xlib or Xext are not loaded, the server has no MIT-SHM or cannot
  // attach the segment (a remote display), or the window's visual is not 24-bit colour
  // in the scaler's order. A round trip (the attach is confirmed).
  bool Open(void* display, unsigned long window, int w, int h, std::string& why);
  // Detaches the segment (the server lets go of it once it has read what it was sent) and frees
  // the image.
  void Close();
  // Frees what is ours without asking the server anything (the display counts as lost; its
  // connection is still open, as Xlib's end of a lost one ends the process).
  void Abandon();

  bool open() const { return image_ != nullptr; }
  uint32_t* pixels() const { return pixels_; }
  int pitch() const { return pitch_; }  // in pixels
  int width() const { return w_; }
  int height() const { return h_; }

  // Sends the image's pixels `r` (clipped to the image) to the same place in the window and
  // flushes; the image is Busy until the server is known to have read them.
  void Put(Rect r);
  // True while the last put may not have been read by the server yet (no system call).
  bool Busy() const;
  // Waits until the server has read the last put (a round trip, only when Busy).
  void Finish();

 private:
  void* display_ = nullptr;
  unsigned long window_ = 0;
  void* gc_ = nullptr;
  void* image_ = nullptr;  // XImage*
  void* info_ = nullptr;   // XShmSegmentInfo*, the image's segment
  uint32_t* pixels_ = nullptr;
  int pitch_ = 0;
  int w_ = 0;
  int h_ = 0;
  unsigned long put_serial_ = 0;  // the request number of the last put
  bool put_sent_ = false;         // a put was sent since Open
};
#endif

}  // namespace zp::x11
