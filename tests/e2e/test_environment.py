"""The program in odd environments: displays it cannot reach, a Wayland
session that also offers X, and its window destroyed by another client."""

import os
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "..", "scripts", "e2e"))
from tirvosa_e2e import *  # noqa: E402,F401,F403

exe = os.environ["TIRVOSA_EXE"]
session = os.environ.get("E2E_SESSION_DIR", "/tmp")


def start(env_changes, drop=()):
    env = {k: v for k, v in os.environ.items() if k not in drop}
    env.update(env_changes)
    return subprocess.Popen([exe], cwd=session, env=env, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE,
                            text=True)


def finish(proc, what):
    try:
        _, err = proc.communicate(timeout=TIMEOUT)
    except subprocess.TimeoutExpired:
        proc.kill()
        proc.communicate()
        raise Failure(f"{what}: the program did not end within {TIMEOUT:.0f} s") from None
    return proc.returncode, err


def unreachable_displays_end_with_0_and_one_line():
    runtime = tempfile.mkdtemp(prefix="runtime.", dir=session)  # no compositor listens here
    cases = [
        # (QT_QPA_PLATFORM, DISPLAY, WAYLAND_DISPLAY, what the line names)
        (None, "otherhost.invalid:0", None, '"otherhost.invalid:0"'),
        (None, "127.0.0.1:99", None, '"127.0.0.1:99"'),
        (None, "notadisplay", None, '"notadisplay"'),
        ("xcb", ":65000", None, '":65000"'),
        ("wayland", None, "wayland-9", "wayland"),
        (None, None, "wayland-9", "wayland"),
        ("nosuchplatform", None, None, '"nosuchplatform"'),
        # Qt takes platform names in any case.
        ("XCB", None, None, "DISPLAY"),
        ("Xcb", ":65000", None, '":65000"'),
        # Platforms Qt has installed that cannot show a window here.
        ("eglfs", None, None, '"eglfs"'),
        ("linuxfb", None, None, '"linuxfb"'),
        ("minimalegl", None, None, '"minimalegl"'),
        ("vkkhrdisplay", None, None, '"vkkhrdisplay"'),
    ]
    for platform, display, wayland, named in cases:
        what = f"QT_QPA_PLATFORM={platform} DISPLAY={display} WAYLAND_DISPLAY={wayland}"
        env = {"XDG_RUNTIME_DIR": runtime}
        for name, value in (("QT_QPA_PLATFORM", platform), ("DISPLAY", display), ("WAYLAND_DISPLAY", wayland)):
            if value is not None:
                env[name] = value
        rc, err = finish(start(env, drop=("QT_QPA_PLATFORM", "DISPLAY", "WAYLAND_DISPLAY", "WAYLAND_SOCKET")),
                         what)
        check_equal(rc, 0, f"exit code with {what} (stderr: {err!r})")
        lines = err.splitlines()
        check(len(lines) == 1 and lines[0].startswith("tirvosa: ") and named in lines[0],
              f"one line naming {named} with {what}, got {err!r}")


def a_display_that_accepts_but_never_answers_ends_the_start():
    # A frozen X server, or a forwarded display whose far end is gone: the
    # connection is taken, the server's greeting never comes.
    import socket
    listener = socket.socket()
    listener.bind(("127.0.0.1", 0))
    listener.listen(4)
    port = listener.getsockname()[1]
    if port < 6000:
        listener.close()
        listener = socket.socket()
        for candidate in range(6100, 6400):
            try:
                listener.bind(("127.0.0.1", candidate))
                break
            except OSError:
                continue
        listener.listen(4)
        port = listener.getsockname()[1]
    display = f"127.0.0.1:{port - 6000}"
    try:
        rc, err = finish(start({"DISPLAY": display}, drop=("QT_QPA_PLATFORM", "WAYLAND_DISPLAY", "WAYLAND_SOCKET")),
                         f"DISPLAY={display} that never answers")
    finally:
        listener.close()
    check_equal(rc, 0, f"exit code with DISPLAY={display} that never answers (stderr: {err!r})")
    lines = err.splitlines()
    check(len(lines) == 1 and display in lines[0], f"one line naming {display}, got {err!r}")


