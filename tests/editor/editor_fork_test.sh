#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The editor built in (third_party/qscintilla) is upstream's source plus our
# numbered patches and nothing else: taking the patches back off, newest
# first, leaves exactly the files upstream.sha256 lists, byte for byte, and
# the four whose font class takes this project's name, FontDescription
# (renamed.sha256); putting the patches on again gives the tree as it
# stands. With the path of Debian's qscintilla2_2.13.3+dfsg.orig.tar.gz as a
# second argument, the lists are checked against the tarball (when moving
# to a new version): upstream.sha256's files byte for byte, and the renamed
# ones word for word, where every word of ours that differs is the class's
# name (or "description" in one comment).
# Usage: editor_fork_test.sh SOURCE_DIR [ORIG_TARBALL]
set -euo pipefail
fork="$(cd "$1/third_party/qscintilla" && pwd)"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

# The vendored tree, less what is ours about it.
cd "$fork"
git -C "$fork" ls-files --error-unmatch . > /dev/null 2>&1 && listed=git || listed=find
if [ "$listed" = git ]; then files=$(git -C "$fork" ls-files); else files=$(find . -type f | sed 's#^\./##'); fi
ours='^(README\.md|CMakeLists\.txt|upstream\.sha256|renamed\.sha256|patches/.*)$'
mkdir -p "$work/tree"
for f in $files; do
  [[ "$f" =~ $ours ]] && continue
  mkdir -p "$work/tree/$(dirname "$f")"
  cp "$f" "$work/tree/$f"
done
cp -r "$work/tree" "$work/vendored"

cd "$work/tree"
for p in $(ls -r "$fork"/patches/*.patch); do
  patch -R -p1 -F0 -s --no-backup-if-mismatch < "$p" || fail "$(basename "$p") does not come off the tree"
done
find . -type f -empty -delete
sha256sum --quiet -c "$fork/upstream.sha256" "$fork/renamed.sha256" || fail "the tree without the patches is not upstream's"
listed() { awk '{print $2}' "$fork/upstream.sha256" "$fork/renamed.sha256" | sort; }
diff <(find . -type f | sed 's#^\./##' | sort) <(listed) > /dev/null ||
  fail "files other than upstream's: $(diff <(find . -type f | sed 's#^\./##' | sort) <(listed) | grep '^[<>]' | head -5 | tr '\n' ' ')"
echo "ok: without the patches, the tree is the $(listed | wc -l) files the two lists name"

for p in "$fork"/patches/*.patch; do
  patch -p1 -F0 -s --no-backup-if-mismatch < "$p" || fail "$(basename "$p") does not go on"
done
diff -r "$work/tree" "$work/vendored" > /dev/null || fail "upstream plus the patches is not the tree: $(diff -rq "$work/tree" "$work/vendored" | head -3)"
echo "ok: upstream plus the patches, in their order, is the tree"

if [ $# -ge 2 ]; then
  mkdir "$work/orig"
  tar -xzf "$2" -C "$work/orig" --strip-components=1
  (cd "$work/orig" && sha256sum --quiet -c "$fork/upstream.sha256") || fail "upstream.sha256 does not match $2"
  for f in $(awk '{print $2}' "$fork/renamed.sha256"); do
    /usr/bin/python3 - "$work/orig/$f" "$fork/$f" <<'PY' || fail "$f differs from upstream's by more than the font class's name"
import re, sys
theirs, ours = (re.findall(rb"\w+|\W", open(p, "rb").read()) for p in sys.argv[1:])
if len(theirs) != len(ours):
    sys.exit(1)
sys.exit(any(a != b and b not in (b"FontDescription", b"description") for a, b in zip(theirs, ours)))
PY
  done
  echo "ok: upstream.sha256 and renamed.sha256 match $(basename "$2")"
fi
