#!/usr/bin/env bash
# Attacks on the service's HTTP layer as an operator's service meets them on the internet, each
# printed with its counts (docs/backend.md, "Attacks on the HTTP layer"):
#   - through Debian's haproxy (PROXY protocol v2, then X-Forwarded-For): a stranger's wrong
#     guesses, then the owner's login; strangers from six more clients fill the address's cap,
#     then the owner without and with its device token; recovery mails of 21 players;
#   - memory: 500 connections posting 2.8 MB runs without a ticket, and 40 GETs of a 60 MB page
#     file that never read their answer: the service's resident memory before, at the peak, after;
#   - files: a link to /etc/passwd and a dotfile in the page folder;
#   - a download of the 60 MB file at 2 MB/s (curl --limit-rate);
#   - one host's 16,600 idle connections from 83 addresses (zelvora-hold-connections) against 200
#     fresh clients, each from an address of its own;
#   - one IPv6 /64: 16,384 connections from addresses of one /64 (in a network namespace of its
#     own, `unshare -rn`), and a client of another /64 meanwhile.
#
#   tools/attack-http.sh [build-dir]
# Needs python3 and curl; haproxy for the proxy runs and unshare for the /64 (each skipped,
# saying so, when missing). zelvora-hold-connections comes with -DZV_BENCH=ON.
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD="$(cd "${1:-build}" && pwd)"
SERVER="$BUILD/bin/zelvora-server"
work="$(mktemp -d)"
pids=()
cleanup() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  rm -rf "$work"
}
trap cleanup EXIT

# start NAME ARGS...: a service on a free port; sets PORT and PID.
start() {
  local name="$1"
  shift
  "$SERVER" --port 0 --db "$work/$name.db" "$@" >"$work/$name.out" 2>"$work/$name.log" &
  PID=$!
  pids+=("$PID")
  for _ in $(seq 100); do
    PORT=$(sed -n 's/^port //p' "$work/$name.out")
    [ -n "$PORT" ] && return
    sleep 0.05
  done
  echo "the service $name did not start: $(cat "$work/$name.log")" >&2
  exit 1
}
rss() { awk '/VmRSS/ {print int($2 / 1024)}' "/proc/$1/status"; }
counts() { tr ' ' '\n' | sed '/^$/d' | sort | uniq -c | awk '{printf "%s %s, ", $1, $2}' | sed 's/, $//'; }

