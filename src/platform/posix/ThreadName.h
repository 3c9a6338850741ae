#pragma once

#include <string_view>

namespace platform {

// Names the calling thread for debuggers and system tools. The system keeps at most 15 bytes, so longer
// names are cut there, back to the start of a UTF-8 character. [any thread]
void nameCurrentThread(std::string_view name);

} // namespace platform
