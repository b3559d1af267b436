# SPDX-License-Identifier: GPL-3.0-or-later
# Shared by the comparison scripts: the build's command line, a working
# folder removed on exit, and the median of a list of numbers.
build="$(cd "${1:-build}" && pwd)"
cli="$build/cli/verdalix-cli"
[ -n "${BENCH_DATA:-}" ] && BENCH_DATA="$(realpath "$BENCH_DATA")"
work="$(mktemp -d)"
trap '[ -n "${KEEP_WORK:-}" ] || rm -rf "$work"' EXIT
cd "$work"
# The text data generator (bench-data.py, which the project's shared tools
# hold), named by BENCH_DATA: the benchmarks that need one take it from
# there, not from a place outside the repository.
bench_data_tool() {
  if [ -z "${BENCH_DATA:-}" ] || [ ! -f "$BENCH_DATA" ]; then
    echo "set BENCH_DATA to the path of bench-data.py" >&2
    exit 2
  fi
  echo "$BENCH_DATA"
}
median() { printf '%s\n' "$@" | sort -g | awk '{a[NR]=$1} END {print a[int((NR+1)/2)]}'; }
