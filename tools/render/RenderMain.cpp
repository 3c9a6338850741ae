// wendelgram-render: renders a WAV file through Wendelgram. See RenderTool.h.
#include <iostream>
#include <string>
#include <vector>

#include "AudioModulesFrame/base/AM_Debug.h"
#include "platform/posix/StderrSilencedScope.h"
#include "render/RenderTool.h"

int main(int argc, char** argv) {
    {
        // The log's first message reports on standard error where the log goes; the tool's errors stay one
        // line.
        const platform::StderrSilencedScope silenced;
        AM_STD::debugPrint("wendelgram-render");
    }
    return runRenderTool(std::vector<std::string>(argv + 1, argv + argc), std::cout, std::cerr);
}
