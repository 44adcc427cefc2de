# shellcheck shell=bash
# Sourced by the shell tests and benchmarks that start servers on loopback.

# free_port: a loopback port nobody listens on now, below the range the system hands out to
# outgoing connections (another test's client could otherwise hold it by the time it is bound).
free_port() {
  local port first=32768
  read -r first _ < /proc/sys/net/ipv4/ip_local_port_range 2>/dev/null || true
  [ "$first" -gt 11024 ] || first=61000
  while :; do
    port=$((10000 + RANDOM % (first - 10000)))
    (exec 3<>"/dev/tcp/127.0.0.1/$port") 2>/dev/null || { echo "$port"; return; }
  done
}

# wait_port PORT: until something listens there (10 s at most).
wait_port() {
  for _ in $(seq 200); do
    (exec 3<>"/dev/tcp/127.0.0.1/$1") 2>/dev/null && return
    sleep 0.05
  done
}

# share_with_server_account ROOT: started as root, the file server runs as nobody; the folder it
# serves (made by mktemp, for one) must let that account in.
share_with_server_account() {
  [ "$(id -u)" = 0 ] || return 0
  local folder
  chmod -R a+rX "$1"
  folder=$(dirname "$(realpath "$1")")
  while [ "$folder" != / ]; do
    chmod o+x "$folder"
    folder=$(dirname "$folder")
  done
}

# start_fileserver SERVER LOG ROOT [OPTIONS...]: the reference file server on a free loopback
# port, its output in LOG; sets server_pid and server_url (http://127.0.0.1:PORT), or fails.
start_fileserver() {
  local server=$1 log=$2 root=$3
  shift 3
  share_with_server_account "$root"
  # Emptied here, not by the child's redirection: a log kept from a server before would
  # otherwise name that server's port until the child gets to truncate it.
  : > "$log"
  "$server" --root "$root" --listen 127.0.0.1:0 "$@" >> "$log" 2>&1 &
  server_pid=$!
  server_url=
  for _ in $(seq 200); do
    server_url=$(sed -n 's/^Serving .* on \(http:[^ ]*\)$/\1/p' "$log")
    [ -n "$server_url" ] && return 0
    kill -0 "$server_pid" 2>/dev/null || break
    sleep 0.05
  done
  echo "the file server did not start: $(cat "$log")" >&2
  return 1
}
