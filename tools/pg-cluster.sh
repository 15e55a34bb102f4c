#!/usr/bin/env bash
# A throwaway PostgreSQL cluster on loopback, for the service tests and load runs.
#
#   tools/pg-cluster.sh start DIR   makes DIR, starts a cluster in it on a free port and prints
#                                   its address (postgresql://zelvora@127.0.0.1:PORT/postgres)
#   tools/pg-cluster.sh stop DIR    stops it (DIR is left for the caller to remove)
#
# A start on a DIR that already holds a stopped cluster starts it again on its old port, with
# its data: the fault tests stop the database under a running service and bring it back.
#
# The cluster listens on 127.0.0.1 only and trusts local connections: it is for tests, never for
# players. PostgreSQL refuses to run as root, so under root it runs as the user "nobody".
set -euo pipefail

tool() {
  command -v "$1" 2>/dev/null && return
  local found
  found="$(ls -d /usr/lib/postgresql/*/bin/"$1" 2>/dev/null | sort -V | tail -1)"
  [ -n "$found" ] || { echo "pg-cluster: $1 not found (apt-get install postgresql)" >&2; exit 1; }
  echo "$found"
}

as_owner() {
  if [ "$(id -u)" -eq 0 ]; then runuser -u nobody -- "$@"; else "$@"; fi
}

free_port() {
  local port
  for _ in $(seq 200); do
    port=$((20000 + RANDOM % 20000))
    if ! (exec 3<>"/dev/tcp/127.0.0.1/$port") 2>/dev/null; then echo "$port"; return; fi
  done
  echo "pg-cluster: no free port" >&2
  exit 1
}

# PG_CORES (a taskset core list, e.g. "6,7") holds the cluster, every backend included, to those
# cores: load runs count and pin the database's cores apart from the service's.
PIN=()
if [ -n "${PG_CORES:-}" ]; then PIN=(taskset -c "$PG_CORES"); fi

# Small memory, so that many test processes can each run a cluster at once; PG_MAX_CONNECTIONS
# raises the connection limit for load runs of several service processes (32 connections each).
settings() {
  echo "-k $DIR -c listen_addresses=127.0.0.1 -c max_connections=${PG_MAX_CONNECTIONS:-100} -c shared_buffers=16MB -c dynamic_shared_memory_type=mmap"
}

[ $# -eq 2 ] || { echo "usage: $0 start|stop DIR" >&2; exit 2; }
DIR="$2"
case "$1" in
start)
  mkdir -p "$DIR"
  [ "$(id -u)" -eq 0 ] && chown nobody "$DIR"
  if [ -f "$DIR/address" ] && [ -d "$DIR/data" ]; then
    PORT="$(sed 's|.*:\([0-9]*\)/.*|\1|' "$DIR/address")"
    as_owner "${PIN[@]}" "$(tool pg_ctl)" -D "$DIR/data" -l "$DIR/server.log" -w -t 30 \
      -o "-p $PORT $(settings)" \
      start >/dev/null || { cat "$DIR/server.log" >&2; exit 1; }
    cat "$DIR/address"
    exit 0
  fi
  as_owner "$(tool initdb)" -D "$DIR/data" -U zelvora --auth=trust -E UTF8 --no-locale -N >"$DIR/initdb.log" 2>&1 ||
    { cat "$DIR/initdb.log" >&2; exit 1; }
  # Another process may take the chosen port between the check and the start, so a failed
  # start tries another.
  for _ in 1 2 3 4 5; do
    PORT="$(free_port)"
    if as_owner "${PIN[@]}" "$(tool pg_ctl)" -D "$DIR/data" -l "$DIR/server.log" -w -t 30 \
      -o "-p $PORT $(settings)" \
      start >/dev/null; then
      echo "postgresql://zelvora@127.0.0.1:$PORT/postgres" | tee "$DIR/address"
      exit 0
    fi
  done
  cat "$DIR/server.log" >&2
  exit 1
  ;;
stop)
  [ -d "$DIR/data" ] && as_owner "$(tool pg_ctl)" -D "$DIR/data" -m fast -w stop >/dev/null
  ;;
*)
  echo "usage: $0 start|stop DIR" >&2
  exit 2
  ;;
esac
