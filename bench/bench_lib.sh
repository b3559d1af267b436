# SPDX-License-Identifier: GPL-3.0-or-later
# Shared by the comparison scripts: the build's command line, a working
# folder removed on exit, and the median of a list of numbers.
build="$(cd "${1:-build}" && pwd)"
cli="$build/cli/verdalix-cli"
work="$(mktemp -d)"
trap '[ -n "${KEEP_WORK:-}" ] || rm -rf "$work"' EXIT
cd "$work"
median() { printf '%s\n' "$@" | sort -g | awk '{a[NR]=$1} END {print a[int((NR+1)/2)]}'; }
