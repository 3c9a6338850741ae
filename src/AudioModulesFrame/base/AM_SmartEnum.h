#pragma once

#include <mutex>
#include <string>
#include <utility>
#include <vector>

// A named value of an enumeration class: every value is a global object with a name, and any value can
// list all values of its class in their definition order and find one by name. Subclasses add their own
// data (an NKS key's value type, for example) and append the values of their class in `fillValues`.
//
// The list is filled on first use. Several threads may load presets at once, so the first fill runs once
// under a once-flag; afterwards the list is only read. [any thread]
class SmartEnum {
public:
    explicit SmartEnum(std::string name) : enumName(std::move(name)) {}
    virtual ~SmartEnum() = default;
    SmartEnum(const SmartEnum&) = delete;
    SmartEnum& operator=(const SmartEnum&) = delete;

    // The first value of this class whose name equals `text` exactly (case-sensitive), or null.
    virtual SmartEnum* find(const std::string& text);

    const std::string& getName() const { return enumName; }
    // All values of the class in definition order.
    const std::vector<SmartEnum*>& getValues();

protected:
    // Appends every value of the class to `values`, in their fixed order. Runs once per object.
    virtual void fillValues(std::vector<SmartEnum*>& values) = 0;

private:
    std::string enumName;
    std::vector<SmartEnum*> values;
    std::once_flag filled;
};
