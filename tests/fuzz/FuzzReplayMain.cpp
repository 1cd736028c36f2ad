// Runs a fuzz target once on every committed input: the seed corpus and the
// crash inputs found so far. Built with the project's normal compiler, so the
// inputs are checked in every build and under every sanitizer of the tests.
//
// Usage: <program> <corpus folder> [<folder or file>...]
// The corpus folder must hold at least one input; the other folders may be
// missing (a target without crash inputs has none).

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <string>
#include <vector>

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
    std::cout << count << " inputs replayed" << std::endl;
    return 0;
}
