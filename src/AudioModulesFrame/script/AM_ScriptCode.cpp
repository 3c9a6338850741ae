/*
 * Executes compiled script code on a register machine with one float and one int register file,
 * and holds the tables that tie opcodes and built-in function names to their handlers. A handler
 * reads the instruction at the instruction pointer, works on registers A and B, then moves the
 * pointer and returns true, or returns false to end the chain. Jumps set the pointer themselves,
 * and faults stop the machine with the pointer still on the failing instruction. A user function
 * call runs its body from inside its own handler, so script recursion is also native recursion,
 * bounded by a depth limit.
 */
#include "AudioModulesFrame/script/AM_ScriptCode.h"

#include <algorithm>
#include <array>
#include <climits>
#include <cmath>

#include "AudioModulesFrame/base/AM_Debug.h"
#include "AudioModulesFrame/dsp/AM_FastRandom.h"
#include "AudioModulesFrame/script/AM_KeyWordMan.h"
#include "AudioModulesFrame/script/AM_PScript.h"
#include "AudioModulesFrame/script/AM_ScriptObjects.h"

namespace {

// A float as the machine's int: truncated toward zero, clamped to the int range, NaN as 0.
std::int32_t toInt(float x) {
    // NaN has to go first: it fails both range comparisons below and would reach the cast, which
    // is undefined for it.
    if (std::isnan(x)) return 0;
    // The bound is 2^31, which a float holds exactly; INT_MAX itself has no exact float.
    // Everything that passes both tests fits the cast, so 3e9 gives 2147483647 and -2.9 gives -2.
    if (x >= 2147483648.0f) return INT_MAX;
    if (x <= -2147483648.0f) return INT_MIN;
    return static_cast<std::int32_t>(x);
}

// Int arithmetic wraps around, as the machine's registers always have.
std::int32_t wrap(std::int64_t x) {
    // Keeps the low 32 bits of a 64-bit result. INT_MAX + 1 arrives as 2147483648 and leaves as
    // -2147483648. The callers widen one operand first, so the signed arithmetic itself cannot
    // overflow.
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(static_cast<std::uint64_t>(x)));
}

// The operators of the binary and compound rows: `i` on two ints, `f` on two floats. Bit, shift and
// remainder operators work on ints even for float operands.
template <class IntOp> struct OnInts {
    // IntOp is the deriving operator itself, so it only has to supply `i`. Both operands are
    // truncated before the operation: 7.9 mod 3.5 becomes 7 mod 3 and gives 1.0. Results beyond
    // 2^24 in magnitude may be rounded on the way back to float.
    static float f(float a, float b) { return static_cast<float>(IntOp::i(toInt(a), toInt(b))); }
};

struct Multiply {
    // The product of two 32-bit ints fits in 64 bits, so only the wrap loses anything: 65536 *
    // 65536 is 2^32 and gives 0.
    static std::int32_t i(std::int32_t a, std::int32_t b) { return wrap(std::int64_t{a} * b); }
    static float f(float a, float b) { return a * b; }
};
struct Divide {
    // By zero: 0; INT_MIN / -1: INT_MIN, as the wrapped quotient.
    static std::int32_t i(std::int32_t a, std::int32_t b) { return b == 0 ? 0 : wrap(std::int64_t{a} / b); }
    // Unlike the int form, a zero divisor is not caught here: floating-point rules apply, so 1.0 /
    // 0.0 is infinity and 0.0 / 0.0 is NaN.
    static float f(float a, float b) { return a / b; }
};
// The remainder takes the sign of the left operand, as in C++: -7 mod 3 is -1. The 64-bit dividend
// matters for INT_MIN mod -1, which can trap when done in 32 bits.
struct Modulo : OnInts<Modulo> {
    // By zero: 0; INT_MIN mod -1 is 0.
    static std::int32_t i(std::int32_t a, std::int32_t b) { return b == 0 ? 0 : wrap(std::int64_t{a} % b); }
};
struct Add {
    static std::int32_t i(std::int32_t a, std::int32_t b) { return wrap(std::int64_t{a} + b); }
    static float f(float a, float b) { return a + b; }
};
struct Subtract {
    static std::int32_t i(std::int32_t a, std::int32_t b) { return wrap(std::int64_t{a} - b); }
    static float f(float a, float b) { return a - b; }
};
struct ShiftLeft : OnInts<ShiftLeft> {
    // Counts outside 0 to 31 shift everything out.
    static std::int32_t i(std::int32_t a, std::int32_t n) {
        // The count is tested before the shift because C++ leaves shifts by 32 or more, or by
        // negative counts, undefined. Shifting as unsigned lets bits move into the sign: 1 << 31
        // gives INT_MIN.
        return n < 0 || n > 31 ? 0 : static_cast<std::int32_t>(static_cast<std::uint32_t>(a) << n);
    }
};
struct ShiftRight : OnInts<ShiftRight> {
    // Arithmetic shift; counts outside 0 to 31 leave only the sign.
    static std::int32_t i(std::int32_t a, std::int32_t n) {
        // For example, -8 >> 1 is -4, -8 >> 40 is -1 and 8 >> 40 is 0.
        return n < 0 || n > 31 ? (a < 0 ? -1 : 0) : a >> n;
    }
};

// Comparisons and logical operators give 1 or 0 (1.0 or 0.0 in a float register).
template <class Test> struct Truth {
    // Test is the deriving comparison, whose `test` takes either operand type, so a single
    // definition serves ints and floats. With a NaN operand, Less, LessEqual, Greater,
    // GreaterEqual and Equal give 0 and NotEqual gives 1.
    static std::int32_t i(std::int32_t a, std::int32_t b) { return Test::test(a, b) ? 1 : 0; }
    static float f(float a, float b) { return Test::test(a, b) ? 1.0f : 0.0f; }
};
struct Less : Truth<Less> {
    static bool test(auto a, auto b) { return a < b; }
};
struct LessEqual : Truth<LessEqual> {
    static bool test(auto a, auto b) { return a <= b; }
};
struct Greater : Truth<Greater> {
    static bool test(auto a, auto b) { return a > b; }
};
struct GreaterEqual : Truth<GreaterEqual> {
    static bool test(auto a, auto b) { return a >= b; }
};
struct Equal : Truth<Equal> {
    static bool test(auto a, auto b) { return a == b; }
};
struct NotEqual : Truth<NotEqual> {
    static bool test(auto a, auto b) { return a != b; }
};
struct LogicalAnd : Truth<LogicalAnd> {
    // Both operands are already evaluated into registers, so no script code is skipped by this
    // operator. A float NaN differs from 0 and counts as true.
    static bool test(auto a, auto b) { return a != 0 && b != 0; }
};
struct LogicalOr : Truth<LogicalOr> {
    static bool test(auto a, auto b) { return a != 0 || b != 0; }
};
struct BitAnd : OnInts<BitAnd> {
    static std::int32_t i(std::int32_t a, std::int32_t b) { return a & b; }
};
struct BitXor : OnInts<BitXor> {
    static std::int32_t i(std::int32_t a, std::int32_t b) { return a ^ b; }
};
struct BitOr : OnInts<BitOr> {
    static std::int32_t i(std::int32_t a, std::int32_t b) { return a | b; }
};

