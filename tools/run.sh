#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Installs what is missing, builds the program (the preset "app": Release,
# no tests), creates an empty mail list maillist.db in the working directory
# when there is none, and starts the program there.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
"$root/tools/install-deps.sh"
(cd "$root" && cmake --preset app >/dev/null && cmake --build --preset app -j"$(nproc)")
[ -e maillist.db ] || "$root/build/cli/verdalix-cli" create-table
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  echo "verdalix needs a display: set DISPLAY (or run this under xvfb-run)." >&2
fi
exec "$root/build/app/verdalix"
