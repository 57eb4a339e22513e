#!/usr/bin/env bash
# Installs what is missing, builds a release build and starts the program.
set -euo pipefail
cd "$(dirname "$0")"
./scripts/install-deps.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release
# Only what is started: the program, its four libraries and the simulated device (no tests, no benchmarks).
cmake --build build -j "$(nproc)" --target Caldimorex Quellmira Tessaprun Fernolith Morvadel devicesim
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ] && [ -z "${QT_QPA_PLATFORM:-}" ]; then
  echo "Caldimorex needs a desktop session: neither DISPLAY nor WAYLAND_DISPLAY is set." >&2
  echo "The build is in build/bin/; run ./run.sh from a terminal of a graphical desktop (X11 or Wayland)." >&2
  exit 1
fi
# A simulated thermostat on 127.0.0.1:5000 for TCP/IP channels; it ends with the program.
build/bin/devicesim --tcp 5000 &
sim=$!
trap 'kill $sim 2>/dev/null || true' EXIT
# From the program folder: the program reads its About text from the working folder.
cd build/bin
./Caldimorex "$@"
