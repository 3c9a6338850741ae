#pragma once

#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "presets/db/AM_MetaHeaderRewrite.h"
#include "presets/db/AM_PresetDatabase.h"
#include "presets/db/AM_PresetDatabaseImpl.h"
#include "presets/library/PresetLibraryRig.h"

// A started library for the meta data operations: "Local" holds "Tags" with the ".h2p" presets p1, p2 and
// p3 (author "Ann" in p1 and p2), the NKS preset "sound.nksf" and the ".fxp" preset "ours.fxp"; "Bob"
// holds q1 by the author "Bob", the folder "Ann" a1 without an author. The engine keeps the meta texts
// "MetaCat", "MetaF", "MetaCha" and "MetaB".
struct MetaLibrary {
    using path = std::filesystem::path;
    static constexpr const char* kBody = "#AM=Wendelgram\n#cm=main\n// the rest of the preset\n";

    MetaLibrary() {
        writeH2p("Tags/p1.h2p", "Ann");
        writeH2p("Tags/p2.h2p", "Ann");
        writeH2p("Tags/p3.h2p", "");
        writeH2p("Bob/q1.h2p", "Bob");
        writeH2p("Ann/a1.h2p", "");
        const path fixtures = path(WENDELGRAM_TEST_FIXTURES) / "presets/kinds";
        std::filesystem::copy_file(fixtures / "sound.nksf", file("Tags/sound.nksf"));
        std::filesystem::copy_file(fixtures / "ours.fxp", file("Tags/ours.fxp"));
        for (const char* text : {"MetaCat", "MetaF", "MetaCha", "MetaB"})
            rig.coreTexts[text] = "";
        list = rig.create("Presets", "main");
        ready = PresetLibraryRig::tickUntilReady(*list);
    }
    void writeH2p(const std::string& relative, const std::string& author) const {
        std::filesystem::create_directories(file(relative).parent_path());
        std::ofstream out(file(relative), std::ios::binary);
        out << "/*@Meta\n";
        if (!author.empty()) out << "Author:\n'" << author << "'\n";
        out << "*/\n" << kBody;
    }
    path file(const std::string& relative) const { return rig.data / "Presets/Wendelgram" / relative; }
    AM_Presets::DatabaseImpl& impl() const { return list->getDatabase()->getImpl(); }
    const AM_Tags::Description& catalogue() const { return impl().tagCatalogue(); }
    int64_t id(const std::string& relative) const {
        return impl().presetRows().getPresetID(file(relative)).value_or(-1);
    }
    static std::string bytes(const path& file) {
        std::ifstream in(file, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }
    // The file as a rewrite from the database writes it: the header of the database's meta data in front
    // of the original body, byte for byte.
    std::string rewritten(const std::string& relative) const {
        return AM_Presets::buildMetaHeader(impl().presetRows().getPresetMeta(id(relative)), catalogue()) +
               kBody;
    }
    // Loads the preset as the current one.
    void makeCurrent(const std::string& relative) { list->loadPresetFile(file(relative)); }

    PresetLibraryRig rig;
    std::unique_ptr<ModulePresetList> list;
    bool ready = false;
};
