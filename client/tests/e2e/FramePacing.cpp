// Loaded into an end-to-end test's client (LD_PRELOAD): holds every window's
// frames to a slow display's pace.
//
// Xvfb has no vertical sync, so a render thread that draws every frame, as the
// 3-D view's does, draws as fast as llvmpipe goes and takes a core per client
// for it: most of the test run's processor time on a 2-core machine. Here each
// swap returns at most once per TAVRIX_E2E_FRAME_MS milliseconds (100 unless
// set) of its thread, as a swap blocked by the display's sync would. The frame
// is shown at once; only the next one waits, so the picture is never older than
// one pace.
#include <dlfcn.h>

#include <cerrno>
#include <cstdlib>
#include <ctime>

namespace {

using SwapBuffers = void (*)(void*, unsigned long);

long frameNanoseconds()
{
    const char* text = std::getenv("TAVRIX_E2E_FRAME_MS");
    const long ms = text != nullptr ? std::strtol(text, nullptr, 10) : 100;
    return (ms > 0 ? ms : 100) * 1000000L;
}

} // namespace

extern "C" void glXSwapBuffers(void* display, unsigned long drawable)
{
    static const auto real = reinterpret_cast<SwapBuffers>(dlsym(RTLD_NEXT, "glXSwapBuffers"));
    static const long frame = frameNanoseconds();
    // Each window renders on a thread of its own: each keeps its own pace.
    static thread_local timespec lastSwap{};

    if (real != nullptr) {
        real(display, drawable);
    }
    if (lastSwap.tv_sec != 0) {
        timespec next = lastSwap;
        next.tv_nsec += frame;
        next.tv_sec += next.tv_nsec / 1000000000L;
        next.tv_nsec %= 1000000000L;
        while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &next, nullptr) == EINTR) {
        }
    }
    clock_gettime(CLOCK_MONOTONIC, &lastSwap);
}
