#pragma once

namespace AM_STD {

// A cursor over a zero-terminated text that hands it out line by line, optionally without the comments
// of the framework's text files ("//" to the line end, "/*" to "*/"). Built on the stack by its user,
// who also fills in numLines when needed. [any thread] for distinct readers.
struct LineReader {
    LineReader(const char* text, bool skipComments) : text(text), skipComments(skipComments) {}

    // Copies the next line into dst (at most maxLen characters; the rest of the line is skipped) and
    // terminates it, so dst needs maxLen + 1 bytes. Returns the characters stored plus one, 0 at the end
    // of the text. With skipComments, leading blanks and tabs are skipped and a comment ends the line; the
    // text after a "*/" comes back as the next line. A CR LF pair yields the line and then an empty one.
    int readLine(char* dst, int maxLen);

    const char* text;
    int position = 0;
    int lineCount = 0; // lines returned plus the line ends passed inside block comments
    bool skipComments;
    int numLines = 0; // 1 plus the number of LF characters, for users that want it
};

} // namespace AM_STD
