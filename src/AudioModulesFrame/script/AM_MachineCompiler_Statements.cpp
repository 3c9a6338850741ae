#include <string>

#include "AudioModulesFrame/base/AM_Debug.h"
#include "AudioModulesFrame/base/AM_STD.h"
#include "AudioModulesFrame/script/AM_MachineCompilerInternal.h"
#include "AudioModulesFrame/script/AM_PScript.h"

// The compiler's statements: the ";" that writes a statement and the keyword statements `if`, `else`,
// `for`, `break` and `return`, which place their branches and jumps around the code of the statements
// they govern.

// ";" of a statement: writes it, ends its line and starts the next statement with register 0.
int AM_PScript::Compiler::endStatement(int first) {
    if (hasOperand()) {
        if (s.prePointer + 1 >= kPreCodeSize) return -34;
        ++s.prePointer;
    } else if (cur().prefixCount > 0 || s.prePointer > first) {
        AM_STD::debugPrintf("ERROR: operator without a right operand in line %d\n", s.line);
        return ScriptError::kMissingRightOperand;
    }
    if (s.prePointer > first) {
        if (const int error = s.writeCode(first, nullptr, 0)) return error;
    } else {
        AM_STD::debugPrintf("nothing to write in Line %d\n", s.line);
    }
    cur() = PreCode{};
    s.fIx = 0;
    s.iIx = 0;
    return s.emit(ScriptKind::kControl, ScriptOp::kEndOfLine, 0, 0, s.line);
}

// Returns 1 after a `return` or `break` (they end a statement as ";" does), else 0, or an error.
int AM_PScript::Compiler::keyword(const std::string& word, int mode, int, int& lastIf) {
    if (word == "return") {
        lastIf = -1;
        const int error = returnStatement();
        return error < 0 ? error : 1;
    }
    if (word == "else") return elseStatement(lastIf);
    if (word == "if") return ifStatement(lastIf);
    lastIf = -1;
    if (word == "for") return forStatement();
    const int error = breakStatement(mode);
    return error < 0 ? error : 1;
}

// if (condition) statement: the condition into an int register; "branch not equal/false" over the
// statement; the statement; then the condition register set to 1, which the branch jumps over, so that
// an `else` can test it even when the statement reused the register.
int AM_PScript::Compiler::ifStatement(int& lastIf) {
    skipBlanks();
    if (at() != '(' || at(1) == '(') return -56;
    ++pos;
    Result condition{ScriptType::kInt, 0};
    if (const int error = scope(kParenthesis, &condition, 1)) return error;
    const std::int32_t branchAt = s.codeCount;
    if (const int error = s.emit(ScriptKind::kControl, ScriptOp::kBranchFalse, condition.reg, 0))
        return error;
    s.fIx = 0;
    s.iIx = 0;
    if (const int error = scope(kStatement, nullptr, 0)) return error;
    if (const int error = s.emit(ScriptKind::kIntConstant, ScriptOp::kLoadIConstant, condition.reg, 0, 1))
        return error;
    s.code[static_cast<std::size_t>(branchAt)].operand = s.codeCount - branchAt;
    AM_STD::debugPrintf("if not taken branches %d ByteCodes to to %d\n", s.codeCount - branchAt, s.codeCount);
    lastIf = condition.reg;
    return 0;
}

int AM_PScript::Compiler::elseStatement(int& lastIf) {
    if (lastIf < 0) return -58;
    const int condition = lastIf;
    lastIf = -1;
    const std::int32_t branchAt = s.codeCount;
    if (const int error = s.emit(ScriptKind::kControl, ScriptOp::kBranchTrue, condition, 0)) return error;
    s.fIx = 0;
    s.iIx = 0;
    if (const int error = scope(kStatement, nullptr, 0)) return error;
    s.code[static_cast<std::size_t>(branchAt)].operand = s.codeCount - branchAt;
    AM_STD::debugPrintf("if taken branches else %d ByteCodes to to %d\n", s.codeCount - branchAt,
                        s.codeCount);
    return 0;
}

