#pragma once

namespace startup {

// Has glibc's allocator keep the memory the 3-D view's render pass frees
// after each frame, so that the next frame reuses it instead of mapping it
// and faulting it in again, in a few heaps that all threads share, so that
// the threads each server switch starts and ends do not add heaps. Called at
// the very start of main, before any thread exists; does nothing where the C
// library is not glibc.
void keepFrameMemoryInHeap();

} // namespace startup
