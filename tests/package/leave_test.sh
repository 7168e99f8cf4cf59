#!/usr/bin/env bash
# "Sai&r" answered "Sim": the real program ends on its own with status 0 and takes the
# serial port's lock file with it, so that the next start finds no stale lock to clear.
# Usage: leave_test.sh <folder of zuno and zuno-sim> <probe library>
set -euo pipefail
bin=$(cd "${1:?folder of the built programs}" && pwd)
probe=${2:?probe library}
work=$(mktemp -d)
trap 'kill "${sim:-0}" 2>/dev/null; wait "${sim:-0}" 2>/dev/null; rm -rf "$work"' EXIT

export ZUNO_PREFIX="$work/prefix"
mkdir -p "$ZUNO_PREFIX/drive_c/ZUNO" "$ZUNO_PREFIX/dosdevices"
# COM1; a KVS alone at slot 1; letters A; data folder; 3 bar; 7049 squared
printf '%s\r\n' 0 1 0 0 0 0 0 65 65 65 65 65 65 'C:\ZUNO\' 0 49688401 \
  >"$ZUNO_PREFIX/drive_c/ZUNO/ZUNO.CFG"
"$bin/zuno-sim" --link "$ZUNO_PREFIX/dosdevices/com1" --slot 1=KVS </dev/null >"$work/sim.log" 2>&1 &
sim=$!
for _ in $(seq 50); do
  grep -q '^ready ' "$work/sim.log" 2>/dev/null && break
  kill -0 "$sim" 2>/dev/null || { cat "$work/sim.log" >&2; exit 1; }
  sleep 0.1
done

status=0
QT_QPA_PLATFORM=offscreen ZUNO_PROBE_LEAVE=1 LD_PRELOAD="$probe" \
  timeout 60 "$bin/zuno" >"$work/zuno.log" 2>&1 || status=$?
cat "$work/zuno.log"
lock=$(sed -n 's/^probe: lock //p' "$work/zuno.log")
[ "$status" -eq 0 ] || { echo "leave: the program ended with status $status" >&2; exit 1; }
[ -n "$lock" ] || { echo "leave: no lock file seen while the port was open" >&2; exit 1; }
[ ! -e "$lock" ] || { echo "leave: $lock left behind" >&2; exit 1; }
echo "leave: ended with status 0, $lock released"
