// The one fuzzing program: every <Name>Fuzz.cpp of this folder is compiled into it with its entry point
// renamed fuzz<Name>Fuzz, and the program runs the target it was started as. The build makes a link per
// target named after it (<Name>Fuzz -> wendelgram_fuzz), so each target is still run by its own name, and
// libFuzzer's own restarts of argv[0] keep the same target.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string_view>

using FuzzEntry = int (*)(const std::uint8_t*, std::size_t);

#define WENDELGRAM_FUZZ_TARGET(name) extern "C" int fuzz##name(const std::uint8_t*, std::size_t);
#include "FuzzTargets.inc"
#undef WENDELGRAM_FUZZ_TARGET

namespace {

struct FuzzTarget {
    std::string_view name;
    FuzzEntry entry;
};

#define WENDELGRAM_FUZZ_TARGET(name) {#name, &fuzz##name},
constexpr FuzzTarget kTargets[] = {
#include "FuzzTargets.inc"
};
#undef WENDELGRAM_FUZZ_TARGET

FuzzEntry chosen = nullptr;

std::string_view programName(const char* path) {
    const std::string_view whole(path);
    const std::size_t slash = whole.rfind('/');
    return slash == std::string_view::npos ? whole : whole.substr(slash + 1);
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int* /*argc*/, char*** argv) {
    const std::string_view name = programName((*argv)[0]);
    for (const FuzzTarget& target : kTargets)
        if (target.name == name) {
            chosen = target.entry;
            return 0;
        }
    std::fprintf(stderr, "'%.*s' names no fuzz target: run one through its link, one of:\n",
                 static_cast<int>(name.size()), name.data());
    for (const FuzzTarget& target : kTargets)
        std::fprintf(stderr, "  %.*s\n", static_cast<int>(target.name.size()), target.name.data());
    std::exit(2);
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    return chosen(data, size);
}
