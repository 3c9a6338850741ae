#pragma once

#include <cstdio>
#include <filesystem>
#include <string>

// The text in single quotes for the shell.
inline std::string shellQuoted(const std::string& text) {
    std::string quoted = "'";
    for (const char c : text)
        quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return quoted + "'";
}

// What the sqlite3 command-line tool prints for `sql` on the database file, rows on lines, columns by "|":
// the tests read our databases back with an independent reader. Like every reader of a shared database it
// waits a while for a writer that still holds its lock (a scan's last checkpoint on a slow machine).
inline std::string sqliteDump(const std::filesystem::path& database, const std::string& sql) {
    const std::string command = "sqlite3 -batch -separator '|' -cmd '.timeout 10000' " +
                                shellQuoted(database.string()) + " " + shellQuoted(sql) + " 2>&1";
    std::FILE* pipe = ::popen(command.c_str(), "r");
    if (pipe == nullptr) return "popen failed";
    std::string output;
    char buffer[4096];
    while (std::size_t read = std::fread(buffer, 1, sizeof buffer, pipe))
        output.append(buffer, read);
    ::pclose(pipe);
    return output;
}
