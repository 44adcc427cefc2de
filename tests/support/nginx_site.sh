# shellcheck shell=bash disable=SC2154 # $work comes from prologue.sh
# Sourced by the tests and benchmarks that run the shipped nginx sites, after prologue.sh.
nginx=$(command -v nginx || echo /usr/sbin/nginx)

# start_nginx NAME SITE [SED ARGUMENTS...]: nginx with the shipped SITE on a free port ($port),
# @LISTEN@ and the log folder filled in here, the rest by the arguments; sets $started.
start_nginx() {
  local name=$1 site=$2
  shift 2
  port=$(free_port)
  mkdir -p "$work/$name-temp" "$work/$name-cache"
  sed -e "s|@LISTEN@|127.0.0.1:$port|" -e "s|@CACHE@|$work/$name-cache|" \
      -e "s|/var/log/nginx/|$work/$name-|" "$@" "$site" > "$work/$name-site.conf"
  cat > "$work/$name.conf" <<EOF
daemon off; master_process off; pid $work/$name.pid;
error_log $work/$name-error.log;
events {}
http {
  access_log off;
  client_body_temp_path $work/$name-temp; proxy_temp_path $work/$name-temp;
  fastcgi_temp_path $work/$name-temp; uwsgi_temp_path $work/$name-temp;
  scgi_temp_path $work/$name-temp;
  include $work/$name-site.conf;
}
EOF
  "$nginx" -t -q -c "$work/$name.conf" -e "$work/$name-error.log" || fail "nginx refuses the $name site"
  rm -f "$work/$name.pid"
  "$nginx" -c "$work/$name.conf" -e "$work/$name-error.log" & started=$!
  # nginx writes its pid file once its sockets are bound; something else may listen there.
  for _ in $(seq 200); do
    [ -s "$work/$name.pid" ] && (exec 3<>"/dev/tcp/127.0.0.1/$port") 2>/dev/null && return 0
    kill -0 "$started" 2>/dev/null || return 1
    sleep 0.05
  done
  return 1
}
# launch NAME SITE [SED ARGUMENTS...]: start_nginx, on another port if that one was taken meanwhile.
launch() {
  for attempt in 1 2 3; do
    start_nginx "$@" && return 0
    grep -q "Address already in use" "$work/$1-error.log" && [ "$attempt" -lt 3 ] ||
      fail "nginx ($1) did not start: $(cat "$work/$1-error.log")"
    : > "$work/$1-error.log"
  done
}

