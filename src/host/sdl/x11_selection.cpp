// The raw XInput2 events of the root window given back, through the libXi SDL loaded.
#include "host/sdl/x11_selection.h"

#include <X11/Xlib.h>
#include <X11/extensions/XI2.h>
#include <X11/extensions/XInput2.h>
#include <dlfcn.h>

#include <vector>

namespace zp::x11 {
namespace {

using GetSelectedFn = XIEventMask* (*)(Display*, Window, int*);
using SelectFn = int (*)(Display*, Window, XIEventMask*, int);
using FreeFn = int (*)(void*);

// Filled afresh by each DropRawSelections and RawSelection call, so no pointer is kept from one
// call to the next.
struct Calls {
  GetSelectedFn get_selected = nullptr;
  SelectFn select = nullptr;
  FreeFn free = nullptr;
};

// libXi's and Xlib's calls from the libraries SDL loaded; false when either is not loaded.
bool Load(Calls& c) {
  void* xi = dlopen("libXi.so.6", RTLD_LAZY | RTLD_NOLOAD);
  void* xlib = dlopen("libX11.so.6", RTLD_LAZY | RTLD_NOLOAD);
  if (xi != nullptr) {
    c.get_selected = reinterpret_cast<GetSelectedFn>(dlsym(xi, "XIGetSelectedEvents"));
    c.select = reinterpret_cast<SelectFn>(dlsym(xi, "XISelectEvents"));
  }
  // What XIGetSelectedEvents returns is released with XFree, which is Xlib's, so both libraries
  // are needed.
  if (xlib != nullptr) c.free = reinterpret_cast<FreeFn>(dlsym(xlib, "XFree"));
  // SDL keeps both loaded while its video runs.
  if (xi != nullptr) dlclose(xi);
  if (xlib != nullptr) dlclose(xlib);
  return c.get_selected != nullptr && c.select != nullptr && c.free != nullptr;
}

// The XInput2 event numbers of each RawEvent bit (-1: none).
struct RawNumbers {
  unsigned bit;
  int events[3];
};
// Read both ways: DropRawSelections goes from a bit to the events to clear, RawSelection from the
// events found to their bit.
constexpr RawNumbers kRaw[] = {
    {kRawMotion, {XI_RawMotion, -1, -1}},
    {kRawButtons, {XI_RawButtonPress, XI_RawButtonRelease, -1}},
    {kRawTouch, {XI_RawTouchBegin, XI_RawTouchUpdate, XI_RawTouchEnd}},
};

// XIMaskIsSet checks no bounds, and a mask may be shorter than the event's byte: XI_RawMotion is
// 17, in byte 2, so a mask_len of 2 means not selected.
bool IsSet(const XIEventMask& m, int event) {
  return event >= 0 && event / 8 < m.mask_len && XIMaskIsSet(m.mask, event) != 0;
}

}  // namespace

bool DropRawSelections(void* display, unsigned keep, std::string& why) {
  Calls x;
  if (display == nullptr || !Load(x)) {
    why = "libXi is not loaded";
    return false;
  }
  auto* d = static_cast<Display*>(display);
  const Window root = DefaultRootWindow(d);
  int n = 0;
  XIEventMask* masks = x.get_selected(d, root, &n);
  if (masks == nullptr || n <= 0) {
    if (masks != nullptr) x.free(masks);
    why = "no XInput2 events are selected on the root window";
    return false;
  }
  // Each device's mask as it is, less the raw events not kept.
  std::vector<XIEventMask> changed;
  std::vector<std::vector<unsigned char>> bits;
  for (int i = 0; i < n; ++i) {
    // A copy, as the masks are freed before the new selection is sent.
    std::vector<unsigned char> b(masks[i].mask, masks[i].mask + masks[i].mask_len);
    bool dropped = false;
    for (const RawNumbers& r : kRaw) {
      if ((keep & r.bit) != 0) continue;
      for (const int e : r.events) {
        if (e < 0) continue;
        const auto at = static_cast<size_t>(e / 8);
        // XI_RawMotion (17) gives byte 2 and bit 0x02.
        const auto bit = static_cast<unsigned char>(1u << (e % 8));
        if (at < b.size() && (b[at] & bit) != 0) {
          b[at] = static_cast<unsigned char>(b[at] & ~bit);
          dropped = true;
        }
      }
    }
    // A device left out of the request keeps its selection, since XISelectEvents replaces the
    // masks of only the devices it is given.
    if (!dropped) continue;
    bits.push_back(std::move(b));
    changed.push_back(XIEventMask{masks[i].deviceid, 0, nullptr});
  }
  x.free(masks);
  if (changed.empty()) return true;  // nothing to drop
  // The pointers are set once `bits` has stopped growing; `bits` must then outlive the select
  // call. The two vectors run in step, entry i of each being the same device. A mask cleared to
  // zeros is still sent at its full length, which ends that device's selection.
  for (size_t i = 0; i < changed.size(); ++i) {
    changed[i].mask_len = static_cast<int>(bits[i].size());
    changed[i].mask = bits[i].data();
  }
  // Success tells only that Xlib queued the request: an error from the server would come later,
  // through the X error handler.
  if (x.select(d, root, changed.data(), static_cast<int>(changed.size())) != Success) {
    why = "the server refused the new selection";
    return false;
  }
  return true;
}

// On false `selected` is left untouched; with no masks it is 0 and the answer is still true. The
// bits are gathered over all devices, and one event is enough for its group: XI_RawButtonRelease
// alone gives kRawButtons.
bool RawSelection(void* display, unsigned& selected) {
  Calls x;
  if (display == nullptr || !Load(x)) return false;
  auto* d = static_cast<Display*>(display);
  int n = 0;
  XIEventMask* masks = x.get_selected(d, DefaultRootWindow(d), &n);
  selected = 0;
  for (int i = 0; i < n && masks != nullptr; ++i)
    for (const RawNumbers& r : kRaw)
      for (const int e : r.events)
        if (IsSet(masks[i], e)) selected |= r.bit;
  if (masks != nullptr) x.free(masks);
  return true;
}

}  // namespace zp::x11
