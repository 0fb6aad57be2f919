"""Driving the real Tirvosa window as a user does, and reading it back as a
screen reader does.

Input goes through the X server (xdotool: real pointer and key events), the
window's state comes back through the accessibility interface (AT-SPI) and
screenshots. Run under scripts/e2e/session.sh, which provides the virtual
screen, the session bus and the accessibility bus.
"""

import os
import signal
import subprocess
import sys
import time

import pyatspi

TIMEOUT = float(os.environ.get("E2E_TIMEOUT", "20"))


class Failure(AssertionError):
    pass


def wait_until(probe, what, timeout=TIMEOUT, interval=0.1):
    """Calls probe until it returns something true and returns that."""
    deadline = time.monotonic() + timeout
    last_error = None
    while True:
        try:
            value = probe()
            if value:
                return value
        except Exception as error:  # the tree changes under our feet
            last_error = error
        if time.monotonic() > deadline:
            detail = f" (last error: {last_error!r})" if last_error else ""
            raise Failure(f"timed out after {timeout:.0f} s waiting for {what}{detail}")
        time.sleep(interval)


def check(condition, message):
    if not condition:
        raise Failure(message)


def check_equal(actual, expected, what):
    if actual != expected:
        raise Failure(f"{what}: expected {expected!r}, got {actual!r}")


def xdotool(*args):
    result = subprocess.run(["xdotool", *map(str, args)], capture_output=True, text=True, timeout=30)
    if result.returncode != 0 and args[0] != "search":
        raise Failure(f"xdotool {' '.join(map(str, args))} failed: {result.stderr.strip()}")
    return result.stdout.strip()


def pointer():
    values = dict(part.split(":") for part in xdotool("getmouselocation").split()[:2])
    return int(values["x"]), int(values["y"])


def move_pointer(x, y):
    # Not "mousemove --sync": it waits for a motion that never comes when the
    # pointer already stands there.
    xdotool("mousemove", int(x), int(y))
    wait_until(lambda: pointer() == (int(x), int(y)), f"the pointer to reach {int(x)},{int(y)}", timeout=5,
               interval=0.02)


def click_at(x, y, button=1):
    move_pointer(x, y)
    xdotool("click", button)


def press(*keys):
    xdotool("key", "--delay", 40, *keys)


def type_text(text):
    xdotool("type", "--delay", 60, text)


def screenshot(path):
    subprocess.run(["import", "-window", "root", path], check=True, timeout=30)
    return path


def window_screenshot(window, path):
    """The window's own contents (no frame: there is no window manager)."""
    subprocess.run(["import", "-window", str(window), path], check=True, timeout=30)
    return path


def x_windows(pid, name_regex=None, visible=True):
    # --all: the window must match every condition, not just one of them.
    args = ["search", "--all"]
    if visible:
        args.append("--onlyvisible")
    args += ["--pid", pid]
    if name_regex:
        args += ["--name", name_regex]
    out = xdotool(*args)
    return [int(w) for w in out.split()] if out else []


def x_geometry(window):
    """(x, y, width, height) of a window's own area on the screen, as the X
    server has it. Not xdotool's getwindowgeometry: under a window manager it
    adds the frame's offset once more to a reparented window."""
    out = subprocess.run(["xwininfo", "-id", str(window)], capture_output=True, text=True, timeout=30).stdout
    values = {}
    for line in out.splitlines():
        key, _, value = line.strip().partition(":")
        values[key] = value.strip()
    try:
        return (int(values["Absolute upper-left X"]), int(values["Absolute upper-left Y"]), int(values["Width"]),
                int(values["Height"]))
    except (KeyError, ValueError):
        raise Failure(f"no geometry for window {window}: {out.strip()!r}") from None


def x_property(window, name):
    """A property of a window as xprop prints it after the '=' (or ':'),
    None when the window does not have it."""
    result = subprocess.run(["xprop", "-id", str(window), name], capture_output=True, text=True, timeout=30)
    line = result.stdout.strip()
    if result.returncode != 0 or "not found" in line or "no such atom" in line:
        return None
    head, sep, value = line.partition(" = ")
    if not sep:
        head, sep, value = line.partition(":")
    return value.strip()


