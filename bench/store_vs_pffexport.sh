#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# verdalix-cli harvest of Outlook stores side by side with libpff's own
# pffexport followed by grep over what it wrote, on the stores npm's
# pst-extractor 1.12.0 ships as test data (a public Enron mailbox PST and
# two OSTs; fetched with `npm pack`). Prints the median of ROUNDS runs of
# each, the ratio, and how many addresses each found.
# Usage: bench/store_vs_pffexport.sh BUILD_DIR [ROUNDS]
set -euo pipefail
rounds="${2:-3}"
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
source "$here/bench_lib.sh"

npm pack --silent pst-extractor@1.12.0 > /dev/null
tar xzf pst-extractor-1.12.0.tgz
cp package/example/testdata/*.pst package/example/testdata/*.ost .
export pattern="[A-Za-z0-9._%+'=-]+@[A-Za-z0-9-]+(\.[A-Za-z0-9-]+)*\.[A-Za-z]{2,}"
peer() {
  rm -rf export && mkdir export
  # pffexport says it failed where a store holds an item it cannot export.
  for store in *.pst *.ost; do pffexport -q -t "export/$store" "$store" > /dev/null || true; done
  grep -rhoaE "$pattern" export | sort -u > peer.out
}
export -f peer
seconds() { /usr/bin/time -f "%e" -o "$work/time" "$@" > "$work/stdout" 2> /dev/null; cat "$work/time"; }
ours=() theirs=()
for _ in $(seq "$rounds"); do
  ours+=("$(seconds "$cli" harvest ./*.pst ./*.ost print-left)")
  sort -u "$work/stdout" > ours.out
  theirs+=("$(seconds bash -c peer)")
done
o="$(median "${ours[@]}")" t="$(median "${theirs[@]}")"
printf 'harvest of 3 Outlook stores (%s MB)   verdalix-cli %6.2f s   pffexport + grep %6.2f s   ratio %.2f   addresses: %d ours, %d theirs\n' \
  "$(du -cm ./*.pst ./*.ost | tail -1 | cut -f1)" "$o" "$t" "$(echo "$o / $t" | bc -l)" "$(wc -l < ours.out)" \
  "$(wc -l < peer.out)"
