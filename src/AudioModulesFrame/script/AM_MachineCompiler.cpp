/*
 * Turns one block of script text into instructions and runs it. compileAndRun resets the parse
 * state and calls scope, which dispatches on the next character; the operand helpers fill the
 * current PreCode entry and operatorCharacter closes it and opens the next. Nested constructs use
 * the entries above, leave their value in a register, and come back as an operand naming that
 * register. The helpers share the text position, the entry pointer, the first free registers fIx
 * and iIx, and valuesOut, which each nested construct overwrites and a caller must therefore read
 * straight after its own.
 */
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "AudioModulesFrame/base/AM_Debug.h"
#include "AudioModulesFrame/base/AM_STD.h"
#include "AudioModulesFrame/script/AM_KeyWordMan.h"
#include "AudioModulesFrame/script/AM_MachineCompilerInternal.h"
#include "AudioModulesFrame/script/AM_PScript.h"
#include "AudioModulesFrame/script/AM_ScriptObjects.h"

// The one-pass compiler of the script language. It reads one statement at a time into the PreCode (one
// operand and the operator that follows it per entry) and has the statement writer turn it into
// instructions. `scope` is the one recursive routine; its mode says what it reads: a block, one
// statement (or a brace block opened in it), an index, a parenthesis, a `for` condition or `return`
// value, an initialiser list or the arguments of a call. Every error is a negative code returned through
// all nested calls. The text is read only up to its terminating zero.

namespace {

constexpr int kMaxIdentifier = 127;
constexpr int kMaxPathComponents = 8;

bool isBlank(char c) {
    return c == ' ' || c == '\t';
}
bool isDigit(char c) {
    return c >= '0' && c <= '9';
}
bool isIdentifierStart(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '$' || c == '_';
}
bool isIdentifierChar(char c) {
    return isIdentifierStart(c) || isDigit(c);
}

// The codes double as indices into "FIC" in functionDefinition: float gives 'F', int 'I' and
// string 'C'. -1 means that the word names no type.
int typeWord(const char* word) {
    if (std::strcmp(word, "float") == 0) return ScriptType::kFloat;
    if (std::strcmp(word, "int") == 0) return ScriptType::kInt;
    if (std::strcmp(word, "string") == 0) return 2;
    return -1;
}

bool isKeyword(const char* word) {
    for (const char* keyword : {"return", "else", "if", "for", "break"})
        if (std::strcmp(word, keyword) == 0) return true;
    return false;
}

} // namespace

// ---- Lexical helpers

void AM_PScript::Compiler::skipBlanks() {
    // Line ends are not blanks, so constructs that rely on this helper must stay on one line:
    // "float a," followed by a line end makes declaration return -52.
    while (isBlank(at()))
        ++pos;
}

// Expects to stand on a line-end character. A following character of the other kind belongs to the
// same line end, so "\r\n" counts as one line and "\n\n" as two.
void AM_PScript::Compiler::newLine() {
    const char c = at();
    ++pos;
    const char pair = c == '\n' ? '\r' : '\n';
    if (at() == pair) ++pos;
    ++s.line;
}

void AM_PScript::Compiler::comment() {
    const int start = pos;
    const int startLine = s.line;
    if (at(1) == '/') {
        while (at() != 0 && at() != '\n' && at() != '\r')
            ++pos;
    } else {
        pos += 2;
        while (at() != 0 && !(at() == '*' && at(1) == '/')) {
            if (at() == '\n' || at() == '\r')
                newLine();
            else
                ++pos;
        }
        if (at() != 0) pos += 2;
    }
    AM_STD::debugPrintf("Commented out %d chars in line %d!\n", pos - start, startLine);
}

// Reads an identifier; characters beyond the 127th are read and dropped.
std::string AM_PScript::Compiler::identifier() {
    std::string name;
    while (isIdentifierChar(at())) {
        if (static_cast<int>(name.size()) < kMaxIdentifier) name += at();
        ++pos;
    }
    return name;
}

// Reads an int or float constant; the point alone decides which. ".5" becomes "0.5", "1.f" is a
// float, "1f" fails with -8 and "1.2.3" with -7. Digits past the 64th character are read but
// dropped. A float travels as its bit pattern in the integer operand field. The number may not
// follow another operand or a name that was just ignored as unknown.
int AM_PScript::Compiler::number(bool namePending) {
    if (namePending) return -10;
    if (hasOperand()) return -10;
    std::string digits;
    bool point = false;
    while (isDigit(at()) || at() == '.') {
        if (at() == '.') {
            if (point) return -7;
            point = true;
            if (digits.empty()) digits.push_back('0');
        }
        if (digits.size() < 64) digits += at();
        ++pos;
    }
    if (at() == 'f') {
        if (!point) return -8;
        ++pos;
    }
    PreCode constant;
    if (point) {
        float value = 0.0f;
        SScanf(digits.c_str(), "%f", &value);
        constant.kind = ScriptKind::kFloatConstant;
        constant.operand = std::bit_cast<std::int32_t>(value);
    } else {
        std::int32_t value = 0;
        SScanf(digits.c_str(), "%d", &value);
        constant.kind = ScriptKind::kIntConstant;
        constant.operand = value;
    }
    return placeOperand(constant);
}

