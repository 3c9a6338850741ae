#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "AudioModulesFrame/params/AM_ParaMan.h"

class AM_AudioMan;

// Which parameter answers each number the host sees, and under which name. By default the numbers follow
// the parameter manager's order of the automatable parameters; the maker's published-parameter file
// "com.<maker>.<product>.publicparams.txt" in the Support folder may fix parameters at other numbers and
// give them other names, one line each:
//   <number>:<module>:<parameter>"<display name>"
// Lines of at most 63 characters; a line without the three fields is skipped, and so are numbers outside
// the table, numbers given twice, unknown and non-automatable parameters (each logged). Numbers the file
// leaves free take the remaining parameters in their default order, so the table is always complete.
//
// Built once per product by the first instance and shared by the later ones; read only afterwards.
// Built on the [set-up thread]; read on [any thread].
class CustomParamTable : public AM_IPublishedParamTable {
public:
    static constexpr std::size_t kNameSize = 24;
    static constexpr int32_t kMaxLineLength = 63;

    // One row per automatable parameter of `engine`, named by its long name, with no number yet.
    explicit CustomParamTable(AM_AudioMan& engine);
    virtual ~CustomParamTable() = default;

    // Reads the published-parameter file of the engine's product, when there is one, and fills the gaps.
    void createCrossReference(AM_AudioMan& engine);
    // The same with the text of such a file (`length` bytes; a zero byte ends it).
    void crossReference(const char* text, std::size_t length, AM_AudioMan& engine);

    int32_t getCount() const { return count; }
    // The ParamID answering published number `published`; 0 (logged) outside the table.
    int32_t getInternalIDFromPublished(int32_t published) override;
    // The display name the file gave published number `published`; null (the parameter keeps its own)
    // otherwise.
    const char* getPublishedName(int32_t published) override;

private:
    struct Entry {
        int32_t published = -1;
        int32_t slot = 0;
        char displayName[kNameSize] = {};
        char moduleAndParameter[kNameSize] = {};
        int32_t paramID = -1;
        bool named = false; // the file gave the display name
    };

    void applyLine(const char* line, int32_t& previous, AM_AudioMan& engine);
    void assign(int32_t number, int32_t slot, int32_t paramID, const char* module, const char* parameter);
    void fillGaps(AM_AudioMan& engine);

    int32_t count = 0;
    int32_t moved = 0;
    std::vector<Entry> entries;
    std::vector<int32_t> publishedToSlot;
    std::vector<int32_t> publishedToParameter;
};
