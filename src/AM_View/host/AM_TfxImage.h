#pragma once

#include <cstdint>
#include <vector>

// The plug-in state as a Pro Tools settings file (".tfx"): a 56-byte header, all integers big-endian (the
// file's whole size, version 1, the manufacturer code, the product code, the plug-in id, the chunk id, 32
// zero bytes), then the state. No state gives no bytes. [any thread]
struct AM_TfxCodes {
    uint32_t manufacturer = 0;
    uint32_t product = 0;
    uint32_t plugin = 0;
    uint32_t chunk = 0;
};
std::vector<uint8_t> buildTfxImage(const AM_TfxCodes& codes, const std::vector<uint8_t>& state);
