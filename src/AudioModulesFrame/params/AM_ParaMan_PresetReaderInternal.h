// The preset text reader's class, shared by its source files: AM_ParaMan_PresetReader.cpp (the read as a
// whole: meta block, lines, script blocks and the end of the read), AM_ParaMan_PresetCodec.cpp (the
// decoding of the meta texts and of the binary section) and AM_ParaMan_PresetSettings.cpp (one setting line
// and what it changes). Private to the parameter manager: include it from nowhere else.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "AudioModulesFrame/params/AM_ParaMan.h"
#include "AudioModulesFrame/script/AM_PScript.h"

namespace paraman {

inline constexpr int32_t kModeModule = 2;

// The binary chunks after a preset text's section header: each starts with this word and a header of
// kChunkHeaderBytes bytes.
inline constexpr int32_t kChunkMagic = 0x414D6263;
inline constexpr int32_t kChunkHeaderBytes = 16;

// A meta text of a "/*@meta" text is Windows-1252: bytes from 128 become UTF-8; the undefined 0x81, 0x8F,
// 0x90 and 0x9D a blank, 0x8D nothing.
std::string windows1252ToUtf8(const std::string& text);

// Cuts `text` to fewer than `maximum` bytes without splitting a UTF-8 sequence.
void cutBelow(std::string& text, std::size_t maximum);

} // namespace paraman

// One read of setStateInfo.
class AM_ParaMan::SettingReader {
public:
    SettingReader(AM_ParaMan& manager, const char* data, int32_t length, int32_t mode);

    void run();

    int32_t revision() const { return presetRevision; }
    // A script block of this read set parameter `index`.
    void noteScriptSet(int32_t index);
    void setSampleRate(float rate) { sampleRate = rate; }

private:
    enum class Defaults { Undecided, Reset, Keep };

    struct MetaKey {
        MetaText which;
        const char* key;
        std::size_t maximum; // converted texts are cut below this many bytes; 0: not converted
    };
    static constexpr MetaKey kMetaKeys[kNumMetaTexts] = {
        {MetaText::Bank, "Bank:", 128},
        {MetaText::Author, "Author:", 128},
        {MetaText::Description, "Description:", 512},
        {MetaText::Usage, "Usage:", 512},
        {MetaText::Categories, "Categories:", 0},
        {MetaText::Features, "Features:", 0},
        {MetaText::Character, "Character:", 0},
    };

    // One line from `at`: the name before the first '=' and the value after it, blanks dropped outside
    // quotes and comments removed. Empty name and value when the line holds no '='.
    struct Line {
        std::string name;
        std::string value;
        bool hasEquals = false;
    };

    // The meta block (AM_ParaMan_PresetReader.cpp)
    std::pair<std::size_t, std::size_t> findMetaValue(const char* key) const;
    std::size_t readMeta();
    void storeMeta(const std::string (&values)[kNumMetaTexts]);

    // The binary section (AM_ParaMan_PresetCodec.cpp)
    void findChunks(std::size_t body);
    const uint8_t* findBinaryChunk(int32_t index, bool isText, int32_t& size);

    // The lines and script blocks (AM_ParaMan_PresetReader.cpp)
    Line readLine();
    void skipToLineEnd();
    void skipComment();
    bool isSectionMark() const;
    void runScript();
    bool scriptBudgetLeft();
    void skipScript(std::size_t start);
    void skipTo(std::size_t end);

    // One setting line (AM_ParaMan_PresetSettings.cpp)
    void handleLine(const Line& line);
    void readDebugSwitch(const std::string& name, const std::string& value);
    void checkProduct(const std::string& name);
    static int32_t readCount(const std::string& value);
    int32_t ownSource(const std::string& name, bool orWithoutBlanks) const;
    void mapSource(const std::string& fileName);
    void mapVoiceModulator(const std::string& fileName);
    void readDefaults(const std::string& value);
    void markAll(bool marked);
    void readLock(const std::string& value);
    int32_t findParameter(const std::string& module, const std::string& parameter) const;
    void enterModule(const std::string& value);
    void enterSelectedModule(const std::string& value);
    bool isInsideSelected(int32_t moduleIndex) const;
    int32_t findInCurrentModule(const std::string& name);
    void readParameter(const std::string& name, const std::string& value);
    bool readInteger(int32_t index, const ParamInfo& info, const std::string& value, int32_t& result);
    int32_t mapSourceNumber(const ParamInfo& info, int32_t number) const;
    int32_t mapVoiceModulatorNumber(int32_t number) const;
    void readComplex(int32_t index, const ParamInfo& info, const std::string& value);
    bool readReference(const std::string& value, float& number) const;

    // The end of the read (AM_ParaMan_PresetReader.cpp)
    void finish();
    void resetUnnamed();
    void resetComplex(int32_t index, const ParamInfo& info);

    AM_ParaMan& m;
    const int32_t mode;
    const uint32_t skipMask;
    std::string text;
    std::size_t at = 0;
    bool ended = false;
    int32_t lineNumber = 1;
    Defaults defaults = Defaults::Undecided;
    bool keyFound[kNumMetaTexts] = {};
    std::vector<uint8_t> chunks;
    std::vector<std::size_t> dataToSwap; // swapped headers whose data words are not yet swapped
    bool hasSourceMap = false;
    int32_t fileSources = 0;
    int32_t mappedSources = 0;
    std::vector<int32_t> sourceMap;
    int32_t fileVoiceModulators = 0;
    int32_t mappedVoiceModulators = 0;
    std::vector<int32_t> voiceModulatorMap;
    int32_t lastFound = -1;
    int32_t presetRevision = 1;
    int32_t patchVersion = 0;
    float sampleRate = kSetupSampleRate;
    std::vector<bool> setByScript;  // per parameter: a script block of this read set it
    int64_t scriptChains = 0;       // run by all script blocks of this read
    int64_t scriptInstructions = 0; // run by all script blocks of this read
    bool scriptsSkipped = false;
    std::unique_ptr<KeyWordMan> keyWords;
    std::unique_ptr<AM_PScript> script; // after keyWords: destroyed first
};
