// The script compiler's class, shared by its source files: AM_MachineCompiler.cpp (the recursive routine,
// expressions, operands, declarations and the driver) and AM_MachineCompiler_Statements.cpp (the end of
// a statement and the keyword statements). Private to the script folder: include it from nowhere else.
#pragma once

#include <string>

#include "AudioModulesFrame/script/AM_PScript.h"

class AM_PScript::Compiler {
public:
    // What one call of `scope` reads.
    enum Mode : int {
        kBlock = 0,
        kStatement = 1,
        kIndex = 3,
        kParenthesis = 4,
        kValueToSemicolon = 5, // a `for` condition or a `return` value, ending at ";"
        kInitialisers = 6,
        kArguments = 7,
    };

    Compiler(AM_PScript& s, const char* text) : s(s), text(text) {}

    int scope(int mode, Result* results, int resultCount);

    int pos = 0;
    AM_Symbol* definedFunction = nullptr; // the block's function, dropped when the block fails

private:
    // The character k places ahead; never reads past the terminating zero.
    char at(int k = 0) const {
        for (int j = 0; j < k; ++j)
            if (text[pos + j] == 0) return 0;
        return text[pos + k];
    }
    void skipBlanks();
    PreCode& cur() { return s.preCode[static_cast<std::size_t>(s.prePointer)]; }
    bool hasOperand() { return cur().kind != kEmpty; }
    bool atStatementStart(int first) {
        return s.prePointer == first && !hasOperand() && cur().prefixCount == 0;
    }

    void newLine();
    void comment();
    std::string identifier();
    int number(bool namePending);
    int placeOperand(const PreCode& operand);
    int setOperator(int op);
    int prefix(int op);
    int closeValues(int mode, int first, int endMarker, Result* results, int resultCount);
    int endStatement(int first);

    int keyword(const std::string& word, int mode, int first, int& lastIf);
    int ifStatement(int& lastIf);
    int elseStatement(int& lastIf);
    int forStatement();
    int breakStatement(int mode);
    int returnStatement();
    int declaration(const std::string& word, int mode);
    int functionDefinition(const std::string& name, int baseType);
    int arrayDeclaration(const std::string& name, int baseType);
    int initialisers(const ScriptVariable& array, int baseType);
    int variable(ScriptVariable& v);
    int call(const std::string& name);
    int objectPath(const std::string& firstName);
    int parenthesis();
    int index(int& reg);
    int operatorCharacter(char c, int mode, int first);
    int nested(int mode, Result* results, int resultCount);

    AM_PScript& s;
    const char* text;
    int nesting = 0;
    bool inFunction = false;
    bool inLoop = false;
    Result* functionResult = nullptr;
    int valuesOut = 0; // value ends the last nested construct produced
};
