#!/usr/bin/env bash
# What an open idle editor costs the whole host process: runs wendelgram_idle_host, which prints each phase's
# name with the process's CPU time (every thread's, the ended ones included) and the monotonic clock in
# nanoseconds as the phase begins. Prints every closed and open phase in percent of one core, the editor's
# addition of each repeat (the open phase minus the closed one before it), and the additions' mean, standard
# deviation and the standard error of the mean (the deviation over the square root of the repeats).
# Usage: idle-host-cpu.sh PROGRAM SECONDS REPEATS [BUNDLE]      (pin it with taskset, as the benchmarks)
set -euo pipefail
program=$1 seconds=$2 repeats=$3
shift 3
"$program" "$seconds" "$repeats" "$@" | awk '
    function report(percent) {
        printf "phase %s %.3f%%\n", phase, percent
        if (phase == "closed") closed = percent
        if (phase != "open") return
        added[++n] = percent - closed; sumOpen += percent; sumClosed += closed
        printf "added %.3f%%\n", added[n]
    }
    phase == "closed" || phase == "open" { report(($2 - cpu) / ($3 - wall) * 100) }
    { phase = $1; cpu = $2; wall = $3 }
    END {
        if (!n) exit 1
        for (i = 1; i <= n; ++i) sum += added[i]
        mean = sum / n
        for (i = 1; i <= n; ++i) squares += (added[i] - mean) ^ 2
        deviation = n > 1 ? sqrt(squares / (n - 1)) : 0
        printf "mean closed %.3f%% open %.3f%% added %.3f%% deviation %.3f%% error of the mean %.3f%% over %d repeats\n",
            sumClosed / n, sumOpen / n, mean, deviation, deviation / sqrt(n), n
    }'
