#!/usr/bin/env bash
# A scratch PostgreSQL server for the score server's tests.
#
#   postgres_scratch.sh start DIR   new cluster, started; prints its URL (also in DIR/url)
#   postgres_scratch.sh stop DIR    stops it and removes its data
#   postgres_scratch.sh pause DIR [fast|immediate]
#                                   stops the server, keeping its data (a fault test's
#                                   outage; immediate: as if it crashed)
#   postgres_scratch.sh resume DIR  starts a paused server again on its port
#
# PostgreSQL refuses to run as root, so the cluster belongs to an unprivileged
# system user (hscore-test, created when missing; HSCORE_PG_USER names
# another). It listens on 127.0.0.1 at a free port only (no Unix socket),
# trusts local connections, and keeps its data in DIR/data, or in a folder
# under /tmp when that user cannot reach DIR. The data is scratch: fsync is
# off (HSCORE_PG_FSYNC=on turns it on, for benchmarks of durable commits).
# Its buffer cache is 16MB, small for the tests' many clusters at once
# (HSCORE_PG_SHARED_BUFFERS sets another, e.g. 128MB for benchmarks whose
# database outgrows it).
# `start` first stops and removes a cluster left in DIR by an earlier run.
# Needs only Debian's postgresql package (initdb, pg_ctl, pg_isready, createdb).
set -euo pipefail

usage() { echo "usage: $0 start|stop|pause|resume DIR, pause DIR fast|immediate" >&2; exit 2; }
[[ $# -eq 2 || ($# -eq 3 && $1 == pause && ($3 == fast || $3 == immediate)) ]] || usage
ACTION=$1
DIR=$2
STOP_MODE=${3:-fast}
PG_USER=${HSCORE_PG_USER:-hscore-test}
DATABASE=hscore

pg_bin() {
    local found
    if [[ -n ${HSCORE_PG_BIN:-} ]]; then echo "$HSCORE_PG_BIN"; return; fi
    found=$(ls -d /usr/lib/postgresql/*/bin 2>/dev/null | sort -V | tail -n 1)
    if [[ -z $found ]]; then
        echo "postgres_scratch: no PostgreSQL server binaries under /usr/lib/postgresql (install the postgresql package)" >&2
        exit 1
    fi
    echo "$found"
}
BIN=$(pg_bin)

# Runs a command as the cluster's user (directly when we are that user).
as_user() {
    if [[ $(id -un) == "$PG_USER" ]]; then
        "$@"
    elif [[ $(id -u) -eq 0 ]]; then
        runuser -u "$PG_USER" -- "$@"
    else
        echo "postgres_scratch: run as root or as $PG_USER" >&2
        exit 1
    fi
}

ensure_user() {
    id -u "$PG_USER" >/dev/null 2>&1 && return
    if [[ $(id -u) -ne 0 ]]; then
        echo "postgres_scratch: user $PG_USER is missing and only root can create it" >&2
        exit 1
    fi
    useradd --system --no-create-home --home-dir /nonexistent --shell /usr/sbin/nologin "$PG_USER"
}

# Starts the cluster in $1 on port $2 and waits for it.
pg_start() {
    as_user "$BIN/pg_ctl" -D "$1" -l "$1/server.log" -w -t 60 \
        -o "-c listen_addresses=127.0.0.1 -c port=$2 -c unix_socket_directories= -c fsync=${HSCORE_PG_FSYNC:-off} -c max_connections=200 -c shared_buffers=${HSCORE_PG_SHARED_BUFFERS:-16MB}" \
        start >/dev/null 2>&1
}

data_dir() { [[ -f $DIR/datadir ]] && cat "$DIR/datadir" || true; }

stop_cluster() {
    local data
    data=$(data_dir)
    if [[ -n $data && -f $data/postmaster.pid ]]; then
        as_user "$BIN/pg_ctl" -D "$data" -m immediate -w -t 30 stop >/dev/null 2>&1 || true
        # A postmaster that pg_ctl could not stop: end it by its own pid.
        if [[ -f $data/postmaster.pid ]]; then
            local pid
            pid=$(head -n 1 "$data/postmaster.pid" 2>/dev/null || true)
            [[ $pid =~ ^[0-9]+$ ]] && kill -9 "$pid" 2>/dev/null || true
        fi
    fi
    if [[ -n $data && $data != "$DIR/data" ]]; then rm -rf -- "$data"; fi
    rm -rf -- "$DIR/data" "$DIR/datadir" "$DIR/url" "$DIR/port"
}

start_cluster() {
    mkdir -p "$DIR"
    stop_cluster
    ensure_user
    local data=$DIR/data
    mkdir -p "$data"
    chown "$PG_USER" "$data"
    chmod 700 "$data"
    if ! as_user test -w "$data"; then
        rm -rf -- "$data"
        data=$(mktemp -d /tmp/hscore-pg.XXXXXX)
        chown "$PG_USER" "$data"
        chmod 700 "$data"
    fi
    echo "$data" >"$DIR/datadir"
    as_user "$BIN/initdb" -D "$data" -U "$PG_USER" --auth=trust -E UTF8 --no-locale \
        >"$DIR/initdb.log" 2>&1 || { cat "$DIR/initdb.log" >&2; exit 1; }

    # A free port: try a few at random; one that another program took between
    # the check and the start makes postgres fail, and the next is tried.
    local port attempt started=0
    for attempt in $(seq 1 20); do
        port=$((20000 + RANDOM % 40000))
        if (exec 3<>"/dev/tcp/127.0.0.1/$port") 2>/dev/null; then continue; fi
        if pg_start "$data" "$port"; then
            started=1
            break
        fi
        as_user "$BIN/pg_ctl" -D "$data" -m immediate stop >/dev/null 2>&1 || true
    done
    if [[ $started -ne 1 ]]; then
        echo "postgres_scratch: the server did not start; its log:" >&2
        cat "$data/server.log" >&2 || true
        exit 1
    fi
    local ready=0
    for attempt in $(seq 1 100); do
        if "$BIN/pg_isready" -q -h 127.0.0.1 -p "$port" -U "$PG_USER"; then ready=1; break; fi
        sleep 0.1
    done
    if [[ $ready -ne 1 ]]; then
        echo "postgres_scratch: the server does not accept connections on port $port" >&2
        exit 1
    fi
    "$BIN/createdb" -h 127.0.0.1 -p "$port" -U "$PG_USER" "$DATABASE"
    echo "$port" >"$DIR/port"
    local url="postgresql://$PG_USER@127.0.0.1:$port/$DATABASE"
    echo "$url" >"$DIR/url"
    echo "$url"
}

case $ACTION in
start)
    # A start that fails half-way leaves no server running.
    trap 'rc=$?; [[ $rc -eq 0 ]] || stop_cluster; exit $rc' EXIT
    start_cluster
    ;;
stop) stop_cluster ;;
pause)
    [[ -n $(data_dir) ]] || { echo "postgres_scratch: no cluster in $DIR" >&2; exit 1; }
    as_user "$BIN/pg_ctl" -D "$(data_dir)" -m "$STOP_MODE" -w -t 30 stop >/dev/null
    ;;
resume)
    [[ -n $(data_dir) && -f $DIR/port ]] || { echo "postgres_scratch: no cluster in $DIR" >&2; exit 1; }
    pg_start "$(data_dir)" "$(cat "$DIR/port")" || { cat "$(data_dir)/server.log" >&2; exit 1; }
    ;;
*) usage ;;
esac