// ---- Entries

// Puts an operand into the current entry, keeping the prefix operators read before it.
int AM_PScript::Compiler::placeOperand(const PreCode& operand) {
    if (hasOperand()) return -10;
    PreCode& e = cur();
    const auto prefixes = e.prefixes;
    const int prefixCount = e.prefixCount;
    e = operand;
    e.prefixes = prefixes;
    e.prefixCount = prefixCount;
    return 0;
}

// Ends the current entry with a binary operator or an assignment; the next operand goes into a new entry.
int AM_PScript::Compiler::setOperator(int op) {
    cur().op = op;
    // The entry after this one must exist, because the next operand or prefix is written there at
    // once.
    if (s.prePointer + 1 >= kPreCodeSize) return -34;
    ++s.prePointer;
    cur() = PreCode{};
    return 0;
}

// Prefixes are kept in reading order and wait in the entry until placeOperand adds the operand
// they belong to; in "-!a" the negation is stored first.
int AM_PScript::Compiler::prefix(int op) {
    PreCode& e = cur();
    if (e.prefixCount >= static_cast<int>(e.prefixes.size())) return -34;
    e.prefixes[static_cast<std::size_t>(e.prefixCount++)] = static_cast<std::uint8_t>(op);
    return 0;
}

// Marks the value ends of a nested construct and has the writer put them into the results. `valuesOut`
// receives how many values there were.
int AM_PScript::Compiler::closeValues(int mode, int first, int endMarker, Result* results, int resultCount) {
    valuesOut = 0;
    if (hasOperand()) {
        // The last value has no operator of its own yet, so it takes the end marker here; the
        // pointer then moves on to make prePointer the exclusive end of the range.
        if (cur().op == 0) cur().op = endMarker;
        if (s.prePointer + 1 >= kPreCodeSize) return -34;
        // An entry without an operand is fine only when nothing was read at all. "(a + )" and "{1,
        // 2, }" both get here with an open entry behind an operator and fail.
        ++s.prePointer;
    } else if (cur().prefixCount > 0 || s.prePointer > first) {
        AM_STD::debugPrintf("ERROR: operator without a right operand in line %d\n", s.line);
        return ScriptError::kMissingRightOperand;
    }
    // Counts the values by their end marks. For "f(a + b, c)" the entries carry kAdd,
    // kEndOfArgument from the comma and kEndOfArgument from above, which gives two values.
    for (int k = first; k < s.prePointer; ++k) {
        int& op = s.preCode[static_cast<std::size_t>(k)].op;
        if (op < ScriptOp::kJump) op = endMarker;
        if (op == ScriptOp::kEndOfValue || op == ScriptOp::kEndOfArgument) ++valuesOut;
    }
    cur() = PreCode{};
    // Nothing was read: an empty argument list or an empty value before ";" is passed on with
    // valuesOut at 0, while "()", "[]" and "{}" as values are errors.
    if (valuesOut == 0) {
        s.prePointer = first;
        if (mode == kArguments || mode == kValueToSemicolon) return 0;
        return -55;
    }
    // Checked before any code is written, since the writer puts one result per value into an array
    // of resultCount entries.
    if (valuesOut > resultCount) return mode == kInitialisers ? -53 : -67;
    if (mode == kParenthesis)
        AM_STD::debugPrintf("Compile_Parenthesis startPointer: %d PrePointer: %d IP: %d\n", first,
                            s.prePointer, s.codeCount);
    const int error = s.writeCode(first, results, resultCount);
    cur() = PreCode{};
    return error;
}

// ---- The recursive routine