constexpr float kOneOverLn2 = 1.44269504f;
constexpr float kOneOverLn10 = 0.434294482f;

} // namespace

// The handlers. Each works on the instruction at the instruction pointer, whose registers the chain loop
// has checked against the register files; slots, array indices, objects and jump targets are checked here.
struct AM_PScript::Machine {
    using Script = AM_PScript;

    // The instruction pointer is used unchecked, so it must stand on a real instruction whenever a
    // handler or one of the register accessors below runs.
    static const ScriptInstruction& current(Script& s) { return s.code[static_cast<std::size_t>(s.ip)]; }
    // These four accessors return references into the register files and look the instruction up
    // again on each call. They follow the instruction pointer, so after it moves they name another
    // instruction's registers.
    static float& fA(Script& s) { return s.floatRegisters[current(s).regA]; }
    static float& fB(Script& s) { return s.floatRegisters[current(s).regB]; }
    static std::int32_t& iA(Script& s) { return s.intRegisters[current(s).regA]; }
    static std::int32_t& iB(Script& s) { return s.intRegisters[current(s).regB]; }

    // Handlers call this last, after their final register access, because the accessors depend on
    // the instruction pointer.
    static bool next(Script& s) {
        ++s.ip;
        return true;
    }
    // The message goes to stopMachine together with the instruction pointer, so each text passed
    // here carries one %d for it. The pointer is not advanced. The false result has to be returned
    // by the calling handler at once.
    static bool fault(Script& s, const char* why) {
        s.stopMachine(why, s.ip);
        return false;
    }

    // ---- Control

    static bool endChain(Script&) { return false; }
    static bool nop(Script& s) { return next(s); }
    // The operand is relative to the jump itself, not to the instruction after it: at 10 an
    // operand of -4 leads to 6, and an operand of 1 acts like nop.
    static bool jump(Script& s) {
        // The sum is formed in 64 bits so that a huge operand is seen as out of range instead of
        // overflowing past the test.
        const std::int64_t target = std::int64_t{s.ip} + current(s).operand;
        // A target equal to codeCount is accepted; only one beyond it, or below 0, stops the
        // machine.
        if (target < 0 || target > s.codeCount)
            return fault(s, "ERROR: script jump at %d leaves the code; stopping the machine\n");
        s.ip = static_cast<std::int32_t>(target);
        return true;
    }
    // Branches test an int register only. A float condition has to be moved to one first, and
    // moveIF truncates, so 0.5 would count as false. The target is checked only when the branch is
    // taken.
    static bool branchTrue(Script& s) { return iA(s) != 0 ? jump(s) : next(s); }
    static bool branchFalse(Script& s) { return iA(s) == 0 ? jump(s) : next(s); }

    // ---- Variables

    static bool validScalar(Script& s, int slots) {
        const std::int32_t slot = current(s).operand;
        if (slot >= 0 && slot < slots) return true;
        return fault(s, "ERROR: script instruction %d names a variable slot outside its table; stopping the "
                        "machine\n");
    }
    // One limit serves both kinds, since the float and the int array tables have kArrays entries
    // each.
    static bool validArray(Script& s) { return validScalar(s, kArrays); }

    static bool loadF(Script& s) {
        if (!validScalar(s, kFloatScalars)) return false;
        fA(s) = s.floats[static_cast<std::size_t>(current(s).operand)];
        return next(s);
    }
    static bool loadI(Script& s) {
        if (!validScalar(s, kIntScalars)) return false;
        iA(s) = s.ints[static_cast<std::size_t>(current(s).operand)];
        return next(s);
    }
    static bool storeF(Script& s) {
        if (!validScalar(s, kFloatScalars)) return false;
        s.floats[static_cast<std::size_t>(current(s).operand)] = fA(s);
        return next(s);
    }
    static bool storeI(Script& s) {
        if (!validScalar(s, kIntScalars)) return false;
        s.ints[static_cast<std::size_t>(current(s).operand)] = iA(s);
        return next(s);
    }

    // The element i[B] of an array, or null when the array has no storage or the index is outside it.
    template <class T>
    static T* element(Script& s, const std::array<T*, kArrays>& arrays,
                      const std::array<std::int32_t, kArrays>& sizes) {
        // The slot is not tested here; callers must have passed validArray first.
        const auto slot = static_cast<std::size_t>(current(s).operand);
        const std::int32_t index = iB(s);
        // With a size of 4, indices 0 to 3 are valid and 4 gives null. A bad index is a value the
        // script computed at run time, and callers carry on from it, whereas a bad slot stops the
        // machine.
        if (arrays[slot] == nullptr || index < 0 || index >= sizes[slot]) return nullptr;
        return arrays[slot] + index;
    }
    static bool loadFElement(Script& s) {
        if (!validArray(s)) return false;
        const float* e = element(s, s.floatArrays, s.floatArraySizes);
        // An element that does not exist reads as 0 and the script goes on.
        fA(s) = e != nullptr ? *e : 0.0f;
        return next(s);
    }
    static bool loadIElement(Script& s) {
        if (!validArray(s)) return false;
        // The index in i[B] is read before i[A] is written, so A and B may be the same register.
        const std::int32_t* e = element(s, s.intArrays, s.intArraySizes);
        iA(s) = e != nullptr ? *e : 0;
        return next(s);
    }
    static bool storeFElement(Script& s) {
        if (!validArray(s)) return false;
        // The value comes from f[A] and the index from i[B]. A write to an element that does not
        // exist is dropped and the script goes on.
        if (float* e = element(s, s.floatArrays, s.floatArraySizes)) *e = fA(s);
        return next(s);
    }
    static bool storeIElement(Script& s) {
        if (!validArray(s)) return false;
        if (std::int32_t* e = element(s, s.intArrays, s.intArraySizes)) *e = iA(s);
        return next(s);
    }
    static bool loadFConstant(Script& s) {
        // The operand holds the bit pattern of the float, as makeFloatConstant stored it, not a
        // converted number.
        fA(s) = current(s).constantFloat();
        return next(s);
    }
    static bool loadIConstant(Script& s) {
        iA(s) = current(s).operand;
        return next(s);
    }

    // ---- Objects

