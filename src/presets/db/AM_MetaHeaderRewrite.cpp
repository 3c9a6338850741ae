#include "presets/db/AM_MetaHeaderRewrite.h"

#include <stdexcept>
#include <utility>

#include "AM_Files/fs/AM_FileView.h"
#include "AudioModulesFrame/base/AM_Debug.h"
#include "AudioModulesFrame/base/AM_TextUtils.h"
#include "platform/posix/FileReplacement.h"
#include "presets/db/AM_TagCatalogue.h"
#include "presets/files/AM_MetaParser.h"

namespace AM_Presets {

namespace {

constexpr std::size_t kMetaHeaderMarkLength = 7;

bool isMetaLineEnd(char c) {
    return c == '\n' || c == '\r';
}

// A quote opens or closes a value where it stands at the edge of a line, as the header's reader takes it.
bool isValueQuote(std::string_view file, std::size_t at) {
    if (file[at] != '\'') return false;
    return isMetaLineEnd(file[at - 1]) || at + 1 == file.size() || isMetaLineEnd(file[at + 1]);
}

// The "*/" that ends the header, skipping those inside quoted values (older writers left "*/" in an
// author's text as it stood, and a rewrite that stopped there kept the rest of the old header as preset
// text). Writers escape line ends in values and put the close at the start of a line: a value still open at
// a line end (quotes that do not pair up) or a close elsewhere answers npos, so that the search never runs on
// into the preset text.
std::size_t headerCloseOutsideValues(std::string_view file) {
    bool inValue = false;
    for (std::size_t at = kMetaHeaderMarkLength; at < file.size(); ++at) {
        if (inValue && isMetaLineEnd(file[at])) return std::string_view::npos;
        if (inValue && file[at] == '\\') {
            ++at;
            continue;
        }
        if (isValueQuote(file, at)) {
            inValue = !inValue;
            continue;
        }
        if (!inValue && file[at] == '*' && at + 1 < file.size() && file[at + 1] == '/')
            return isMetaLineEnd(file[at - 1]) ? at : std::string_view::npos;
    }
    return std::string_view::npos;
}

void appendEntry(std::string& header, const std::string& key, const std::string& quoted) {
    header += key + ":\n'" + quoted + "'\n\n";
}

} // namespace

std::string buildMetaHeader(const PresetMeta& meta, const AM_Tags::Description& catalogue) {
    std::string header = "/*@Meta\n\n";
    const std::pair<const char*, const std::string*> texts[] = {{"Bank", &meta.bank},
                                                                {"Author", &meta.author},
                                                                {"Description", &meta.description},
                                                                {"Usage", &meta.usage}};
    for (const auto& [key, value] : texts)
        if (!value->empty()) appendEntry(header, key, AM_STD::escapeString(*value));
    for (const auto& group : catalogue.groups) {
        if (group->parentID) continue;
        std::string list;
        for (const auto& tag : catalogue.getTagsOfGroup(*group, meta)) {
            if (tag.name.empty()) continue;
            if (!list.empty()) list += ", ";
            list += tag.name;
        }
        if (!list.empty()) appendEntry(header, group->name, list);
    }
    return header + "*/\n";
}

std::string_view bodyAfterMetaHeader(std::string_view file) {
    // The header the scan reads is the one replaced: a rewrite that kept a header behind the blank line the
    // plug-in's writer puts first left the old header in the file under the new one, one more per rewrite.
    const std::string_view header = file.substr(AM_Parser::metaHeaderStart(file));
    // Only the header that opens the file ends at "*/": elsewhere the two characters are body text.
    if (!header.starts_with("/*@Meta") && !header.starts_with("/*@meta")) return file;
    std::size_t close = headerCloseOutsideValues(header);
    // A header whose quotes do not pair up ends where a reader of it stops: at the first "*/".
    if (close == std::string_view::npos) close = header.find("*/", kMetaHeaderMarkLength);
    if (close == std::string_view::npos) return file;
    std::size_t rest = close + 2;
    if (rest < header.size() && header[rest] == '\r') ++rest;
    if (rest < header.size() && header[rest] == '\n') ++rest;
    return header.substr(rest);
}

bool rewriteMetaHeader(const std::filesystem::path& path, const PresetMeta& meta,
                       const AM_Tags::Description& catalogue) {
    return replaceMetaHeader(path, buildMetaHeader(meta, catalogue));
}

bool replaceMetaHeader(const std::filesystem::path& path, std::string_view header) {
    try {
        const AM_FileView::FileMap old(path);
        // A file that has bytes but reads as none must not be rewritten as a header alone.
        if (old.size() == 0 && std::filesystem::file_size(path) != 0)
            throw std::runtime_error("can't read " + path.string());
        const std::string_view body = bodyAfterMetaHeader(
            {reinterpret_cast<const char*>(old.data()), static_cast<std::size_t>(old.size())});
        // The new version is written beside the preset and renamed over it: a failure or a killed process
        // leaves the old file or the new one, never a part of either.
        platform::FileReplacement replacement(path);
        replacement.write(header);
        replacement.write(body);
        replacement.commit();
    } catch (const std::exception& e) {
        AM_STD::debugPrintf("Error: failed to rewrite preset data: %s", e.what());
        return false;
    }
    return true;
}

MetaHeaderWriter::MetaHeaderWriter() : worker([this] { run(); }) {}

MetaHeaderWriter::~MetaHeaderWriter() {
    {
        const std::lock_guard<std::mutex> lock(mutex);
        stopping = true;
    }
    wake.notify_one();
    worker.join();
}

void MetaHeaderWriter::add(std::filesystem::path path, std::string header) {
    {
        const std::lock_guard<std::mutex> lock(mutex);
        jobs.emplace_back(std::move(path), std::move(header));
        ++unfinished;
    }
    wake.notify_one();
}

std::size_t MetaHeaderWriter::pending() const {
    const std::lock_guard<std::mutex> lock(mutex);
    return unfinished;
}

void MetaHeaderWriter::run() {
    std::unique_lock<std::mutex> lock(mutex);
    for (;;) {
        wake.wait(lock, [this] { return stopping || !jobs.empty(); });
        if (jobs.empty()) return;
        const auto [path, header] = std::move(jobs.front());
        jobs.pop_front();
        lock.unlock();
        replaceMetaHeader(path, header);
        lock.lock();
        --unfinished;
    }
}

} // namespace AM_Presets