int AM_PScript::Compiler::scope(int mode, Result* results, int resultCount) {
    // Each parenthesis, index, argument list or function body is another C++ call of this routine,
    // so the limit bounds the stack that a script can use. This exit comes before the increment
    // and must not go through `done`.
    if (nesting >= kMaxNesting) {
        AM_STD::debugPrintf("ERROR: script nested deeper than %d in line %d\n", kMaxNesting, s.line);
        return ScriptError::kTooDeep;
    }
    ++nesting;
    // Entries below `first` belong to the enclosing constructs; this call may only read, close or
    // discard those from `first` on.
    const int first = s.prePointer;
    int braces = 0;
    // Whatever `keyword` leaves here lasts only until the next declaration, semicolon or brace,
    // each of which sets it back to -1.
    int lastIf = -1;
    bool namePending = false;
    int result = 0;
    const auto done = [&](int code) {
        --nesting;
        return code;
    };
    for (;;) {
        const char c = at();
        const auto u = static_cast<unsigned char>(c);
        if (c == 0) {
            // Only a whole block may end with the text. A last statement without its ";" is not an
            // error: its pending entries are discarded instead of being handed to the writer.
            if (mode == kBlock) {
                s.prePointer = first;
                cur() = PreCode{};
                return done(0);
            }
            return done(-50);
        }
        if ((u < 32 && c != '\t' && c != '\n' && c != '\r') || u > 127)
            AM_STD::debugPrintf("Ouch, read character %d on line %d\n", static_cast<int>(u), s.line);
        if (isBlank(c)) {
            ++pos;
            continue;
        }
        if (c == '\n' || c == '\r') {
            newLine();
            continue;
        }
        // Must be tested before the operators, or "//" would be taken for a division.
        if (c == '/' && (at(1) == '/' || at(1) == '*')) {
            comment();
            continue;
        }
        if (c == '?') {
            if (at(1) != '>') {
                AM_STD::debugPrintf("Conditional Operator not yet implemented. Line %d\n", s.line);
                ++pos;
                continue;
            }
            // The closing mark ends a block only between its own statements; inside a parenthesis,
            // an argument list or a statement body it is an error, like the end of the text.
            if (mode != kBlock) return done(-50);
            pos += 2;
            AM_STD::debugPrintf("finished compile in Line %d\n", s.line);
            s.prePointer = first;
            cur() = PreCode{};
            return done(0);
        }
        if (isDigit(c) || (c == '.' && isDigit(at(1)))) {
            if (const int error = number(namePending)) return done(error);
            continue;
        }
        if (isIdentifierStart(c)) {
            const std::string word = identifier();
            if (isKeyword(word.c_str())) {
                if (cur().prefixCount > 0) return done(-45);
                if (!atStatementStart(first) || (mode != kBlock && mode != kStatement)) return done(-46);
                result = keyword(word, mode, first, lastIf);
                if (result < 0) return done(result);
                // A `return` or `break` ends a statement like ";" does.
                if (result == 1 && mode == kStatement && braces == 0) return done(0);
                continue;
            }
            if (word == "const" || typeWord(word.c_str()) >= 0) {
                if (cur().prefixCount > 0) return done(-44);
                if (!atStatementStart(first) || (mode != kBlock && mode != kStatement)) return done(-2);
                lastIf = -1;
                if (const int error = declaration(word, mode)) return done(error);
                continue;
            }
            namePending = false;
            // Variables are looked up before functions, so a variable hides a function of the same
            // name, and "name(...)" then fails at the parenthesis with -21.
            if (ScriptVariable* v = s.findVariable(word.c_str())) {
                if (const int error = variable(*v)) return done(error);
                continue;
            }
            // Blanks may stand between a function name and its "(", but "." and "[" must follow
            // the name directly. The position is therefore restored before the path test.
            const int save = pos;
            skipBlanks();
            if (at() == '(') {
                if (const int error = call(word)) return done(error);
                continue;
            }
            pos = save;
            if (at() == '.' || at() == '[') {
                if (const int error = objectPath(word)) return done(error);
                continue;
            }
            AM_STD::debugPrintf("Warning: unknown name '%s' in line %d is ignored\n", word.c_str(), s.line);
            // An unknown name is only a warning and places no operand. In "x = 3;" with x
            // undeclared, it is the "=" that fails, with -42, for want of a left side. The flag
            // makes a number directly after such a name an error too.
            namePending = true;
            continue;
        }
        namePending = false;
        switch (c) {
        case ';':
            if (mode == kValueToSemicolon) {
                ++pos;
                return done(closeValues(mode, first, ScriptOp::kEndOfValue, results, resultCount));
            }
            if (mode != kBlock && mode != kStatement) return done(-28);
            ++pos;
            if (const int error = endStatement(first)) return done(error);
            lastIf = -1;
            // A statement body without braces ends at its first ";". Inside "{ a; b; }" `braces`
            // is 1, so reading goes on until the matching brace brings it back to 0.
            if (mode == kStatement && braces == 0) {
                AM_STD::debugPrintf("returning from Compile_Scope after ; in line %d\n", s.line);
                return done(0);
            }
            continue;
        case '{':
            if (mode == kInitialisers || !atStatementStart(first) || (mode != kBlock && mode != kStatement))
                return done(-37);
            AM_STD::debugPrintf("{ in line %d PrePointer %d\n", s.line, s.prePointer);
            s.openScope();
            ++braces;
            ++pos;
            lastIf = -1;
            continue;
        case '}':
            // This brace closes a value list, not a scope: initialisers entered the mode after its
            // "{" had been consumed, so neither the brace count nor the scope depth changes.
            if (mode == kInitialisers) {
                ++pos;
                return done(closeValues(mode, first, ScriptOp::kEndOfArgument, results, resultCount));
            }
            // The brace must match one opened in this same call, and the statement before it must
            // have been ended by its ";".
            if (!atStatementStart(first) || braces == 0) return done(-38);
            AM_STD::debugPrintf("} in line %d PrePointer %d\n", s.line, s.prePointer);
            AM_STD::debugPrintf("closing scope... line %d\n", s.line);
            s.closeScope();
            --braces;
            ++pos;
            lastIf = -1;
            if (mode == kStatement && braces == 0) {
                AM_STD::debugPrintf("returning from Compile_Scope in line %d\n", s.line);
                return done(0);
            }
            continue;
        case ')':
            if (mode == kParenthesis) {
                ++pos;
                return done(closeValues(mode, first, ScriptOp::kEndOfValue, results, resultCount));
            }
            if (mode == kArguments) {
                ++pos;
                return done(closeValues(mode, first, ScriptOp::kEndOfArgument, results, resultCount));
            }
            return done(-24);
        case ']':
            if (mode != kIndex) return done(-17);
            if (results == nullptr) return done(-18);
            ++pos;
            return done(closeValues(mode, first, ScriptOp::kEndOfValue, results, resultCount));
        case ',':
            // A comma only separates array values or arguments. "int a = 1, b;" therefore fails
            // here, because after "=" the text is read as an ordinary assignment statement; "int
            // a, b = 1;" works.
            if (mode != kInitialisers && mode != kArguments) return done(-39);
            if (results == nullptr) return done(-40);
            if (!hasOperand()) return done(-41);
            ++pos;
            if (const int error = setOperator(ScriptOp::kEndOfArgument)) return done(error);
            continue;
        case '(':
            // A value directly before "(" has no operator between them, as in "a (b)". Function
            // names do not get here, since `call` consumes their parenthesis.
            if (hasOperand()) {
                AM_STD::debugPrintf("Parenthesis on ByteCodeType %d\n", cur().kind);
                return done(-21);
            }
            if (const int error = parenthesis()) return done(error);
            continue;
        case '[':
            // Indices of variables and object paths are consumed by `variable` and `objectPath`,
            // so a bracket seen here belongs to nothing, such as the second one in "a[1][2]".
            return done(-6);
        case '.':
            return done(-25);
        case '"':
            AM_STD::debugPrint("oh, a constant integer array");
            ++pos;
            continue;
        case '\'':
            AM_STD::debugPrint("oh, an integer constant");
            ++pos;
            continue;
        default:
            break;
        }
        const int handled = operatorCharacter(c, mode, first);
        if (handled < 0) return done(handled);
        if (handled == 0) {
            // A character that starts nothing known is logged and skipped, and compilation goes
            // on.
            AM_STD::debugPrintf("ERROR: Unknown instruction in Line %d: '%c'\n", s.line, c);
            ++pos;
        }
    }
}

