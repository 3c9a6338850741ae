#include "presets/db/AM_MetaHeaderRewrite.h"

#include <chrono>
#include <fstream>
#include <stdexcept>
#include <system_error>
#include <thread>

#include "AM_Files/fs/AM_FileView.h"
#include "AudioModulesFrame/base/AM_Debug.h"
#include "AudioModulesFrame/base/AM_TextUtils.h"
#include "presets/db/AM_TagCatalogue.h"

namespace AM_Presets {

namespace {

constexpr int kRemoveAttempts = 100;
constexpr auto kRemovePause = std::chrono::milliseconds(100);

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
    // Only the header that opens the file ends at "*/": elsewhere the two characters are body text.
    if (!file.starts_with("/*@Meta") && !file.starts_with("/*@meta")) return file;
    const std::size_t close = file.find("*/", 7);
    if (close == std::string_view::npos) return file;
    std::size_t rest = close + 2;
    if (rest < file.size() && file[rest] == '\r') ++rest;
    if (rest < file.size() && file[rest] == '\n') ++rest;
    return file.substr(rest);
}

BackupGuard::~BackupGuard() {
    restore();
}

void BackupGuard::commit() {
    if (!backup) return;
    for (int attempt = 1;; ++attempt) {
        std::error_code error;
        std::filesystem::remove(*backup, error);
        if (!error) break;
        if (attempt == kRemoveAttempts)
            throw std::filesystem::filesystem_error("remove backup", *backup, error);
        std::this_thread::sleep_for(kRemovePause);
    }
    backup.reset();
}

void BackupGuard::restore() noexcept {
    if (!backup) return;
    std::error_code error;
    if (std::filesystem::exists(preset, error)) std::filesystem::remove(preset, error);
    std::filesystem::rename(*backup, preset, error);
    backup.reset();
}

bool rewriteMetaHeader(const std::filesystem::path& path, const PresetMeta& meta,
                       const AM_Tags::Description& catalogue) {
    std::filesystem::path backupPath = path;
    backupPath += ".bkp";
    std::optional<BackupGuard> guard;
    try {
        if (std::filesystem::exists(backupPath)) std::filesystem::remove(backupPath);
        std::filesystem::rename(path, backupPath);
        guard.emplace(path, backupPath);

        const AM_FileView::FileMap old(backupPath);
        // A file that has bytes but reads as none must not be rewritten as a header alone.
        if (old.size() == 0 && std::filesystem::file_size(backupPath) != 0)
            throw std::runtime_error("can't read " + backupPath.string());
        const std::string_view body = bodyAfterMetaHeader(
            {reinterpret_cast<const char*>(old.data()), static_cast<std::size_t>(old.size())});
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        const std::string header = buildMetaHeader(meta, catalogue);
        out.write(header.data(), static_cast<std::streamsize>(header.size()));
        out.write(body.data(), static_cast<std::streamsize>(body.size()));
        out.close();
        if (!out) throw std::runtime_error("can't write " + path.string());
    } catch (const std::exception& e) {
        AM_STD::debugPrintf("Error: failed to rewrite preset data: %s", e.what());
        return false; // the guard puts the backup back
    }
    try {
        guard->commit();
    } catch (const std::exception& e) {
        AM_STD::debugPrintf("Error: failed to cleanup after rewrite preset data: %s", e.what());
        return false;
    }
    return true;
}

} // namespace AM_Presets
