/*
 * Copies the bytes into a zero-filled float buffer and passes that to the bridge.
 */
#include "AM_View/man/AM_ParameterBlock.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "AM_View/base/AM_View_Interface.h"

void writeParameterBlock(AM_View_Interface& bridge, const ParamInfo& info, const void* bytes,
                         std::size_t size) {
    // Rounded up to whole floats: maxValue 10 with size 4 gives 3.
    std::vector<float> cell((std::max(static_cast<std::size_t>(info.maxValue), size) + sizeof(float) - 1) /
                            sizeof(float));
    std::memcpy(cell.data(), bytes, size);
    bridge.view_setParameter(info.ParamID, cell.data());
}
