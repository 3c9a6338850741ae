#include <algorithm>

#include "AudioModulesFrame/base/AM_Debug.h"
#include "AudioModulesFrame/script/AM_PScript.h"
#include "AudioModulesFrame/script/AM_ScriptObjects.h"

// The statement writer: turns the entries of one statement, parenthesis, index, argument list or
// initialiser list into instructions. It loads the operands left to right, applies prefix operators, then
// combines the entries level by level in precedence order (left to right within a level, assignments
// too), writes the stores of assignments and moves the value ends into the registers the caller asked for.
// The left operand's type decides the type of every operation.

namespace {

bool isFloatKind(int kind) {
    return kind == ScriptKind::kFloatVariable || kind == ScriptKind::kFloatElement ||
           kind == ScriptKind::kFloatArray || kind == ScriptKind::kFloatConstant ||
           kind == ScriptKind::kFloatObject || kind == 14;
}

bool isValueEnd(int op) {
    return op == ScriptOp::kEndOfValue || op == ScriptOp::kEndOfArgument;
}

const ScriptOpcode& row(int op) {
    return scriptOpcodes()[static_cast<std::size_t>(op)];
}

// The type variant of a four-row group: +0 float-float, +1 int-int, +2 float-int, +3 int-float.
int variant(bool leftFloat, bool rightFloat) {
    if (leftFloat) return rightFloat ? 0 : 2;
    return rightFloat ? 3 : 1;
}

// A prefix operator applied to a constant at compile time.
std::int32_t foldInt(int op, std::int32_t v) {
    const auto u = static_cast<std::uint32_t>(v);
    switch (op) {
    case ScriptOp::kIncrementF:
        return static_cast<std::int32_t>(u + 1u);
    case ScriptOp::kDecrementF:
        return static_cast<std::int32_t>(u - 1u);
    case ScriptOp::kNegateF:
        return static_cast<std::int32_t>(0u - u);
    case ScriptOp::kNotF:
        return v == 0 ? 1 : 0;
    default:
        return ~v;
    }
}

float foldFloat(int op, float v) {
    switch (op) {
    case ScriptOp::kIncrementF:
        return v + 1.0f;
    case ScriptOp::kDecrementF:
        return v - 1.0f;
    case ScriptOp::kNegateF:
        return -v;
    case ScriptOp::kNotF:
        return v == 0.0f ? 0.0f : 1.0f; // the float not gives the truth value
    default:
        return v;
    }
}

} // namespace

int AM_PScript::append(const ScriptInstruction& instruction) {
    if (appendInstruction(instruction)) return 0;
    AM_STD::debugPrintf("ERROR: script too long for the code area in line %d\n", line);
    return ScriptError::kCodeFull;
}

int AM_PScript::emit(std::uint8_t kind, int opcode, int regA, int regB, std::int32_t operand) {
    return append(ScriptInstruction::make(kind, opcode, regA, regB, operand));
}

int AM_PScript::nextRegister(bool isFloat) {
    int& counter = isFloat ? fIx : iIx;
    if (counter >= kRegisters) return isFloat ? -36 : -35;
    return counter++;
}

// Loads one operand into a fresh register of its type.
int AM_PScript::loadEntry(PreCode& e) {
    const bool isFloat = isFloatKind(e.kind);
    const int reg = nextRegister(isFloat);
    if (reg < 0) return reg;
    e.reg = static_cast<std::uint8_t>(reg);
    ScriptInstruction in{};
    switch (e.kind) {
    case ScriptKind::kFloatVariable:
        AM_STD::debugPrintf("> %d: Loading float %d -> %d\n", codeCount, e.operand, reg);
        return emit(e.kind, ScriptOp::kLoadF, reg, 0, e.operand);
    case ScriptKind::kIntVariable:
        return emit(e.kind, ScriptOp::kLoadI, reg, 0, e.operand);
    case ScriptKind::kFloatElement:
        return emit(e.kind, ScriptOp::kLoadFElement, reg, e.indexRegister, e.operand);
    case ScriptKind::kIntElement:
        return emit(e.kind, ScriptOp::kLoadIElement, reg, e.indexRegister, e.operand);
    case ScriptKind::kFloatConstant:
        AM_STD::debugPrintf("> %d: Loading %.2f -> %d\n", codeCount, std::bit_cast<float>(e.operand), reg);
        return emit(e.kind, ScriptOp::kLoadFConstant, reg, 0, e.operand);
    case ScriptKind::kIntConstant:
        return emit(e.kind, ScriptOp::kLoadIConstant, reg, 0, e.operand);
    case ScriptKind::kFloatObject:
    case ScriptKind::kIntObject:
        AM_STD::debugPrintf("> %d: Loading Object -> f %d\n", codeCount, reg);
        in = ScriptInstruction::make(e.kind, isFloat ? ScriptOp::kLoadFObject : ScriptOp::kLoadIObject, reg,
                                     0);
        in.target.property = e.object;
        return append(in);
    default:
        AM_STD::debugPrintf("BUG: Can't load specified type %d\n", e.kind);
        return -29;
    }
}

