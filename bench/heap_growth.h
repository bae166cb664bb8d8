// The peak of the bytes held in the heap, counted by the program's own
// malloc family, which the modules it loads call too. Counting allocations
// rather than resident pages keeps the figure free of what the allocator
// keeps back after a free and of the emulator's own pages, where the
// 32-bit program runs under one. It replaces the malloc family, so only
// the one source of a benchmark program includes it.
#pragma once
#include <cerrno>
#include <cstddef>

namespace benchsupport {

inline size_t held_bytes = 0;
inline size_t peak_bytes = 0;

// The growth of the heap above its size at the start.
class HeapGrowth {
 public:
  HeapGrowth() : start_(held_bytes) { peak_bytes = held_bytes; }
  size_t peak_bytes_held() const { return peak_bytes - start_; }
  double peak_mb() const { return static_cast<double>(peak_bytes_held()) / (1024.0 * 1024.0); }

 private:
  size_t start_;
};

}  // namespace benchsupport

extern "C" {
void* __libc_malloc(size_t size);
void* __libc_calloc(size_t count, size_t size);
void* __libc_realloc(void* block, size_t size);
void* __libc_memalign(size_t alignment, size_t size);
void __libc_free(void* block);
size_t malloc_usable_size(void* block);

static void* counted(void* block) {
  if (block != nullptr) {
    benchsupport::held_bytes += malloc_usable_size(block);
    if (benchsupport::held_bytes > benchsupport::peak_bytes) benchsupport::peak_bytes = benchsupport::held_bytes;
  }
  return block;
}

void* malloc(size_t size) { return counted(__libc_malloc(size)); }
void* calloc(size_t count, size_t size) { return counted(__libc_calloc(count, size)); }
void* memalign(size_t alignment, size_t size) { return counted(__libc_memalign(alignment, size)); }
void* aligned_alloc(size_t alignment, size_t size) { return memalign(alignment, size); }
int posix_memalign(void** block, size_t alignment, size_t size) {
  *block = memalign(alignment, size);
  return *block == nullptr ? ENOMEM : 0;
}
void* realloc(void* block, size_t size) {
  if (block != nullptr) benchsupport::held_bytes -= malloc_usable_size(block);
  return counted(__libc_realloc(block, size));
}
void free(void* block) {
  if (block != nullptr) benchsupport::held_bytes -= malloc_usable_size(block);
  __libc_free(block);
}
}
