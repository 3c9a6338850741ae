#pragma once

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

#include <unistd.h>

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

// What sqliteDump prints for each of `statements` (each a whole statement, ending in ";"), all read in one
// run of the tool from a file: a run per statement costs a process and an opening of the database, and a
// table of searches takes hundreds. A statement the tool refuses answers with its message.
inline std::vector<std::string> sqliteDumpEach(const std::filesystem::path& database,
                                               const std::vector<std::string>& statements) {
    constexpr std::string_view kEnd = "-- end of answer --\n";
    std::string path = (std::filesystem::temp_directory_path() / "wendelgram-sql-XXXXXX").string();
    const int descriptor = ::mkstemp(path.data());
    if (descriptor < 0) return std::vector<std::string>(statements.size(), "mkstemp failed");
    ::close(descriptor);
    {
        std::ofstream file(path, std::ios::binary);
        for (const std::string& statement : statements)
            file << statement << "\nSELECT '" << kEnd.substr(0, kEnd.size() - 1) << "';\n";
    }
    const std::string command = "sqlite3 -batch -separator '|' -cmd '.timeout 10000' " +
                                shellQuoted(database.string()) + " < " + shellQuoted(path) + " 2>&1";
    std::string output;
    if (std::FILE* pipe = ::popen(command.c_str(), "r")) {
        char buffer[4096];
        while (std::size_t read = std::fread(buffer, 1, sizeof buffer, pipe))
            output.append(buffer, read);
        ::pclose(pipe);
    }
    std::filesystem::remove(path);
    std::vector<std::string> answers;
    std::size_t at = 0;
    for (std::size_t end = output.find(kEnd); end != std::string::npos && answers.size() < statements.size();
         end = output.find(kEnd, at)) {
        answers.push_back(output.substr(at, end - at));
        at = end + kEnd.size();
    }
    answers.resize(statements.size(), output.substr(at));
    return answers;
}
