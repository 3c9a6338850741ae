/*
 * Fills a controls registrar with the control types that a skin can name, giving each one a
 * default size, flags, a factory and an object size. Two tables drive it: kTypes fixes which types
 * exist and their registration order, and kOwnClasses maps a type name to the creator and size of
 * its class. Registration walks kTypes by index and instantiates one factory function per row.
 * When a factory is called later, it looks its row's name up in kOwnClasses and passes the host
 * and bounds to the creator found, or builds a plain control if there is none. The tables are
 * constant and the functions keep no state, so the only thing changed is the registrar passed in.
 */
#include "AM_View/man/AM_View_BuiltInTypes.h"

#include <cstring>
#include <utility>

#include "AM_View/Controls/labels/AM_View_Label.h"
#include "AM_View/Controls/labels/AM_View_TextField.h"
#include "AM_View/Controls/lights/AM_ViewLight.h"
#include "AM_View/Controls/lights/AM_ViewPrimitive.h"
#include "AM_View/Controls/lights/AM_View_BumpFilter.h"
#include "AM_View/Controls/lights/AM_View_ColourView.h"
#include "AM_View/Controls/lights/AM_View_CompositeView.h"
#include "AM_View/Controls/lights/AM_View_GraphicsPlotter.h"
#include "AM_View/Controls/lights/AM_View_PNoise.h"
#include "AM_View/Controls/lights/AM_View_Shadow.h"
#include "AM_View/Controls/lights/AM_View_ShapeView.h"
#include "AM_View/Controls/lights/AM_View_StandardFilter.h"
#include "AM_View/Controls/panes/AM_Layout.h"
#include "AM_View/Controls/panes/AM_View_EditMenus.h"
#include "AM_View/Controls/panes/AM_View_Hotspot.h"
#include "AM_View/Controls/panes/AM_View_Pane.h"
#include "AM_View/Controls/panes/AM_View_Surface.h"
#include "AM_View/Controls/values/AM_View_Button.h"
#include "AM_View/Controls/values/AM_View_Knob.h"
#include "AM_View/Controls/values/AM_View_KnobInt.h"
#include "AM_View/Controls/values/AM_View_Meter.h"
#include "AM_View/Controls/values/AM_View_Radio.h"
#include "AM_View/Controls/values/AM_View_Slider.h"
#include "AM_View/Controls/values/buttons/AM_StateButton.h"
#include "AM_View/Controls/values/buttons/AM_View_EncoderRGB.h"
#include "AM_View/Controls/values/buttons/AM_View_GSwitch.h"
#include "AM_View/Controls/values/dials/AM_View_RadiusDial.h"
#include "AM_View/Controls/values/dials/AM_View_SnapshotDial.h"
#include "AM_View/Controls/values/knobs/AM_View_MultiKnob.h"
#include "AM_View/Controls/values/knobs/AM_View_Rec_Knob.h"
#include "AM_View/Controls/values/links/AM_View_ControlLink.h"
#include "AM_View/Controls/values/scale/AM_View_Scale4.h"
#include "AM_View/arrangement/AM_View_Grid.h"
#include "AM_View/arrangement/AM_View_LayerSelector.h"
#include "AM_View/browser/AM_View_PresetBrowser.h"
#include "AM_View/browser/AM_View_PresetInspector.h"
#include "AM_View/browser/AM_View_PresetManager.h"
#include "AM_View/browser/AM_View_PresetSaver.h"
#include "AM_View/browser/AM_View_PresetSelector.h"
#include "AM_View/browser/AM_View_PresetTagger.h"
#include "AM_View/browser/AM_View_TagFilter.h"
#include "AM_View/cables/AM_View_WireIn.h"
#include "AM_View/cables/AM_View_WireOut.h"
#include "AM_View/curves/AM_View_FixedEQ.h"
#include "AM_View/curves/AM_View_GenericEQ.h"
#include "AM_View/curves/AM_View_SplineEQ.h"
#include "AM_View/designer/AM_ViewGraphicControl.h"
#include "AM_View/designer/AM_View_NodeView.h"
#include "AM_View/designer/AM_View_TreeGraph.h"
#include "AM_View/display/AM_View_Display.h"
#include "AM_View/envelopes/AM_View_MultiStage.h"
#include "AM_View/envelopes/AM_View_SegmentEnvelope.h"
#include "AM_View/graphs/AM_View_DataGraph.h"
#include "AM_View/graphs/AM_View_MultiDataGraph.h"
#include "AM_View/keys/AM_View_Keyboard.h"
#include "AM_View/keys/AM_View_KeyboardV2.h"
#include "AM_View/keys/AM_View_SegmentSelector.h"
#include "AM_View/man/AM_ViewMan.h"
#include "AM_View/man/AM_View_ControlsRegistrar.h"
#include "AM_View/man/AM_View_PlainControl.h"
#include "AM_View/midi/AM_View_MidiAssignMenu.h"
#include "AM_View/midi/AM_View_MidiLearnPane.h"
#include "AM_View/modulation/AM_View_ModAssigner.h"
#include "AM_View/modulation/AM_View_ModulationTable.h"
#include "AM_View/panels/AM_View_InfoDisplay.h"
#include "AM_View/panels/AM_View_PreferencesMenu.h"
#include "AM_View/rack/AM_View_Rack.h"
#include "AM_View/range/AM_View_Palette.h"
#include "AM_View/range/AM_View_RangeSlider.h"
#include "AM_View/splines/AM_SplineWaveEditor.h"
#include "AM_View/splines/AM_UnorderedSplineEditor.h"
#include "AM_View/steps/AM_View_FaderBox.h"
#include "AM_View/steps/AM_View_GenericStep.h"
#include "AM_View/sticker/AM_View_Sticker.h"
#include "AM_View/text/AM_View_Header.h"
#include "AM_View/text/AM_View_TextInput.h"
#include "AM_View/text/AM_View_ValueDisplay.h"
#include "AM_View/waves/AM_View_MultiOrder.h"
#include "AM_View/waves/AM_View_Multipoint.h"
#include "AM_View/wavetable/AM_View_WavetableSelector.h"
#include "AM_View/xy/AM_View_MetaRange.h"
#include "AM_View/xy/AM_View_MetaXY.h"
#include "AM_View/xy/AM_View_MultiXY.h"
#include "AM_View/xy/AM_View_XY.h"

