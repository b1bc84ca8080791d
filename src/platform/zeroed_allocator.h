// An allocator of memory that comes zeroed from calloc, so that large buffers cost no memory
// until written.
#pragma once
#include <cstddef>
#include <cstdlib>
#include <new>
#include <type_traits>
#include <utility>
#include <vector>

namespace zp {

// For std::vector of arithmetic elements: the storage comes from calloc (fresh pages of a large
// block are the system's zero pages, not backed until written), and a value-initialised element
// (vector(n), resize(n)) is written only when it is not 0 already (storage used before), so the
// fresh pages stay unbacked. Every other construction writes as usual.
template <typename T>
struct ZeroedAllocator {
  static_assert(std::is_arithmetic_v<T>, "zero bytes are the value 0 only for arithmetic types");
  using value_type = T;

  ZeroedAllocator() = default;
  template <typename U>
  ZeroedAllocator(const ZeroedAllocator<U>&) noexcept {}

  T* allocate(size_t n) {
    void* p = std::calloc(n, sizeof(T));
    if (p == nullptr) throw std::bad_alloc();
    return static_cast<T*>(p);
  }
  void deallocate(T* p, size_t) noexcept { std::free(p); }

  // Value-initialisation: read first, written only when not zero (a read leaves a fresh page
  // unbacked); not even read into a block known to be fresh from calloc (ResizeFresh).
  template <typename U>
  void construct(U* p) noexcept {
    if (!FreshBlock() && *p != U{}) *p = U{};
  }
  template <typename U, typename... Args>
  void construct(U* p, Args&&... args) {
    ::new (static_cast<void*>(p)) U(std::forward<Args>(args)...);
  }

  template <typename U>
  friend bool operator==(const ZeroedAllocator&, const ZeroedAllocator<U>&) noexcept {
    return true;
  }

  // True while ResizeFresh value-initialises a block just made by calloc on this thread.
  static bool& FreshBlock() noexcept {
    static thread_local bool fresh = false;
    return fresh;
  }
};

// A vector whose value-initialised elements are calloc's zero bytes.
template <typename T>
using ZeroedVector = std::vector<T, ZeroedAllocator<T>>;

// v.resize(n). A vector without storage yet gets a block from calloc whose elements are not
// even read (a read of a fresh page maps the zero page: a page fault, and another when the
// page is first written); any other is resized as usual.
template <typename T>
void ResizeFresh(ZeroedVector<T>& v, size_t n) {
  if (v.capacity() != 0 || n == 0) {
    v.resize(n);
    return;
  }
  struct Fresh {  // set for the resize, however it ends (bad_alloc)
    Fresh() { ZeroedAllocator<T>::FreshBlock() = true; }
    ~Fresh() { ZeroedAllocator<T>::FreshBlock() = false; }
  } fresh;
  v.resize(n);
}

}  // namespace zp