// Writes register `reg` back into the entry's variable, element or object.
int AM_PScript::storeEntry(const PreCode& e, int reg) {
    ScriptInstruction in{};
    switch (e.kind) {
    case ScriptKind::kFloatVariable:
        return emit(e.kind, ScriptOp::kStoreF, reg, 0, e.operand);
    case ScriptKind::kIntVariable:
        return emit(e.kind, ScriptOp::kStoreI, reg, 0, e.operand);
    case ScriptKind::kFloatElement:
        return emit(e.kind, ScriptOp::kStoreFElement, reg, e.indexRegister, e.operand);
    case ScriptKind::kIntElement:
        return emit(e.kind, ScriptOp::kStoreIElement, reg, e.indexRegister, e.operand);
    case ScriptKind::kFloatObject:
    case ScriptKind::kIntObject:
        in = ScriptInstruction::make(
            e.kind, e.kind == ScriptKind::kFloatObject ? ScriptOp::kStoreFObject : ScriptOp::kStoreIObject,
            reg, 0);
        in.target.property = e.object;
        return append(in);
    default:
        AM_STD::debugPrint("WARNING: Can't store a Result Code\n");
        return 0;
    }
}

// The prefix operators of an entry, nearest first: folded into a constant before it is loaded, else
// written as unary instructions on its register; an increment or decrement of a variable, element or
// object is stored back.
int AM_PScript::applyPrefixes(PreCode& e) {
    const bool isFloat = isFloatKind(e.kind);
    const bool isConstant = e.kind == ScriptKind::kFloatConstant || e.kind == ScriptKind::kIntConstant;
    for (int k = e.prefixCount - 1; k >= 0; --k) {
        const int op = e.prefixes[static_cast<std::size_t>(k)];
        if (isConstant) {
            e.operand = isFloat ? std::bit_cast<std::int32_t>(foldFloat(op, std::bit_cast<float>(e.operand)))
                                : foldInt(op, e.operand);
            continue;
        }
        AM_STD::debugPrint("Prefixing!\n");
        if (const int error = emit(e.kind, op + (isFloat ? 0 : 1), e.reg, 0)) return error;
        const bool changes = op == ScriptOp::kIncrementF || op == ScriptOp::kDecrementF;
        if (changes && e.kind != kResultF && e.kind != kResultI)
            if (const int error = storeEntry(e, e.reg)) return error;
    }
    return 0;
}

