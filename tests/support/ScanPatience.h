#pragma once

#include <chrono>

// How long a test waits for a preset scan before it calls it hung. The scan runs at the lowest nice value,
// so on a busy machine (a parallel build, the other test programs) it gets only the time nobody else
// wants and may take minutes; the bound only has to end a scan that never would. [any thread]
inline constexpr std::chrono::minutes kScanPatience{10};