    // Copies the index registers into the object's index values; false (machine stopped) when the
    // object is missing or names a register outside the file.
    static bool prepare(Script& s, AMM_ObjectAccessor* object) {
        if (object == nullptr)
            return fault(s, "ERROR: script instruction %d has no object; stopping the machine\n");
        for (int k = 0; k < AMM_ObjectAccessor::kIndexSlots; ++k) {
            const std::uint8_t r = object->indexRegisters[static_cast<std::size_t>(k)];
            // The chain loop checks only the instruction's own registers; these numbers come from
            // the object, so they are checked here.
            if (r >= kRegisters)
                return fault(s, "ERROR: the object of script instruction %d names an index register outside "
                                "the register file; stopping the machine\n");
            // Only the low 16 bits survive, read as signed: 5 stays 5, 40000 becomes -25536 and
            // 70000 becomes 4464.
            object->indexValues[static_cast<std::size_t>(k)] =
                static_cast<std::int16_t>(s.intRegisters[r] & 0xFFFF);
        }
        return true;
    }
    static bool loadFObject(Script& s) {
        // When prepare fails the machine has been stopped and the property is not touched.
        if (!prepare(s, current(s).target.property)) return false;
        fA(s) = current(s).target.property->getFloat();
        return next(s);
    }
    static bool loadIObject(Script& s) {
        if (!prepare(s, current(s).target.property)) return false;
        iA(s) = current(s).target.property->getInt();
        return next(s);
    }
    static bool storeFObject(Script& s) {
        // The indices are put in place first, so the value from f[A] goes to the element the
        // registers name at this moment.
        if (!prepare(s, current(s).target.property)) return false;
        current(s).target.property->setFloat(fA(s));
        return next(s);
    }
    static bool storeIObject(Script& s) {
        if (!prepare(s, current(s).target.property)) return false;
        current(s).target.property->setInt(iA(s));
        return next(s);
    }

    // "f callObj()" and "i callObj()": fills the method's arguments from the float registers from A and
    // the int registers from B, calls it and leaves a float result in f[A], an int result in i[B].
    static bool callObject(Script& s) {
        AMM_ObjectMethod* method = current(s).target.method;
        if (!prepare(s, method)) return false;
        const ScriptInstruction& in = current(s);
        int nf = 0;
        int ni = 0;
        // types[0] is the result letter, so argument k sits in arguments[k - 1]; a 0 letter ends
        // the list early. Float and int registers are counted separately: with types "FFIF", A = 2
        // and B = 5, the arguments are f[2], i[5] and f[3], and the result lands in f[2].
        for (std::size_t k = 1; k < method->types.size() && method->types[k] != 0; ++k) {
            const char letter = method->types[k];
            AMM_ObjectMethod::Argument& argument = method->arguments[k - 1];
            if (letter == 'F') {
                // Each register is checked just before it is read. When the check fails some
                // arguments may be filled already, but the method has not been called.
                if (in.regA + nf >= kRegisters) return argumentsOutside(s);
                argument.f = s.floatRegisters[static_cast<std::size_t>(in.regA + nf++)];
            } else if (letter == 'I' || letter == 'f' || letter == 'i') {
                // The letters 'f' and 'i' are served from the int registers just like 'I'; only a
                // capital 'F' takes a float register.
                if (in.regB + ni >= kRegisters) return argumentsOutside(s);
                argument.i = s.intRegisters[static_cast<std::size_t>(in.regB + ni++)];
            } else {
                // An unknown letter is logged, uses up no register and leaves that argument as it
                // was; the remaining arguments are still filled.
                AM_STD::debugPrintf("ERROR: unknown ObjFunc Attribute '%c' on execution\n", letter);
            }
        }
        AM_STD::debugPrintf("exectuting inst_objectFunc f: %d, i: %d, mode = '%c'\n", nf, ni,
                            method->types[0]);
        // The result letter picks both the call and the register that receives the result, which
        // overwrites the first argument of that type. With a letter other than 'F' or 'I' neither
        // call is made.
        if (method->types[0] == 'F') fA(s) = method->callFloat();
        if (method->types[0] == 'I') iB(s) = method->callInt();
        return next(s);
    }
    static bool argumentsOutside(Script& s) {
        return fault(s,
                     "ERROR: the arguments of the call at %d pass the end of the register file; stopping the "
                     "machine\n");
    }

    // ---- Unary operators and moves

    static bool incrementF(Script& s) {
        // From 16777216.0 (2^24) on, adding 1.0 no longer changes a float, so a float counter
        // sticks there.
        fA(s) += 1.0f;
        return next(s);
    }
    static bool incrementI(Script& s) {
        // Goes through Add so that INT_MAX wraps to INT_MIN instead of overflowing.
        iA(s) = Add::i(iA(s), 1);
        return next(s);
    }
    static bool decrementF(Script& s) {
        fA(s) -= 1.0f;
        return next(s);
    }
    static bool decrementI(Script& s) {
        iA(s) = Subtract::i(iA(s), 1);
        return next(s);
    }
    static bool negateF(Script& s) {
        fA(s) = -fA(s);
        return next(s);
    }
    static bool negateI(Script& s) {
        // Computed as 0 - x with wrapping, so INT_MIN, which has no positive counterpart, stays
        // INT_MIN.
        iA(s) = Subtract::i(0, iA(s));
        return next(s);
    }
    // The float form gives the value's truth (0.0 for 0.0, else 1.0); unlike the int form it does not
    // invert. Presets rely on it.
    static bool notF(Script& s) {
        // Negative zero compares equal to 0.0 and gives 0.0, while NaN does not and gives 1.0.
        fA(s) = fA(s) == 0.0f ? 0.0f : 1.0f;
        return next(s);
    }
    static bool notI(Script& s) {
        iA(s) = iA(s) == 0 ? 1 : 0;
        return next(s);
    }
    static bool complementF(Script& s) {
        // The value is truncated first: 2.7 becomes 2, its complement is -3, and -3.0 is stored.
        fA(s) = static_cast<float>(~toInt(fA(s)));
        return next(s);
    }
    static bool complementI(Script& s) {
        iA(s) = ~iA(s);
        return next(s);
    }
    static bool moveFF(Script& s) {
        fA(s) = fB(s);
        return next(s);
    }
    static bool moveII(Script& s) {
        iA(s) = iB(s);
        return next(s);
    }
    static bool moveFI(Script& s) {
        // Ints beyond 2^24 in magnitude may be rounded: 16777217 becomes 16777216.0.
        fA(s) = static_cast<float>(iB(s));
        return next(s);
    }
    static bool moveIF(Script& s) {
        // Truncates toward zero, so 2.9 gives 2 and -2.9 gives -2; values outside the int range
        // are clamped by toInt.
        iA(s) = toInt(fB(s));
        return next(s);
    }

