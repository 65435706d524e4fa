/*
 * Replaces the process's global new and delete so every heap allocation goes through Allocate.
 * Allocate adds one to a per-thread count, either null-host or others depending on InNullHost,
 * then takes memory from malloc or aligned_alloc. Every delete form hands its pointer to free.
 * CountedAllocations returns the calling thread's counts.
 */
#include "bench/alloc_counter.h"

#include <cstddef>
#include <cstdlib>
#include <new>

#include "bench/null_host.h"

namespace kvx::bench {

namespace {

// Each thread counts only its own allocations, starting from zero.
thread_local Allocations tl_counts;

void* Allocate(std::size_t size, std::size_t align) {
  if (InNullHost()) {
    ++tl_counts.null_host;
  } else {
    ++tl_counts.others;
  }
  // A zero-byte request becomes one byte, so a successful allocation never returns a null pointer.
  if (size == 0) size = 1;
  void* p = align <= alignof(std::max_align_t)
                ? std::malloc(size)
                : std::aligned_alloc(align, (size + align - 1) / align * align);
  if (p == nullptr) throw std::bad_alloc();
  return p;
}

}  // namespace

Allocations CountedAllocations() { return tl_counts; }

}  // namespace kvx::bench

// The replaced global allocation functions. The binary exports them, so the
// component library, loaded later, allocates through them as well.
void* operator new(std::size_t size) { return kvx::bench::Allocate(size, alignof(std::max_align_t)); }
void* operator new[](std::size_t size) { return kvx::bench::Allocate(size, alignof(std::max_align_t)); }
void* operator new(std::size_t size, std::align_val_t align) {
  return kvx::bench::Allocate(size, static_cast<std::size_t>(align));
}
void* operator new[](std::size_t size, std::align_val_t align) {
  return kvx::bench::Allocate(size, static_cast<std::size_t>(align));
}
// The nothrow forms count like the others and turn bad_alloc into nullptr.
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
  try {
    return kvx::bench::Allocate(size, alignof(std::max_align_t));
  } catch (...) {
    return nullptr;
  }
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
  try {
    return kvx::bench::Allocate(size, alignof(std::max_align_t));
  } catch (...) {
    return nullptr;
  }
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
void operator delete(void* p, std::align_val_t) noexcept { std::free(p); }
void operator delete[](void* p, std::align_val_t) noexcept { std::free(p); }
void operator delete(void* p, std::size_t, std::align_val_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t, std::align_val_t) noexcept { std::free(p); }
