#include "app/AllocatorTuning.h"

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace startup {

namespace {

#if defined(__GLIBC__)
// The 3-D view's render pass (under Mesa's software renderer most of all)
// takes and frees megabytes of working memory on every frame. With glibc's
// defaults the render thread's heap, or the large blocks' own mappings, were
// given back to the system after each frame and faulted in page by page on
// the next: about 8,000 page faults a frame, and a pass two to three times
// longer.
//
// Blocks below this come from the heap instead of a mapping of their own.
// 32 MiB is the largest value glibc accepts on a 64-bit system (half the
// size a thread's heap is capped at).
constexpr int MMAP_THRESHOLD = 32 * 1024 * 1024;

// Free memory at the top of a heap is given back only beyond this. 64 MiB is
// a thread's heap's cap, so a thread's heap keeps what it has taken: the
// largest frame's working memory, which the next frame uses again. The main
// heap may keep up to 64 MiB unused at its top.
constexpr int TRIM_THRESHOLD = 64 * 1024 * 1024;

// Heaps (arenas) a thread may be given. Each heap keeps its free memory as
// above, and glibc makes a new heap for a new thread while the heaps there
// are all in use, up to eight per core: each server switch starts threads
// (command, data, the command client's transport) while the last ones end,
// and every heap so made kept what its threads had freed, about a megabyte
// more each switch (with four heaps still a quarter of a megabyte). Two
// heaps shared by all threads keep the render thread's working memory all
// the same, and the memory of the threads a switch ends goes to the next
// ones.
constexpr int ARENA_MAX = 2;
#endif

} // namespace

void keepFrameMemoryInHeap()
{
#if defined(__GLIBC__)
    // Each call returns 0 where it is refused (a sanitizer's allocator
    // ignores both); the defaults then stay, which only costs speed.
    mallopt(M_MMAP_THRESHOLD, MMAP_THRESHOLD);
    mallopt(M_TRIM_THRESHOLD, TRIM_THRESHOLD);
    mallopt(M_ARENA_MAX, ARENA_MAX);
#endif
}

} // namespace startup