    // A = A op B in the four type variants; the left operand's type decides.
    template <class Op> struct Binary {
        static bool ff(Script& s) {
            fA(s) = Op::f(fA(s), fB(s));
            return next(s);
        }
        static bool ii(Script& s) {
            iA(s) = Op::i(iA(s), iB(s));
            return next(s);
        }
        static bool fi(Script& s) {
            fA(s) = Op::f(fA(s), static_cast<float>(iB(s)));
            return next(s);
        }
        static bool iF(Script& s) {
            iA(s) = Op::i(iA(s), toInt(fB(s)));
            return next(s);
        }
    };

    // ---- User functions

    static bool callUser(Script& s);

    // ---- Built-in functions

    static bool argumentsFit(Script& s, int floatArguments, int intArguments) {
        const ScriptInstruction& in = current(s);
        if (in.regA + floatArguments <= kRegisters && in.regB + intArguments <= kRegisters) return true;
        return argumentsOutside(s);
    }
    // The function is a template argument, so each built-in gets a handler of its own with the
    // common handler signature. Argument and result share f[A], so no further register needs
    // checking.
    template <float (*F)(float)> static bool unary(Script& s) {
        fA(s) = F(fA(s));
        return next(s);
    }
    // Takes its arguments from f[A] and f[A + 1] and leaves the result in f[A]; f[A + 1] keeps its
    // value.
    template <float (*F)(float, float)> static bool binary(Script& s) {
        if (!argumentsFit(s, 2, 0)) return false;
        float* f = &fA(s);
        f[0] = F(f[0], f[1]);
        return next(s);
    }
    // The std:: prefix in these wrappers is needed: inside Machine a plain call such as abs(x)
    // would find the wrapper itself and recurse.
    static float abs(float x) { return std::fabs(x); }
    static float atan(float x) { return std::atan(x); }
    static float cos(float x) { return std::cos(x); }
    static float sin(float x) { return std::sin(x); }
    static float tan(float x) { return std::tan(x); }
    static float tanh(float x) { return std::tanh(x); }
    // Zero gives minus infinity and a negative argument gives NaN; log2 and log10 inherit this,
    // since they only scale the natural logarithm.
    static float ln(float x) { return std::log(x); }
    static float log2(float x) { return std::log(x) * kOneOverLn2; }
    static float log10(float x) { return std::log(x) * kOneOverLn10; }
    static float pow2(float x) { return std::exp2(x); }
    // Negative input is raised to 0 first, so sqrt(-4) is 0 rather than NaN. A NaN argument passes
    // through.
    static float sqrt(float x) { return std::sqrt(std::max(x, 0.0f)); }
    static float pow(float x, float y) { return std::pow(x, y); }
    static float max(float a, float b) { return std::max(a, b); }
    static float min(float a, float b) { return std::min(a, b); }
    // x limited to -r ... r: first min(x, r), then max(-r, that).
    static float clamp(float x, float r) { return std::max(-r, std::min(x, r)); }
    static float rand(float lo, float hi) { return fastRandomFloat(lo, hi); }
    // Shows how mixed arguments are laid out: floats are packed from f[A] and ints from i[B], each
    // in order of appearance, so the fourth argument is i[B + 1]. Nothing is written, so the first
    // argument is left in f[A] as the result.
    static bool paramTest(Script& s) {
        if (!argumentsFit(s, 3, 3)) return false;
        const float* f = &fA(s);
        const std::int32_t* i = &iB(s);
        AM_STD::debugPrintf("paramTest( %.2f, %d, %.2f, %d, %d, %.2f )\n", f[0], i[0], f[1], i[1], i[2],
                            f[2]);
        return next(s);
    }
};

