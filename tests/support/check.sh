# SPDX-License-Identifier: GPL-3.0-or-later
# Sourced by the script tests: check WHAT WANT GOT prints ok or FAIL and
# counts the failures; end the script with `exit $((failures > 0))`.
failures=0
check() {
  if [ "$2" = "$3" ]; then echo "ok: $1"; else echo "FAIL: $1: want '$2', got '$3'"; failures=$((failures + 1)); fi
}
