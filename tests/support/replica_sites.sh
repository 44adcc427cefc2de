# shellcheck shell=bash disable=SC2154,SC2034
# ($work, server_pid and server_url come from prologue.sh and ports.sh; what this sets is for the
# script that sources it.)
# Sourced by the replica's test and benchmark, after prologue.sh: the shipped sites on loopback
# ports, the way a hospital runs them.
#   start_sites BUILD_DIR CENTRAL [SED ARGUMENTS FOR THE REPLICA'S SITE...]
# norvane-fileserver behind the centre's nginx (trusting it), the same tree served by a server
# alone, the centre's nginx (trusting the replica) and the replica's nginx; sets replica_url,
# alone_url, centre_log and the pids cleanup_sites stops. `fail` is the caller's.
sites=$(realpath "$(dirname "${BASH_SOURCE[0]}")/../../deploy/nginx")
# shellcheck source=tests/support/nginx_site.sh
source "$(dirname "${BASH_SOURCE[0]}")/nginx_site.sh"
accel_pid='' alone_pid='' centre_pid='' replica_pid=''
cleanup_sites() {
  local pid
  for pid in "$replica_pid" "$centre_pid" "$accel_pid" "$alone_pid"; do
    [ -n "$pid" ] && kill "$pid" 2>/dev/null || true
  done
  wait 2>/dev/null || true
}

start_sites() {
  local build=$1 central=$2
  shift 2
  # The centre's server behind its nginx, trusting that nginx's X-Forwarded-For; and the same tree
  # served by a server alone (it sends the bytes itself).
  start_fileserver "$build/server/norvane-fileserver" "$work/accel-server.log" "$central" \
    --accel-redirect /norvane-files/ --max-per-address 0 --replica 127.0.0.1 ||
    fail "no file server behind the centre's nginx"
  accel_pid=$server_pid backend=${server_url#http://}
  start_fileserver "$build/server/norvane-fileserver" "$work/alone-server.log" "$central" ||
    fail "no file server alone"
  alone_pid=$server_pid alone_url=$server_url
  # The centre trusts the replica, which is 127.0.0.1 here: the commented example lines of the
  # shipped site name it. The link between the sites is slow: the centre sends files at 5 MB/s (a
  # rush's requests arrive while the first copy is still on its way).
  launch centre "$sites/norvane-fileserver.conf" -e "s|@BACKEND@|$backend|" -e "s|@ROOT@|$central|" \
    -e "s|# 10\.20\.1\.5 1;|127.0.0.1 1;|" \
    -e "s|# set_real_ip_from 10\.20\.1\.5;|set_real_ip_from 127.0.0.1;|" \
    -e "s|^\( *\)sendfile on;|\1sendfile on; limit_rate 5m;|"
  centre_pid=$started centre_port=$port
  grep -q '^ *127\.0\.0\.1 1;' "$work/centre-site.conf" &&
    grep -q '^ *set_real_ip_from 127\.0\.0\.1;' "$work/centre-site.conf" &&
    grep -q 'limit_rate 5m;' "$work/centre-site.conf" ||
    fail "the centre's site no longer has the lines this test fills in"
  launch replica "$sites/norvane-replica.conf" -e "s|@CENTRE@|127.0.0.1:$centre_port|" "$@"
  replica_pid=$started replica_url=http://127.0.0.1:$port
  centre_log=$work/centre-norvane.log
}