namespace {

using M = AM_PScript::Machine;

// Indexed by opcode. Each two-operand operator fills four rows in a row, in the order ff, ii, fi,
// iF, so "i*f" is 41 + 3 = 44. Compound rows use the same handlers as the plain operators, and
// prefix and postfix steps share theirs too: the handlers change only a register, and the rows
// differ in their other columns. Rows with endChain just end the chain when executed.
constexpr std::array<ScriptOpcode, ScriptOp::kCount> kOpcodes = {{
    {0, ScriptOpKind::ReadsValue, false, 2, &M::endChain, "end of line"},
    {1, ScriptOpKind::None, false, 2, &M::endChain, "stop"},
    {2, ScriptOpKind::None, false, 2, &M::nop, "nop"},
    {3, ScriptOpKind::None, false, 2, &M::jump, "Jump"},
    {4, ScriptOpKind::None, false, 2, &M::jump, "branch"},
    {5, ScriptOpKind::None, false, 2, &M::branchTrue, "branch equal/true"},
    {6, ScriptOpKind::None, false, 2, &M::branchFalse, "branch not equal/false"},
    {7, ScriptOpKind::None, false, 2, &M::callUser, "JSR"},
    {8, ScriptOpKind::None, false, 2, &M::endChain, "RTS"},
    {9, ScriptOpKind::ReadsValue, false, 3, &M::loadF, "Load f"},
    {10, ScriptOpKind::ReadsValue, false, 3, &M::loadI, "Load I"},
    {11, ScriptOpKind::ReadsValue, false, 3, &M::loadFElement, "Load f[i]"},
    {12, ScriptOpKind::ReadsValue, false, 3, &M::loadIElement, "Load i[i]"},
    {13, ScriptOpKind::ReadsValue, false, 3, &M::loadFConstant, "Load #f"},
    {14, ScriptOpKind::ReadsValue, false, 3, &M::loadIConstant, "Load #i"},
    {15, ScriptOpKind::ReadsValue, false, 3, &M::loadFObject, "Load Obj f"},
    {16, ScriptOpKind::ReadsValue, false, 3, &M::loadIObject, "Load Obj I"},
    {17, ScriptOpKind::Assignment, false, 3, &M::storeF, "Store f"},
    {18, ScriptOpKind::Assignment, false, 3, &M::storeI, "Store i"},
    {19, ScriptOpKind::Assignment, false, 3, &M::storeFElement, "Store f[i]"},
    {20, ScriptOpKind::Assignment, false, 3, &M::storeIElement, "Store i[i]"},
    {21, ScriptOpKind::Assignment, false, 3, &M::storeFObject, "Store Obj f"},
    {22, ScriptOpKind::Assignment, false, 3, &M::storeIObject, "Store Obj i"},
    {23, ScriptOpKind::ReadsValue, false, 13, &M::endChain, "ix->ix(result)"},
    {24, ScriptOpKind::ReadsValue, false, 13, &M::endChain, "ix->ix(result(ix))"},
    {25, ScriptOpKind::IncrementOrDecrement, false, 4, &M::incrementF, "++f"},
    {26, ScriptOpKind::IncrementOrDecrement, false, 4, &M::incrementI, "++i"},
    {27, ScriptOpKind::IncrementOrDecrement, false, 4, &M::decrementF, "--f"},
    {28, ScriptOpKind::IncrementOrDecrement, false, 4, &M::decrementI, "--i"},
    {29, ScriptOpKind::ReadsValue, false, 4, &M::negateF, "-f"},
    {30, ScriptOpKind::ReadsValue, false, 4, &M::negateI, "-i"},
    {31, ScriptOpKind::ReadsValue, false, 4, &M::notF, "!f"},
    {32, ScriptOpKind::ReadsValue, false, 4, &M::notI, "!i"},
    {33, ScriptOpKind::ReadsValue, false, 4, &M::complementF, "~f"},
    {34, ScriptOpKind::ReadsValue, false, 4, &M::complementI, "~i"},
    {35, ScriptOpKind::None, false, 2, &M::endChain, "&f[0]->ix"},
    {36, ScriptOpKind::None, false, 2, &M::endChain, "&i[0]->ix"},
    {37, ScriptOpKind::None, false, 2, &M::moveFF, "f<-f"},
    {38, ScriptOpKind::None, false, 2, &M::moveII, "i<-i"},
    {39, ScriptOpKind::None, false, 2, &M::moveFI, "f<-i"},
    {40, ScriptOpKind::None, false, 2, &M::moveIF, "i<-f"},
    {41, ScriptOpKind::ReadsValue, true, 5, &M::Binary<Multiply>::ff, "f*f"},
    {42, ScriptOpKind::ReadsValue, true, 5, &M::Binary<Multiply>::ii, "i*i"},
    {43, ScriptOpKind::ReadsValue, true, 5, &M::Binary<Multiply>::fi, "f*i"},
    {44, ScriptOpKind::ReadsValue, true, 5, &M::Binary<Multiply>::iF, "i*f"},
    {45, ScriptOpKind::ReadsValue, true, 5, &M::Binary<Divide>::ff, "f/f"},
    {46, ScriptOpKind::ReadsValue, true, 5, &M::Binary<Divide>::ii, "i/i"},
    {47, ScriptOpKind::ReadsValue, true, 5, &M::Binary<Divide>::fi, "f/i"},
    {48, ScriptOpKind::ReadsValue, true, 5, &M::Binary<Divide>::iF, "i/f"},
    {49, ScriptOpKind::ReadsValue, true, 5, &M::Binary<Modulo>::ff, "f mod f"},
    {50, ScriptOpKind::ReadsValue, true, 5, &M::Binary<Modulo>::ii, "i mod i"},
    {51, ScriptOpKind::ReadsValue, true, 5, &M::Binary<Modulo>::fi, "f mod i"},
    {52, ScriptOpKind::ReadsValue, true, 5, &M::Binary<Modulo>::iF, "i mod f"},
    {53, ScriptOpKind::ReadsValue, true, 6, &M::Binary<Add>::ff, "f+f"},
    {54, ScriptOpKind::ReadsValue, true, 6, &M::Binary<Add>::ii, "i+i"},
    {55, ScriptOpKind::ReadsValue, true, 6, &M::Binary<Add>::fi, "f+i"},
    {56, ScriptOpKind::ReadsValue, true, 6, &M::Binary<Add>::iF, "i+f"},
    {57, ScriptOpKind::ReadsValue, true, 6, &M::Binary<Subtract>::ff, "f-f"},
    {58, ScriptOpKind::ReadsValue, true, 6, &M::Binary<Subtract>::ii, "i-i"},
    {59, ScriptOpKind::ReadsValue, true, 6, &M::Binary<Subtract>::fi, "f-i"},
    {60, ScriptOpKind::ReadsValue, true, 6, &M::Binary<Subtract>::iF, "i-f"},
    {61, ScriptOpKind::ReadsValue, true, 7, &M::Binary<ShiftLeft>::ff, "f << f"},
    {62, ScriptOpKind::ReadsValue, true, 7, &M::Binary<ShiftLeft>::ii, "i << i"},
    {63, ScriptOpKind::ReadsValue, true, 7, &M::Binary<ShiftLeft>::fi, "f << i"},
    {64, ScriptOpKind::ReadsValue, true, 7, &M::Binary<ShiftLeft>::iF, "i << f"},
    {65, ScriptOpKind::ReadsValue, true, 7, &M::Binary<ShiftRight>::ff, "f >> f"},
    {66, ScriptOpKind::ReadsValue, true, 7, &M::Binary<ShiftRight>::ii, "i >> i"},
    {67, ScriptOpKind::ReadsValue, true, 7, &M::Binary<ShiftRight>::fi, "f >> i"},
    {68, ScriptOpKind::ReadsValue, true, 7, &M::Binary<ShiftRight>::iF, "i >> f"},
    {69, ScriptOpKind::ReadsValue, true, 8, &M::Binary<Less>::ff, "f < f"},
    {70, ScriptOpKind::ReadsValue, true, 8, &M::Binary<Less>::ii, "i < i"},
    {71, ScriptOpKind::ReadsValue, true, 8, &M::Binary<Less>::fi, "f < i"},
    {72, ScriptOpKind::ReadsValue, true, 8, &M::Binary<Less>::iF, "i < f"},
    {73, ScriptOpKind::ReadsValue, true, 8, &M::Binary<LessEqual>::ff, "f <= f"},
    {74, ScriptOpKind::ReadsValue, true, 8, &M::Binary<LessEqual>::ii, "i <= i"},
    {75, ScriptOpKind::ReadsValue, true, 8, &M::Binary<LessEqual>::fi, "f <= i"},
    {76, ScriptOpKind::ReadsValue, true, 8, &M::Binary<LessEqual>::iF, "i <= f"},
    {77, ScriptOpKind::ReadsValue, true, 8, &M::Binary<Greater>::ff, "f > f"},
    {78, ScriptOpKind::ReadsValue, true, 8, &M::Binary<Greater>::ii, "i > i"},
    {79, ScriptOpKind::ReadsValue, true, 8, &M::Binary<Greater>::fi, "f > i"},
    {80, ScriptOpKind::ReadsValue, true, 8, &M::Binary<Greater>::iF, "i > f"},
    {81, ScriptOpKind::ReadsValue, true, 8, &M::Binary<GreaterEqual>::ff, "f >= f"},
    {82, ScriptOpKind::ReadsValue, true, 8, &M::Binary<GreaterEqual>::ii, "i >= i"},
    {83, ScriptOpKind::ReadsValue, true, 8, &M::Binary<GreaterEqual>::fi, "f >= i"},
    {84, ScriptOpKind::ReadsValue, true, 8, &M::Binary<GreaterEqual>::iF, "i >= f"},
    {85, ScriptOpKind::ReadsValue, true, 8, &M::Binary<Equal>::ff, "f == f"},
    {86, ScriptOpKind::ReadsValue, true, 8, &M::Binary<Equal>::ii, "i == i"},
    {87, ScriptOpKind::ReadsValue, true, 8, &M::Binary<Equal>::fi, "f == i"},
    {88, ScriptOpKind::ReadsValue, true, 8, &M::Binary<Equal>::iF, "i == f"},
    {89, ScriptOpKind::ReadsValue, true, 8, &M::Binary<NotEqual>::ff, "f != f"},
    {90, ScriptOpKind::ReadsValue, true, 8, &M::Binary<NotEqual>::ii, "i != i"},
    {91, ScriptOpKind::ReadsValue, true, 8, &M::Binary<NotEqual>::fi, "f != i"},
    {92, ScriptOpKind::ReadsValue, true, 8, &M::Binary<NotEqual>::iF, "i != f"},
    {93, ScriptOpKind::ReadsValue, true, 9, &M::Binary<BitAnd>::ff, "f & f"},
    {94, ScriptOpKind::ReadsValue, true, 9, &M::Binary<BitAnd>::ii, "i & i"},
    {95, ScriptOpKind::ReadsValue, true, 9, &M::Binary<BitAnd>::fi, "f & i"},
    {96, ScriptOpKind::ReadsValue, true, 9, &M::Binary<BitAnd>::iF, "i & f"},
    {97, ScriptOpKind::ReadsValue, true, 9, &M::Binary<BitXor>::ff, "f ^ f"},
    {98, ScriptOpKind::ReadsValue, true, 9, &M::Binary<BitXor>::ii, "i ^ i"},
    {99, ScriptOpKind::ReadsValue, true, 9, &M::Binary<BitXor>::fi, "f ^ i"},
    {100, ScriptOpKind::ReadsValue, true, 9, &M::Binary<BitXor>::iF, "i ^ f"},
    {101, ScriptOpKind::ReadsValue, true, 9, &M::Binary<BitOr>::ff, "f | f"},
    {102, ScriptOpKind::ReadsValue, true, 9, &M::Binary<BitOr>::ii, "i | i"},
    {103, ScriptOpKind::ReadsValue, true, 9, &M::Binary<BitOr>::fi, "f | i"},
    {104, ScriptOpKind::ReadsValue, true, 9, &M::Binary<BitOr>::iF, "i | f"},
    {105, ScriptOpKind::ReadsValue, true, 10, &M::Binary<LogicalAnd>::ff, "f && f"},
    {106, ScriptOpKind::ReadsValue, true, 10, &M::Binary<LogicalAnd>::ii, "i && i"},
    {107, ScriptOpKind::ReadsValue, true, 10, &M::Binary<LogicalAnd>::fi, "f && i"},
    {108, ScriptOpKind::ReadsValue, true, 10, &M::Binary<LogicalAnd>::iF, "i && f"},
    {109, ScriptOpKind::ReadsValue, true, 10, &M::Binary<LogicalOr>::ff, "f || f"},
    {110, ScriptOpKind::ReadsValue, true, 10, &M::Binary<LogicalOr>::ii, "i || i"},
    {111, ScriptOpKind::ReadsValue, true, 10, &M::Binary<LogicalOr>::fi, "f || i"},
    {112, ScriptOpKind::ReadsValue, true, 10, &M::Binary<LogicalOr>::iF, "i || f"},
    {113, ScriptOpKind::ReadsValue, true, 11, &M::endChain, "f ? f"},
    {114, ScriptOpKind::ReadsValue, true, 11, &M::endChain, "i ? i"},
    {115, ScriptOpKind::ReadsValue, true, 11, &M::endChain, "f ? i"},
    {116, ScriptOpKind::ReadsValue, true, 11, &M::endChain, "i ? f"},
    {117, ScriptOpKind::ReadsValue, true, 11, &M::endChain, "f : f"},
    {118, ScriptOpKind::ReadsValue, true, 11, &M::endChain, "i : i"},
    {119, ScriptOpKind::ReadsValue, true, 11, &M::endChain, "f : i"},
    {120, ScriptOpKind::ReadsValue, true, 11, &M::endChain, "i : f"},
    {121, ScriptOpKind::IncrementOrDecrement, false, 1, &M::incrementF, "f ++"},
    {122, ScriptOpKind::IncrementOrDecrement, false, 1, &M::incrementI, "i ++"},
    {123, ScriptOpKind::IncrementOrDecrement, false, 1, &M::decrementF, "f --"},
    {124, ScriptOpKind::IncrementOrDecrement, false, 1, &M::decrementI, "i --"},
    {125, ScriptOpKind::Assignment, true, 12, &M::moveFF, "f = f"},
    {126, ScriptOpKind::Assignment, true, 12, &M::moveII, "i = i"},
    {127, ScriptOpKind::Assignment, true, 12, &M::moveFI, "f = i"},
    {128, ScriptOpKind::Assignment, true, 12, &M::moveIF, "i = f"},
    {129, ScriptOpKind::CompoundAssignment, true, 12, &M::Binary<Add>::ff, "f += f"},
    {130, ScriptOpKind::CompoundAssignment, true, 12, &M::Binary<Add>::ii, "i += i"},
    {131, ScriptOpKind::CompoundAssignment, true, 12, &M::Binary<Add>::fi, "f += i"},
    {132, ScriptOpKind::CompoundAssignment, true, 12, &M::Binary<Add>::iF, "i += f"},
    {133, ScriptOpKind::CompoundAssignment, true, 12, &M::Binary<Subtract>::ff, "f -= f"},
    {134, ScriptOpKind::CompoundAssignment, true, 12, &M::Binary<Subtract>::ii, "i -= i"},
    {135, ScriptOpKind::CompoundAssignment, true, 12, &M::Binary<Subtract>::fi, "f -= i"},
    {136, ScriptOpKind::CompoundAssignment, true, 12, &M::Binary<Subtract>::iF, "i -= f"},
    {137, ScriptOpKind::CompoundAssignment, true, 12, &M::Binary<Multiply>::ff, "f *= f"},
    {138, ScriptOpKind::CompoundAssignment, true, 12, &M::Binary<Multiply>::ii, "i *= i"},
    {139, ScriptOpKind::CompoundAssignment, true, 12, &M::Binary<Multiply>::fi, "f *= i"},
    {140, ScriptOpKind::CompoundAssignment, true, 12, &M::Binary<Multiply>::iF, "i *= f"},
    {141, ScriptOpKind::CompoundAssignment, true, 12, &M::Binary<Divide>::ff, "f /= f"},
    {142, ScriptOpKind::CompoundAssignment, true, 12, &M::Binary<Divide>::ii, "i /= i"},
    {143, ScriptOpKind::CompoundAssignment, true, 12, &M::Binary<Divide>::fi, "f /= i"},
    {144, ScriptOpKind::CompoundAssignment, true, 12, &M::Binary<Divide>::iF, "i /= f"},
    {145, ScriptOpKind::CompoundAssignment, true, 12, &M::Binary<Modulo>::ff, "f mod= f"},
    {146, ScriptOpKind::CompoundAssignment, true, 12, &M::Binary<Modulo>::ii, "i mod= i"},
    {147, ScriptOpKind::CompoundAssignment, true, 12, &M::Binary<Modulo>::fi, "f mod= i"},
    {148, ScriptOpKind::CompoundAssignment, true, 12, &M::Binary<Modulo>::iF, "i mod= f"},
    {149, ScriptOpKind::CompoundAssignment, true, 12, &M::Binary<BitAnd>::ff, "f &= f"},
    {150, ScriptOpKind::CompoundAssignment, true, 12, &M::Binary<BitAnd>::ii, "i &= i"},
    {151, ScriptOpKind::CompoundAssignment, true, 12, &M::Binary<BitAnd>::fi, "f &= i"},
    {152, ScriptOpKind::CompoundAssignment, true, 12, &M::Binary<BitAnd>::iF, "i &= f"},
    {153, ScriptOpKind::CompoundAssignment, true, 12, &M::Binary<BitOr>::ff, "f |= f"},
    {154, ScriptOpKind::CompoundAssignment, true, 12, &M::Binary<BitOr>::ii, "i |= i"},
    {155, ScriptOpKind::CompoundAssignment, true, 12, &M::Binary<BitOr>::fi, "f |= i"},
    {156, ScriptOpKind::CompoundAssignment, true, 12, &M::Binary<BitOr>::iF, "i |= f"},
    {157, ScriptOpKind::CompoundAssignment, true, 12, &M::Binary<BitXor>::ff, "f ^= f"},
    {158, ScriptOpKind::CompoundAssignment, true, 12, &M::Binary<BitXor>::ii, "i ^= i"},
    {159, ScriptOpKind::CompoundAssignment, true, 12, &M::Binary<BitXor>::fi, "f ^= i"},
    {160, ScriptOpKind::CompoundAssignment, true, 12, &M::Binary<BitXor>::iF, "i ^= f"},
    {161, ScriptOpKind::CompoundAssignment, true, 12, &M::Binary<ShiftLeft>::ff, "f <<= f"},
    {162, ScriptOpKind::CompoundAssignment, true, 12, &M::Binary<ShiftLeft>::ii, "i <<= i"},
    {163, ScriptOpKind::CompoundAssignment, true, 12, &M::Binary<ShiftLeft>::fi, "f <<= i"},
    {164, ScriptOpKind::CompoundAssignment, true, 12, &M::Binary<ShiftLeft>::iF, "i <<= f"},
    {165, ScriptOpKind::CompoundAssignment, true, 12, &M::Binary<ShiftRight>::ff, "f >>= f"},
    {166, ScriptOpKind::CompoundAssignment, true, 12, &M::Binary<ShiftRight>::ii, "i >>= i"},
    {167, ScriptOpKind::CompoundAssignment, true, 12, &M::Binary<ShiftRight>::fi, "f >>= i"},
    {168, ScriptOpKind::CompoundAssignment, true, 12, &M::Binary<ShiftRight>::iF, "i >>= f"},
    {169, ScriptOpKind::ReadsValue, false, 3, &M::endChain, "f()"},
    {170, ScriptOpKind::ReadsValue, false, 3, &M::endChain, "i()"},
    {171, ScriptOpKind::ReadsValue, false, 3, &M::callObject, "f callObj()"},
    {172, ScriptOpKind::ReadsValue, false, 3, &M::callObject, "i callObj()"},
    {173, ScriptOpKind::None, false, 0, &M::endChain, "done"},
}};

// The signature string starts with the result letter, followed by one letter per argument, and the
// number after it is the string's length. The signature must agree with what the handler reads:
// "FF" for unary, "FFF" for binary. paramTest has seven letters, for its result and six arguments.
constexpr std::array<ScriptFunction, 17> kBuiltins = {{
    {"abs", "FF", 2, &M::unary<&M::abs>, nullptr},
    {"atan", "FF", 2, &M::unary<&M::atan>, nullptr},
    {"cos", "FF", 2, &M::unary<&M::cos>, nullptr},
    {"clamp", "FFF", 3, &M::binary<&M::clamp>, nullptr},
    {"ln", "FF", 2, &M::unary<&M::ln>, nullptr},
    {"log2", "FF", 2, &M::unary<&M::log2>, nullptr},
    {"log10", "FF", 2, &M::unary<&M::log10>, nullptr},
    {"max", "FFF", 3, &M::binary<&M::max>, nullptr},
    {"min", "FFF", 3, &M::binary<&M::min>, nullptr},
    {"pow", "FFF", 3, &M::binary<&M::pow>, nullptr},
    {"pow2", "FF", 2, &M::unary<&M::pow2>, nullptr},
    {"rand", "FFF", 3, &M::binary<&M::rand>, nullptr},
    {"sin", "FF", 2, &M::unary<&M::sin>, nullptr},
    {"sqrt", "FF", 2, &M::unary<&M::sqrt>, nullptr},
    {"tan", "FF", 2, &M::unary<&M::tan>, nullptr},
    {"tanh", "FF", 2, &M::unary<&M::tanh>, nullptr},
    {"paramTest", "FFIFIIF", 7, &M::paramTest, nullptr},
}};

// Evaluated at compile time. A row inserted, swapped or misnumbered breaks the build, where
// otherwise each later lookup would pick the wrong handler.
constexpr bool rowsInOpcodeOrder() {
    for (std::size_t k = 0; k < kOpcodes.size(); ++k)
        if (kOpcodes[k].opcode != static_cast<int>(k)) return false;
    return true;
}
static_assert(rowsInOpcodeOrder(), "the opcode table is indexed by opcode");

} // namespace

