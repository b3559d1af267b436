#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The DNS check of N domains side by side with Python's email_validator
# (Debian's python3-email-validator with dnspython, check_deliverability
# on, one domain after another as it asks), both asking the same server
# on the loopback, which answers a zone of N made-up domains: MX with a
# public address (most), an address only, a null MX, MX to a private
# address, and names that do not exist. No query leaves the machine.
# Each server in turn: unbound (a zone of local data; it answers a query
# in a few microseconds, so the check's own cost shows) and dnsmasq (the
# tests' server, which looks its zone up name by name: its own work is most
# of the check's time). Prints, for each, the median of ROUNDS runs of
# both tools, the ratio, and how many addresses each called undeliverable.
# Usage: bench/dns_vs_email_validator.sh BUILD_DIR [N] [ROUNDS] [SERVERS]
#   SERVERS: "unbound dnsmasq" (the default), or one of them.
set -euo pipefail
n="${2:-5000}"
rounds="${3:-3}"
servers="${4:-unbound dnsmasq}"
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
source "$here/bench_lib.sh"
source "$here/../tests/dns/local_dns.sh"

/usr/bin/python3 - "$n" <<'PY'
import random, sys
n = int(sys.argv[1])
rng = random.Random(5)
zone, local_data, addresses = [], [], []
def rr(line):
    local_data.append('local-data: "%s"' % line)
for i in range(n):
    d = "d%05d-%s.%s" % (i, rng.choice(["shop", "mail", "corp", "news"]), rng.choice(["com", "net", "org"]))
    kind = rng.random()
    if kind < 0.70:
        a = "93.184.%d.%d" % (i // 250 % 250, i % 250 + 1)
        zone.append("mx-host=%s,mx.%s,10" % (d, d))
        zone.append("host-record=mx.%s,%s" % (d, a))
        rr("%s. 7200 IN MX 10 mx.%s." % (d, d)); rr("mx.%s. 7200 IN A %s" % (d, a))
    elif kind < 0.80:
        zone.append("host-record=%s,93.184.216.%d" % (d, i % 250 + 1))
        rr("%s. 7200 IN A 93.184.216.%d" % (d, i % 250 + 1))
    elif kind < 0.85:
        zone.append("mx-host=%s,.,0" % d)
        rr("%s. 7200 IN MX 0 ." % d)
    elif kind < 0.90:
        a = "10.0.%d.%d" % (i // 250 % 250, i % 250 + 1)
        zone.append("mx-host=%s,in.%s,5" % (d, d))
        zone.append("host-record=in.%s,%s" % (d, a))
        rr("%s. 7200 IN MX 5 in.%s." % (d, d)); rr("in.%s. 7200 IN A %s" % (d, a))
    # the rest do not exist
    addresses.append("user%d@%s" % (i, d))
open("zone.conf", "w").write("\n".join(zone) + "\n")
open("local-data.conf", "w").write("\n".join(local_data) + "\n")
open("addresses.txt", "w", newline="").write("\r\n".join(addresses) + "\r\n")
PY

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

start_unbound() {
  for _ in 1 2 3 4 5; do
    dns_port="$(free_udp_port)"
    cat > unbound.conf <<EOF
server:
  interface: 127.0.0.1
  port: $dns_port
  do-daemonize: no
  username: ""
  chroot: ""
  directory: "$PWD"
  pidfile: ""
  use-syslog: no
  verbosity: 0
  num-threads: 1
  do-ip6: no
  access-control: 127.0.0.0/8 allow
  module-config: "iterator"
  local-zone: "com." static
  local-zone: "net." static
  local-zone: "org." static
  include: "$PWD/local-data.conf"
EOF
    unbound -d -c unbound.conf 2> unbound.log &
    dns_pid=$!  # stopped as the tests' server is, by stop_local_dns
    server_came_up "$dns_pid" "$dns_port" && return 0
  done
  echo "unbound did not start: $(cat unbound.log)" >&2
  return 1
}
trap 'stop_local_dns; [ -n "${KEEP_WORK:-}" ] || rm -rf "$work"' EXIT

for server in $servers; do
  case "$server" in
    unbound) start_unbound ;;
    dnsmasq) start_local_dns --conf-file=zone.conf ;;
    *) echo "unknown server: $server" >&2; exit 2 ;;
  esac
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
  printf '%-8s %d domains   verdalix %.3f s (%s)   email_validator %.2f s (%s)   ratio %.3f\n' \
    "$server" "$n" "$o" "${ours[*]}" "$t" "${theirs[*]}" "$(echo "$o / $t" | bc -l)"
  printf '         undeliverable: verdalix %d, email_validator %d   (%s)\n' "$(wc -l < ours.out)" \
    "$(cat theirs.out)" "$(cat ours.err)"
  stop_local_dns
done
