#pragma once

#include <cstddef>
#include <cstdint>

// The printable text form of parameter data held as bytes (curves, tables and other complex values), as it
// stands in preset texts and plug-in state texts after the "$$$$<byte count>" line.
//
// The text is "?", a table of ten 4-byte words, a table of 26 bytes, "!", the data tokens, "=" and a
// checksum, made only of letters, digits, "?", ":", "!", "=" and line feeds. Readers skip every character
// up to the blank, so the text survives re-wrapping and indentation.

// The most characters `encodeBinaryText` writes for `n` input bytes: 2·n + 181 plus one line feed per 64
// characters. A caller that appends its own line feed or terminating zero adds room for them. [any thread]
std::size_t binaryTextMaxLength(std::int32_t n);

// Writes the `n` bytes at `data` as text into `out`, which must hold `binaryTextMaxLength(n)` characters,
// and returns the number of characters written (no terminating zero). `n` must lie between 0 and the count
// whose text length still fits an int32. [not the audio thread] Allocates working tables.
std::int32_t encodeBinaryText(char* out, const std::uint8_t* data, std::int32_t n);

// Reads the zero-terminated `text` into at most `capacity` bytes at `out`; a null `out` only checks the text.
// Returns false for a text without "?" or "=", with a wrong checksum, malformed tables or tokens, or one
// that expands to more than `capacity` bytes; the reasons go to the debug log. A text that ends its data
// before `capacity` bytes succeeds and leaves the rest of `out` as it was. Never reads past the zero byte
// and never writes past `capacity` bytes. [any thread]
bool decodeBinaryText(std::uint8_t* out, const char* text, std::int32_t capacity);
