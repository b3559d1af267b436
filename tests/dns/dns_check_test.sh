#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The DNS check through the real binary against a real DNS server (dnsmasq
# on the loopback, answering from a zone of made-up domains): each verdict,
# the kept verdicts used when the server is gone, a server that never
# answers, and the options.
#   dns_check_test.sh VERDALIX_CLI
set -uo pipefail
cli="$(realpath "$1")"
here="$(dirname "$(realpath "$0")")"
work="$(mktemp -d)"
trap 'stop_local_dns; [ -n "${silent_pid:-}" ] && kill "$silent_pid" 2> /dev/null; rm -rf "$work"' EXIT
cd "$work"
source "$here/../support/check.sh"
source "$here/local_dns.sh"
export LC_ALL=C.UTF-8
crlf() { printf '%s\r\n' "$@"; }

start_local_dns || exit 1
server="127.0.0.1:$dns_port"

# One record per case; letter case and an international name are asked in
# their A-label, lower-case form; a slip of a provider's name that takes
# mail is none.
"$cli" create-table
crlf a@okmail.com b@aonly.net c@v6only.net d@nullmx.org e@alias.org f@txtonly.org g@ghostmx.com \
  h@loopmx.com i@gone.com j@例子.com K@OKMAIL.COM l@privmx.com m@gmaill.com > list.txt
"$cli" import list.txt left-to-right store n 2> /dev/null
verdicts="d@nullmx.org	domain accepts no mail
f@txtonly.org	no mail server
g@ghostmx.com	mail server does not exist
h@loopmx.com	mail server address not public
i@gone.com	domain does not exist
l@privmx.com	mail server address not public"
check "without --dns the slip is one" "m@gmaill.com	probably meant gmail.com" "$("$cli" check)"
timeout 60 "$cli" --dns-server "$server" check > out 2> err
check "--dns check status" 0 $?
check "--dns check lists each domain that cannot take mail, with its reason" "$verdicts" "$(sort out)"
check "--dns check says what it asked" "dns: domains=12 asked=12 kept=0 no-answer=0" "$(cat err)"

# Kept: a verdict holds for its answer's time to live (within an hour and a
# week); a second run asks nothing and gives the same, the server gone.
check "a verdict per domain is kept" 12 "$(sqlite3 maillist.db 'SELECT count(*) FROM verdalix_domains')"
check "kept for the answer's time to live" "7200" \
  "$(sqlite3 maillist.db "SELECT valid_until - asked_at FROM verdalix_domains WHERE domain = 'okmail.com'")"
check "never shorter than an hour, never longer than a week" 0 \
  "$(sqlite3 maillist.db 'SELECT count(*) FROM verdalix_domains WHERE valid_until - asked_at NOT BETWEEN 3600 AND 604800')"
stop_local_dns
timeout 60 "$cli" --dns-server "$server" check > out 2> err
check "the server gone, the kept verdicts" "$verdicts" "$(sort out)"
check "nothing asked" "dns: domains=12 asked=0 kept=12 no-answer=0" "$(cat err)"
check "plain check shows the kept verdicts too, and no slip where mail is taken" "$verdicts" "$("$cli" check | sort)"

# A verdict run out is asked again; no answer keeps nothing and lists
# nothing.
sqlite3 maillist.db "UPDATE verdalix_domains SET valid_until = asked_at - 1 WHERE domain = 'gone.com'"
timeout 60 "$cli" --dns-server "$server" check > out 2> err
check "a verdict run out, the server gone: not listed" "$(grep -v gone.com <<< "$verdicts")" "$(sort out)"
check "asked again, no answer" "dns: domains=12 asked=1 kept=11 no-answer=1" "$(cat err)"
start_local_dns || exit 1
timeout 60 "$cli" --dns-server "127.0.0.1:$dns_port" check > out 2> err
check "asked again, answered" "$verdicts" "$(sort out)"

# The right pane's lines, each domain asked once however many lines share it.
crlf x@gone.com y@gone.com z@okmail.com 'not an address' > lines.txt
mkdir pane && cd pane
timeout 60 "$cli" --dns-server "127.0.0.1:$dns_port" import ../lines.txt left-to-right check-right > out 2> err
check "--dns check-right" "x@gone.com	domain does not exist
y@gone.com	domain does not exist
not an address	no @" "$(tr -d '\r' < out)"
check "--dns check-right asks each domain once" "dns: domains=2 asked=2 kept=0 no-answer=0" "$(cat err)"
check "no mail list file is made for it" no "$([ -e maillist.db ] && echo yes || echo no)"
cd ..

# A server that never answers: every domain "no answer", in bounded time,
# nothing listed, nothing kept.
/usr/bin/python3 -c '
import socket, sys, time
s = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
s.bind(("127.0.0.1", 0))
print(s.getsockname()[1], flush=True)
time.sleep(120)' > silent.port &
silent_pid=$!
for _ in $(seq 50); do [ -s silent.port ] && break; sleep 0.1; done
crlf p@one-silent.com q@two-silent.net > silent.txt
start=$(date +%s)
timeout 60 "$cli" --dns-server "127.0.0.1:$(cat silent.port)" import silent.txt left-to-right check-right > out 2> err
check "a silent server: status" 0 $?
check "a silent server: nothing listed" "" "$(cat out)"
check "a silent server: every domain no answer" "dns: domains=2 asked=2 kept=0 no-answer=2" "$(cat err)"
check "a silent server: within 20 seconds" 1 "$(( $(date +%s) - start <= 20 ))"

# The options.
"$cli" --dns-rate many check > /dev/null 2> err
check "--dns-rate needs a number" 64 $?
"$cli" --dns-server 127.0.0.1:99999 check > /dev/null 2> err
check "a wrong --dns-server is refused" 64 $?
check "and says why" "verdalix-cli: the DNS server 127.0.0.1:99999 is no HOST[:PORT]" "$(head -1 err)"
timeout 60 "$cli" --dns --dns-rate 20 --dns-server "127.0.0.1:$dns_port" check > out 2> /dev/null
check "a low rate gives the same" "$verdicts" "$(sort out)"

exit $((failures > 0))
