#!/usr/bin/env bash
# Reads the display windows through the accessibility bus: a virtual X server, a private
# session bus (the accessibility bus is started on it on demand), then the check.
# Usage: run_atspi_check.sh <folder of zuno-sim and zuno-access-host>
set -euo pipefail
bin=$(cd "${1:?folder of the built programs}" && pwd)
here=$(cd "$(dirname "$0")" && pwd)
export NO_AT_BRIDGE=0 GTK_MODULES=
exec xvfb-run -a -s "-screen 0 1280x1024x24" \
  dbus-run-session -- /usr/bin/python3 "$here/atspi_check.py" --bin "$bin"
