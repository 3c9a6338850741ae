#pragma once

#include <cstdio>
#include <map>
#include <memory>
#include <regex>
#include <string>
#include <vector>

#include "AM_View/AM_ViewOwner.h"
#include "AM_View/draw/AM_Context.h"
#include "AM_View/graphics/AM_Graphic.h"
#include "AM_View/graphics/AM_View_StackGraphic.h"

// A graphic of the tests: fills its rectangle with one colour (faded by the alpha it is given) and notes
// its name in a shared journal each time it draws.
class FillGraphic : public AM_Graphic {
public:
    FillGraphic(AM_ViewOwner* owner, const char* name, uint32_t rgba,
                std::vector<std::string>* journal = nullptr)
        : AM_Graphic(owner, 0), colour(rgba), drawn(journal) {
        setName(name);
        setWidth(20);
        setHeight(10);
    }
    const char* getTypeName() const override { return "fill"; }
    void draw(AM_Context& context, const AM_Rect& rect, float, float, float alpha, const AM_Colour*,
              const AM_Colour*) override {
        if (drawn != nullptr) drawn->push_back(getName());
        const float straight[4] = {
            static_cast<float>(colour >> 24 & 0xFF) / 255, static_cast<float>(colour >> 16 & 0xFF) / 255,
            static_cast<float>(colour >> 8 & 0xFF) / 255, static_cast<float>(colour & 0xFF) / 255 * alpha};
        context.setPaintColour(straight[0], straight[1], straight[2], straight[3]);
        context.fillRect(&rect);
    }

    uint32_t colour;
    std::vector<std::string>* drawn;
};

// The owner of the stacks and graphics of a test: colours by name and a registry of graphics by name
// that the stacks' reader looks layers up in.
class StackOwner : public AM_ViewOwner {
public:
    int32_t nextUniqueId() override { return ++lastId; }
    AM_Colour* getColour(const char*) override { return nullptr; }

    FillGraphic* addFill(const char* name, uint32_t rgba, std::vector<std::string>* journal = nullptr) {
        auto graphic = std::make_unique<FillGraphic>(this, name, rgba, journal);
        FillGraphic* raw = graphic.get();
        graphics[name] = std::move(graphic);
        return raw;
    }
    AM_Graphic* find(const char* name) {
        const auto found = graphics.find(name != nullptr ? name : "");
        return found != graphics.end() ? found->second.get() : nullptr;
    }
    AM_View_StackGraphic::GraphicLookup lookup() {
        return [this](const char* name) { return find(name); };
    }

    std::map<std::string, std::unique_ptr<AM_Graphic>> graphics;

private:
    int32_t lastId = 0;
};

// The text the stack writes in its second setup pass.
inline std::string stackLines(AM_View_StackGraphic& stack) {
    std::FILE* file = std::tmpfile();
    stack.outputLate(file);
    std::string text;
    std::rewind(file);
    for (int c = std::fgetc(file); c != EOF; c = std::fgetc(file))
        text.push_back(static_cast<char>(c));
    std::fclose(file);
    return text;
}

// Feeds GR_PROPERTY lines to `stack` as the setup reader does.
inline void readStackLines(AM_View_StackGraphic& stack, const std::string& text) {
    static const std::regex line("GR_PROPERTY graphic='[^']*' name='([^']*)' id='(-?\\d+)' value='([^']*)'");
    for (auto it = std::sregex_iterator(text.begin(), text.end(), line); it != std::sregex_iterator(); ++it)
        stack.setProperty((*it)[1].str().c_str(), std::stoi((*it)[2].str()), (*it)[3].str().c_str());
}