// The operator characters. Returns 1 when `c` started an operator, 0 when it is no operator, or an error.
int AM_PScript::Compiler::operatorCharacter(char c, int, int first) {
    const char next = at(1);
    // Whether the current operand can be written to: a scalar, an array element or an object
    // property, but no constant and no computed result. It describes an operand only, so it counts
    // just where hasOperand holds.
    const bool changeable = cur().kind <= ScriptKind::kIntElement || cur().kind == ScriptKind::kFloatObject ||
                            cur().kind == ScriptKind::kIntObject;
    const auto binary = [&](int op, int width, int noLeft) {
        if (!hasOperand()) return noLeft;
        pos += width;
        const int error = setOperator(op);
        return error < 0 ? error : 1;
    };
    // The left side must be a bare target: "-a += 1", "a++ += 1" and "5 += 1" all fail with -31.
    const auto compound = [&](int op) {
        if (!hasOperand() || !changeable || cur().prefixCount > 0 || cur().postfix != 0) return -31;
        pos += 2;
        const int error = setOperator(op);
        return error < 0 ? error : 1;
    };
    // The same two characters are a prefix or a postfix depending on whether an operand was
    // already read. The float form of the operation is recorded in either case; for a prefix the
    // operand's type is not known yet.
    const auto step = [&](int prefixOp, int postfixOp) {
        pos += 2;
        if (!hasOperand()) {
            const int error = prefix(prefixOp);
            return error < 0 ? error : 1;
        }
        if (!changeable || cur().postfix != 0) return -29;
        cur().postfix = postfixOp;
        return 1;
    };
    switch (c) {
    case '*':
        return next == '=' ? compound(ScriptOp::kMultiplyAssign) : binary(ScriptOp::kMultiply, 1, -32);
    case '/':
        return next == '=' ? compound(ScriptOp::kDivideAssign) : binary(ScriptOp::kDivide, 1, -33);
    case '+':
        if (next == '+') return step(ScriptOp::kIncrementF, ScriptOp::kPostIncrementF);
        if (next == '=') return compound(ScriptOp::kAddAssign);
        return binary(ScriptOp::kAdd, 1, -30);
    case '-':
        if (next == '-') return step(ScriptOp::kDecrementF, ScriptOp::kPostDecrementF);
        // A minus with no operand before it negates the one to come, so "a - -b" is a subtraction
        // whose second entry carries a negation. Plus has no such form and returns -30. The
        // two-character operators have to be tested first.
        if (next == '=') return compound(ScriptOp::kSubtractAssign);
        if (!hasOperand()) {
            ++pos;
            const int error = prefix(ScriptOp::kNegateF);
            return error < 0 ? error : 1;
        }
        return binary(ScriptOp::kSubtract, 1, -30);
    case '<':
        if (next == '<') return binary(ScriptOp::kShiftLeft, 2, -32);
        if (next == '=') return binary(ScriptOp::kLessEqual, 2, -32);
        return binary(ScriptOp::kLess, 1, -32);
    case '>':
        if (next == '>') return binary(ScriptOp::kShiftRight, 2, -32);
        if (next == '=') return binary(ScriptOp::kGreaterEqual, 2, -32);
        return binary(ScriptOp::kGreater, 1, -32);
    case '=':
        if (next == '=') return binary(ScriptOp::kEqual, 2, -32);
        // -42 means that the statement has nothing at all before "="; -31 means that something was
        // read but offers no target, as in "a + = 3".
        if (!hasOperand()) return s.prePointer == first && cur().prefixCount == 0 ? -42 : -31;
        if (!changeable || cur().prefixCount > 0 || cur().postfix != 0) return -31;
        return binary(ScriptOp::kAssign, 1, -42);
    case '!':
        if (next == '=') return binary(ScriptOp::kNotEqual, 2, -32);
        if (hasOperand()) return -59;
        ++pos;
        {
            const int error = prefix(ScriptOp::kNotF);
            return error < 0 ? error : 1;
        }
    default:
        return 0;
    }
}

