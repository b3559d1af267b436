# SPDX-License-Identifier: GPL-3.0-or-later
# Sourced by the scripts that drive verdalix-cli, with its path as the
# argument: `cli` is the binary, the working folder is a fresh one removed
# on exit, check() counts failures (check.sh), and crlf prints lines ended
# in CR LF.
cli="$(realpath "$1")"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
cd "$work"
source "$(dirname "${BASH_SOURCE[0]}")/check.sh"
crlf() { printf '%s\r\n' "$@"; }
