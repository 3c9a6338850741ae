/*
 * Cuts a text into lines by moving one cursor forward, so each call continues where the previous
 * one stopped.
 */
#include "AudioModulesFrame/base/AM_LineReader.h"

namespace AM_STD {

int LineReader::readLine(char* dst, int maxLen) {
    if (skipComments) {
        while (text[position] == ' ' || text[position] == '\t')
            ++position;
    }
    // Blanks are skipped before this test, so trailing blanks alone do not make a last line. dst
    // stays untouched here.
    if (text[position] == 0) return 0;
    int stored = 0;
    for (;;) {
        const char c = text[position];
        if (c == 0 || c == '\r' || c == '\n') break;
        if (skipComments && c == '/' && text[position + 1] == '/') {
            while (text[position] != 0 && text[position] != '\r' && text[position] != '\n')
                ++position;
            break;
        }
        if (skipComments && c == '/' && text[position + 1] == '*') {
            for (position += 2; text[position] != 0; ++position) {
                if (text[position] == '*' && text[position + 1] == '/') {
                    position += 2;
                    break;
                }
                if (text[position] == '\n') ++lineCount;
            }
            break;
        }
        if (stored < maxLen) dst[stored++] = c;
        ++position;
    }
    ++lineCount;
    // Only one character is consumed, and an empty line returns 1, so it stays distinct from the
    // end of the text.
    if (text[position] == '\r' || text[position] == '\n') ++position;
    dst[stored] = 0;
    return stored + 1;
}

} // namespace AM_STD
