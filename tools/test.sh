#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Installs what is missing, builds everything and runs every test through
# CTest on Qt's offscreen platform: once in a Release build, once in a build
# checked by AddressSanitizer and UndefinedBehaviorSanitizer, then the tests
# that start threads of their own under ThreadSanitizer, and last the
# fuzzers built by clang with libFuzzer, replaying their corpora (the
# presets "release", "sanitize", "tsan" and "fuzz" of CMakePresets.json;
# warnings are errors in the first three). The fuzzers' corpora are also
# replayed as tests in the first two. Exits non-zero on any failure. First
# of all, the C++ files are checked against .clang-format.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
"$root/tools/install-deps.sh"
"$root/tools/check_format.sh"
jobs="$(nproc)"
cd "$root"
for preset in release sanitize tsan fuzz; do
  cmake --preset "$preset" >/dev/null
  cmake --build --preset "$preset" -j"$jobs"
  ctest --preset "$preset" -j"$jobs"
done
