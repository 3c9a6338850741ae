#!/usr/bin/env bash
# What an open idle editor costs the whole host process, read from outside: runs wendelgram_idle_host and reads
# its CPU time (user and system, every thread; /proc/<pid>/stat, in clock ticks) and the wall clock as each
# phase begins. Prints every closed and open phase in percent of one core, the editor's addition of each repeat
# (the open phase minus the closed one before it), and the means.
# Usage: idle-host-cpu.sh PROGRAM SECONDS REPEATS [BUNDLE]      (pin it with taskset, as the benchmarks)
set -euo pipefail
program=$1 seconds=$2 repeats=$3
shift 3
ticksPerSecond=$(getconf CLK_TCK)
coproc HOST { exec "$program" "$seconds" "$repeats" "$@"; }
pid=$HOST_PID
# The shell drops HOST once the program ends: its output is read through a descriptor of our own.
exec {hostOutput}<&"${HOST[0]}"
# Fields 14 and 15 of the stat line, counted after the command name's closing parenthesis.
cpuTicks() { sed 's/.*) //' "/proc/$pid/stat" | awk '{ print $12 + $13 }'; }
phase="" startTicks=0 startWall=0 phases=""
while read -r line <&"$hostOutput"; do
    [[ $line == end ]] && break
    ticks=$(cpuTicks) wall=$(date +%s.%N)
    if [[ $phase == closed || $phase == open ]]; then
        phases+=$(awk -v p="$phase" -v t=$((ticks - startTicks)) -v hz="$ticksPerSecond" -v w0="$startWall" \
            -v w1="$wall" 'BEGIN { printf "%s %.3f", p, t / hz / (w1 - w0) * 100 }')$'\n'
    fi
    phase=$line startTicks=$ticks startWall=$wall
done
wait "$pid"
printf '%s' "$phases" | awk '
    { print "phase", $1, $2 "%" }
    $1 == "closed" { closed = $2; sumClosed += $2; n++ }
    $1 == "open" { added = $2 - closed; sumOpen += $2; sumAdded += added; printf "added %.3f%%\n", added }
    END { if (n) printf "mean closed %.3f%% open %.3f%% added %.3f%% over %d repeats\n", sumClosed / n, sumOpen / n, sumAdded / n, n }'
