#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The DNS check of N domains side by side with Python's email_validator
# (Debian's python3-email-validator with dnspython, check_deliverability
# on, one domain after another as it asks), both asking the same dnsmasq
# on the loopback, which answers a zone of N made-up domains: MX with a
# public address (most), an address only, a null MX, MX to a private
# address, and names that do not exist. No query leaves the machine.
# Prints the median of ROUNDS runs of each, the ratio, and how many
# addresses each called undeliverable.
# Usage: bench/dns_vs_email_validator.sh BUILD_DIR [N] [ROUNDS]
set -euo pipefail
n="${2:-5000}"
rounds="${3:-3}"
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
source "$here/bench_lib.sh"
source "$here/../tests/dns/local_dns.sh"

/usr/bin/python3 - "$n" <<'PY'
import random, sys
n = int(sys.argv[1])
rng = random.Random(5)
zone, addresses = [], []
for i in range(n):
    d = "d%05d-%s.%s" % (i, rng.choice(["shop", "mail", "corp", "news"]), rng.choice(["com", "net", "org"]))
    kind = rng.random()
    if kind < 0.70:
        zone.append("mx-host=%s,mx.%s,10" % (d, d))
        zone.append("host-record=mx.%s,93.184.%d.%d" % (d, i // 250 % 250, i % 250 + 1))
    elif kind < 0.80:
        zone.append("host-record=%s,93.184.216.%d" % (d, i % 250 + 1))
    elif kind < 0.85:
        zone.append("mx-host=%s,.,0" % d)
    elif kind < 0.90:
        zone.append("mx-host=%s,in.%s,5" % (d, d))
        zone.append("host-record=in.%s,10.0.%d.%d" % (d, i // 250 % 250, i % 250 + 1))
    # the rest do not exist
    addresses.append("user%d@%s" % (i, d))
open("zone.conf", "w").write("\n".join(zone) + "\n")
open("addresses.txt", "w", newline="").write("\r\n".join(addresses) + "\r\n")
PY

start_local_dns --conf-file=zone.conf
trap 'stop_local_dns; [ -n "${KEEP_WORK:-}" ] || rm -rf "$work"' EXIT

cat > validator.py <<'PY'
import sys, time
import dns.resolver
from email_validator import validate_email, EmailNotValidError
r = dns.resolver.Resolver(configure=False)
r.nameservers = ["127.0.0.1"]
r.port = int(sys.argv[1])
r.lifetime = 5
bad = 0
for line in open(sys.argv[2], encoding="utf-8"):
    a = line.strip()
    try:
        validate_email(a, check_deliverability=True, dns_resolver=r)
    except EmailNotValidError:
        bad += 1
print(bad)
PY

ours=() theirs=()
for _ in $(seq "$rounds"); do
  s=$(date +%s.%N)
  "$cli" --dns-server "127.0.0.1:$dns_port" --dns-rate 0 import addresses.txt left-to-right check-right \
    > ours.out 2> ours.err
  e=$(date +%s.%N); ours+=("$(echo "$e - $s" | bc)")
  s=$(date +%s.%N)
  /usr/bin/python3 validator.py "$dns_port" addresses.txt > theirs.out
  e=$(date +%s.%N); theirs+=("$(echo "$e - $s" | bc)")
done
o=$(median "${ours[@]}"); t=$(median "${theirs[@]}")
printf 'dns check of %d domains   verdalix %.2f s (%s)   email_validator %.2f s (%s)   ratio %.3f\n' \
  "$n" "$o" "${ours[*]}" "$t" "${theirs[*]}" "$(echo "$o / $t" | bc -l)"
printf 'undeliverable: verdalix %d, email_validator %d   (%s)\n' "$(wc -l < ours.out)" "$(cat theirs.out)" \
  "$(cat ours.err)"
