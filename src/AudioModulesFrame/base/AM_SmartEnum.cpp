/*
 * Each object fills its own list of values, once, and `find` walks that list in order.
 */
#include "AudioModulesFrame/base/AM_SmartEnum.h"

SmartEnum* SmartEnum::find(const std::string& text) {
    for (SmartEnum* value : getValues())
        if (value->getName() == text) return value;
    return nullptr;
}

const std::vector<SmartEnum*>& SmartEnum::getValues() {
    std::call_once(filled, [this] { fillValues(values); });
    return values;
}
