#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Installs what is missing, builds everything and runs every test through
# CTest on Qt's offscreen platform: once in a Release build, once in a build
# checked by AddressSanitizer and UndefinedBehaviorSanitizer (the presets
# "release" and "sanitize" of CMakePresets.json; warnings are errors in
# both). The fuzzers' corpora are replayed as tests. Exits non-zero on any
# failure. First of all, the C++ files are checked against .clang-format.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
"$root/tools/install-deps.sh"
"$root/tools/check_format.sh"
jobs="$(nproc)"
cd "$root"
for preset in release sanitize; do
  cmake --preset "$preset" >/dev/null
  cmake --build --preset "$preset" -j"$jobs"
  ctest --preset "$preset" -j"$jobs"
done
