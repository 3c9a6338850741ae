#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "render/RenderFailure.h"
#include "render/RenderOptions.h"

// Each input is a command line, one argument a line. The parser either refuses it with a RenderFailure
// (any other exception ends the process and is reported) or gives options within their documented limits.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size > 1 << 12) return 0;
    const std::string text(reinterpret_cast<const char*>(data), size);
    std::vector<std::string> args;
    for (std::size_t start = 0; start <= text.size();) {
        const std::size_t end = std::min(text.find('\n', start), text.size());
        args.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    RenderOptions options;
    try {
        options = parseRenderOptions(args);
    } catch (const RenderFailure&) {
        return 0;
    }
    if (options.help) return 0;
    if (options.inputPath.empty() || options.outputPath.empty()) std::abort();
    if (options.blockFrames < 1 || options.blockFrames > RenderOptions::kMaxBlockFrames) std::abort();
    if (!(options.tempo > 0.0 && options.tempo <= RenderOptions::kMaxTempo)) std::abort();
    if (!(options.tailSeconds >= 0.0 && options.tailSeconds <= RenderOptions::kMaxTailSeconds)) std::abort();
    for (const NoteOption& note : options.notes)
        if (note.key < 0 || note.key > 127 || note.velocity < 1 || note.velocity > 127 ||
            !(note.length > 0.0))
            std::abort();
    return 0;
}
