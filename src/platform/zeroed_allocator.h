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
  // unbacked).
  template <typename U>
  void construct(U* p) noexcept {
    if (*p != U{}) *p = U{};
  }
  template <typename U, typename... Args>
  void construct(U* p, Args&&... args) {
    ::new (static_cast<void*>(p)) U(std::forward<Args>(args)...);
  }

  template <typename U>
  friend bool operator==(const ZeroedAllocator&, const ZeroedAllocator<U>&) noexcept {
    return true;
  }
};

// A vector whose value-initialised elements are calloc's zero bytes.
template <typename T>
using ZeroedVector = std::vector<T, ZeroedAllocator<T>>;

}  // namespace zp