// The span refers to a constant table with static storage, so it stays valid for the whole run of
// the program.
std::span<const ScriptOpcode> scriptOpcodes() {
    return kOpcodes;
}

std::span<const ScriptFunction> scriptBuiltins() {
    return kBuiltins;
}

// The same handler as in the "JSR" row. It needs an instruction whose target holds the function's
// symbol; with a null symbol it stops the machine.
ScriptHandler scriptCallHandler() {
    return &M::callUser;
}

// Takes no target, so instructions that work on an object or call a function need theirs set
// afterwards. Opcode and registers are cut to 8 bits, so callers have to pass registers from 0 to
// 255: 256 would silently become 0.
ScriptInstruction ScriptInstruction::make(std::uint8_t kind, int opcode, int regA, int regB,
                                          std::int32_t operand) {
    ScriptInstruction in{};
    in.kind = kind;
    in.opcode = static_cast<std::uint8_t>(opcode);
    in.regA = static_cast<std::uint8_t>(regA);
    in.regB = static_cast<std::uint8_t>(regB);
    in.operand = operand;
    // The range test uses the full int, not the stored byte: opcode 256 gets a null handler even
    // though its byte is 0. A handler can only be looked up for numbers inside the table.
    in.handler = opcode >= 0 && opcode < ScriptOp::kCount ? kOpcodes[static_cast<std::size_t>(opcode)].handler
                                                          : nullptr;
    return in;
}

