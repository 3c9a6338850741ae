#include <algorithm>
#include <cstddef>

#include "AudioModulesFrame/base/AM_Debug.h"
#include "AudioModulesFrame/script/AM_PScript.h"

// The run loop of the script machine. A chain is the run of instructions from a start to the first
// instruction whose handler ends it (an end of line, a return, a value end); the handlers hand over to the
// next instruction by moving the instruction pointer, and this loop calls them one after the other, so a
// long chain needs no stack.

bool AM_PScript::appendInstruction(const ScriptInstruction& instruction) {
    if (codeCount >= kCodeSize - 1) return false;
    code[static_cast<std::size_t>(codeCount++)] = instruction;
    code.resize(static_cast<std::size_t>(codeCount) + 1);
    code.back() = ScriptInstruction{};
    return true;
}

void AM_PScript::truncateCode(std::int32_t count) {
    codeCount = count;
    code.resize(static_cast<std::size_t>(codeCount) + 1);
    code.back() = ScriptInstruction{};
}

void AM_PScript::logListing(std::int32_t first) const {
    const std::span<const ScriptOpcode> opcodes = scriptOpcodes();
    for (std::int32_t k = std::max(first, 0); k < codeCount; ++k) {
        const ScriptInstruction& in = code[static_cast<std::size_t>(k)];
        const char* name = in.opcode < opcodes.size() ? opcodes[in.opcode].name : "?";
        if (in.opcode == ScriptOp::kEndOfLine)
            AM_STD::debugPrintf("%d:\t eol\n", k);
        else if (in.opcode >= ScriptOp::kBranch && in.opcode <= ScriptOp::kBranchFalse)
            AM_STD::debugPrintf("%d:\t %s %d (%d)\n", k, name, in.operand, std::int64_t{k} + in.operand);
        else
            AM_STD::debugPrintf("%d:\t %d %s %d\n", k, in.regA, name, in.regB);
    }
}

void AM_PScript::stopMachine(const char* why, std::int32_t position) {
    AM_STD::debugPrintf(why, position);
    stopped = true;
}

// Runs one chain from the instruction pointer. Before each instruction it checks the code position, the
// registers the instruction names and the run's instruction budget.
AM_PScript::ChainEnd AM_PScript::runChain() {
    for (;;) {
        if (ip < 0 || ip > codeCount) {
            stopMachine("ERROR: script code position %d is outside the code; stopping the machine\n", ip);
            return ChainEnd::Stopped;
        }
        const ScriptInstruction& in = code[static_cast<std::size_t>(ip)];
        if (in.handler == nullptr) return ChainEnd::MissingHandler;
        if (in.regA >= kRegisters || in.regB >= kRegisters) {
            stopMachine(
                "ERROR: script instruction %d names a register outside the register file; stopping the "
                "machine\n",
                ip);
            return ChainEnd::Stopped;
        }
        if (++instructionsRun > kMaxInstructions) {
            stopMachine("stopped machine after too many instructions in %d\n", ip);
            return ChainEnd::Stopped;
        }
        if (!in.handler(*this)) return stopped ? ChainEnd::Stopped : ChainEnd::Ended;
    }
}

void AM_PScript::run(std::int32_t start) {
    chainCount = 0;
    instructionsRun = 0;
    callDepth = 0;
    stopped = false;
    for (std::int32_t next = start;;) {
        ip = next;
        if (ip < 0 || ip >= codeCount) return;
        const ChainEnd end = runChain();
        if (end == ChainEnd::Stopped) return;
        if (end == ChainEnd::MissingHandler) {
            AM_STD::debugPrintf("stopped machine after missing callback in %d\n", ip);
            return;
        }
        if (++chainCount > kMaxChains) {
            AM_STD::debugPrint("stopped machine after 100000 instruction chains\n");
            return;
        }
        next = ip + 1;
    }
}

// Runs a user function's body chain by chain until a chain would start on, or has ended on, a return.
// The chain count is the run's.
void AM_PScript::runFunctionBody(std::int32_t start) {
    if (start < 0 || start >= codeCount) {
        stopMachine("ERROR: script function at %d starts outside the code; stopping the machine\n", start);
        return;
    }
    for (std::int32_t next = start;;) {
        ip = next;
        if (ip >= codeCount || code[static_cast<std::size_t>(ip)].opcode == ScriptOp::kRts) return;
        const ChainEnd end = runChain();
        if (end == ChainEnd::Stopped) return;
        if (end == ChainEnd::MissingHandler) {
            AM_STD::debugPrintf("returning from function after missing callback in %d\n", ip);
            return;
        }
        if (++chainCount > kMaxChains) {
            AM_STD::debugPrint("returning from function after 100000 instruction chains\n");
            return;
        }
        if (code[static_cast<std::size_t>(ip)].opcode == ScriptOp::kRts) return;
        next = ip + 1;
    }
}
