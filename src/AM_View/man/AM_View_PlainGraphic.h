#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "AM_View/graphics/AM_Graphic.h"
#include "AM_View/man/AM_View_KeptLines.h"

// The graphic of a setup script's layer-stack type, whose own class is not built yet: it
// draws nothing and keeps every GR_PROPERTY line the graphic base does not know, writing them back
// unchanged, so that a skin using the type loads and saves without loss. [GUI thread]
class AM_View_PlainGraphic : public AM_Graphic {
public:
    // The type of a GRAPHIC line that makes a graphic: its constant name, null for any other text ("png"
    // graphics come only from the image scan).
    static const char* findCreatableType(const char* typeName);

    // `typeName` must outlive the graphic (findCreatableType's answer).
    AM_View_PlainGraphic(AM_ViewOwner* owner, int32_t imagePathIndex, const char* typeName);

    const char* getTypeName() const override { return typeName; }
    void draw(AM_Context&, const AM_Rect&, float, float, float, const AM_Colour*, const AM_Colour*) override {
    }
    // The base's names go to the base; any other line is kept (the last value of each name and id wins, in
    // the order first seen).
    void setProperty(const char* name, int32_t id, const char* text) override;
    void outputGraphic(std::FILE* file) override;

private:
    bool isBaseProperty(const char* name);

    const char* typeName;
    AM_View_KeptLines kept;
};
