// wendelgram-render: renders a WAV file through Wendelgram. See RenderTool.h.
#include <iostream>
#include <string>
#include <vector>

#include "AudioModulesFrame/base/AM_Debug.h"
#include "platform/posix/OutputFile.h"
#include "platform/posix/TemporaryFileCleanup.h"
#include "render/RenderTool.h"

int main(int argc, char** argv) {
    platform::occupyClosedStandardStreams();
    platform::installTemporaryFileCleanup();
    platform::ignoreFileSizeSignal();
    // The log chooses its destination now, so that its one line on where it goes (when a file on the
    // desktop takes it) comes before the tool's own output.
    AM_STD::debugPrint("wendelgram-render");
    return runRenderTool(std::vector<std::string>(argv + 1, argv + argc), std::cout, std::cerr);
}
