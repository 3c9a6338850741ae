#pragma once

#include <array>

// Tuning tables: one pitch per MIDI note, in semitones above MIDI note 0 (the identity table holds
// 0, 1, 2 ... 127), read from the text of a ".tun" tuning file with its "[Tuning]" and "[Exact Tuning]"
// sections of "note <n>=<cents>" lines. [any thread] Pure functions of their arguments.
using AM_TuningTable = std::array<float, 128>;

// The position just after the first occurrence of `pattern` in `text`, or null when it does not occur
// (or either is null).
const char* findAfterSubstring(const char* text, const char* pattern);

// table[n] = n for every note.
void fillIdentityTuningTable(AM_TuningTable& table);

// Applies the "note <n>=<cents>" lines of `text` to the table (entry = cents / 100) up to the next section
// header ("[" at the start of a line) or the end of the text. Lines are cut at 512 characters; leading
// blanks and tabs are skipped; lines starting with ";" are comments; a line naming no note 0 ... 127 or
// without "=" is skipped; a line whose value does not read logs "bad line! found vars: 0". A value that is
// not a finite number (inf, nan, out of float range) is logged and ignored, so it never reaches the
// audio path. Returns 0 when the text ended, non-zero when a section header stopped it.
int parseTuningNoteLines(AM_TuningTable& table, const char* text);

// The highest pitch a tuning file may give a note; higher values are stored as this.
constexpr float kMaxTuningPitch = 150.0f;

// The table a tuning file's text gives: the identity table, the lines after "[Tuning]", then those after
// "[Exact Tuning]" (so that exact values win), every pitch limited to at most kMaxTuningPitch. Every entry
// is finite. `text` ends at its first zero byte; null reads as an empty text.
AM_TuningTable readTuningFileText(const char* text);