ScriptInstruction ScriptInstruction::makeFloatConstant(int regA, float value) {
    // The bits are kept unchanged in the operand: 1.0 is stored as 1065353216 (0x3F800000).
    // Register B is unused and set to 0.
    return make(ScriptKind::kFloatConstant, ScriptOp::kLoadFConstant, regA, 0,
                std::bit_cast<std::int32_t>(value));
}

// "JSR": runs a user function. Register A is the first float argument register, B the first int one. The
// caller's registers below them and the parameters' values are saved and put back after the body, so a
// parameter behaves as a local and recursion keeps the caller's values; the result lands in f[A] or i[B].
bool AM_PScript::Machine::callUser(Script& s) {
    const ScriptInstruction& in = current(s);
    const AM_Symbol* function = in.target.symbol;
    if (function == nullptr)
        return fault(s, "ERROR: script call at %d has no function; stopping the machine\n");
    // Each nested call keeps its saved registers and parameters on the native stack, so unbounded
    // script recursion would exhaust it.
    if (s.callDepth >= kMaxCallDepth)
        return fault(s, "ERROR: script function calls nested too deep at %d; stopping the machine\n");
    // Running the body moves the instruction pointer, after which current(s) no longer names this
    // call. The position and both registers are therefore copied now.
    const std::int32_t callAt = s.ip;
    const int regA = in.regA;
    const int regB = in.regB;
    // The count includes the result letter, so a count of 3 means two parameters, at k = 1 and 2.
    // Clamping keeps the indices into types and parameterSlots bounded whatever the symbol holds;
    // a negative count becomes 0.
    const int letters = std::clamp(function->count, 0, AM_Symbol::kTypeLetters - 1);

    int floatArguments = 0;
    int intArguments = 0;
    // A first pass that only counts, so that a call whose arguments do not fit is refused before
    // any variable changes. Its conditions must stay the same as in the two loops below, or
    // counted, filled and restored parameters would no longer match.
    for (int k = 1; k < letters; ++k) {
        const char letter = function->types[static_cast<std::size_t>(k)];
        const std::int32_t slot = function->parameterSlots[static_cast<std::size_t>(k - 1)];
        if (letter == 'F' && slot >= 0 && slot < kFloatScalars)
            ++floatArguments;
        else if (letter == 'I' && slot >= 0 && slot < kIntScalars)
            ++intArguments;
    }
    if (!argumentsFit(s, floatArguments, intArguments)) return false;

    std::array<float, kRegisters> savedFloats;
    std::array<std::int32_t, kRegisters> savedInts;
    // Only registers below A and B are saved: with A = 2 these are f[0] and f[1]. The rest of the
    // two arrays stays uninitialized and must not be read. Registers from A and B upward hold the
    // arguments and are not preserved across the call.
    std::copy_n(s.floatRegisters.begin(), regA, savedFloats.begin());
    std::copy_n(s.intRegisters.begin(), regB, savedInts.begin());

    // Indexed by letter position, so entry 0 is unused. Floats are kept as bit patterns, which
    // lets one int array hold both types and restores each value exactly.
    std::array<std::int32_t, AM_Symbol::kTypeLetters> savedParameters{};
    int nf = 0;
    int ni = 0;
    for (int k = 1; k < letters; ++k) {
        const char letter = function->types[static_cast<std::size_t>(k)];
        const std::int32_t slot = function->parameterSlots[static_cast<std::size_t>(k - 1)];
        auto& saved = savedParameters[static_cast<std::size_t>(k)];
        if (letter == 'F' && slot >= 0 && slot < kFloatScalars) {
            // The old value is saved before the argument overwrites it. In a recursive call the
            // old value is the outer call's parameter, which is how it survives the inner call.
            float& variable = s.floats[static_cast<std::size_t>(slot)];
            saved = std::bit_cast<std::int32_t>(variable);
            variable = s.floatRegisters[static_cast<std::size_t>(regA + nf++)];
        } else if (letter == 'I' && slot >= 0 && slot < kIntScalars) {
            std::int32_t& variable = s.ints[static_cast<std::size_t>(slot)];
            saved = variable;
            variable = s.intRegisters[static_cast<std::size_t>(regB + ni++)];
        } else {
            // Also reached for a known letter whose slot lies outside its table. Such a parameter
            // uses up no register and is skipped when values are put back.
            AM_STD::debugPrintf("ERROR: unknown ObjFunc Attribute '%c' on execution\n", letter);
        }
    }

    // The depth is raised only around the body and lowered again even when the body stopped the
    // machine, so it returns to its former value at each level.
    ++s.callDepth;
    s.runFunctionBody(function->value);
    --s.callDepth;

    // The body leaves its result in register 0 of the matching file. It must be moved to A or B
    // before the restore below, which overwrites register 0 whenever A or B is above 0. With A = 2
    // the result goes from f[0] to f[2], and the restore then touches only f[0] and f[1].
    if (function->types[0] == 'F') s.floatRegisters[static_cast<std::size_t>(regA)] = s.floatRegisters[0];
    if (function->types[0] == 'I') s.intRegisters[static_cast<std::size_t>(regB)] = s.intRegisters[0];
    std::copy_n(savedFloats.begin(), regA, s.floatRegisters.begin());
    std::copy_n(savedInts.begin(), regB, s.intRegisters.begin());
    // By now the result is in a register, so putting the parameter variables back cannot alter it,
    // even when the body returned one of them.
    for (int k = 1; k < letters; ++k) {
        const char letter = function->types[static_cast<std::size_t>(k)];
        const std::int32_t slot = function->parameterSlots[static_cast<std::size_t>(k - 1)];
        const auto saved = savedParameters[static_cast<std::size_t>(k)];
        if (letter == 'F' && slot >= 0 && slot < kFloatScalars)
            s.floats[static_cast<std::size_t>(slot)] = std::bit_cast<float>(saved);
        else if (letter == 'I' && slot >= 0 && slot < kIntScalars)
            s.ints[static_cast<std::size_t>(slot)] = saved;
    }
    // Tested only after everything is restored, so the caller's values are back in place even
    // after a stop. Returning false passes the stop on to each enclosing call in turn.
    if (s.stopped) return false;
    // The pointer is set from the saved position, because next() would advance from wherever the
    // body left it.
    s.ip = callAt + 1;
    return true;
}
