// wendelgram-demo-input OUT.wav: writes the demo's drum pattern (DemoPattern.h), 4 s of stereo 32-bit float
// at 44100 Hz, as the input that `make run` renders.
#include <exception>
#include <iostream>
#include <string>

#include "platform/posix/FileReplacement.h"
#include "render/DemoPattern.h"
#include "render/WavFile.h"

namespace {

constexpr int32_t kDemoRate = 44100;
constexpr double kDemoSeconds = 4.0;

} // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::cerr << "usage: wendelgram-demo-input OUT.wav\n";
        return 2;
    }
    try {
        platform::FileReplacement file(argv[1]);
        writeFloatWav(file, makeDemoPattern(kDemoRate, kDemoSeconds));
        file.commit();
    } catch (const std::exception& failure) {
        std::cerr << "wendelgram-demo-input: error: " << failure.what() << "\n";
        return 1;
    }
    return 0;
}