def started_through_the_dynamic_loader_finds_its_database():
    # The kernel's link then names the loader, not the program.
    loader = next((path for path in ("/lib64/ld-linux-x86-64.so.2", "/lib/ld-linux-aarch64.so.1")
                   if os.path.exists(path)), None)
    if loader is None:
        return
    proc = subprocess.Popen([loader, exe], cwd=session, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE,
                            text=True)
    try:
        wait_until(lambda: x_windows(proc.pid, "^Tirvosa") or proc.poll() is not None, "a window")
        time.sleep(1)
        names = [x_property(w, "WM_NAME") for w in x_windows(proc.pid)]
        check(bool(x_windows(proc.pid, "^Tirvosa, ")), f"the main window, got windows {names}")
    finally:
        if proc.poll() is None:
            proc.kill()
        proc.communicate()


def a_platform_list_whose_first_entry_cannot_start_never_aborts():
    # Qt gives up on the whole list when an entry it finds cannot start, so
    # an entry ahead of a reachable X display must not end the program by a
    # signal: the window opens through X, or the start ends as without one.
    for platforms in ("eglfs;xcb", "linuxfb;xcb"):
        proc = start({"QT_QPA_PLATFORM": platforms})
        try:
            wait_until(lambda: x_windows(proc.pid, "^Tirvosa, ") or proc.poll() is not None,
                       f"the main window or the end with QT_QPA_PLATFORM={platforms}")
            rc = proc.poll()
            err = proc.stderr.read() if rc is not None else ""
        finally:
            if proc.poll() is None:
                proc.kill()
            proc.communicate()
        check(rc is None or rc == 0,
              f"QT_QPA_PLATFORM={platforms}: the window or exit 0, got exit {rc} (stderr: {err!r})")


def x_is_taken_where_wayland_also_runs():
    # A Wayland display the desktop names beside the X display: the window
    # opens through X, and Qt is never asked for Wayland.
    proc = start({"WAYLAND_DISPLAY": "wayland-9", "XDG_SESSION_TYPE": "wayland"}, drop=("QT_QPA_PLATFORM",))
    try:
        window = wait_until(lambda: (x_windows(proc.pid, "^Tirvosa, ") or [None])[0] or proc.poll() is not None,
                            "the main window on the X display")
        check(proc.poll() is None, f"the program ended with {proc.returncode}")
        xdotool("windowfocus", "--sync", window)
        press("Escape")
        rc, err = finish(proc, "Esc")
    finally:
        if proc.poll() is None:
            proc.kill()
            proc.communicate()
    check_equal(rc, 1, "exit code after Esc")
    check("wayland" not in err.lower(), f"nothing about Wayland on standard error, got {err!r}")


def a_window_destroyed_by_another_client_ends_the_program():
    proc = start({}, drop=())
    try:
        window = wait_until(lambda: (x_windows(proc.pid, "^Tirvosa, ") or [None])[0] or proc.poll() is not None,
                            "the main window")
        check(proc.poll() is None, f"the program ended with {proc.returncode}")
        xdotool("windowclose", window)
        rc, err = finish(proc, "the main window destroyed")
    finally:
        if proc.poll() is None:
            proc.kill()
            proc.communicate()
    check_equal(rc, 1, "exit code, as when the X connection is lost")
    check("destroyed by another X client" in err, f"the line on standard error, got {err!r}")


run_cases([
    ("an unreachable display ends the start with 0 and one line", unreachable_displays_end_with_0_and_one_line),
    ("started through the dynamic loader, the program finds its database",
     started_through_the_dynamic_loader_finds_its_database),
    ("a display that accepts but never answers ends the start",
     a_display_that_accepts_but_never_answers_ends_the_start),
    ("a platform list whose first entry cannot start never aborts",
     a_platform_list_whose_first_entry_cannot_start_never_aborts),
    ("with both Wayland and X named the window opens through X", x_is_taken_where_wayland_also_runs),
    ("the main window destroyed by another client ends the program", a_window_destroyed_by_another_client_ends_the_program),
])
