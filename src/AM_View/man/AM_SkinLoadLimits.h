#pragma once

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <vector>

// The kinds of lines a load counts besides CONTROL: the property lines (PROPERTY, GR_PROPERTY, PARAMETER,
// LISTENER), the colour lines (COLOUR, COL_ELEMENT) and the GRAPHIC lines.
enum class AM_SkinLineKind { property, colour, graphic };

// The bounds of one skin load, which a hostile or broken skin would otherwise pass: the scripts being read,
// outermost first (the guard against nesting too deep and against a script including itself), how many
// scripts the load has read, how many controls it has built and how many lines of each other kind it has
// read. Each refusal is logged. [GUI thread]
class AM_SkinLoadLimits {
public:
    // Nested INCLUDE and THEME lines deeper than this are refused.
    static constexpr int32_t kMaxScriptNesting = 8;
    // One script with all it includes reads at most this many script files.
    static constexpr int32_t kMaxScriptsPerLoad = 64;
    // One load builds at most this many controls; the CONTROL lines past it are refused with one log line.
    // A real skin has a few thousand; this many open in about a second and a half on a loaded machine,
    // while the 16 MB a script may hold can list some 230,000, which take longer than the 2 s an editor
    // may take to open.
    static constexpr int32_t kMaxControlsPerLoad = 150000;
    // Lowers that bound, so that a test probes it with a skin of tens of thousands of controls rather than
    // of more than the bound's 150,000, which take minutes under the sanitizers.
    void setMaxControls(int32_t count) { maxControls = std::clamp(count, int32_t{1}, kMaxControlsPerLoad); }

    // Whether the script `key` (its normalised path; `shown` names it in the log) may be read now. The
    // outermost script starts a new load: its counts begin again.
    bool admitScript(const std::filesystem::path& key, const std::filesystem::path& shown);
    // Brackets the reading of an admitted script.
    void enterScript(const std::filesystem::path& key) { loadingScripts.push_back(key); }
    void leaveScript() { loadingScripts.pop_back(); }
    // One load reads at most this many lines of each kind; the lines past it are refused with one log line.
    // The product's skin has about 1,200 property lines, 24 colours and 9 graphics; a 16 MB script of the
    // shortest lines of one kind holds some 400,000 to 600,000.
    static constexpr int32_t kMaxPropertyLinesPerLoad = 500000;
    static constexpr int32_t kMaxColourLinesPerLoad = 20000;
    static constexpr int32_t kMaxGraphicLinesPerLoad = 20000;
    // Lowers the bound of `kind`, so that a test probes it with a small skin.
    void setMaxLines(AM_SkinLineKind kind, int32_t count);
    // Whether one more line of `kind` may be read; the first one refused is logged with its `keyword` and
    // `name` (the object it names).
    bool admitLine(AM_SkinLineKind kind, const char* keyword, const char* name);

    // Whether one more control may be built; the first one refused is logged with its `name`.
    bool admitControl(const char* name);
    // Counts a control built. Reading outside a load counts on from the last one.
    void controlBuilt() { ++controlsRead; }

private:
    std::vector<std::filesystem::path> loadingScripts;
    int32_t nestedScriptsRead = 0;
    int32_t controlsRead = 0;
    int32_t maxControls = kMaxControlsPerLoad;
    struct LineCount {
        int32_t read = 0;
        int32_t max = 0;
    };
    // By AM_SkinLineKind.
    LineCount lines[3] = {
        {0, kMaxPropertyLinesPerLoad}, {0, kMaxColourLinesPerLoad}, {0, kMaxGraphicLinesPerLoad}};
};
