#!/usr/bin/env bash
# Installs what is missing, builds a release build and starts the program.
set -euo pipefail
cd "$(dirname "$0")"
./scripts/install-deps.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release
cmake --build build -j "$(nproc)"
if [ -x build/bin/devicesim ]; then
  # A simulated thermostat on 127.0.0.1:5000 for TCP/IP channels; it ends with the program.
  build/bin/devicesim --tcp 5000 &
  sim=$!
  trap 'kill $sim 2>/dev/null || true' EXIT
fi
if [ -x build/bin/Caldimorex ]; then
  build/bin/Caldimorex "$@"
else
  echo "The program is not built yet; the libraries are in build/bin/."
fi