namespace {

// Registration data of one type. infoOf copies it into the record handed to the registrar, while
// the factories read only the name, which is also the key into kOwnClasses and kContainerTypes.
struct TypeRow {
    const char* name;
    // Default size, passed on as defaultWidth and defaultHeight. The factories do not apply it: a
    // control gets its size from the bounds given at creation, so changing 48 by 48 for "Knob"
    // alters the registered default and not what makeBuiltIn builds from given bounds.
    float width;
    float height;
    // Handed to the registrar unchanged; nothing in the factories or lookups here depends on it.
    uint32_t flags;
};

// One row per type, in registration order. A type whose own class is not built yet is a plain control of
// its size.
constexpr TypeRow kTypes[] = {
    {"Knob", 48, 48, 0x1700},
    {"Rotary Switch", 28, 28, 0x1700},
    {"Pane", 200, 200, 0},
    {"RoundedPane", 200, 200, 0},
    {"Display", 64, 12, 0x1100},
    {"ValueDisplay", 64, 12, 0x1100},
    {"Label", 64, 12, 0},
    {"EditMenus", 64, 12, 0x1100},
    {"LayerSelector", 200, 16, 0},
    {"Meter", 103, 16, 0x1700},
    {"Button On-Off", 26, 12, 0x1700},
    {"ModAssigner", 64, 12, 0},
    {"EncoderRGB", 64, 64, 0x1700},
    {"Radio/Buttongroup", 30, 100, 0x1700},
    {"Wire Out", 24, 24, 0x1700},
    {"Wire In", 24, 24, 0x1700},
    {"DataGraph", 128, 128, 0x1700},
    {"MultiDataGraph", 128, 128, 0x1700},
    {"Slider", 24, 103, 0x1700},
    {"RangeSlider", 24, 103, 0x1700},
    {"GraphicsScene", 100, 103, 0x1700},
    {"PresetManager", 400, 400, 0},
    {"PresetSelector", 400, 400, 0},
    {"PresetSaver", 26, 12, 0x1700},
    {"PresetTagger", 64, 12, 0x1100},
    {"WavetableSelector On-Off", 26, 12, 0x1700},
    {"Keyboard", 720, 108, 0x1700},
    {"KeyboardV2", 720, 108, 0x1700},
    {"MetaXY", 28, 28, 0x1700},
    {"MultiXY", 128, 128, 0x1100},
    {"UnoSplineWave", 256, 64, 0x1100},
    {"SplineWave", 256, 64, 0x1100},
    {"Palette", 24, 103, 0x1700},
    {"CompositeView", 128, 128, 0},
    {"Surface", 32, 32, 0},
    {"ViewPrimitive", 128, 32, 0x1700},
    {"ViewLight", 128, 32, 0},
    {"StandardFilter", 128, 32, 0},
    {"Shadow", 128, 32, 0},
    {"PNoise", 128, 32, 0},
    {"BumpFilter", 128, 32, 0},
    {"RadiusDial", 64, 64, 0x1700},
    {"EQView", 221, 117, 0x1700},
    {"EQ6_View", 221, 117, 0x1700},
    {"GenericEQ_View", 221, 117, 0x1700},
    {"SplineEQ_View", 221, 117, 0x1700},
    {"SnapshotDial", 129, 129, 0x1700},
    {"MultiPoint", 200, 100, 0x1700},
    {"MultiOrder", 200, 16, 0x1700},
    {"Grid", 200, 100, 0x1700},
    {"Rack", 200, 400, 0},
    {"Scale4", 132, 68, 0x1700},
    {"CollPane", 200, 200, 0},
    {"MultiStage", 200, 100, 0x1700},
    {"XY", 167, 167, 0x1700},
    {"MetaRange", 167, 167, 0x1700},
    {"Rec_Knob", 28, 28, 0x1700},
    {"GenericStep", 132, 68, 0x1700},
    {"FaderBox16", 161, 103, 0x1700},
    {"InfoDisplay", 200, 24, 0},
    {"GSwitch", 16, 16, 0x1100},
    {"ColourView", 100, 100, 0x1700},
    {"ShapeEditView", 300, 100, 0x1700},
    {"Hotspot", 24, 24, 0x1700},
    {"ControlLink", 28, 28, 0x1700},
    {"MidiLearnPane", 200, 200, 0},
    {"MidiAssignMenu", 430, 12, 0x1100},
    {"PreferencesMenu", 430, 12, 0x1100},
    {"ModulationTable", 430, 12, 0x1100},
    {"GraphicControl", 128, 128, 0x1700},
    {"TreeGraph", 24, 24, 0x1700},
    {"NodeView", 240, 240, 0x1700},
    {"TagFilter", 200, 100, 0},
    {"PresetBrowser", 200, 100, 0},
    {"PresetInspector", 200, 100, 0},
    {"Layout-Spacer", 10, 10, 0},
    {"Layout-Stack", 100, 100, 0},
    {"Layout-LineFlow", 100, 100, 0},
    {"TextInput", 64, 12, 0},
    {"Header", 64, 12, 0},
    {"StateButton", 26, 12, 0},
    {"SegmentEnvelope", 256, 64, 0x1700},
    {"SegmentSelector", 256, 64, 0x1700},
    {"TextField", 160, 20, 0},
    {"MultiKnob", 28, 28, 0x1700},
};
// registerAll takes its indices from kNumBuiltInControlTypes and not from the table, so the two
// must agree: a smaller constant would leave the last rows unregistered, a larger one would index
// past the end. Adding a type therefore means a row here and a raised constant in the header, plus
// a row in kOwnClasses if it has its own class.
static_assert(std::size(kTypes) == kNumBuiltInControlTypes);

// Kept out of kTypes so that it is not counted in kNumBuiltInControlTypes and is not registered
// with the built-in types; registerProductControlTypes adds it separately.
constexpr TypeRow kSticker = {"Sticker", 64, 12, 0};

// The types whose controls hold children; the reader makes them the current container.
constexpr const char* kContainerTypes[] = {"Pane",          "RoundedPane",  "CollPane",       "Rack",
                                           "MidiLearnPane", "Layout-Stack", "Layout-LineFlow"};

// Exact, case-sensitive match against the short list above: "Layout-Stack" is a container,
// "Layout-Spacer" is not. The answer matters to makePlain, which passes it to the plain control;
// controls made by their own creators do not go through here.
bool isContainerType(const char* name) {
    for (const char* container : kContainerTypes)
        if (std::strcmp(container, name) == 0) return true;
    return false;
}

// Fallback of makeBuiltIn for a row without an entry in kOwnClasses. `bounds` is dereferenced, so
// it must not be null. The control comes from new and no pointer to it is kept here, so it is the
// caller's to manage.
AM_ViewControl* makePlain(AM_ViewMan* viewMan, const AM_Rect* bounds, const TypeRow& row) {
    // row.name points to a string literal, so the pointer stays valid for the whole run even if
    // the control holds on to it.
    return new AM_View_PlainControl(viewMan, *bounds, row.name, isContainerType(row.name));
}

// The types whose own classes exist, with their creators.
struct OwnClass {
    // Must equal the name in kTypes character for character. A misspelt name still compiles, but
    // the lookup then misses and the type silently becomes a plain control.
    const char* name;
    // Plain function pointer, so a class needs a static creator with exactly this signature,
    // returning AM_ViewControl* and not a pointer to its own class. It takes the host interface;
    // the factories pass their AM_ViewMan, which converts to it implicitly and needs the full
    // class definition for that.
    AM_ViewControl* (*create)(AM_ViewControlHost* host, const AM_Rect* bounds);
    // Size in bytes of the class that `create` builds, so both must be changed together. The
    // sizeof values are constants, which lets the braces narrow them to int32_t; one that did not
    // fit would fail to compile.
    int32_t size;
};
// Found by name, so the order of rows is free and need not follow kTypes. Several types may share
// a class and differ only in the creator: "Pane", "RoundedPane" and "CollPane" all have the size
// of AM_View_Pane.
constexpr OwnClass kOwnClasses[] = {
    {"Pane", &AM_View_Pane::create, sizeof(AM_View_Pane)},
    {"RoundedPane", &AM_View_Pane::createRounded, sizeof(AM_View_Pane)},
    {"Surface", &AM_View_Surface::create, sizeof(AM_View_Surface)},
    {"CollPane", &AM_View_Pane::createCollapsible, sizeof(AM_View_Pane)},
    {"Label", &AM_View_Label::create, sizeof(AM_View_Label)},
    {"Button On-Off", &AM_View_Button::create, sizeof(AM_View_Button)},
    {"Layout-Stack", &AM_Layout::Stack::create, sizeof(AM_Layout::Stack)},
    {"Layout-LineFlow", &AM_Layout::LineFlow::create, sizeof(AM_Layout::LineFlow)},
    {"Layout-Spacer", &AM_Layout::Spacer::create, sizeof(AM_Layout::Spacer)},
    {"Knob", &AM_View_Knob::create, sizeof(AM_View_Knob)},
    {"Rotary Switch", &AM_View_KnobInt::create, sizeof(AM_View_KnobInt)},
    {"Meter", &AM_View_Meter::create, sizeof(AM_View_Meter)},
    {"Slider", &AM_View_Slider::create, sizeof(AM_View_Slider)},
    {"Radio/Buttongroup", &AM_View_Radio::create, sizeof(AM_View_Radio)},
    {"EditMenus", &AM_View_EditMenus::create, sizeof(AM_View_EditMenus)},
    {"Hotspot", &AM_View_Hotspot::create, sizeof(AM_View_Hotspot)},
    {"StandardFilter", &AM_View_StandardFilter::create, sizeof(AM_View_StandardFilter)},
    {"BumpFilter", &AM_View_BumpFilter::create, sizeof(AM_View_BumpFilter)},
    {"Shadow", &AM_View_Shadow::create, sizeof(AM_View_Shadow)},
    {"PNoise", &AM_View_PNoise::create, sizeof(AM_View_PNoise)},
    {"GraphicsScene", &AM_View_GraphicsPlotter::create, sizeof(AM_View_GraphicsPlotter)},
    {"ViewPrimitive", &AM_ViewPrimitive::create, sizeof(AM_ViewPrimitive)},
    {"ViewLight", &AM_ViewLight::create, sizeof(AM_ViewLight)},
    {"ShapeEditView", &AM_View_ShapeView::create, sizeof(AM_View_ShapeView)},
    {"TextField", &AM_View_TextField::create, sizeof(AM_View_TextField)},
    {"SplineEQ_View", &AM_View_SplineEQ::create, sizeof(AM_View_SplineEQ)},
    {"XY", &AM_View_XY::create, sizeof(AM_View_XY)},
    {"MetaRange", &AM_View_MetaRange::create, sizeof(AM_View_MetaRange)},
    {"MultiXY", &AM_View_MultiXY::create, sizeof(AM_View_MultiXY)},
    {"MetaXY", &AM_View_MetaXY::create, sizeof(AM_View_MetaXY)},
    {"Keyboard", &AM_View_Keyboard::create, sizeof(AM_View_Keyboard)},
    {"KeyboardV2", &AM_View_KeyboardV2::create, sizeof(AM_View_KeyboardV2)},
    {"SegmentSelector", &AM_View_SegmentSelector::create, sizeof(AM_View_SegmentSelector)},
    {"GenericStep", &AM_View_GenericStep::create, sizeof(AM_View_GenericStep)},
    {"FaderBox16", &AM_View_FaderBox::create, sizeof(AM_View_FaderBox)},
    {"GenericEQ_View", &AM_View_GenericEQ::create, sizeof(AM_View_GenericEQ)},
    {"InfoDisplay", &AM_View_InfoDisplay::create, sizeof(AM_View_InfoDisplay)},
    {"PreferencesMenu", &AM_View_PreferencesMenu::create, sizeof(AM_View_PreferencesMenu)},
    {"MidiAssignMenu", &AM_View_MidiAssignMenu::create, sizeof(AM_View_MidiAssignMenu)},
    {"MidiLearnPane", &AM_View_MidiLearnPane::create, sizeof(AM_View_MidiLearnPane)},
    {"ModAssigner", &AM_View_ModAssigner::create, sizeof(AM_View_ModAssigner)},
    {"ModulationTable", &AM_View_ModulationTable::create, sizeof(AM_View_ModulationTable)},
    {"EQ6_View", &AM_View_FixedEQ::createSixBand, sizeof(AM_View_FixedEQ)},
    {"EQView", &AM_View_FixedEQ::createFourBand, sizeof(AM_View_FixedEQ)},
    {"MultiKnob", &AM_View_MultiKnob::create, sizeof(AM_View_MultiKnob)},
    {"Rec_Knob", &AM_View_Rec_Knob::create, sizeof(AM_View_Rec_Knob)},
    {"StateButton", &AM_StateButton::Control::create, sizeof(AM_StateButton::Control)},
    {"EncoderRGB", &AM_View_EncoderRGB::create, sizeof(AM_View_EncoderRGB)},
    {"Scale4", &AM_View_Scale4::create, sizeof(AM_View_Scale4)},
    {"DataGraph", &AM_View_DataGraph::create, sizeof(AM_View_DataGraph)},
    {"MultiDataGraph", &AM_View_MultiDataGraph::create, sizeof(AM_View_MultiDataGraph)},
    {"PresetSelector", &AM_View_PresetSelector::create, sizeof(AM_View_PresetSelector)},
    {"PresetManager", &AM_View_PresetManager::create, sizeof(AM_View_PresetManager)},
    {"PresetSaver", &AM_View_PresetSaver::create, sizeof(AM_View_PresetSaver)},
    {"PresetBrowser", &AM_View_PresetBrowser::create, sizeof(AM_View_PresetBrowser)},
    {"MultiStage", &AM_View_MultiStage::create, sizeof(AM_View_MultiStage)},
    {"SegmentEnvelope", &AM_View_SegmentEnvelope::create, sizeof(AM_View_SegmentEnvelope)},
    {"SnapshotDial", &AM_View_SnapshotDial::create, sizeof(AM_View_SnapshotDial)},
    {"RadiusDial", &AM_View_RadiusDial::create, sizeof(AM_View_RadiusDial)},
    {"GSwitch", &AM_View_GSwitch::create, sizeof(AM_View_GSwitch)},
    {"ControlLink", &AM_View_ControlLink::create, sizeof(AM_View_ControlLink)},
    {"MultiPoint", &AM_View_Multipoint::create, sizeof(AM_View_Multipoint)},
    {"MultiOrder", &AM_View_MultiOrder::create, sizeof(AM_View_MultiOrder)},
    {"LayerSelector", &AM_View_LayerSelector::create, sizeof(AM_View_LayerSelector)},
    {"Grid", &AM_View_Grid::create, sizeof(AM_View_Grid)},
    {"RangeSlider", &AM_View_RangeSlider::create, sizeof(AM_View_RangeSlider)},
    {"Palette", &AM_View_Palette::create, sizeof(AM_View_Palette)},
    {"SplineWave", &AM_SplineWaveEditor::create, sizeof(AM_SplineWaveEditor)},
    {"UnoSplineWave", &AM_UnorderedSplineEditor::create, sizeof(AM_UnorderedSplineEditor)},
    {"TextInput", &AM_View_TextInput::create, sizeof(AM_View_TextInput)},
    {"Header", &AM_View_Header::createControl, sizeof(AM_View_Header)},
    {"ValueDisplay", &AM_View_ValueDisplay::create, sizeof(AM_View_ValueDisplay)},
    {"Wire Out", &AM_View_WireOut::create, sizeof(AM_View_WireOut)},
    {"Wire In", &AM_View_WireIn::create, sizeof(AM_View_WireIn)},
    {"PresetTagger", &AM_View_PresetTagger::create, sizeof(AM_View_PresetTagger)},
    {"Rack", &AM_View_Rack::create, sizeof(AM_View_Rack)},
    {"NodeView", &AM_View_NodeView::create, sizeof(AM_View_NodeView)},
    {"TreeGraph", &AM_View_TreeGraph::create, sizeof(AM_View_TreeGraph)},
    {"GraphicControl", &AM_ViewGraphicControl::create, sizeof(AM_ViewGraphicControl)},
    {"TagFilter", &AM_View_TagFilter::create, sizeof(AM_View_TagFilter)},
    {"CompositeView", &AM_View_CompositeView::create, sizeof(AM_View_CompositeView)},
    {"ColourView", &AM_View_ColourView::create, sizeof(AM_View_ColourView)},
    {"PresetInspector", &AM_View_PresetInspector::create, sizeof(AM_View_PresetInspector)},
    {"Display", &AM_View_Display::create, sizeof(AM_View_Display)},
    {"WavetableSelector On-Off", &AM_View_WavetableSelector::create, sizeof(AM_View_WavetableSelector)},
};

// Linear search by exact name, where the first match wins, so a second row with the same name
// would have no effect. The result points into the constant table and stays valid; null means that
// the type has no class of its own.
const OwnClass* ownClassOf(const char* name) {
    for (const OwnClass& own : kOwnClasses)
        if (std::strcmp(own.name, name) == 0) return &own;
    return nullptr;
}

// Makes the same choice as makeBuiltIn, so the size registered is that of the class the factory
// will build: "RoundedPane" gives sizeof(AM_View_Pane), a name without an entry gives
// sizeof(AM_View_PlainControl). If one of the two functions changes its rule, the other must
// follow.
int32_t objectSizeOf(const TypeRow& row) {
    const OwnClass* own = ownClassOf(row.name);
    return own != nullptr ? own->size : static_cast<int32_t>(sizeof(AM_View_PlainControl));
}

// One factory function per type, so that a factory identifies its type.
template <std::size_t index> AM_ViewControl* makeBuiltIn(AM_ViewMan* viewMan, const AM_Rect* bounds) {
    // The factory signature has no argument that tells the type, so the row index is compiled in.
    // Index 1 is "Rotary Switch", which leads to AM_View_KnobInt::create; index 3 is
    // "RoundedPane", which leads to AM_View_Pane::createRounded. The lookup runs again at each
    // creation, and `bounds` is passed on as it came.
    if (const OwnClass* own = ownClassOf(kTypes[index].name)) return own->create(viewMan, bounds);
    return makePlain(viewMan, bounds, kTypes[index]);
}

// Gives the sticker's creator the AM_ViewMan parameter of a factory. Having only one type to
// serve, it calls the creator directly and needs no row in kOwnClasses.
AM_ViewControl* makeSticker(AM_ViewMan* viewMan, const AM_Rect* bounds) {
    return AM_View_Sticker::create(viewMan, bounds);
}

// Builds the record by value, with its own copy of the name, so it does not refer back to the row.
AM_View_ControlTypeInfo infoOf(const TypeRow& row, AM_ViewControlFactory factory) {
    AM_View_ControlTypeInfo info;
    // Copies at most one character less than the array holds and fills the rest of that span with
    // zeros. The last byte is not written, so a name that uses the whole span ends properly only
    // if the record's own initialisation zeroed it. The longest name in the tables,
    // "WavetableSelector On-Off", has 24 characters. A longer one would be cut in the record,
    // while the factory would still look up the full name from its row.
    std::strncpy(info.name, row.name, sizeof info.name - 1);
    info.defaultWidth = row.width;
    info.defaultHeight = row.height;
    info.flags = row.flags;
    info.factory = factory;
    return info;
}

// Expands to one registerControlType call per index. The fold over the comma operator evaluates
// its operands from left to right, which is what makes the registration order equal the row order:
// index 0 "Knob" first, then "Rotary Switch", and so on. Inserting a row in the middle shifts
// every later type by one.
template <std::size_t... index>
void registerAll(AM_View_ControlsRegistrar& registrar, std::index_sequence<index...>) {
    (registrar.registerControlType(infoOf(kTypes[index], &makeBuiltIn<index>), objectSizeOf(kTypes[index])),
     ...);
}

} // namespace

void registerBuiltInControlTypes(AM_View_ControlsRegistrar& registrar) {
    // The sequence 0 to kNumBuiltInControlTypes - 1 is passed only for its type, from which
    // registerAll deduces the indices. They have to be compile-time constants because each one is
    // a template argument of makeBuiltIn.
    registerAll(registrar, std::make_index_sequence<kNumBuiltInControlTypes>());
}

// Independent of registerBuiltInControlTypes: it reads nothing that the other sets up, and neither
// calls the other, so a registrar that needs both sets has to be passed to both. The order of the
// two calls decides whether the sticker is registered before or after the built-in types.
void registerProductControlTypes(AM_View_ControlsRegistrar& registrar) {
    // The size is given directly because objectSizeOf would not find "Sticker" in kOwnClasses and
    // would return the size of a plain control.
    registrar.registerControlType(infoOf(kSticker, &makeSticker), sizeof(AM_View_Sticker));
}
