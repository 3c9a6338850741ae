#pragma once

#include <filesystem>

// Keeping the old version of a file that is about to be replaced, without ever taking it from its place:
// the old file gets a second name (a hard link) before the new version is renamed over it, so that its name
// holds the old file or the new one at every instant, and a killed process leaves both whole. [any thread]
// Touches the disk.
namespace platform {

// What a name that exists already gets: refused (EEXIST), or replaced in one step.
enum class NameInUse { refuse, replace };

// Gives the file at `existing` the further name `name`, leaving `existing` where and as it is. A name
// replaced gets the new link under a temporary name beside it first, renamed over it afterwards. Where no
// hard link can be made (a file system without them, another volume, the link limit, a file the kernel
// lets no other user link), a copy is written beside `name` and renamed into place, so that `name` never
// holds a part. A symbolic link at `existing` is linked as the link. Throws std::system_error naming the
// paths and the reason; `name` then holds what it held before.
void addFileName(const std::filesystem::path& existing, const std::filesystem::path& name, NameInUse inUse);

// The steps of a replacement that keeps the old version, after each of which the target's name holds a
// whole file: the new version written beside it, the old one given its backup name, the new one renamed
// into place.
enum class ReplacementStep { written, backedUp, published };

// Tests only: a function this process calls after each step (null: none), through which a test's child
// process stops itself at the step it wants to be killed at. [test set-up only]
using ReplacementStepObserver = void (*)(ReplacementStep);
void setReplacementStepObserver(ReplacementStepObserver observer);
// Tells the observer that `step` is done; writers call it after each step. [any thread]
void reportReplacementStep(ReplacementStep step);

} // namespace platform