// ---- Operands

// A nested construct reads into the entries after the current one, which keeps the prefix operators
// waiting for the construct's value.
int AM_PScript::Compiler::nested(int mode, Result* results, int resultCount) {
    // For "2 * (a + b)" entry 0 holds "2 *" and entry 1 waits for its operand. The inner scope
    // starts at entry 2, and stepping back afterwards returns to entry 1, where the caller places
    // the result.
    if (s.prePointer + 1 >= kPreCodeSize) return -34;
    ++s.prePointer;
    cur() = PreCode{};
    const int error = scope(mode, results, resultCount);
    s.prePointer = std::max(s.prePointer - 1, 0);
    return error;
}

int AM_PScript::Compiler::index(int& reg) {
    ++pos; // "["
    Result result{ScriptType::kInt, 0};
    if (const int error = nested(kIndex, &result, 1)) return error;
    reg = result.reg;
    // Reserves the index register, so that code written before the element is accessed does not
    // reuse it. With iIx at 1 and the index in register 2, iIx becomes 3.
    s.iIx = std::max(s.iIx, reg + 1);
    AM_STD::debugPrintf("PrePointer after Arrayauswertung: %d, i_ix: %d r.Register: %d\n", s.prePointer,
                        s.iIx, reg);
    return 0;
}

// Turns a declared variable into an operand. A scalar's type code is used directly as its operand
// kind, so the two sets of codes must agree for float and int. An array needs its "[" directly
// after the name; the index is computed into a register first and the operand then remembers that
// register.
int AM_PScript::Compiler::variable(ScriptVariable& v) {
    if (hasOperand()) return -10;
    PreCode operand;
    operand.operand = v.index;
    if (v.type == ScriptType::kFloat || v.type == ScriptType::kInt) {
        operand.kind = static_cast<std::uint8_t>(v.type);
        return placeOperand(operand);
    }
    // Whole arrays have no use here: only the methods of objects take them, and no object has methods.
    if (at() != '[') return -23;
    int reg = 0;
    if (const int error = index(reg)) return error;
    operand.kind = v.type == ScriptType::kFloatArray ? ScriptKind::kFloatElement : ScriptKind::kIntElement;
    operand.indexRegister = static_cast<std::uint8_t>(reg);
    return placeOperand(operand);
}

int AM_PScript::Compiler::parenthesis() {
    ++pos; // "("
    AM_STD::debugPrint("okay, going into Parens\n");
    Result result;
    if (const int error = nested(kParenthesis, &result, 1)) return error;
    PreCode operand;
    // The writer decides the type of the value, which picks both the operand kind and the register
    // counter to raise. The operand names a register already holding the value, which stays
    // reserved until the surrounding expression uses it.
    const bool isFloat = result.type == ScriptType::kFloat;
    operand.kind = isFloat ? kResultF : kResultI;
    operand.reg = static_cast<std::uint8_t>(result.reg);
    int& counter = isFloat ? s.fIx : s.iIx;
    counter = std::max(counter, result.reg + 1);
    return placeOperand(operand);
}

