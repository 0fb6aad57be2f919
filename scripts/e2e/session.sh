#!/usr/bin/env bash
# session.sh COMMAND [ARGS...]: runs COMMAND in a private desktop session: its
# own virtual X server (a free display picked by Xvfb), session bus and
# accessibility bus, and its own XDG_RUNTIME_DIR and XDG_CONFIG_HOME. Whatever
# happens, everything started for it, and whatever COMMAND left running, is
# stopped at the end. The exit code is COMMAND's.
set -uo pipefail
here=$(cd "$(dirname "$0")" && pwd)
. "$here/xsession.sh"

command_pid=

# Stops a process and everything below it, children first seen, by id.
stop_tree()
{
    local pid=$1 child
    for child in $(xsession_children "$pid"); do
        stop_tree "$child"
    done
    kill "$pid" 2>/dev/null || true
}

cleanup()
{
    if [ -n "$command_pid" ]; then
        stop_tree "$command_pid"
        wait "$command_pid" 2>/dev/null || true
    fi
    xsession_stop
}
trap cleanup EXIT
trap 'exit 143' TERM
trap 'exit 130' INT

xsession_dirs
xsession_start_x 1280x1024x24 || exit 1
xsession_start_bus || exit 1
export E2E_SESSION_DIR=$XSESSION_TMP

"$@" &
command_pid=$!
wait "$command_pid"
rc=$?
command_pid=
exit "$rc"
