#pragma once

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>

#include "AM_View/base/AM_ViewControl.h"
#include "AM_View/man/AM_AGG_ViewMan.h"
#include "support/ControlRig.h"
#include "support/PngImage.h"
#include "support/TempHome.h"
#include "support/TestAudioMan.h"
#include "support/WrittenText.h"

// A data folder of a test's own, beside the plug-in library of a temporary home, with the folders an editor
// opens its skin from: "Scripts", "Images" and the user's "Support/Themes" (in the home's user content
// folder).
struct SkinFolder {
    SkinFolder() : data(TempHome::makeDataFolder(home.pluginFolder() / "Wendelgram.data")) {
        std::filesystem::create_directories(scripts());
        std::filesystem::create_directories(images());
    }

    std::filesystem::path scripts() const { return data / "Scripts"; }
    std::filesystem::path images() const { return data / "Images"; }
    std::filesystem::path themes() const { return home.userContent() / "Support" / "Themes"; }

    // Writes `text` to `path` (named as below the data folder, TempHome::place), making its folders.
    std::filesystem::path write(const std::filesystem::path& path, const std::string& text) const {
        const std::filesystem::path file = home.place(data, path);
        std::filesystem::create_directories(file.parent_path());
        std::FILE* out = std::fopen(file.c_str(), "wb");
        std::fwrite(text.data(), 1, text.size(), out);
        std::fclose(out);
        return file;
    }
    // A small opaque PNG of one colour at `path` (named as below the data folder).
    std::filesystem::path writeImage(const std::filesystem::path& path, int width = 4, int height = 4,
                                     uint8_t red = 200) const {
        std::filesystem::create_directories(home.place(data, path).parent_path());
        PngImage png{width, height, {}};
        for (int i = 0; i < width * height; ++i)
            png.bgra.insert(png.bgra.end(), {10, 20, red, 255});
        writePng(home.place(data, path), png);
        return home.place(data, path);
    }

    TempHome home;
    std::filesystem::path data;
};

// A test engine named "Wendelgram" with its bridge and a window's view manager that has not opened yet:
// the test sets preferences, parameters and folders, then calls open.
struct SkinRig : SkinFolder {
    SkinRig() : bridge(engine) {
        engine.engageWith({});
        std::snprintf(engine.description.productName, ProcessDescription::kNameSize, "Wendelgram");
        std::snprintf(engine.description.componentName, ProcessDescription::kNameSize, "Wendelgram");
        viewMan = std::make_unique<AM_AGG_ViewMan>(&bridge);
        bridge.connectViewMan(viewMan.get());
    }
    ~SkinRig() { viewMan.reset(); }

    void setParameter(const char* module, const char* name, float value) {
        const ParamInfo* info = bridge.findParameter(module, name);
        ASSERT_NE(info, nullptr) << module << ":" << name;
        engine.setParameterValue(info->ParamID, value, false);
    }
    // Initialises the view manager over `rect` with the folders set; the window size comes back in it.
    AM_Rect open(AM_Rect rect = {0, 0, 1200, 600}) {
        viewMan->setPath(AM_ViewMan::kPathScripts, scripts());
        viewMan->setPath(AM_ViewMan::kPathImages, images());
        viewMan->initialize(rect);
        return rect;
    }
    AM_ViewControl* control(const char* name) const {
        return dynamic_cast<AM_ViewControl*>(AM_GuiObject::findByName(viewMan->getRootControl(), name));
    }
    // What `control` writes as its setup lines.
    static std::string linesOf(AM_ViewControl* control) { return ::linesOf(*control, true); }
    std::string writeSetup() const {
        return writtenText([this](std::FILE* file) { viewMan->writeSetup(file); });
    }

    TestAudioMan engine;
    RecordingBridge bridge;
    std::unique_ptr<AM_AGG_ViewMan> viewMan;
};