// A call of a built-in or user function: arguments into consecutive registers from the first free
// float and int register, the result into the first of them.
int AM_PScript::Compiler::call(const std::string& name) {
    if (hasOperand()) return -10;
    if (at(1) == '(') return -66;
    AM_STD::debugPrintf("find '%s' for function\n", name.c_str());
    const ScriptFunction* function = s.keywords != nullptr ? s.keywords->findFunction(name.c_str()) : nullptr;
    if (function == nullptr) return -63;
    ++pos; // "("
    const int arguments = std::max(function->count - 1, 0);
    // One spare entry keeps data() pointing at real storage for a function without parameters; a
    // null results pointer would make scope report the comma instead.
    std::vector<Result> results(static_cast<std::size_t>(arguments) + 1);
    // The letters select each argument's register file before the argument is read. Text
    // parameters and, below, text results cannot be passed this way and stop the call.
    for (int k = 0; k < arguments; ++k) {
        const char letter = function->types[k + 1];
        if (letter != 'F' && letter != 'I') return -64;
        results[static_cast<std::size_t>(k)].type = letter == 'F' ? ScriptType::kFloat : ScriptType::kInt;
    }
    const char resultLetter = function->types[0];
    if (resultLetter != 'F' && resultLetter != 'I') return -64;
    if (const int error = nested(kArguments, results.data(), arguments)) return error;
    // Too many arguments already failed in closeValues, so this catches too few. A function
    // without parameters cannot be called at all.
    if (valuesOut != arguments || arguments == 0) {
        AM_STD::debugPrintf("NumArguments: %d - f_ix: %d, i_ix:%d\n", valuesOut, s.fIx, s.iIx);
        return -67;
    }
    int regA = s.fIx;
    int regB = s.iIx;
    // Running backwards leaves the first argument's register of each type in regA and regB. For
    // (float, int, float) in F2, I0 and F3, regA goes 3, then 2, and regB becomes 0. A type with
    // no argument keeps its first free register, which is where a result of that type then goes.
    for (int k = arguments - 1; k >= 0; --k) {
        const Result& r = results[static_cast<std::size_t>(k)];
        (r.type == ScriptType::kFloat ? regA : regB) = r.reg;
    }
    // Even without an argument of that type the register may be needed for the result, and the
    // first free one can lie just past the last.
    if (regA >= kRegisters) return -36;
    if (regB >= kRegisters) return -35;
    const bool floatResult = resultLetter == 'F';
    ScriptInstruction in =
        ScriptInstruction::make(floatResult ? ScriptKind::kFloatCall : ScriptKind::kIntCall,
                                floatResult ? ScriptOp::kCallF : ScriptOp::kCallI, regA, regB);
    in.handler = function->handler;
    in.target.symbol = function->symbol;
    AM_STD::debugPrintf("Creating %s f:%d, i:%d at code pos %d\n", name.c_str(), regA, regB, s.codeCount);
    if (const int error = s.append(in)) return error;
    PreCode operand;
    operand.kind = floatResult ? kResultF : kResultI;
    operand.reg = static_cast<std::uint8_t>(floatResult ? regA : regB);
    AM_STD::debugPrintf("result register: %d\n", operand.reg);
    // Keeps the result from being overwritten while the rest of the expression is computed, as in
    // "f(a) + f(b)".
    int& counter = floatResult ? s.fIx : s.iIx;
    counter = std::max(counter, operand.reg + 1);
    return placeOperand(operand);
}

// An object path: components joined by ".", an indexed component ending in "@" with its index register
// feeding the accessor's index slot of the same position.
int AM_PScript::Compiler::objectPath(const std::string& firstName) {
    if (hasOperand()) return -10;
    std::string path = firstName;
    std::array<int, kMaxPathComponents> registers{};
    int components = 1;
    for (;;) {
        if (at() == '[') {
            // "A[i].B" becomes the path "A@.B" with the register of i in slot 0. Since `index`
            // reserves each register it hands out, the indices of several components do not
            // overwrite one another.
            if (const int error = index(registers[static_cast<std::size_t>(components - 1)])) return error;
            path += '@';
        }
        if (at() != '.') break;
        ++pos;
        if (isDigit(at())) {
            AM_STD::debugPrintf("UGH! in '%s' read '%c' next '%c'\n", path.c_str(), at(), at(1));
            return -9;
        }
        if (at() == '(') return -19;
        if (!isIdentifierStart(at())) {
            AM_STD::debugPrint("Huh? We should have a point here\n");
            return -26;
        }
        // Tested before the next round can write an index register, so the slot stays within the
        // array of eight.
        if (++components > kMaxPathComponents) return -68;
        path += '.';
        path += identifier();
    }
    // A single component is no path: an undeclared name with an index, such as "foo[2]", ends
    // here.
    if (components == 1) return -27;
    if (at() == '(') {
        // No object of this program has methods, so a method call never compiles.
        AM_STD::debugPrintf("ERROR: no object method '%s' in line %d\n", path.c_str(), s.line);
        return -68;
    }
    AMM_ObjectProperty* property =
        s.keywords != nullptr ? s.keywords->createObjectAccessor(path.c_str()) : nullptr;
    if (property == nullptr) {
        AM_STD::debugPrintf("ERROR: no object '%s' in line %d\n", path.c_str(), s.line);
        return -68;
    }
    // All slots are copied; a component without an index passes register 0.
    for (std::size_t k = 0; k < registers.size(); ++k)
        property->indexRegisters[k] = static_cast<std::uint8_t>(registers[k]);
    PreCode operand;
    operand.kind = property->valueType == AMM_ObjectProperty::ValueType::Float ? ScriptKind::kFloatObject
                                                                               : ScriptKind::kIntObject;
    operand.object = property;
    return placeOperand(operand);
}

// ---- Declarations

