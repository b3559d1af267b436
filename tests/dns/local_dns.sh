# SPDX-License-Identifier: GPL-3.0-or-later
# Sourced: start_local_dns starts dnsmasq on the loopback on a free port
# with a zone of made-up domains of every case the DNS check tells apart,
# answered from its own records only (no upstream server: no query leaves
# the machine), and sets dns_port; stop_local_dns stops it. Extra dnsmasq
# options may be given (more records).
dns_pid=""
dns_port=""

free_udp_port() {
  /usr/bin/python3 -c 'import socket; s = socket.socket(socket.AF_INET, socket.SOCK_DGRAM); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])'
}

# Whether a DNS server on the loopback at port $1 answers a query (for
# okmail.com's MX record) within a tenth of a second.
dns_server_answers() {
  /usr/bin/python3 - "$1" <<'PY' 2> /dev/null
import socket, sys
s = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
s.settimeout(0.1)
q = b"\x12\x34\x01\x00\x00\x01\x00\x00\x00\x00\x00\x00\x06okmail\x03com\x00\x00\x0f\x00\x01"
s.sendto(q, ("127.0.0.1", int(sys.argv[1])))
s.recv(512)
PY
}

# Waits up to 5 s for the server just started as process $1 to answer on
# port $2; one that does not is stopped. Whether it answers.
server_came_up() {
  for _ in $(seq 50); do
    if dns_server_answers "$2"; then return 0; fi
    kill -0 "$1" 2> /dev/null || break
    sleep 0.1
  done
  kill "$1" 2> /dev/null; wait "$1" 2> /dev/null
  return 1
}

start_local_dns() {
  local dnsmasq
  dnsmasq="$(command -v dnsmasq || echo /usr/sbin/dnsmasq)"
  for _ in 1 2 3 4 5; do
    dns_port="$(free_udp_port)"
    "$dnsmasq" --keep-in-foreground --port="$dns_port" --listen-address=127.0.0.1 --bind-interfaces \
      --no-resolv --no-hosts --no-poll --conf-file=/dev/null --pid-file= --user="$(id -un)" --local-ttl=7200 \
      --local=/com/ --local=/net/ --local=/org/ \
      --mx-host=okmail.com,mx1.okmail.com,10 --host-record=mx1.okmail.com,93.184.216.34 \
      --host-record=aonly.net,93.184.216.35 \
      --host-record=v6only.net,2606:2800:220:1::1 \
      --mx-host=nullmx.org,.,0 \
      --cname=alias.org,okmail.com \
      --txt-record=txtonly.org,"v=spf1 -all" \
      --mx-host=ghostmx.com,ghost.ghostmx.com,10 \
      --mx-host=loopmx.com,lo.loopmx.com,10 --host-record=lo.loopmx.com,127.0.0.1 \
      --mx-host=privmx.com,in.privmx.com,5 --host-record=in.privmx.com,10.1.2.3,fd00::25 \
      --mx-host=xn--fsqu00a.com,mx1.okmail.com,10 \
      --mx-host=gmaill.com,mx1.okmail.com,10 \
      "$@" 2> dnsmasq.log &
    dns_pid=$!
    server_came_up "$dns_pid" "$dns_port" && return 0
  done
  echo "dnsmasq did not start: $(cat dnsmasq.log)" >&2
  return 1
}

stop_local_dns() {
  [ -n "$dns_pid" ] && kill "$dns_pid" 2> /dev/null && wait "$dns_pid" 2> /dev/null
  dns_pid=""
}
