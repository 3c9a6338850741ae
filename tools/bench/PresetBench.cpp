#include <string>

#include <benchmark/benchmark.h>

#include "AudioModulesFrame/params/AM_ParaMan.h"
#include "platform/posix/TimerService.h"
#include "product/Wendelgram_AudioMan.h"

// Reads a preset of 500 endless script blocks (8 KB) into an engaged product engine: the blocks of one
// text share one script budget, so the read is bounded by what one block may take, whatever the number of
// blocks. The goal: well under a second per read.
namespace {

std::string endlessScripts() {
    std::string text = "#AM=Wendelgram\n#cm=Delay\n";
    for (int block = 0; block < 500; ++block)
        text += "<? for(;;){} ?>\n";
    return text + "Mix=12\n";
}

void readEndlessScripts(benchmark::State& state) {
    platform::TimerService::instance().setMode(platform::TimerService::Mode::Driven);
    Wendelgram_AudioMan engine(Wendelgram_AudioMan::kPluginID);
    engine.setHostName("Bench Host");
    engine.setPluginAPI("VST3");
    engine.engage();
    const std::string text = endlessScripts();
    for (auto _ : state)
        engine.getParameterManager()->setStateInfo(text.c_str(), static_cast<int32_t>(text.size()), 0);
}

BENCHMARK(readEndlessScripts)->Unit(benchmark::kMillisecond);

} // namespace