int AM_PScript::Compiler::declaration(const std::string& word, int mode) {
    // Handles "type name", lists of names, arrays and function definitions. A leading "const" is
    // simply read past. The terminating ";" or the "=" is left in the text for scope: in "float x
    // = 2;" this places x as an operand, and scope then reads "=" as the assignment operator.
    std::string type = word;
    if (type == "const") {
        skipBlanks();
        type = identifier();
    }
    const int baseType = typeWord(type.c_str());
    if (baseType < 0) return -14;
    // A space or tab must follow the type word; a line end there is refused.
    if (!isBlank(at())) return -4;
    for (;;) {
        skipBlanks();
        if (!isIdentifierStart(at())) return -52;
        const std::string name = identifier();
        if (at() == '.') return -1;
        skipBlanks();
        if (at() == '(') {
            if (mode != kBlock && mode != kStatement) return -52;
            return functionDefinition(name, baseType);
        }
        // Uses the same lookup as expressions, so a name that is visible at this point cannot be
        // declared again, not even in an inner brace block.
        if (s.findVariable(name.c_str()) != nullptr) return -3;
        if (at() == '[') return arrayDeclaration(name, baseType);
        ScriptVariable* v = s.declareVariable(name.c_str(), baseType, 0);
        if (v == nullptr) return -15;
        skipBlanks();
        if (at() == ',') {
            ++pos;
            continue;
        }
        if (at() == ';') return 0;
        if (at() != '=') return -52;
        // The statement goes on as an assignment to the last name.
        PreCode operand;
        operand.kind = static_cast<std::uint8_t>(v->type);
        operand.operand = v->index;
        return placeOperand(operand);
    }
}

// The size must be a literal of at least 1; a name between the brackets fails with -15. An array
// ends its declaration, because only ";" or "= {" may follow it.
int AM_PScript::Compiler::arrayDeclaration(const std::string& name, int baseType) {
    ++pos; // "["
    skipBlanks();
    if (!isDigit(at())) return -15;
    std::int64_t size = 0;
    while (isDigit(at())) {
        // Capping at 2^40 keeps the multiplication by ten within 64 bits however many digits
        // follow; the result is then cut to the largest 32-bit value before it is passed on.
        size = std::min<std::int64_t>(size * 10 + (at() - '0'), std::int64_t{1} << 40);
        ++pos;
    }
    skipBlanks();
    if (at() != ']') return -51;
    ++pos;
    if (size < 1) return -13;
    const auto clamped = static_cast<std::int32_t>(std::min<std::int64_t>(size, INT32_MAX));
    ScriptVariable* v = s.declareVariable(name.c_str(), baseType, clamped);
    if (v == nullptr) return -15;
    skipBlanks();
    if (at() == ';') return 0;
    if (at() != '=') return -52;
    ++pos;
    skipBlanks();
    if (at() != '{') return -52;
    ++pos;
    return initialisers(*v, baseType);
}

// = { values }: the values into consecutive registers, then one store per value into elements 0, 1, 2...
int AM_PScript::Compiler::initialisers(const ScriptVariable& array, int baseType) {
    // Every value sits in a register before the first store, so a list is limited by the registers
    // as well as by the array's size.
    const int room = std::min(array.size, kRegisters);
    std::vector<Result> results(static_cast<std::size_t>(room), Result{baseType, 0});
    // Called without `nested`: a declaration begins a statement, so no entry is waiting for a
    // value and the list can start in the current one.
    const int error = scope(kInitialisers, results.data(), room);
    if (error == -53 || (error == 0 && valuesOut > array.size)) {
        AM_STD::debugPrintf("NumArguments %d -> %s length %d\n", valuesOut, array.name.data(), array.size);
        return -53;
    }
    if (error < 0) return error;
    AM_STD::debugPrintf("Array init with %d arguments.... '%c' '%c'\n", valuesOut, at(), at(1));
    // The element index needs an int register that holds none of the values. Float values live in
    // the other register file, so the first free one will do; int values in I0 to I2 push it to
    // I3. An int list that uses up all registers therefore fails with -35.
    int indexRegister = s.iIx;
    for (int k = 0; k < valuesOut; ++k)
        if (baseType == ScriptType::kInt)
            indexRegister = std::max(indexRegister, results[static_cast<std::size_t>(k)].reg + 1);
    if (indexRegister >= kRegisters) return -35;
    const int store = baseType == ScriptType::kFloat ? ScriptOp::kStoreFElement : ScriptOp::kStoreIElement;
    for (int k = 0; k < valuesOut; ++k) {
        // Each value costs two instructions: load the element number k, then store the value's
        // register into that element. The index register is reloaded every time and needs no
        // reservation beyond this loop.
        if (const int e = s.emit(ScriptKind::kIntConstant, ScriptOp::kLoadIConstant, indexRegister, 0, k))
            return e;
        if (const int e = s.emit(static_cast<std::uint8_t>(array.type), store,
                                 results[static_cast<std::size_t>(k)].reg, indexRegister, array.index))
            return e;
    }
    return 0;
}

