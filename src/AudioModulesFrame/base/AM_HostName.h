#pragma once

// Questions about the host the plug-in runs in, asked of the name it reports for itself.
namespace AM_STD {

// Whether `name` (UTF-8, zero-terminated, never null) is "Cakewalk", ignoring the case of ASCII letters
// only: a name that merely begins with it, or is a part of it, is not. [any thread]
bool isCakewalkHost(const char* name);

// Whether the whole of `name` equals `literal` (both UTF-8, zero-terminated, never null), ignoring the case
// of ASCII letters only. [any thread]
bool sameHostNameIgnoringAsciiCase(const char* name, const char* literal);

} // namespace AM_STD
