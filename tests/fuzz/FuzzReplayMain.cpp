// Runs a fuzz target once on every committed input: the seed corpus and the
// crash inputs found so far. Built with the project's normal compiler, so the
// inputs are checked in every build and under every sanitizer of the tests.
//
// Usage: <program> <corpus folder> [<folder or file>...]
// The corpus folder must hold at least one input; the other folders may be
// missing (a target without crash inputs has none). After the last input,
// what the target keeps ends (FuzzProgramEnd.h), and no thread of the runs
// may be left running.

#include "FuzzProgramEnd.h"

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include <unistd.h>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);

namespace {

namespace fs = std::filesystem;

std::vector<fs::path> inputsIn(const fs::path& path)
{
    std::vector<fs::path> inputs;
    std::error_code error;
    if (fs::is_regular_file(path, error)) {
        inputs.push_back(path);
        return inputs;
    }
    if (!fs::is_directory(path, error)) {
        return inputs;
    }
    for (const auto& entry : fs::directory_iterator(path)) {
        // Dot files (a .gitkeep) are no inputs.
        if (entry.is_regular_file() && entry.path().filename().string().rfind('.', 0) != 0) {
            inputs.push_back(entry.path());
        }
    }
    std::sort(inputs.begin(), inputs.end());
    return inputs;
}

bool replay(const fs::path& input)
{
    std::ifstream in(input, std::ios::binary);
    if (!in) {
        std::cerr << "cannot read " << input << '\n';
        return false;
    }
    const std::vector<char> bytes{std::istreambuf_iterator<char>(in),
                                  std::istreambuf_iterator<char>()};
    // Said before the run, so that a crash names its input.
    std::cout << "replay " << input.string() << " (" << bytes.size() << " bytes)" << std::endl;
    LLVMFuzzerTestOneInput(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
    return true;
}

// The names of the process's threads other than the calling one.
std::vector<std::string> otherThreads()
{
    std::vector<std::string> names;
    const std::string self = std::to_string(::gettid());
    std::error_code error;
    for (const auto& task : fs::directory_iterator("/proc/self/task", error)) {
        if (task.path().filename() == self) {
            continue;
        }
        std::ifstream comm(task.path() / "comm");
        std::string name;
        std::getline(comm, name);
        names.push_back(name.empty() ? task.path().filename().string() : name);
    }
    return names;
}

// A thread left running would run on while the program's static objects are
// destroyed, and read them after their end: rarely, at the whim of the
// scheduler. Here it fails every run, by name. A thread just joined leaves
// the process a moment later, so the others are waited for, with a limit.
bool threadsEnded()
{
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    std::vector<std::string> running = otherThreads();
    while (!running.empty() && std::chrono::steady_clock::now() < limit) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
        running = otherThreads();
    }
    for (const std::string& name : running) {
        std::cerr << "thread still running at the end: " << name << '\n';
    }
    return running.empty();
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 2) {
        std::cerr << "usage: " << argv[0] << " <corpus folder> [<folder or file>...]\n";
        return 2;
    }
    std::size_t count = 0;
    for (int i = 1; i < argc; ++i) {
        const std::vector<fs::path> inputs = inputsIn(argv[i]);
        if (i == 1 && inputs.empty()) {
            std::cerr << "no seed inputs in " << argv[i] << '\n';
            return 1;
        }
        for (const fs::path& input : inputs) {
            if (!replay(input)) {
                return 1;
            }
            ++count;
        }
    }
    korvanta::fuzz::endProgram();
    if (!threadsEnded()) {
        return 1;
    }
    std::cout << count << " inputs replayed" << std::endl;
    return 0;
}