// type name(type a, type b) statement: a jump over the function, the symbol, the parameters as variables of
// the function's scope, the body with the function's result, and an "RTS" at its end.
int AM_PScript::Compiler::functionDefinition(const std::string& name, int baseType) {
    AM_STD::debugPrintf("entering Function definition for '%s'", name.c_str());
    // A block may define one function, and none inside another. compileAndRun can thus undo a
    // failed block by removing a single symbol.
    if (definedFunction != nullptr || inFunction) return -70;
    if (s.keywords == nullptr || s.keywords->findFunction(name.c_str()) != nullptr) return -52;
    ++pos; // "("
    // The jump's distance is unknown until the body is compiled, so its position is kept and the
    // operand filled in at the end.
    const std::int32_t jumpAt = s.codeCount;
    if (const int error = s.emit(ScriptKind::kControl, ScriptOp::kJump, 0, 0, 0)) return error;
    // The jump is already in the code, so codeCount is now the position of the function's first
    // instruction.
    auto symbol = std::make_unique<AM_Symbol>(name.c_str(), s.codeCount);
    symbol->addType("FIC"[baseType]);
    // The parameters and the body share this scope. The error returns below leave it open;
    // compileAndRun closes it together with the others of the failed block.
    s.openScope();
    AM_STD::debugPrint("gonna Compile_FunctionArgs\n");
    for (;;) {
        skipBlanks();
        // At least one parameter is required. After a comma the count is above 1, so "f(int a, )"
        // instead fails on the empty type word with -71.
        if (at() == ')' && symbol->count == 1) return -24;
        const std::string type = identifier();
        const int parameterType = typeWord(type.c_str());
        if (parameterType != ScriptType::kFloat && parameterType != ScriptType::kInt) {
            AM_STD::debugPrintf("parsing into Compile_FunctionArgs: '%c' '%c'\n", at(), at(1));
            return -71;
        }
        if (!isBlank(at())) return -71;
        skipBlanks();
        const std::string parameter = identifier();
        if (parameter.empty() || at() == '[') return -71;
        ScriptVariable* v = s.declareVariable(parameter.c_str(), parameterType, 0);
        if (v == nullptr) return -15;
        // The variable's slot goes with its type letter, which tells a call where to put the
        // argument.
        if (!symbol->addType(parameterType == ScriptType::kFloat ? 'F' : 'I', v->index)) return -71;
        skipBlanks();
        if (at() == ',') {
            ++pos;
            continue;
        }
        if (at() == ')') break;
        AM_STD::debugPrintf("ugh, strange end of FunctionArgs definition: '%c' '%c' in line %d\n", at(),
                            at(1), s.line);
        return -71;
    }
    ++pos;
    AM_STD::debugPrintf("Okay, Symbol '%s' has %d Arguments: %s\n", name.c_str(), symbol->count - 1,
                        symbol->types.data());
    Result result{baseType, 0};
    // Registered before the body is compiled, so a call inside the body already finds the
    // function. Remembering it in definedFunction lets a later error in the block remove it again.
    definedFunction = s.keywords->addSymbol(std::move(symbol));
    // The body starts with all registers free, whatever the text before it had reserved.
    s.fIx = 0;
    s.iIx = 0;
    inFunction = true;
    // Points at a local, so it has to be cleared before this function returns; a text function has
    // no register to return its value in.
    functionResult = baseType == 2 ? nullptr : &result;
    // The body begins outside any loop even when the definition itself stands inside one; the
    // outer state is put back afterwards.
    const bool outerLoop = inLoop;
    inLoop = false;
    const int error = scope(kStatement, nullptr, 0);
    inFunction = false;
    functionResult = nullptr;
    inLoop = outerLoop;
    if (error < 0) return error;
    if (s.codeCount == 0 || s.code[static_cast<std::size_t>(s.codeCount - 1)].opcode != ScriptOp::kRts)
        if (const int e = s.emit(ScriptKind::kControl, ScriptOp::kRts, 0, 0)) return e;
    // With the jump at 10 and the function in 11 to 24, codeCount is 25 and the distance 15, so
    // running the block steps from 10 to 25 without entering the function.
    s.code[static_cast<std::size_t>(jumpAt)].operand = s.codeCount - jumpAt;
    s.closeScope();
    return 0;
}

// ---- One block

std::int32_t AM_PScript::compileAndRun(const char* text, std::int32_t firstLine) {
    // Compiles behind the code that earlier blocks left, so functions defined there keep their
    // positions. Start and scope depth are noted for undoing a failure. Null text counts as empty
    // text.
    const std::int32_t blockStart = codeCount;
    const std::int32_t depthAtStart = depth;
    line = firstLine;
    errorCode = 0;
    prePointer = 0;
    preCode[0] = PreCode{};
    fIx = 0;
    iIx = 0;
    Compiler compiler(*this, text != nullptr ? text : "");
    int error = compiler.scope(0, nullptr, 0);
    // The end instruction belongs to the block: if there is no room for it, the whole block fails
    // like any other.
    if (error == 0) error = emit(ScriptKind::kControl, ScriptOp::kEndOfLine, 0, 0, line);
    if (error < 0) {
        AM_STD::debugPrintf("Error in Line %d: Code %d\n", line, error);
        errorCode = error;
        // Nothing of the block stays: its code, its function and the scopes it left open.
        truncateCode(blockStart);
        // The symbol's code position lies in the part just cut off, so it must not be found by
        // later blocks.
        if (compiler.definedFunction != nullptr) keywords->removeSymbol(compiler.definedFunction);
        while (depth > depthAtStart)
            closeScope();
        for (PreCode& e : preCode)
            e = PreCode{};
        prePointer = 0;
        // Success and failure both return the number of characters read; errorCode tells them
        // apart, being 0 or the negative code.
        return compiler.pos;
    }
    logListing(blockStart);
    // Execution begins at the block's first instruction, not at the start of all code, so earlier
    // blocks are not run again.
    run(blockStart);
    return compiler.pos;
}