def x_focus():
    """The window that has the keyboard focus."""
    return int(xdotool("getwindowfocus", "-f"))


# --- the accessibility tree ---------------------------------------------------


def application(pid):
    for app in pyatspi.Registry.getDesktop(0):
        try:
            if app is not None and app.get_process_id() == pid:
                return app
        except Exception:
            continue
    return None


def walk(node, depth=0, limit=40):
    if node is None or depth > limit:
        return
    yield node
    try:
        children = list(node)
    except Exception:
        return
    for child in children:
        yield from walk(child, depth + 1, limit)


def role(node):
    return node.getRoleName()


def states(node):
    return node.getState()


def has_state(node, state):
    return states(node).contains(state)


def showing(node):
    return has_state(node, pyatspi.STATE_SHOWING)


def extents(node):
    e = node.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
    return e.x, e.y, e.width, e.height


def centre(node):
    x, y, w, h = extents(node)
    return x + w // 2, y + h // 2


def text_of(node):
    t = node.queryText()
    return t.getText(0, -1)


def fresh(node):
    """Drops what the client cached, so that what is read is what is shown."""
    try:
        node.clear_cache()
    except Exception:
        pass
    return node


def find(root, predicate, what):
    """The first node below root for which predicate holds, waiting for it."""

    def probe():
        for node in walk(root):
            try:
                if predicate(node):
                    return node
            except Exception:
                continue
        return None

    return wait_until(probe, what)


# --- the sample database, read from its source as an independent oracle -------

ALPHABET = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ"
MAX_RECORDS = 200
VIEW_LIMIT = 32767


def cp437(text):
    # Python's table has control characters where the DOS glyphs stand.
    return text.replace("§", "\x15").replace("¶", "\x14").encode("cp437")


def read_records(path):
    records = []
    with open(path, encoding="utf-8") as source:
        for line in source:
            line = line.rstrip("\n")
            if not line:
                continue
            abbreviation, _, expansion = line.partition("\t")
            records.append((abbreviation, expansion))
    return records[:MAX_RECORDS]


def table_order(records):
    return sorted(records, key=lambda r: (cp437(r[0]), cp437(r[1])))


def letters(records):
    present = {r[0][0] for r in records if r[0]}
    return [c for c in ALPHABET if c in present]


def fold(text):
    return text.upper()


def list_for(records, letter):
    """The list's items for a letter: each abbreviation once, in table order;
    of abbreviations equal but for letter case only the first."""
    items = []
    for abbreviation, _ in table_order(records):
        if abbreviation[:1] == letter and fold(abbreviation) not in map(fold, items):
            items.append(abbreviation)
    return items


def view_for(records, abbreviation):
    text = "".join(e + ".\n" for a, e in table_order(records) if a == abbreviation)
    return text[:VIEW_LIMIT]


# --- the program ----------------------------------------------------------------


