#pragma once

#include <string>

#include "AudioModulesFrame/base/AM_Exception.h"

// The exceptions of the NKS code. Callers catch AM_Exception (and std::exception for the message-pack
// library's own errors), log the message and drop what they were reading or writing; the classes only tell
// the kinds of failure apart.

// A setter met a key of another value type, or a key that is null or not one of the chunk's keys.
class ValueTypeException : public AM_Exception {
public:
    using AM_Exception::AM_Exception;
};

// A required value is missing: a required key, the first bank-chain entry, the controller pages.
class ValueNotSetException : public AM_Exception {
public:
    using AM_Exception::AM_Exception;
};

// A bank-chain, page or slot index out of range.
class IndexOutOfBoundsException : public AM_Exception {
public:
    using AM_Exception::AM_Exception;
};

// Data that NKS hosts refuse: two neighbouring controllers of one page with the same section name.
class NotStandardConformException : public AM_Exception {
public:
    using AM_Exception::AM_Exception;
};

// The file is not an NKS file or is broken: wrong form, missing or cut chunks, unreadable or unwritable.
class FormatException : public AM_Exception {
public:
    using AM_Exception::AM_Exception;
};

// A required object was not given.
class NullPointerException : public AM_Exception {
public:
    using AM_Exception::AM_Exception;
};

// printf-style formatting into a string of any length. [not the audio thread] Allocates.
std::string formatString(const char* format, ...) __attribute__((format(printf, 1, 2)));