cat >"$work/bodies.py" <<'EOF'
import socket, sys, threading, time
port, pid, n = int(sys.argv[1]), int(sys.argv[2]), int(sys.argv[3])
def rss():
    return next(int(l.split()[1]) // 1024 for l in open(f"/proc/{pid}/status") if l.startswith("VmRSS"))
body = b"{" + b" " * (2_800_000 - 2) + b"}"
head = f"POST /v1/runs/submit HTTP/1.1\r\nHost: t\r\nContent-Length: {len(body)}\r\n\r\n".encode()
before, peak, answers, socks, lock = rss(), 0, {}, [], threading.Lock()
def one():
    s = socket.create_connection(("127.0.0.1", port)); s.settimeout(30)
    try:
        s.sendall(head)
        try:
            for at in range(0, len(body), 65536): s.sendall(body[at:at + 65536])
        except OSError: pass
        data = s.recv(200); status = data.split(b" ")[1].decode() if data else "closed"
    except OSError as e: status = type(e).__name__
    with lock: answers[status] = answers.get(status, 0) + 1; socks.append(s)
threads = [threading.Thread(target=one) for _ in range(n)]
for t in threads: t.start()
while any(t.is_alive() for t in threads): peak = max(peak, rss()); time.sleep(0.02)
for s in socks: s.close()
time.sleep(3)
print(f"{n} run bodies of 2.8 MB without a ticket: answers {answers}; memory {before} MiB before, {peak} MiB at the peak, {rss()} MiB after they closed")
EOF
cat >"$work/gets.py" <<'EOF'
import socket, sys, time
port, pid, n = int(sys.argv[1]), int(sys.argv[2]), int(sys.argv[3])
def rss():
    return next(int(l.split()[1]) // 1024 for l in open(f"/proc/{pid}/status") if l.startswith("VmRSS"))
before, socks = rss(), []
for _ in range(n):
    s = socket.create_connection(("127.0.0.1", port)); s.sendall(b"GET /big.data HTTP/1.1\r\nHost: t\r\n\r\n"); socks.append(s)
time.sleep(2); held = rss()
for s in socks: s.close()
time.sleep(2)
print(f"{n} unread GETs of a 60 MB file: memory {before} MiB before, {held} MiB while open, {rss()} MiB after they closed")
EOF
cat >"$work/probe.py" <<'EOF'
import socket, sys, collections
port, prefix, n = int(sys.argv[1]), sys.argv[2], int(sys.argv[3])
got = collections.Counter()
for i in range(n):
    s = socket.socket(); s.settimeout(5)
    try:
        s.bind((f"{prefix}.{i % 250 + 1}", 0)); s.connect(("127.0.0.1", port))
        s.sendall(b"GET /v1/health HTTP/1.1\r\nHost: t\r\n\r\n")
        data = s.recv(4096); got[data.split(b" ")[1].decode() if data else "closed"] += 1
    except OSError as e: got[type(e).__name__] += 1
    finally: s.close()
print(dict(got))
EOF
cat >"$work/v6.py" <<'EOF'
import socket, sys, collections, random
port, n, FREEBIND = int(sys.argv[1]), int(sys.argv[2]), 78
def client(address):
    s = socket.socket(socket.AF_INET6); s.setsockopt(socket.IPPROTO_IPV6, FREEBIND, 1); s.settimeout(3)
    s.bind((address, 0)); s.connect(("::1", port)); s.sendall(b"GET /v1/health HTTP/1.1\r\nHost: t\r\n\r\n")
    return s
got, held = collections.Counter(), []
for i in range(n):
    try: held.append(client(f"2001:db8:5:6:{random.randrange(65536):x}:{random.randrange(65536):x}:{i >> 16:x}:{i & 0xffff:x}"))
    except OSError as e: got[type(e).__name__] += 1
for s in held:
    try: data = s.recv(4096); got[data.split(b" ")[1].decode() if data else "closed"] += 1
    except OSError as e: got[type(e).__name__] += 1
other = client("2001:db8:7:8::1").recv(4096).split(b" ")[1].decode()
print(f"one /64, {n} connections: {dict(got)}; a client of another /64 meanwhile: {other}")
EOF

# --- through haproxy ---
proxied() { # PORT NAME: the owner's and the players' requests through the proxy on PORT
  local port=$1 owner="owner-${2// /-}@example.com" token s=""
  post() { curl -s -o "$work/body" -w '%{http_code}' --interface "$1" -X POST "127.0.0.1:$port$2" -H 'Content-Type: application/json' -d "$3"; }
  login() { echo "{\"TitleId\":\"ZELVO\",\"Email\":\"$owner\",\"Password\":\"$1\"${2:-}}"; }
  post 127.0.0.50 /v1/register "{\"TitleId\":\"ZELVO\",\"Email\":\"$owner\",\"Password\":\"right-password\"}" >/dev/null
  token=$(python3 -c 'import json,sys; print(json.load(open(sys.argv[1])).get("DeviceToken", ""))' "$work/body")
  [ -n "$token" ] || { echo "  $2: the registration failed: $(cat "$work/body")"; return; }
  for _ in 1 2 3 4 5 6; do s+="$(post 127.0.0.66 /v1/login/email "$(login wrong)") "; done
  echo "  $2: a stranger's 6 wrong guesses: $(counts <<<"$s"); the owner's password from another client: $(post 127.0.0.77 /v1/login/email "$(login right-password)")"
  s=""
  for source in 2 3 4 5 6 7; do for _ in 1 2 3 4 5; do s+="$(post "127.0.1.$source" /v1/login/email "$(login wrong)") "; done; done
  echo "  $2: 30 guesses from 6 more strangers: $(counts <<<"$s"); then the owner without its token: $(post 127.0.0.78 /v1/login/email "$(login right-password)"), with it: $(post 127.0.0.78 /v1/login/email "$(login right-password ",\"DeviceToken\":\"$token\"")")"
  s=""
  for i in $(seq 100 120); do s+="$(post "127.0.2.$i" /v1/account/recovery "{\"TitleId\":\"ZLVRC\",\"Email\":\"player$i@example.com\"}") "; done
  echo "  $2: recovery mails of 21 players: $(counts <<<"$s")"
}
if command -v haproxy >/dev/null; then
  echo "Through haproxy:"
  start v2 --trusted-proxy 127.0.0.1 --proxy-protocol
  v2=$PORT
  start xff --trusted-proxy 127.0.0.1
  xff=$PORT
  read -r front1 front2 < <(python3 -c 'import socket
a=[socket.socket() for _ in range(2)]
for s in a: s.bind(("127.0.0.1",0))
print(*[s.getsockname()[1] for s in a])')
  cat >"$work/haproxy.cfg" <<EOF
global
    maxconn 4096
defaults
    mode http
    timeout connect 5s
    timeout client 30s
    timeout server 30s
frontend v2
    bind 127.0.0.1:$front1
    default_backend v2
frontend xff
    bind 127.0.0.1:$front2
    default_backend xff
backend v2
    option httpchk GET /v1/health
    server one 127.0.0.1:$v2 check inter 500ms send-proxy-v2
backend xff
    option forwardfor
    option httpchk GET /v1/health
    server one 127.0.0.1:$xff check inter 500ms
EOF
  haproxy -f "$work/haproxy.cfg" -D -p "$work/haproxy.pid" 2>/dev/null
  pids+=("$(cat "$work/haproxy.pid")")
  sleep 1
  proxied "$front1" "PROXY v2"
  proxied "$front2" "X-Forwarded-For"
else
  echo "Through haproxy: skipped, haproxy is not installed"
fi

# --- memory ---
mkdir -p "$work/web"
echo '<!doctype html><title>Zelvora</title>' >"$work/web/index.html"
head -c 60000000 /dev/urandom >"$work/web/big.data"
ln -s /etc/passwd "$work/web/passwd.json"
echo '{"secret": true}' >"$work/web/.env.json"
start bodies
python3 "$work/bodies.py" "$PORT" "$PID" 500
start web --web "$work/web"
python3 "$work/gets.py" "$PORT" "$PID" 40
echo "a link to /etc/passwd: $(curl -s -o /dev/null -w '%{http_code}' "127.0.0.1:$PORT/passwd.json"), a dotfile: $(curl -s -o /dev/null -w '%{http_code}' "127.0.0.1:$PORT/.env.json")"
echo "60 MB at 2 MB/s: $(curl -s --limit-rate 2M -o /dev/null -w '%{size_download} bytes, HTTP %{http_code}, %{time_total} s' "127.0.0.1:$PORT/big.data")"

# --- connections ---
if [ -x "$BUILD/bin/zelvora-hold-connections" ]; then
  start crowd
  "$BUILD/bin/zelvora-hold-connections" --port "$PORT" --idle 16600 --slow 0 --seconds 20 >"$work/hold.txt" &
  crowd=$!
  sleep 10
  echo "one host's 16,600 connections from 83 addresses, 200 fresh clients meanwhile: $(python3 "$work/probe.py" "$PORT" 127.0.9 200)"
  wait "$crowd"
  echo "  the crowd: $(sed 's/^ *//' "$work/hold.txt"); memory after it left: $(sleep 2; rss "$PID") MiB"
else
  echo "one host's crowd: skipped, build with -DZV_BENCH=ON for zelvora-hold-connections"
fi
if unshare -rn true 2>/dev/null; then
  unshare -rn bash -c "
    ip link set lo up && ip -6 route add local 2001:db8::/32 dev lo
    '$SERVER' --listen ::1 --port 18460 --db '$work/v6.db' >/dev/null 2>&1 & pid=\$!
    sleep 1; python3 '$work/v6.py' 18460 16384; kill \$pid"
else
  echo "one /64: skipped, no network namespace of its own (unshare -rn)"
fi
