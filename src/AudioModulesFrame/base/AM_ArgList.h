#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <type_traits>

class AM_String;

namespace AM_STD {

// The packed arguments of the framework's printf-like and scanf-like routines. Every argument is stored
// with its type, so a reader can tell a number from a text or a pointer and never reads a value as
// something it is not. Packing happens at compile time from the argument types; an unsupported type is
// a compile error. [any thread] No allocation.
class ArgList {
public:
    static constexpr int kMaxSlots = 100;

    enum class Kind : std::uint8_t {
        Signed,   // integer argument (char, bool and enumerations included)
        Unsigned, // unsigned integer argument
        Double,   // float or double argument
        Text,   // zero-terminated narrow text (const char*, char arrays, std::string, std::filesystem::path)
        Floats, // pointer to floats (four consecutive values for the log's %v and %R)
        WideText,  // pointer to an AM_String
        Pointer,   // any other pointer, printed as its address by the integer conversions
        IntTarget, // scanning: where an int goes
        UnsignedTarget,
        FloatTarget,
        DoubleTarget,
        TextTarget, // scanning: a char buffer and its size in bytes
    };

    struct Slot {
        Kind kind;
        // Bytes of a signed argument: a negative value shown by %u, %x or %X wraps within this width.
        std::uint8_t width;
        union {
            std::int64_t i;
            std::uint64_t u;
            double d;
            const void* pointer; // Text, Floats, WideText, Pointer
            void* target;        // the scan targets
        };
        std::size_t capacity; // TextTarget only

        const char* text() const { return static_cast<const char*>(pointer); }
        const float* floats() const { return static_cast<const float*>(pointer); }
        const AM_String* wide() const { return static_cast<const AM_String*>(pointer); }
    };

    // Value mode: the arguments of a formatting or log call.
    template <class... Args> static ArgList values(const Args&... args) {
        static_assert(sizeof...(Args) <= kMaxSlots, "at most 100 arguments");
        ArgList list;
        (list.addValue(args), ...);
        return list;
    }

    // Pointer mode: the targets of a scanning call. A char array bounds what %s stores; a plain char*
    // counts as a buffer of one byte (room for the terminating zero or one %c character).
    template <class... Args> static ArgList targets(Args&... args) {
        static_assert(sizeof...(Args) <= kMaxSlots, "at most 100 arguments");
        ArgList list;
        (list.addTarget(args), ...);
        return list;
    }

    // The slot at the read index, advancing it; null when every slot has been read.
    const Slot* next() {
        if (readIndex >= slotCount) return nullptr;
        return &slots[readIndex++];
    }
    int count() const { return slotCount; }

private:
    template <class> static constexpr bool kUnsupported = false;

    template <class T> void addValue(const T& value) {
        using U = std::remove_cv_t<T>;
        if constexpr (std::is_array_v<U>)
            addPointer(static_cast<const std::remove_extent_t<U>*>(value));
        else if constexpr (std::is_enum_v<U>)
            addValue(static_cast<std::underlying_type_t<U>>(value));
        else if constexpr (std::is_same_v<U, bool>)
            addSigned(value ? 1 : 0, 4);
        else if constexpr (std::is_integral_v<U> && std::is_signed_v<U>)
            addSigned(static_cast<std::int64_t>(value), sizeof(U));
        else if constexpr (std::is_integral_v<U>)
            add(Kind::Unsigned).u = static_cast<std::uint64_t>(value);
        else if constexpr (std::is_floating_point_v<U>)
            add(Kind::Double).d = static_cast<double>(value);
        else if constexpr (std::is_same_v<U, std::string>)
            add(Kind::Text).pointer = value.c_str();
        else if constexpr (std::is_same_v<U, std::filesystem::path>)
            add(Kind::Text).pointer = value.c_str(); // UTF-8 on this platform
        else if constexpr (std::is_null_pointer_v<U>)
            add(Kind::Pointer).pointer = nullptr;
        else if constexpr (std::is_pointer_v<U>)
            addPointer(value);
        else
            static_assert(
                kUnsupported<T>,
                "log and format arguments: integers, floating point, enumerations, "
                "texts (const char*, char arrays, std::string, std::filesystem::path) and pointers");
    }

    template <class P> void addPointer(const P* pointer) {
        using Pointee = std::remove_cv_t<P>;
        if constexpr (std::is_same_v<Pointee, char>)
            add(Kind::Text).pointer = pointer;
        else if constexpr (std::is_same_v<Pointee, float>)
            add(Kind::Floats).pointer = pointer;
        else if constexpr (std::is_same_v<Pointee, AM_String>)
            add(Kind::WideText).pointer = pointer;
        else if constexpr (std::is_function_v<Pointee>)
            static_assert(kUnsupported<P>, "function pointers cannot be logged");
        else
            add(Kind::Pointer).pointer = pointer;
    }

    template <class T> void addTarget(T& target) {
        using U = std::remove_cv_t<T>;
        if constexpr (std::is_bounded_array_v<U> && std::is_same_v<std::remove_extent_t<U>, char>)
            addTextTarget(target, std::extent_v<U>);
        else if constexpr (std::is_same_v<U, char*>)
            addTextTarget(target, 1);
        else if constexpr (std::is_same_v<U, int*>)
            add(Kind::IntTarget).target = target;
        else if constexpr (std::is_same_v<U, unsigned*>)
            add(Kind::UnsignedTarget).target = target;
        else if constexpr (std::is_same_v<U, float*>)
            add(Kind::FloatTarget).target = target;
        else if constexpr (std::is_same_v<U, double*>)
            add(Kind::DoubleTarget).target = target;
        else if constexpr (std::is_null_pointer_v<U>)
            add(Kind::IntTarget).target = nullptr;
        else
            static_assert(kUnsupported<T>,
                          "scan targets: int*, unsigned*, float*, double*, char arrays, char*");
    }

    void addSigned(std::int64_t value, std::size_t width) {
        Slot& slot = add(Kind::Signed);
        slot.i = value;
        slot.width = static_cast<std::uint8_t>(width < 4 ? 4 : width);
    }
    void addTextTarget(char* target, std::size_t capacity) {
        Slot& slot = add(Kind::TextTarget);
        slot.target = target;
        slot.capacity = capacity;
    }
    Slot& add(Kind kind) {
        Slot& slot = slots[slotCount++];
        slot.kind = kind;
        return slot;
    }

    Slot slots[kMaxSlots];
    int readIndex = 0;
    int slotCount = 0;
};

} // namespace AM_STD
