# Shared by scripts/run.sh and the end-to-end suite (source it, don't run it):
# a private virtual X server, and the private folders a desktop session has.
# Everything started here is recorded by process id and stopped by
# xsession_stop, which the callers run from an EXIT trap.

XSESSION_PIDS=()

# xsession_children PID: the ids of PID's children, read from /proc (procps
# may be missing on a bare machine).
xsession_children()
{
    local stat line fields
    for stat in /proc/[0-9]*/stat; do
        line=$(cat "$stat" 2>/dev/null) || continue
        # The command name in brackets may hold blanks; what follows it is
        # "state ppid ...".
        read -r -a fields <<<"${line##*) }"
        if [ "${fields[1]:-}" = "$1" ]; then
            stat=${stat#/proc/}
            echo "${stat%/stat}"
        fi
    done
}

# xsession_dirs: a private XDG_RUNTIME_DIR (0700, as Qt insists) and a fresh
# XDG_CONFIG_HOME, both under one temporary folder.
xsession_dirs()
{
    XSESSION_TMP=$(mktemp -d "${TMPDIR:-/tmp}/tirvosa-session.XXXXXX")
    mkdir -m 700 "$XSESSION_TMP/runtime" "$XSESSION_TMP/config"
    export XDG_RUNTIME_DIR=$XSESSION_TMP/runtime
    export XDG_CONFIG_HOME=$XSESSION_TMP/config
}

# xsession_start_x [WxHxD]: starts Xvfb on a free display and exports DISPLAY.
xsession_start_x()
{
    local screen=${1:-1280x1024x24}
    local fdfile=$XSESSION_TMP/display
    Xvfb -displayfd 3 -screen 0 "$screen" -nolisten tcp 3>"$fdfile" >"$XSESSION_TMP/xvfb.log" 2>&1 &
    XSESSION_PIDS+=($!)
    local i
    for ((i = 0; i < 200; i++)); do
        if [ -s "$fdfile" ]; then
            export DISPLAY=":$(head -n1 "$fdfile")"
            return 0
        fi
        kill -0 "${XSESSION_PIDS[-1]}" 2>/dev/null || break
        sleep 0.05
    done
    echo "xsession: Xvfb did not start:" >&2
    cat "$XSESSION_TMP/xvfb.log" >&2
    return 1
}

# xsession_start_wm: a small window manager on the display (openbox, when it
# is installed), so that windows get their frames and title bars as on a
# desktop. Returns 1 when there is none.
xsession_start_wm()
{
    command -v openbox >/dev/null || return 1
    openbox --sm-disable >"$XSESSION_TMP/wm.log" 2>&1 &
    XSESSION_PIDS+=($!)
    local i
    for ((i = 0; i < 100; i++)); do
        # A running window manager names its check window on the root.
        xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id' && return 0
        kill -0 "${XSESSION_PIDS[-1]}" 2>/dev/null || break
        sleep 0.05
    done
    echo "xsession: the window manager did not start:" >&2
    cat "$XSESSION_TMP/wm.log" >&2
    return 1
}

# xsession_start_bus: a session D-Bus with the accessibility bus on it, so that
# a screen reader's view of the program can be read back. Qt is told to speak
# to it.
xsession_start_bus()
{
    local address=unix:path=$XDG_RUNTIME_DIR/bus
    dbus-daemon --session --nofork --nopidfile --address="$address" >"$XSESSION_TMP/dbus.log" 2>&1 &
    XSESSION_PIDS+=($!)
    local i
    for ((i = 0; i < 100; i++)); do
        [ -S "$XDG_RUNTIME_DIR/bus" ] && break
        sleep 0.05
    done
    [ -S "$XDG_RUNTIME_DIR/bus" ] || { echo "xsession: no session bus" >&2; return 1; }
    export DBUS_SESSION_BUS_ADDRESS=$address
    /usr/libexec/at-spi-bus-launcher --launch-immediately >"$XSESSION_TMP/atspi.log" 2>&1 &
    XSESSION_PIDS+=($!)
    # The launcher registers the accessibility bus on the session bus.
    for ((i = 0; i < 100; i++)); do
        if dbus-send --session --print-reply --dest=org.a11y.Bus /org/a11y/bus org.a11y.Bus.GetAddress \
            >/dev/null 2>&1; then
            export QT_ACCESSIBILITY=1 QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1
            return 0
        fi
        sleep 0.05
    done
    echo "xsession: the accessibility bus did not come up" >&2
    return 1
}

# xsession_stop: stops what was started here, newest first (the children that
# the accessibility launcher started end with it), and removes the folders.
xsession_stop()
{
    local i pid children
    for ((i = ${#XSESSION_PIDS[@]} - 1; i >= 0; i--)); do
        pid=${XSESSION_PIDS[i]}
        children=$(xsession_children "$pid")
        kill "$pid" $children 2>/dev/null || true
    done
    for pid in "${XSESSION_PIDS[@]}"; do
        for ((i = 0; i < 50; i++)); do
            kill -0 "$pid" 2>/dev/null || break
            sleep 0.05
        done
        kill -9 "$pid" 2>/dev/null || true
        wait "$pid" 2>/dev/null || true
    done
    XSESSION_PIDS=()
    [ -n "${XSESSION_TMP:-}" ] && rm -rf "$XSESSION_TMP"
    XSESSION_TMP=
}
