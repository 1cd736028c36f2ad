#pragma once

// What a fuzz target keeps from run to run and must end before the program
// does: an application, and with it the threads of the singletons its code
// made. A thread still running while the program's static objects are
// destroyed reads them after their end. The replay program ends them after
// its last input. Header-only, free of project libraries.

#include <functional>
#include <utility>
#include <vector>

namespace korvanta {
namespace fuzz {

inline std::vector<std::function<void()>>& programEnds()
{
    static std::vector<std::function<void()>> ends;
    return ends;
}

// end runs once when the replay program has replayed its inputs; the ends
// run in the reverse order of their adding.
inline void atProgramEnd(std::function<void()> end) { programEnds().push_back(std::move(end)); }

inline void endProgram()
{
    std::vector<std::function<void()>>& ends = programEnds();
    while (!ends.empty()) {
        const std::function<void()> end = std::move(ends.back());
        ends.pop_back();
        end();
    }
}

} // namespace fuzz
} // namespace korvanta
