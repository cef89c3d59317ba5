#pragma once
// Pixel buffers kept for the next page. A page at 200 dpi takes 15 MB to paint and 11 MB in the
// output's format; memory that fresh comes from the kernel one zeroed 4 KB page at a time, which
// cost more than converting the pixels did. Buffers handed back are kept, up to a bound, and
// handed out again for the next page, of this document or the next one.
#include <cstddef>
#include <cstdint>
#include <vector>

namespace qm {

// A buffer of `bytes` bytes whose contents are left over from an earlier page: the caller
// writes every byte it reads.
std::vector<uint8_t> TakePageBuffer(size_t bytes);

// Keeps the buffer for a later TakePageBuffer while the buffers kept stay within
// kKeptPageBufferBytes together; frees it otherwise. The caller's vector is left empty.
void GivePageBuffer(std::vector<uint8_t> buffer);

constexpr size_t kKeptPageBufferBytes = size_t {96} << 20;

// Frees every buffer kept (for tests, and for memory figures).
void FreePageBuffers();

}  // namespace qm
