#include <cstdint>
#include <cstring>
#include <memory>
#include <string>

#include "AudioModulesFrame/script/AM_KeyWordMan.h"
#include "AudioModulesFrame/script/AM_PScript.h"
#include "AudioModulesFrame/script/AM_ScriptObjects.h"

namespace {

// A keyword manager that answers every path with a value that remembers what was written, so that the
// object instructions run too.
class AnyPath : public KeyWordMan {
public:
    AMM_ObjectProperty* createObjectAccessor(const char* path) override {
        auto property = std::make_unique<Value>();
        property->valueType = std::strlen(path) % 2 == 0 ? AMM_ObjectProperty::ValueType::Float
                                                         : AMM_ObjectProperty::ValueType::Int;
        return static_cast<AMM_ObjectProperty*>(addKeyword(std::move(property)));
    }

private:
    struct Value : AMM_ObjectProperty {
        std::int32_t getInt() override { return indexValues[0] + indexValues[1]; }
        float getFloat() override { return stored; }
        void setInt(std::int32_t v) override { stored = static_cast<float>(v); }
        void setFloat(float v) override { stored = v; }
        float stored = 0.0f;
    };
};

} // namespace

// The input is a preset's script text: its blocks (split at "?>") are compiled and run one after the
// other by one program, from an exact-size copy so that the sanitizers see every stray read.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size > 1 << 16) return 0;
    const std::string text(reinterpret_cast<const char*>(data), size);
    AnyPath keywords;
    auto program = std::make_unique<AM_PScript>(&keywords);
    std::size_t at = 0;
    int line = 1;
    while (at < text.size()) {
        const std::string rest = text.substr(at);
        const auto copy = std::make_unique<char[]>(rest.size() + 1);
        std::memcpy(copy.get(), rest.c_str(), rest.size() + 1);
        const std::int32_t used = program->compileAndRun(copy.get(), line);
        if (used <= 0) break;
        at += static_cast<std::size_t>(used);
        line = program->scriptLine();
    }
    program->dumpAndFreeVariables();
    return 0;
}
