#include "AM_View/AM_ViewOwner.h"
#include "AM_View/draw/AM_AGG_Context.h"
#include "AM_View/graphics/AM_View_StackGraphic.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <string>

namespace {

class Owner : public AM_ViewOwner {
public:
    int32_t nextUniqueId() override { return ++lastId; }
    AM_Colour* getColour(const char*) override { return nullptr; }

private:
    int32_t lastId = 0;
};

// A graphic that fills its rectangle, so that the layers paint something.
class Fill : public AM_Graphic {
public:
    explicit Fill(AM_ViewOwner* owner) : AM_Graphic(owner, 0) {}
    void draw(AM_Context& context, const AM_Rect& rect, float, float, float, const AM_Colour*,
              const AM_Colour*) override {
        context.setPaintColourRGBA(0x80C0FF80u);
        context.fillRect(&rect);
    }
};

} // namespace

// The layer lines of a stack as a skin file gives them, one per input line: name, id and value separated
// by tabs (the setup reader has already split the GR_PROPERTY line). The stack is then drawn and written
// back.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    Owner owner;
    std::map<std::string, std::unique_ptr<AM_Graphic>> graphics;
    graphics["Dot"] = std::make_unique<Fill>(&owner);
    graphics["Dot"]->setName("Dot");
    auto blur = std::make_unique<AM_View_StackBlur>(&owner, 0);
    blur->blur = 50;
    graphics["Soft"] = std::move(blur);
    graphics["Tint"] = std::make_unique<AM_View_StackHSV>(&owner, 0);
    const auto lookup = [&graphics](const char* name) -> AM_Graphic* {
        const auto found = graphics.find(name);
        return found != graphics.end() ? found->second.get() : nullptr;
    };
    AM_View_StackGraphic stack(&owner, 0, lookup);
    stack.setName("S");
    stack.setWidth(16);
    stack.setHeight(12);

    const std::string text(reinterpret_cast<const char*>(data), size);
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        const std::string line = text.substr(start, end - start);
        start = end + 1;
        const std::size_t tab1 = line.find('\t');
        const std::size_t tab2 = tab1 == std::string::npos ? std::string::npos : line.find('\t', tab1 + 1);
        if (tab2 == std::string::npos) continue;
        const std::string name = line.substr(0, tab1);
        const int32_t id = std::atoi(line.substr(tab1 + 1, tab2 - tab1 - 1).c_str());
        const std::string value = line.substr(tab2 + 1);
        stack.setProperty(name.c_str(), id, value.c_str());
    }

    AM_AGG_Context target(20, 16);
    stack.draw(target, {2, 2, 16, 12}, 0.5f, 0, 1, nullptr, nullptr);
    stack.getEnabledElement();
    std::FILE* sink = std::tmpfile();
    if (sink != nullptr) {
        stack.outputLate(sink);
        std::fclose(sink);
    }
    return 0;
}
