#pragma once

#include <cstdio>
#include <string>

#include "AM_View/base/AM_ViewControl.h"
#include "platform/posix/MemoryStream.h"

// What `write` writes to the stdio stream it is given, as text. [test thread]
template <typename Writer> std::string writtenText(Writer&& write) {
    platform::MemoryStream out;
    write(out.file());
    return out.take();
}

// The setup lines `control` writes: its properties, after its CONTROL line `withControl`. [test thread]
inline std::string linesOf(AM_ViewControl& control, bool withControl = false) {
    return writtenText([&](std::FILE* file) {
        if (withControl) control.outputControl(file);
        control.outputProperties(file);
    });
}
