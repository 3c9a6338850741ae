#include "AM_View/AM_View_Property.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

namespace {

const AM_Name32 kChoices[] = {"Off", "On", "Auto", ""};

// An object with one property of each kind; the text buffer is small so that long values must be cut.
class Target : public iView_PropertyInterface {
public:
    int32_t getPropertyList(AM_View_PropertyInfo* list) override {
        list[0] = {PropertyType::floatValue, "f", nullptr, &number, 0, 0, 0, 0.01f};
        list[1] = {PropertyType::integer, "c", kChoices, &choice, 0, 2, 1, 1};
        list[2] = {PropertyType::integer, "i", nullptr, &integer, 0, 100, 0, 1};
        list[3] = {PropertyType::text, "t", nullptr, text, 0, 0, 0, 0, sizeof(text)};
        list[4] = {PropertyType::boolean, "b", nullptr, &flag, 0, 1, 0, 1};
        return 5;
    }
    float number = 0;
    int32_t choice = 0;
    int32_t integer = 0;
    char text[5] = "";
    bool flag = false;
};

} // namespace

// Setup scripts hand property names and values to the setter as text: the first byte picks the property,
// the rest is the value, copied into an exact-size buffer so the sanitizers see every stray read.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const char names[] = {'f', 'c', 'i', 't', 'b', 'x'};
    const char name[2] = {names[data[0] % sizeof(names)], '\0'};
    const std::string value(reinterpret_cast<const char*>(data + 1), size - 1);
    const auto copy = std::make_unique<char[]>(value.size() + 1);
    std::memcpy(copy.get(), value.c_str(), value.size() + 1);
    auto target = std::make_unique<Target>();
    AM_View_Property::Property_string(target.get(), name, copy.get());
    if (target->text[sizeof(target->text) - 1] != '\0' || target->choice < 0 || target->choice > 2)
        std::abort();
    AM_View_Property::findItemIndex(kChoices, copy.get());
    return 0;
}
