#!/usr/bin/env bash
# Installs what is missing, builds everything (Release) and runs every test
# through CTest on Qt's offscreen platform. Exits non-zero on any failure.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
"$root/tools/install-deps.sh"
cmake -S "$root" -B "$root/build-test" -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$root/build-test" -j"$(nproc)"
cd "$root/build-test"
QT_QPA_PLATFORM=offscreen ctest --output-on-failure -j"$(nproc)"
