#pragma once

#include <filesystem>

#include "render/AudioBuffer.h"

namespace platform {
class FileReplacement;
}

// WAV files of the render tool, read and written with libsndfile. [one thread] Touches the disk.

// Reads a mono or stereo WAV file (RIFF or RF64) of integer PCM, 32- or 64-bit float, A-law or µ-law samples
// at any rate; integer samples are scaled to [-1, 1). Throws RenderFailure (BadInput) with one line for a
// missing or unreadable file, a file that is not a WAV, an unsupported sample format, no channels or more
// than two.
AudioBuffer readWavFile(const std::filesystem::path& path);

// Writes `audio` as a 32-bit float WAV file at its rate into the replacement's temporary file; the caller
// commits it. Throws RenderFailure (BadInput) when libsndfile cannot write.
void writeFloatWav(platform::FileReplacement& file, const AudioBuffer& audio);