// for (init; condition; step) statement: init; at the head the condition and a branch to the end; the
// statement; the step, compiled after the body from a copy of its text; a jump back to the head. The
// `break` jumps written since the head then go to the end.
int AM_PScript::Compiler::forStatement() {
    skipBlanks();
    if (at() != '(' || at(1) == '(') return -56;
    ++pos;
    AM_STD::debugPrintf("Starting FOR in line %d\n", s.line);
    s.openScope();
    const bool outerLoop = inLoop;
    inLoop = true;
    const auto finish = [&](int code) {
        inLoop = outerLoop;
        return code;
    };
    if (const int error = scope(kStatement, nullptr, 0)) return finish(error);
    const std::int32_t head = s.codeCount;
    Result condition{ScriptType::kInt, 0};
    if (const int error = scope(kValueToSemicolon, &condition, 1)) return finish(error);
    std::int32_t branchAt = -1;
    if (valuesOut > 0) {
        branchAt = s.codeCount;
        if (const int error = s.emit(ScriptKind::kControl, ScriptOp::kBranchFalse, condition.reg, 0))
            return finish(error);
    }
    // The step's text up to the ")" that closes the `for`.
    const int stepStart = pos;
    for (int depth = 0; at() != ')' || depth > 0; ++pos) {
        if (at() == 0) return finish(-50);
        if (at() == '(') ++depth;
        if (at() == ')') --depth;
    }
    if (pos - stepStart > kMaxStepText) return finish(-60);
    std::string step(text + stepStart, static_cast<std::size_t>(pos - stepStart));
    ++pos;
    s.fIx = 0;
    s.iIx = 0;
    if (const int error = scope(kStatement, nullptr, 0)) return finish(error);
    if (step.find_first_not_of(" \t") != std::string::npos) {
        step += ';';
        const char* outerText = text;
        const int outerPos = pos;
        text = step.c_str();
        pos = 0;
        const int error = scope(kStatement, nullptr, 0);
        text = outerText;
        pos = outerPos;
        if (error < 0) return finish(error);
    }
    if (const int error = s.emit(ScriptKind::kControl, ScriptOp::kJump, 0, 0, head - s.codeCount))
        return finish(error);
    const std::int32_t end = s.codeCount;
    if (branchAt >= 0) s.code[static_cast<std::size_t>(branchAt)].operand = end - branchAt;
    for (std::int32_t k = head; k < end; ++k) {
        ScriptInstruction& in = s.code[static_cast<std::size_t>(k)];
        if (in.kind != ScriptKind::kBreak) continue;
        in.kind = ScriptKind::kControl;
        in.operand = end - k;
    }
    s.closeScope();
    AM_STD::debugPrintf("Finished FOR in line %d\n", s.line);
    return finish(0);
}

int AM_PScript::Compiler::breakStatement(int mode) {
    if (mode != kStatement) return -62;
    if (!inLoop) return -73;
    skipBlanks();
    if (at() != ';') return -61;
    ++pos;
    return s.emit(ScriptKind::kBreak, ScriptOp::kJump, 0, 0, 0);
}

// return value; the value into register 0 of the function's type, then "RTS".
int AM_PScript::Compiler::returnStatement() {
    if (!inFunction) return -74;
    if (functionResult == nullptr) return -75;
    Result value{functionResult->type, 0};
    if (const int error = scope(kValueToSemicolon, &value, 1)) return error;
    if (valuesOut == 0) return -75;
    if (value.reg != 0) {
        const int move = ScriptOp::kMove + (value.type == ScriptType::kFloat ? 0 : 1);
        if (const int error = s.emit(ScriptKind::kControl, move, 0, value.reg)) return error;
    }
    s.fIx = 0;
    s.iIx = 0;
    AM_STD::debugPrintf("returning from Compile_Scope after RETURN(); in line %d\n", s.line);
    return s.emit(ScriptKind::kControl, ScriptOp::kRts, 0, 0);
}
