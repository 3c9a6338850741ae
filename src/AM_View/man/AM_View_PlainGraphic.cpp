/*
 * Keeps the settings of graphic types that are loaded and saved but not drawn. A property goes
 * either to the base or into the kept list, never both, and output writes the base's part followed
 * by the kept lines. A small table decides which type names are accepted and which kind each one
 * gets.
 */
#include "AM_View/man/AM_View_PlainGraphic.h"

#include <cstring>

#include "AM_View/AM_View_Property.h"

namespace {

struct CreatableType {
    const char* name;
    GraphicKind kind;
};

// The GRAPHIC types that a line creates.
constexpr CreatableType kCreatableTypes[] = {
    {"circ", GraphicKind::shape},         {"rotate tri", GraphicKind::shape},
    {"rounded rect", GraphicKind::shape}, {"captioned rect", GraphicKind::shape},
    {"star shape", GraphicKind::shape},   {"tick ring", GraphicKind::shape},
    {"stack", GraphicKind::stack},        {"blur", GraphicKind::plain},
    {"hsv", GraphicKind::plain},
};

// The match is exact, including case; null and unknown names both give null.
const CreatableType* findType(const char* typeName) {
    if (typeName == nullptr) return nullptr;
    for (const CreatableType& type : kCreatableTypes)
        if (std::strcmp(type.name, typeName) == 0) return &type;
    return nullptr;
}

} // namespace

// Returns the table's own string and not the caller's, so the result can be stored as a `typeName`
// that has to outlive the graphic.
const char* AM_View_PlainGraphic::findCreatableType(const char* typeName) {
    const CreatableType* type = findType(typeName);
    return type != nullptr ? type->name : nullptr;
}

AM_View_PlainGraphic::AM_View_PlainGraphic(AM_ViewOwner* owner, int32_t imagePathIndex, const char* type)
    : AM_Graphic(owner, imagePathIndex), typeName(type) {
    // An unknown type leaves the kind as the base set it.
    if (const CreatableType* known = findType(type)) setKind(known->kind);
}

// Expects a non-null name, which setProperty has checked. The three names here count as the base's
// whether or not its property list contains them.
bool AM_View_PlainGraphic::isBaseProperty(const char* name) {
    if (std::strcmp(name, "width") == 0 || std::strcmp(name, "height") == 0 ||
        std::strcmp(name, "scalable") == 0)
        return true;
    AM_View_PropertyInfo list[kMaxProperties];
    const int32_t count = AM_Graphic::getPropertyList(list);
    for (int32_t i = 0; i < count; ++i)
        if (std::strcmp(list[i].name.text, name) == 0) return true;
    return false;
}

void AM_View_PlainGraphic::setProperty(const char* name, int32_t id, const char* text) {
    if (name == nullptr || text == nullptr) return;
    if (isBaseProperty(name)) {
        AM_Graphic::setProperty(name, id, text);
        return;
    }
    kept.set(name, id, text);
}

void AM_View_PlainGraphic::outputGraphic(std::FILE* file) {
    AM_Graphic::outputGraphic(file);
    if (file == nullptr) return;
    for (const AM_View_KeptLines::Line& line : kept.lines)
        std::fprintf(file, "\nGR_PROPERTY graphic='%s' name='%s' id='%d' value='%s'", getName(),
                     line.name.c_str(), line.id, line.value.c_str());
}
