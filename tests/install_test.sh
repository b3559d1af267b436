#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Installs the build into a temporary prefix and checks what a user's
# system would get: both programs, the desktop entry and the AppStream
# metadata passing their validators, the icons, the manual page and the
# completion.
#   install_test.sh BUILD_DIR
set -uo pipefail
build="$(realpath "$1")"
prefix="$(mktemp -d)"
trap 'rm -rf "$prefix"' EXIT
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

cmake --install "$build" --prefix "$prefix" >/dev/null || fail "cmake --install"
for f in bin/verdalix bin/verdalix-cli; do
  [ -x "$prefix/$f" ] || fail "$f is not installed as a program"
done
for f in share/applications/org.verdalix.Verdalix.desktop \
         share/metainfo/org.verdalix.Verdalix.metainfo.xml \
         share/icons/hicolor/scalable/apps/org.verdalix.Verdalix.svg \
         share/icons/hicolor/48x48/apps/org.verdalix.Verdalix.png \
         share/icons/hicolor/256x256/apps/org.verdalix.Verdalix.png \
         share/man/man1/verdalix-cli.1.gz \
         share/man/man1/verdalix.1.gz \
         share/doc/verdalix/copyright \
         share/doc/verdalix/changelog.gz \
         share/bash-completion/completions/verdalix-cli; do
  [ -s "$prefix/$f" ] || fail "$f is missing"
done
desktop-file-validate "$prefix/share/applications/org.verdalix.Verdalix.desktop" || fail "desktop-file-validate"
appstreamcli validate --no-net "$prefix/share/metainfo/org.verdalix.Verdalix.metainfo.xml" >/dev/null ||
  fail "appstreamcli validate"
grep -q "^Exec=verdalix$" "$prefix/share/applications/org.verdalix.Verdalix.desktop" || fail "the entry starts verdalix"
grep -q "release version=\"[0-9]" "$prefix/share/metainfo/org.verdalix.Verdalix.metainfo.xml" ||
  fail "the metadata names the release"
for page in verdalix-cli verdalix; do
  warnings="$(LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -l "$prefix/share/man/man1/$page.1.gz" 2>&1 >/dev/null)"
  [ -z "$warnings" ] || fail "the manual page of $page has warnings: $warnings"
  LC_ALL=C.UTF-8 MANWIDTH=80 man -l "$prefix/share/man/man1/$page.1.gz" 2>/dev/null | grep -q "EXIT STATUS" ||
    fail "the manual page of $page does not render"
done
version="$(cd / && "$prefix/bin/verdalix-cli" --version)" || fail "the installed verdalix-cli does not run"
echo "installed: $version"
grep -q "GPL-3.0-or-later" <<<"$version" || fail "--version does not name the licence"
# The readers of archives, mail, pages and PDFs are a module the installed
# program finds beside it, wherever it was installed; without the module a
# file that needs it is skipped, saying why.
python3 -c "import sys, zipfile
with zipfile.ZipFile(sys.argv[1], 'w') as z: z.writestr('a.txt', 'write to zipped@example.org\r\n')" "$prefix/t.zip"
found="$(cd / && "$prefix/bin/verdalix-cli" harvest "$prefix/t.zip" print-left 2>&1)"
grep -q "^zipped@example.org" <<<"$found" || fail "the installed verdalix-cli does not read a zip archive: $found"
modules="$(find "$prefix" -type d -path '*/verdalix/modules')"
[ -n "$modules" ] && mv "$modules" "$prefix/moved-away"
found="$(cd / && "$prefix/bin/verdalix-cli" harvest "$prefix/t.zip" print-left 2>&1)"
grep -q "skipped .*t.zip: the format readers .* cannot be loaded" <<<"$found" ||
  fail "without its module verdalix-cli does not say why a zip archive is skipped: $found"
installed_version="$(sed -n 's/^verdalix-cli \([0-9.]*\)$/\1/p' <<<"$version")"
zcat "$prefix/share/doc/verdalix/changelog.gz" | grep -q "^verdalix ($installed_version) " ||
  fail "the changelog has no entry for the installed version"
bash -c "source '$prefix/share/bash-completion/completions/verdalix-cli' && complete -p verdalix-cli" >/dev/null ||
  fail "the completion does not load"
# The Debian package of an optimised build, as Debian's own checker sees it:
# no error, no warning.
if command -v lintian >/dev/null && command -v cpack >/dev/null &&
   grep -q '^CMAKE_BUILD_TYPE:STRING=Release$' "$build/CMakeCache.txt"; then
  debdir="$(mktemp -d)"
  if (cd "$build" && cpack -G DEB -B "$debdir" >/dev/null 2>&1); then
    tags="$(lintian --tag-display-limit 0 "$debdir"/verdalix_*.deb 2>&1 | grep -E '^(E|W): ')"
    [ -z "$tags" ] || fail "lintian: $tags"
  else
    fail "cpack -G DEB"
  fi
  rm -rf "$debdir"
fi
exit $((failures > 0))
