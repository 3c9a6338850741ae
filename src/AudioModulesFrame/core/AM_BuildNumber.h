#pragma once

// The build's revision number, reported to the installer and written into the log at start-up.
constexpr int kBuildNumber = 12092;

// Exported for the installer, which loads the library and asks for the number. [any thread]
extern "C" __attribute__((visibility("default"))) int getBuildNo();