int AM_PScript::writeCode(int first, Result* results, int resultCount) {
    AM_STD::debugPrintf("Writing Line %d from %d to %d \t\t f_ix=%d, i_ix=%d\n", line, first, prePointer, fIx,
                        iIx);
    const int startF = fIx;
    const int startI = iIx;
    const int end = prePointer;
    auto entries =
        std::span(preCode).subspan(static_cast<std::size_t>(first), static_cast<std::size_t>(end - first));

    // 1. Every value end keeps a float and an int register for the results, below the loads.
    for (PreCode& e : entries) {
        if (e.op == ScriptOp::kNop) e.op = ScriptOp::kEndOfValue;
        if (row(e.op).level != 13) continue;
        if (fIx >= kRegisters) return -36;
        if (iIx >= kRegisters) return -35;
        ++fIx;
        ++iIx;
    }

    // 2. and 3. Loads from left to right, each followed by its prefix and postfix operators. The left
    // side of a plain assignment only needs a register.
    for (PreCode& e : entries) {
        const bool isFloat = isFloatKind(e.kind);
        if (row(e.op).kind == ScriptOpKind::Assignment) {
            const int reg = nextRegister(isFloat);
            if (reg < 0) return reg;
            e.reg = static_cast<std::uint8_t>(reg);
            continue;
        }
        if (e.kind == kResultF || e.kind == kResultI) {
            if (const int error = applyPrefixes(e)) return error;
            continue;
        }
        if (e.kind == ScriptKind::kFloatConstant || e.kind == ScriptKind::kIntConstant) {
            if (const int error = applyPrefixes(e)) return error;
            if (const int error = loadEntry(e)) return error;
            continue;
        }
        if (const int error = loadEntry(e)) return error;
        if (const int error = applyPrefixes(e)) return error;
        if (e.postfix != 0) {
            // The expression keeps the value loaded before; the changed copy goes back to the operand.
            const int copy = nextRegister(isFloat);
            if (copy < 0) return copy;
            if (const int error = emit(e.kind, ScriptOp::kMove + (isFloat ? 0 : 1), copy, e.reg))
                return error;
            if (const int error = emit(e.kind, e.postfix + (isFloat ? 0 : 1), copy, 0)) return error;
            if (const int error = storeEntry(e, copy)) return error;
        }
    }

    // 4. Binary operators and assignments, level by level, left to right within a level.
    for (int level = 5; level <= 12; ++level) {
        for (std::size_t k = 0; k < entries.size(); ++k) {
            PreCode& left = entries[k];
            while (!left.done && row(left.op).level == level && row(left.op).binary) {
                std::size_t r = k + 1;
                while (r < entries.size() && entries[r].done)
                    ++r;
                if (r >= entries.size()) {
                    AM_STD::debugPrintf("ERROR: operator without a right operand in line %d\n", line);
                    return ScriptError::kMissingRightOperand;
                }
                PreCode& right = entries[r];
                const bool leftFloat = isFloatKind(left.kind);
                const int opcode = left.op + variant(leftFloat, isFloatKind(right.kind));
                AM_STD::debugPrintf("%d performing %d: %d -> %s -> %d: %d\n", codeCount, opcode, left.reg,
                                    row(opcode).name, right.reg, right.kind);
                if (const int error = emit(left.kind, opcode, left.reg, right.reg)) return error;
                const ScriptOpKind kind = row(left.op).kind;
                if (kind == ScriptOpKind::Assignment || kind == ScriptOpKind::CompoundAssignment)
                    if (const int error = storeEntry(left, left.reg)) return error;
                left.op = right.op;
                right.done = true;
            }
        }
    }

    // 6. Value ends into the registers of the results, converted to the expected type.
    if (results != nullptr) {
        fIx = startF;
        iIx = startI;
        int nextF = startF;
        int nextI = startI;
        int d = 0;
        for (PreCode& e : entries) {
            if (e.done || !isValueEnd(e.op)) continue;
            if (d >= resultCount) return -67;
            Result& result = results[d];
            if (result.type < 0) {
                result.type = isFloatKind(e.kind) ? 0 : 1;
                AM_STD::debugPrintf("switched result->RegisterType to %d\n", result.type);
            }
            const bool wantFloat = result.type == 0;
            const int target = wantFloat ? nextF++ : nextI++;
            if (target >= kRegisters) return wantFloat ? -36 : -35;
            const bool haveFloat = isFloatKind(e.kind);
            if (target != e.reg || wantFloat != haveFloat)
                if (const int error =
                        emit(e.kind, ScriptOp::kMove + variant(wantFloat, haveFloat), target, e.reg))
                    return error;
            result.reg = target;
            if (e.op == ScriptOp::kEndOfArgument) {
                AM_STD::debugPrintf("result[ %d ].Register = %d\n", d, target);
                ++d;
            }
        }
    }

    for (PreCode& e : entries)
        e = PreCode{};
    prePointer = first;
    return 0;
}
