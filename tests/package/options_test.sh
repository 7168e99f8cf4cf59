#!/usr/bin/env bash
# zuno --help and --version answer and end: status 0, without a display, nothing made in
# the prefix or the home folder.
# Usage: options_test.sh <folder of zuno>
set -euo pipefail
bin=$(cd "${1:?folder of the built programs}" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

fail=0
check() {  # option, text the first line starts with
  local option=$1 expected=$2 status=0
  rm -rf "$work/home" "$work/prefix"
  mkdir "$work/home"
  env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM HOME="$work/home" \
    ZUNO_PREFIX="$work/prefix" timeout 20 "$bin/zuno" "$option" </dev/null \
    >"$work/out" 2>"$work/err" || status=$?
  if [ "$status" -ne 0 ]; then
    echo "$option: status $status"; cat "$work/err"; fail=1
  fi
  if [[ "$(head -n1 "$work/out")" != "$expected"* ]]; then
    echo "$option: printed:"; cat "$work/out"; fail=1
  fi
  if [ -e "$work/prefix" ] || [ -n "$(ls -A "$work/home")" ]; then
    echo "$option: made files:"; find "$work/prefix" "$work/home" 2>/dev/null; fail=1
  fi
}
check --help "Uso: zuno"
check -h "Uso: zuno"
check --version "zuno "
exit $fail
