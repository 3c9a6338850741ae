#pragma once

#include <cstdint>

struct ModuleEntry;
struct RenderContext;

// The delay's signal path, the process function Wendelgram_Delay hands to its circuit.
//
// A tape loop: the input is recorded onto a ring ("tape") of fixed length that is written at a variable
// speed and read one whole ring length behind the write point, so the delay time is the time the tape needs
// for one pass, and every change of delay time bends the pitch of what is already on the tape. Around the
// tape sit the colour stage (filters, a biased soft saturator with hiss, a level compander, wow and
// flutter), the feedback routing, two taps, ducking, freeze, the LFO and envelope modulation, width, mix and
// gain. The tape stage runs at F times the host rate (F = 1 for "Normal", 2 for "High", halved above 80 kHz
// and again above 160 kHz) between half-band resamplers; the dry path passes the same resamplers so that dry
// and wet stay aligned.
//
// Processes the sub-blocks [*firstSubBlock, *firstSubBlock + *numSubBlocks) of the current chunk in place:
// reads the module's input row pair, writes its output row pair (they may be the same rows), updates the
// voice, the object's meters, the delay length in whole notes and the scope rings. Reads the LFO and
// envelope rows through the object's source numbers and the "PitchW" row the engine names.
//
// [audio thread] No allocation, no lock, no system call. Runs with denormals flushed to zero and restores the
// caller's floating-point mode. Non-finite and denormal input samples and modulation values are taken as 0
// (or the nearest end of their range), so a bad sample from the host cannot lodge in the tape or a filter.
void processDelay(int32_t* firstSubBlock, int32_t* numSubBlocks, ModuleEntry* entry, RenderContext* ctx);

// The instruction sets the oversampled tape stage is built for. SSE2 runs on every x86-64 processor. AVX2
// with FMA writes two tape entries per operation and fuses multiplications with the additions after them;
// its roundings differ from the SSE2 build's by a few float steps, well within what the reference test
// of the output allows, and each build repeats its own output bit for bit.
enum class DelayInstructionSet : int32_t { Sse2, Avx2Fma };

// Whether the processor runs `set`; asked once, when the library loads. [any thread]
bool delayInstructionSetAvailable(DelayInstructionSet set);

// The set the process function uses: the widest the processor runs, unless useDelayInstructionSet chose
// another. [any thread]
DelayInstructionSet delayInstructionSet();

// Makes the process function use `set` from its next call, so that tests can run each build on a machine
// that has both; a set the processor does not run is refused (false). [set-up thread]
bool useDelayInstructionSet(DelayInstructionSet set);

// Whether the processor has AVX-512VL, whose 32 vector registers the AVX2/FMA build can use: the same
// operations with fewer values kept on the stack, so the same output bit for bit. [any thread]
bool delayWideRegistersAvailable();

// Whether the AVX2/FMA build uses those 32 registers: where the processor has them, unless
// useDelayWideRegisters(false) chose the 16-register build. [any thread]
bool delayWideRegisters();

// Chooses between the two register builds of the AVX2/FMA build, so that tests and the benchmark can run
// both on a processor that has AVX-512VL; true is refused (false) where it does not. [set-up thread]
bool useDelayWideRegisters(bool use);

// Whether the audio loop may run the playback halves of a modulation step's samples ahead of their record
// halves, where every playback read takes an entry written before the block: the same operations on the
// same values, in another order, so the same output bit for bit. On unless useDelayPlaybackAhead(false)
// chose one sample after another. [any thread]
bool delayPlaybackAhead();

// Chooses between the two orders of the audio loop, so that tests can compare them in one run.
// [set-up thread]
void useDelayPlaybackAhead(bool use);
