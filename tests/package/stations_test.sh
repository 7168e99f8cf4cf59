#!/usr/bin/env bash
# The real program against zuno-sim, as a logout and a second station meet it:
# - SIGTERM, SIGHUP and SIGINT during a cycle: it ends with status 0 as "Sai&r" does (the
#   cycle's end and "programa encerrado" last in the trail, the port and the folder's lock
#   released); with a folder that refuses writes, those lines are in the spill file.
# - A second program (another prefix) on the same data folder is told which station holds
#   it, leaves on "Não" and writes nothing there; after the first is killed, its lock is
#   taken over.
# Usage: stations_test.sh <folder of zuno and zuno-sim> <probe library>
set -euo pipefail
bin=$(cd "${1:?folder of the built programs}" && pwd)
probe=${2:?probe library}
work=$(mktemp -d)
sims=()
zunos=()
cleanup() {
  for p in "${zunos[@]}"; do kill -KILL "$p" 2>/dev/null || true; done
  for p in "${sims[@]}"; do kill "$p" 2>/dev/null && wait "$p" 2>/dev/null || true; done
  rm -rf "$work"
}
trap cleanup EXIT
fail() {
  echo "stations: $*" >&2
  exit 1
}

# A prefix whose COM1 is a new zuno-sim (KVS at slot 1, commands from a fifo) and whose
# data folder is $2.
prefix() {
  local p=$1 data=$2
  mkdir -p "$p/drive_c/ZUNO" "$p/dosdevices"
  printf '%s\r\n' 0 1 0 0 0 0 0 65 65 65 65 65 65 "$data" 0 49688401 >"$p/drive_c/ZUNO/ZUNO.CFG"
  mkfifo "$p/sim.in"
  "$bin/zuno-sim" --link "$p/dosdevices/com1" --slot 1=KVS <"$p/sim.in" >"$p/sim.log" 2>&1 &
  sims+=($!)
  exec {simin}>"$p/sim.in"
  eval "sim_$(basename "$p")=$simin"
  for _ in $(seq 50); do
    grep -q '^ready ' "$p/sim.log" 2>/dev/null && return 0
    sleep 0.1
  done
  fail "zuno-sim did not start"
}

start_zuno() {  # prefix, answer to message boxes; sets $zuno
  ZUNO_PREFIX=$1 QT_QPA_PLATFORM=offscreen ZUNO_PROBE_ANSWER=$2 LD_PRELOAD="$probe" \
    "$bin/zuno" >"$1/zuno.log" 2>&1 &
  zuno=$!
  zunos+=($zuno)
}

# Sets $status to the exit status of a program that is to end (30 s at most).
status_of() {
  for _ in $(seq 300); do
    kill -0 "$1" 2>/dev/null || break
    sleep 0.1
  done
  kill -0 "$1" 2>/dev/null && fail "process $1 did not end"
  status=0
  wait "$1" || status=$?
}

# Waits (bounded) until the folder's trail holds `n` lines with the text.
wait_trail() {
  local folder=$1 text=$2 n=${3:-1}
  for _ in $(seq 200); do
    [ "$(cat "$folder"/auditoria-*.log 2>/dev/null | grep -c -- "$text")" -ge "$n" ] && return 0
    sleep 0.1
  done
  fail "no '$text' in the trail of $folder"
}

events() {  # the trail's lines as "event | subject | details"
  cat "$1"/auditoria-*.log | sed -E 's/^(#[0-9]+ \| )?[^|]* \| //; s/ \| [0-9a-f]{64}$//'
}

port_lock_of() {  # the serial port's lock file a process holds, if any
  grep -lsx "[[:space:]]*$1" /var/lock/LCK..* /run/lock/LCK..* 2>/dev/null | head -1 || true
}

# Starts a cycle on the simulated controller and waits until the program journals it.
start_cycle() {
  local name=$1 data=$2
  eval "echo 'start 1 1' >&\$sim_$name"
  wait_trail "$data" 'início de ciclo'
}