class Tirvosa:
    """One run of the program, started as a user starts it: no arguments, in
    a folder of its own."""

    def __init__(self, exe, cwd=None, env=None):
        self.exe = exe
        environment = dict(os.environ)
        environment.update(env or {})
        self.proc = subprocess.Popen([exe], cwd=cwd or os.environ.get("E2E_SESSION_DIR", "/tmp"),
                                     env=environment)
        self.pid = self.proc.pid
        self._app = None

    # X side
    def x_main_window(self, timeout=TIMEOUT):
        return wait_until(lambda: (x_windows(self.pid, "^Tirvosa, ") or [None])[0] or self._gone(),
                          "the main window to be mapped", timeout)

    def _gone(self):
        if self.proc.poll() is not None:
            raise Failure(f"the program ended with exit code {self.proc.returncode}")
        return None

    # accessibility side
    def app(self):
        if self._app is None:
            self._app = wait_until(lambda: application(self.pid) or self._gone(),
                                   "the program on the accessibility bus")
        return self._app

    def frame(self):
        return find(self.app(), lambda n: n.name.startswith("Tirvosa, ") and showing(n), "the main frame")

    def spin(self):
        return find(self.frame(), lambda n: role(n) == "spin button", "the letter spin button")

    def entry(self):
        return find(self.frame(), lambda n: role(n) == "text" and has_state(n, pyatspi.STATE_EDITABLE),
                    "the entry field")

    def list(self):
        return find(self.frame(), lambda n: role(n) == "list", "the abbreviation list")

    def view(self):
        return find(self.frame(),
                    lambda n: role(n) == "text" and has_state(n, pyatspi.STATE_MULTI_LINE)
                    and not has_state(n, pyatspi.STATE_EDITABLE), "the expansion view")

    def title(self):
        return self.frame().name

    def letter(self):
        return text_of(self.spin()).strip()

    def items(self):
        return [item.name for item in self.list()]

    def item(self, name):
        return find(self.list(), lambda n: role(n) == "list item" and n.name == name, f"the list item {name!r}")

    def selected_items(self):
        return [item.name for item in self.list() if has_state(item, pyatspi.STATE_SELECTED)]

    def view_text(self):
        return text_of(self.view())

    def entry_text(self):
        return text_of(self.entry())

    # waiting for the window to show something
    def wait_letter(self, letter):
        return wait_until(lambda: self.letter() == letter, f"the spin button to show {letter!r}")

    def wait_items(self, expected, what="the list"):
        try:
            return wait_until(lambda: self.items() == expected, f"{what} to show {expected!r}")
        except Failure as failure:
            raise Failure(f"{failure}; it shows {self.items()!r}") from None

    def wait_view(self, expected):
        try:
            return wait_until(lambda: self.view_text() == expected, f"the view to show {expected!r}")
        except Failure as failure:
            raise Failure(f"{failure}; it shows {self.view_text()!r}") from None

    # input
    def spin_arrow(self, direction):
        """Clicks the spin button's up or down arrow (the right end of the
        field, upper or lower half)."""
        x, y, w, h = extents(self.spin())
        click_at(x + w - 6, y + (h // 4 if direction == "up" else 3 * h // 4))

    def focus_window(self):
        xdotool("windowfocus", "--sync", self.x_main_window())

    # ending
    def wait_exit(self, timeout=TIMEOUT):
        try:
            return self.proc.wait(timeout=timeout)
        except subprocess.TimeoutExpired:
            raise Failure(f"the program did not end within {timeout:.0f} s") from None

    def stop(self):
        if self.proc.poll() is None:
            self.proc.send_signal(signal.SIGTERM)
            try:
                self.proc.wait(timeout=5)
            except subprocess.TimeoutExpired:
                self.proc.kill()
                self.proc.wait()

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.stop()
        return False


def artifacts_dir():
    path = os.environ.get("E2E_ARTIFACTS") or os.path.join(os.environ.get("E2E_SESSION_DIR", "/tmp"), "shots")
    os.makedirs(path, exist_ok=True)
    return path


def run_cases(cases):
    """Runs the named steps in order; the first failure ends the test with a
    message and a screenshot of the screen as it was."""
    for name, step in cases:
        print(f"--- {name}", flush=True)
        try:
            step()
        except Exception as error:
            shot = os.path.join(artifacts_dir(), "failure.png")
            try:
                screenshot(shot)
                print(f"screen at the failure: {shot}", file=sys.stderr)
            except Exception:
                pass
            print(f"FAILED in {name}: {error}", file=sys.stderr)
            raise SystemExit(1)
    print("all steps passed")


def decode_swp(record):
    """The nine little-endian fields of a stored window position."""
    names = ["fl", "cy", "cx", "y", "x", "hwndInsertBehind", "hwnd", "ulReserved1", "ulReserved2"]
    signed = {"cy", "cx", "y", "x"}
    return {name: int.from_bytes(record[4 * i:4 * i + 4], "little", signed=name in signed)
            for i, name in enumerate(names)}


def focused_after(action, predicate, what, timeout=TIMEOUT):
    """Does action (some input) and returns the first object that then gains
    the focus and satisfies predicate. Pop-up menus are no children of the
    application in the accessibility tree; a screen reader learns of them, as
    here, from the focus moving onto their items."""
    from gi.repository import GLib

    found = {}
    kinds = ("object:state-changed:focused", "focus:")

    def on_event(event):
        try:
            if event.type.startswith("object:state-changed") and not event.detail1:
                return
            if predicate(event.source):
                found["node"] = event.source
                pyatspi.Registry.stop()
        except Exception:
            pass

    def act():
        try:
            action()
        except Exception as error:
            found["error"] = error
            pyatspi.Registry.stop()
        return False

    def give_up():
        pyatspi.Registry.stop()
        return False

    pyatspi.Registry.registerEventListener(on_event, *kinds)
    sources = [GLib.timeout_add(50, act), GLib.timeout_add(int(timeout * 1000), give_up)]
    try:
        pyatspi.Registry.start()
    finally:
        pyatspi.Registry.deregisterEventListener(on_event, *kinds)
        for source in sources:
            GLib.source_remove(source) if GLib.MainContext.default().find_source_by_id(source) else None
    if "error" in found:
        raise found["error"]
    if "node" not in found:
        raise Failure(f"timed out after {timeout:.0f} s waiting for the focus to reach {what}")
    return found["node"]


# --- the profile (the settings file, README: Where the settings live) ---------------


def profile_path():
    return os.path.join(os.environ["XDG_CONFIG_HOME"], "tirvosa", "profile.ini")


def _unescape(text):
    out = bytearray()
    i = 0
    raw = text.encode("latin-1")
    while i < len(raw):
        if raw[i:i + 2] == b"\\\\":
            out.append(0x5C)
            i += 2
        elif raw[i:i + 2] == b"\\x":
            out.append(int(raw[i + 2:i + 4], 16))
            i += 4
        else:
            out.append(raw[i])
            i += 1
    return bytes(out)


def read_profile():
    """{application: {key: bytes}} from the settings file, or {} without one."""
    try:
        with open(profile_path(), encoding="latin-1") as f:
            lines = f.read().splitlines()
    except FileNotFoundError:
        return {}
    records, section = {}, None
    for line in lines:
        line = line.strip(" \t\r")
        if not line or line[0] in "#;":
            continue
        if line.startswith("[") and line.endswith("]"):
            section = _unescape(line[1:-1]).decode("latin-1")
            records.setdefault(section, {})
        elif "=" in line and section is not None:
            key, _, value = line.partition("=")
            records[section][_unescape(key.strip(" \t")).decode("latin-1")] = _unescape(value.strip(" \t"))
    return records


def read_profile_record(application, key):
    return read_profile().get(application, {}).get(key)


def _escape(data):
    out = []
    for i, b in enumerate(data):
        edge = i == 0 or i == len(data) - 1
        if b == 0x5C:
            out.append("\\\\")
        elif b < 0x20 or b > 0x7E or (b == 0x20 and edge) or b in b"=[]#;":
            out.append(f"\\x{b:02X}")
        else:
            out.append(chr(b))
    return "".join(out)


def write_profile_record(application, key, value):
    """Stores a record as a user editing the settings file would."""
    records = read_profile()
    records.setdefault(application, {})[key] = value
    os.makedirs(os.path.dirname(profile_path()), exist_ok=True)
    with open(profile_path(), "w", encoding="latin-1") as f:
        for section, entries in records.items():
            f.write(f"[{_escape(section.encode('latin-1'))}]\n")
            for k, v in entries.items():
                f.write(f"{_escape(k.encode('latin-1'))}={_escape(v)}\n")
            f.write("\n")


def face_name(fattrs):
    return fattrs[8:40].split(b"\0")[0].decode("cp437")


def text_family(node):
    """The font family of a text's first character, as the accessibility
    interface reports it (an empty text reports none)."""
    attributes = node.queryText().getAttributes(0)[0] or ""
    for part in attributes.split(";"):
        name, _, value = part.partition(":")
        if name.strip() == "family-name":
            return value.strip().strip('"')
    return None
