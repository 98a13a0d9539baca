// Without libFuzzer, the fuzz targets replay their seed corpora: `fuzz_replay <target> <folder>`
// sends every file of the folder through that target once, so each corpus stays a regression test.
// The targets are compiled into this one program, each under the name rariv_fuzz_<target>.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string_view>
#include <vector>

#define RARIV_FUZZ_TARGET(name) extern "C" int rariv_fuzz_##name(const uint8_t* data, size_t size);
#include "FuzzTargets.inc"
#undef RARIV_FUZZ_TARGET

namespace {

struct FuzzTarget {
    std::string_view name;
    int (*run)(const uint8_t* data, size_t size);
};

constexpr FuzzTarget targets[] = {
#define RARIV_FUZZ_TARGET(name) {#name, rariv_fuzz_##name},
#include "FuzzTargets.inc"
#undef RARIV_FUZZ_TARGET
};

} // namespace

int main(int argc, char** argv)
{
    if (argc < 3) {
        std::fprintf(stderr, "usage: %s <target> <corpus folder>\n", argv[0]);
        return 2;
    }
    const FuzzTarget* target = nullptr;
    for (const auto& candidate : targets) {
        if (candidate.name == argv[1])
            target = &candidate;
    }
    if (!target) {
        std::fprintf(stderr, "no fuzz target named %s\n", argv[1]);
        return 2;
    }
    int count = 0;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(argv[2])) {
        if (!entry.is_regular_file())
            continue;
        std::ifstream in(entry.path(), std::ios::binary);
        std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        target->run(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
        ++count;
    }
    // An empty input must be survivable too.
    target->run(nullptr, 0);
    std::printf("%d passed, 0 failed\n", count + 1);
    return 0;
}
