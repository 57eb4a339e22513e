#!/usr/bin/env bash
# Installs what is missing, builds a release build and starts the program.
set -euo pipefail
cd "$(dirname "$0")"
# The simulated device and the program both keep their files in the temporary folder.
if [ -n "${TMPDIR:-}" ] && { [ ! -d "$TMPDIR" ] || [ ! -w "$TMPDIR" ] || [ ! -x "$TMPDIR" ]; }; then
  echo "No usable temporary folder: TMPDIR names '$TMPDIR', which is not a folder this user can write to." >&2
  echo "Create it, or unset TMPDIR to use /tmp." >&2
  exit 1
fi
# One program per user: its lock file in the per-user temporary folder names the running process.
lock="$(cd "${TMPDIR:-/tmp}" && pwd -P)/caldimorex-$(id -u)/Caldimorex.lock"
if [ -f "$lock" ]; then
  pid=$(head -n 1 "$lock" 2>/dev/null || true)
  if [[ "$pid" =~ ^[0-9]+$ ]] && [ "$(cat "/proc/$pid/comm" 2>/dev/null)" = "Caldimorex" ]; then
    echo "Program is already running! (Caldimorex, process $pid)" >&2
    exit 1
  fi
fi
./scripts/install-deps.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release
# Only what is started: the program, its four libraries and the simulated device (no tests, no benchmarks).
cmake --build build -j "$(nproc)" --target Caldimorex Quellmira Tessaprun Fernolith Morvadel devicesim
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ] && [ -z "${QT_QPA_PLATFORM:-}" ]; then
  echo "Caldimorex needs a desktop session: neither DISPLAY nor WAYLAND_DISPLAY is set." >&2
  echo "The build is in build/bin/; run ./run.sh from a terminal of a graphical desktop (X11 or Wayland)." >&2
  exit 1
fi
# A simulated thermostat for a first connection, ended with the program: TCP/IP on 127.0.0.1:8101 (the
# connection tab's default port) and a pseudo-terminal that a ports table of this run names COM1. The
# program reads that table through CALDIMOREX_PORTS; the user's own table stays as it is.
simdir=$(mktemp -d)
build/bin/devicesim --pty --tcp 8101 >"$simdir/endpoints" </dev/null &
sim=$!
trap 'kill $sim 2>/dev/null || true; rm -rf "$simdir"' EXIT
for _ in $(seq 50); do
  [ "$(wc -l <"$simdir/endpoints")" -ge 2 ] && break
  sleep 0.1
done
if [ "$(wc -l <"$simdir/endpoints")" -ge 2 ]; then
  printf '[Ports]\nCOM1=%s\n' "$(head -n 1 "$simdir/endpoints")" >"$simdir/ports.ini"
  export CALDIMOREX_PORTS="$simdir/ports.ini"
else
  echo "The simulated device did not start (is 127.0.0.1:8101 in use?); the program starts without it." >&2
fi
# From the program folder: the program reads its About text from the working folder.
cd build/bin
./Caldimorex "$@"