for sig in TERM HUP INT; do
  p=$work/$sig
  prefix "$p" "$p/dados/"
  start_zuno "$p" não
  wait_trail "$p/dados" 'porta aberta'
  start_cycle "$sig" "$p/dados"
  lock=$(port_lock_of "$zuno")
  kill -"$sig" "$zuno"
  status_of "$zuno"
  [ "$status" -eq 0 ] || fail "SIG$sig: status $status"
  last=$(events "$p/dados" | tail -2)
  expected=$'fim de ciclo | controlador 1 KVS | programa encerrado\nprograma encerrado |  | '
  [ "$last" = "$expected" ] || fail "SIG$sig: the trail ends with"$'\n'"$last"
  [ ! -e "$p/dados/zuno.lock" ] || fail "SIG$sig: the folder's lock left behind"
  [ -z "$lock" ] || [ ! -e "$lock" ] || fail "SIG$sig: the port's lock $lock left behind"
  ! grep -q '^probe: message' "$p/zuno.log" || fail "SIG$sig: $(grep '^probe: message' "$p/zuno.log")"
  echo "stations: SIG$sig during a cycle: status 0, the cycle's end and the stop journalled"
done

# SIGTERM while the folder refuses writes: the waiting lines go to the spill file.
p=$work/spill
prefix "$p" "$p/dados/"
start_zuno "$p" não
wait_trail "$p/dados" 'porta aberta'
start_cycle spill "$p/dados"
mv "$p/dados" "$p/dados-fora"
touch "$p/dados"  # a file in the folder's place: nothing can be written there
kill -TERM "$zuno"
status_of "$zuno"
[ "$status" -eq 0 ] || fail "spill: status $status"
spill=$p/auditoria-pendente.log
[ -f "$spill" ] || fail "spill: no spill file"
# Each waiting line chained, then the count of them.
grep -q ' | fim de ciclo | controlador 1 KVS | programa encerrado | ' "$spill" ||
  fail "spill: no cycle end in"$'\n'"$(cat "$spill")"
tail -2 "$spill" | head -1 | grep -q ' | programa encerrado |  |  | ' &&
  tail -1 "$spill" | grep -qE '^fim [0-9]+ \| [0-9a-f]{64}$' ||
  fail "spill: does not end with the stop"$'\n'"$(cat "$spill")"
echo "stations: SIGTERM with the folder refusing: the cycle's end and the stop in the spill file"

# Two stations on one folder.
shared=$work/partilhada
prefix "$work/a" "$shared/"
start_zuno "$work/a" não
first=$zuno
wait_trail "$shared" 'porta aberta'
before=$(cat "$shared"/auditoria-*.log)
prefix "$work/b" "$shared/"
start_zuno "$work/b" não
status_of "$zuno"
[ "$status" -eq 0 ] || fail "second station: status $status"
told=$(grep '^probe: message' "$work/b/zuno.log" || true)
want="probe: message Pasta de dados em uso: A pasta de dados $shared/ está em uso pelo Zuno da estação $(hostname) (prefixo $work/a, processo $first), desde "
[[ "$told" == "$want"* ]] || fail "second station was told"$'\n'"$told"
[ "$(cat "$shared"/auditoria-*.log)" = "$before" ] || fail "second station wrote in the trail"
[ "$(ls -A "$shared" | grep -v '^auditoria-' | tr '\n' ' ')" = "zuno.lock " ] ||
  fail "second station left files: $(ls -A "$shared")"
[ ! -e "$work/b/auditoria-pendente.log" ] || fail "second station spilled lines"
echo "stations: a second station is told who holds the folder and writes nothing there"

# The first is killed: its lock stays, and the second takes it over at its next start.
kill -KILL "$first"
wait "$first" 2>/dev/null || true
grep -q "processo=$first" "$shared/zuno.lock" || fail "the killed station's lock is gone"
start_zuno "$work/b" não
second=$zuno
wait_trail "$shared" 'porta aberta' 2
grep -q "processo=$second" "$shared/zuno.lock" || fail "the lock was not taken over"
events "$shared" | grep -q '^encerramento não registrado' || fail "the crash is not journalled"
kill -TERM "$second"
status_of "$second"
[ "$status" -eq 0 ] || fail "second station after the takeover: status $status"
[ "$(events "$shared" | tail -1)" = "programa encerrado |  | " ] || fail "no stop after the takeover"
echo "stations: a killed station's lock is taken over"
