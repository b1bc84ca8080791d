// The window's picture under X11 from a shared-memory image: Xlib's and Xext's calls through the
// libraries SDL loaded, never a copy of our own.
#include "host/sdl/x11_present.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XShm.h>
#include <dlfcn.h>
#include <sys/ipc.h>
#include <sys/shm.h>

namespace zp::x11 {
namespace {

// The calls the image needs, from the libraries SDL loaded (null when one is missing).
struct Calls {
  decltype(&XGetWindowAttributes) get_attributes = nullptr;
  decltype(&XQueryExtension) query_extension = nullptr;
  decltype(&XCreateGC) create_gc = nullptr;
  decltype(&XFreeGC) free_gc = nullptr;
  decltype(&XSync) sync = nullptr;
  decltype(&XFlush) flush = nullptr;
  decltype(&XNextRequest) next_request = nullptr;
  decltype(&XLastKnownRequestProcessed) last_processed = nullptr;
  decltype(&XSetErrorHandler) set_error_handler = nullptr;
  decltype(&XShmQueryExtension) shm_query = nullptr;
  decltype(&XShmCreateImage) shm_create_image = nullptr;
  decltype(&XShmAttach) shm_attach = nullptr;
  decltype(&XShmDetach) shm_detach = nullptr;
  decltype(&XShmPutImage) shm_put_image = nullptr;
};
Calls g_calls;
bool g_loaded = false;

template <typename F>
bool Find(void* library, const char* name, F& out) {
  out = reinterpret_cast<F>(dlsym(library, name));
  return out != nullptr;
}

// Fills g_calls from the loaded libX11 and libXext; false (why set) when either is not loaded.
bool Load(std::string& why) {
  if (g_loaded) return true;
  // The libraries SDL loaded, if it did; never a second copy.
  void* xlib = dlopen("libX11.so.6", RTLD_LAZY | RTLD_NOLOAD);
  void* xext = dlopen("libXext.so.6", RTLD_LAZY | RTLD_NOLOAD);
  Calls c;
  const bool found =
      xlib != nullptr && xext != nullptr && Find(xlib, "XGetWindowAttributes", c.get_attributes) &&
      Find(xlib, "XQueryExtension", c.query_extension) && Find(xlib, "XCreateGC", c.create_gc) &&
      Find(xlib, "XFreeGC", c.free_gc) && Find(xlib, "XSync", c.sync) &&
      Find(xlib, "XFlush", c.flush) && Find(xlib, "XNextRequest", c.next_request) &&
      Find(xlib, "XLastKnownRequestProcessed", c.last_processed) &&
      Find(xlib, "XSetErrorHandler", c.set_error_handler) &&
      Find(xext, "XShmQueryExtension", c.shm_query) &&
      Find(xext, "XShmCreateImage", c.shm_create_image) && Find(xext, "XShmAttach", c.shm_attach) &&
      Find(xext, "XShmDetach", c.shm_detach) && Find(xext, "XShmPutImage", c.shm_put_image);
  // SDL keeps both loaded while its video runs, and the image lives no longer.
  if (xlib != nullptr) dlclose(xlib);
  if (xext != nullptr) dlclose(xext);
  if (!found) {
    why = xext == nullptr ? "libXext is not loaded" : "Xlib or Xext lacks a call";
    return false;
  }
  g_calls = c;
  g_loaded = true;
  return true;
}

// The attach's errors while it is confirmed; every other error goes on to the handler before.
int g_shm_opcode = 0;
bool g_attach_failed = false;
XErrorHandler g_previous = nullptr;
int TrapAttach(Display* display, XErrorEvent* e) {
  if (e->request_code == g_shm_opcode) {
    g_attach_failed = true;
    return 0;
  }
  return g_previous != nullptr ? g_previous(display, e) : 0;
}

bool LittleEndian() {
  const uint32_t one = 1;
  return *reinterpret_cast<const unsigned char*>(&one) == 1;
}

}  // namespace

bool ShmImage::Open(void* display, unsigned long window, int w, int h, std::string& why) {
  Close();
  if (display == nullptr || window == 0 || w <= 0 || h <= 0) {
    why = "no window to put into";
    return false;
  }
  if (!Load(why)) return false;
  const Calls& x = g_calls;
  auto* d = static_cast<Display*>(display);
  int event_base = 0, error_base = 0;
  if (!x.query_extension(d, "MIT-SHM", &g_shm_opcode, &event_base, &error_base) ||
      !x.shm_query(d)) {
    why = "the X server has no MIT-SHM";
    return false;
  }
  XWindowAttributes a{};
  if (x.get_attributes(d, static_cast<Window>(window), &a) == 0 || a.visual == nullptr) {
    why = "the window's attributes cannot be read";
    return false;
  }
  const Visual* v = a.visual;
  // SDL may choose a direct colour visual (for its gamma ramps): the pixels it would put there
  // are ours too.
  if ((a.depth != 24 && a.depth != 32) || (v->c_class != TrueColor && v->c_class != DirectColor) ||
      v->red_mask != 0xFF0000 || v->green_mask != 0xFF00 || v->blue_mask != 0xFF) {
    why = "the window's visual is not 24-bit colour in the scaler's order";
    return false;
  }
  auto* info = new XShmSegmentInfo{};
  XImage* image = x.shm_create_image(d, a.visual, static_cast<unsigned>(a.depth), ZPixmap, nullptr,
                                     info, static_cast<unsigned>(w), static_cast<unsigned>(h));
  if (image == nullptr || image->bits_per_pixel != 32 || image->bytes_per_line < w * 4 ||
      image->byte_order != (LittleEndian() ? LSBFirst : MSBFirst)) {
    if (image != nullptr) XDestroyImage(image);
    delete info;
    why = "the server's image format is not 32-bit in this machine's byte order";
    return false;
  }
  const size_t bytes = static_cast<size_t>(image->bytes_per_line) * static_cast<size_t>(h);
  info->shmid = shmget(IPC_PRIVATE, bytes, IPC_CREAT | 0600);
  void* addr = info->shmid >= 0 ? shmat(info->shmid, nullptr, 0) : reinterpret_cast<void*>(-1);
  if (addr == reinterpret_cast<void*>(-1)) {
    if (info->shmid >= 0) shmctl(info->shmid, IPC_RMID, nullptr);
    XDestroyImage(image);
    delete info;
    why = "no shared memory segment of the window's size";
    return false;
  }
  info->shmaddr = image->data = static_cast<char*>(addr);
  info->readOnly = False;
  // A remote server cannot attach our memory: that shows only as an error, so it is waited for.
  g_attach_failed = false;
  g_previous = x.set_error_handler(TrapAttach);
  x.shm_attach(d, info);
  x.sync(d, False);
  x.set_error_handler(g_previous);
  g_previous = nullptr;
  shmctl(info->shmid, IPC_RMID, nullptr);  // freed once both sides let go
  if (g_attach_failed) {
    shmdt(addr);
    image->data = nullptr;
    XDestroyImage(image);
    delete info;
    why = "the X server cannot attach shared memory (a remote display?)";
    return false;
  }
  display_ = display;
  window_ = window;
  image_ = image;
  info_ = info;
  gc_ = x.create_gc(d, static_cast<Window>(window), 0, nullptr);
  pixels_ = static_cast<uint32_t*>(addr);
  pitch_ = image->bytes_per_line / 4;
  w_ = w;
  h_ = h;
  put_sent_ = false;
  return true;
}

void ShmImage::Close() {
  if (image_ == nullptr) return;
  const Calls& x = g_calls;
  auto* d = static_cast<Display*>(display_);
  x.shm_detach(d, static_cast<XShmSegmentInfo*>(info_));
  x.free_gc(d, static_cast<GC>(gc_));
  x.flush(d);
  gc_ = nullptr;
  Abandon();
}

void ShmImage::Abandon() {
  if (image_ == nullptr) return;
  // The GC's release is only queued, never sent: the server is not asked anything more. (A lost
  // X connection ends the process at once, in x11_loss.h's handler: the display is still ours.)
  if (gc_ != nullptr) g_calls.free_gc(static_cast<Display*>(display_), static_cast<GC>(gc_));
  auto* image = static_cast<XImage*>(image_);
  auto* info = static_cast<XShmSegmentInfo*>(info_);
  shmdt(info->shmaddr);
  image->data = nullptr;  // not the image's to free
  XDestroyImage(image);
  delete info;
  image_ = nullptr;
  info_ = nullptr;
  gc_ = nullptr;
  display_ = nullptr;
  window_ = 0;
  pixels_ = nullptr;
  pitch_ = w_ = h_ = 0;
  put_sent_ = false;
}

void ShmImage::Put(Rect r) {
  if (image_ == nullptr) return;
  r = r.Clipped(w_, h_);
  if (r.empty()) return;
  const Calls& x = g_calls;
  auto* d = static_cast<Display*>(display_);
  put_serial_ = x.next_request(d);
  x.shm_put_image(d, static_cast<Window>(window_), static_cast<GC>(gc_),
                  static_cast<XImage*>(image_), r.left, r.top, r.left, r.top,
                  static_cast<unsigned>(r.right - r.left + 1),
                  static_cast<unsigned>(r.bottom - r.top + 1), False);
  // XFlush, not just the write: the connection library may read what the server sent while it
  // writes, and only XFlush's read that follows moves that into Xlib's queue, where the host's
  // wait looks (the descriptor no longer shows it).
  x.flush(d);
  put_sent_ = true;
}

bool ShmImage::Busy() const {
  if (image_ == nullptr || !put_sent_) return false;
  const unsigned long known = g_calls.last_processed(static_cast<Display*>(display_));
  return static_cast<long>(known - put_serial_) < 0;  // request numbers wrap
}

void ShmImage::Finish() {
  if (Busy()) g_calls.sync(static_cast<Display*>(display_), False);
}

}  // namespace zp::x11
