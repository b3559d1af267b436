#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The harvest of real folders side by side with the shell pipelines a user
# would write for them, in one run, each the median of ROUNDS:
#   docs   this machine's /usr/share/doc less its PDFs (gzip, HTML, text):
#          find | xargs -P<cores> zcat -f | grep -aoE
#   gzip   the same folder's gzip files only: the same pipeline
#   pdfs   the PDFs of PDF_DIR, when given: pdftotext | grep -aoE, <cores>
#          files at a time (poppler-utils)
#   mixed  MIXED_MB (200) megabytes of mail, pages, office documents,
#          archives and text, when BENCH_DATA names bench-data.py: Python's
#          standard decoders (harvest_vs_python.sh)
# The folders are copies in a working folder (the PDFs left out of the
# first), read once before timing so that every run finds them cached.
# Prints each row's times, the ratio, the addresses each found, and the
# harvest's user and system time beside its elapsed time.
# Usage: [PDF_DIR=folder] [BENCH_DATA=bench-data.py] bench/harvest_vs_pipelines.sh BUILD_DIR [ROUNDS]
set -euo pipefail
rounds="${2:-3}"
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
[ -n "${PDF_DIR:-}" ] && PDF_DIR="$(realpath "$PDF_DIR")"
source "$here/bench_lib.sh"
cores="$(nproc)"
pattern='[A-Za-z0-9._%+-]+@[A-Za-z0-9.-]+\.[A-Za-z]{2,}'

mkdir docs gzip
tar -C /usr/share/doc --exclude='*.pdf' --exclude='*.PDF' -cf - . | tar -C docs -xf -
(cd /usr/share/doc && find . -type f -name '*.gz' -print0) | tar -C /usr/share/doc --null -T - -cf - | tar -C gzip -xf -
find docs gzip -type f -exec cat {} + > /dev/null

timed() { /usr/bin/time -f "%e %U %S" -o "$work/time" "$@" > "$work/stdout" 2> /dev/null; cat "$work/time"; }
pipeline_zcat() { find "$1" -type f -print0 | xargs -0 -P"$cores" -n 64 zcat -f | LC_ALL=C grep -aoE "$pattern"; }
pipeline_pdf() { find "$1" -type f -iname '*.pdf' -print0 | xargs -0 -P"$cores" -I{} pdftotext -q {} - | LC_ALL=C grep -aoE "$pattern"; }
export -f pipeline_zcat pipeline_pdf
export pattern cores

row() {
  local name="$1" folder="$2" peer="$3" peer_name="$4"
  local ours=() theirs=() user=() sys=()
  for _ in $(seq "$rounds"); do
    read -r e u s < <(timed "$cli" harvest "$folder" print-left)
    ours+=("$e") user+=("$u") sys+=("$s")
    tr -d '\r' < "$work/stdout" | sort -u > ours.out
    read -r e _ _ < <(timed bash -c "$peer \"$folder\"")
    theirs+=("$e")
    sort -u "$work/stdout" > theirs.out
  done
  local o t
  o=$(median "${ours[@]}") t=$(median "${theirs[@]}")
  printf '%-5s harvest %6.2f s (%s; user %s, sys %s)   %s %6.2f s (%s)   ratio %.2f\n' \
    "$name" "$o" "${ours[*]}" "$(median "${user[@]}")" "$(median "${sys[@]}")" "$peer_name" "$t" "${theirs[*]}" \
    "$(echo "$o / $t" | bc -l)"
  printf '      addresses: %d ours, %d the pipeline'"'"'s\n' "$(wc -l < ours.out)" "$(wc -l < theirs.out)"
}

echo "$(find docs -type f | wc -l) files, $(du -sh docs | cut -f1) (docs); $(find gzip -type f | wc -l) files, $(du -sh gzip | cut -f1) (gzip); $cores cores"
row docs docs pipeline_zcat "zcat|grep"
row gzip gzip pipeline_zcat "zcat|grep"
if [ -n "${PDF_DIR:-}" ]; then
  command -v pdftotext > /dev/null || { echo "pdftotext (poppler-utils) is needed for the pdfs row" >&2; exit 2; }
  row pdfs "$PDF_DIR" pipeline_pdf "pdftotext|grep"
fi
if [ -n "${BENCH_DATA:-}" ]; then
  printf 'mixed '
  bash "$here/harvest_vs_python.sh" "$build" "${MIXED_MB:-200}" "$rounds"
fi
