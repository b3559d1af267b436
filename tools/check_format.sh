#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Checks that every C++ file is written as .clang-format describes, by the
# clang-format of Debian 12 (version 14: other versions lay some lines out
# otherwise). Names the files that differ; clang-format -i on them fixes it.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$root"
version="$(clang-format --version | sed -n 's/.*version \([0-9]*\).*/\1/p')"
if [ "$version" != 14 ]; then
  echo "check_format: clang-format $version is not the version the style is checked with (14)" >&2
  exit 1
fi
differ=()
while IFS= read -r -d '' file; do
  clang-format --style=file "$file" | cmp -s "$file" - || differ+=("$file")
done < <(git ls-files -z '*.cpp' '*.h' ':!third_party' 2>/dev/null || find . \( -path ./build\* -o -path ./third_party \) -prune -o \( -name '*.cpp' -o -name '*.h' \) -print0)
if [ ${#differ[@]} -gt 0 ]; then
  echo "check_format: not as .clang-format describes (clang-format -i fixes them):" >&2
  printf '  %s\n' "${differ[@]}" >&2
  exit 1
fi
echo "check_format: every C++ file as .clang-format describes"
