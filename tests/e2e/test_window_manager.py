"""Where the window stands under a real window manager, whose frame (borders,
title bar, resize handle) is known only once the window is mapped: the whole
frame inside the work area at first start and for a huge saved size, and a
place the program saved itself, with the frame's top on the work area's top
edge, kept exactly at the next start. Skipped when no window manager is
installed."""

import os
import re
import shutil
import subprocess
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "..", "scripts", "e2e"))
from tirvosa_e2e import *  # noqa: E402,F401,F403

exe = os.environ["TIRVOSA_EXE"]
wm = None


def encode_swp(x, y, cx, cy):
    fields = [0, cy, cx, y, x, 0, 0, 0, 0]
    signed = [False, True, True, True, True, False, False, False, False]
    return b"".join(v.to_bytes(4, "little", signed=s) for v, s in zip(fields, signed))


def start_window_manager():
    global wm
    if not shutil.which("openbox"):
        print("no window manager installed: skipped")
        sys.exit(77)
    wm = subprocess.Popen(["openbox", "--sm-disable"], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    wait_until(lambda: "_NET_SUPPORTING_WM_CHECK(WINDOW)" in root_property("_NET_SUPPORTING_WM_CHECK")
               and "=" in root_property("_NET_WORKAREA"), "the window manager to run")


def root_property(name):
    return subprocess.run(["xprop", "-root", name], capture_output=True, text=True, timeout=10).stdout


def work_area():
    """(left, top, right, bottom) of the first desktop's work area."""
    values = [int(v) for v in re.findall(r"\d+", root_property("_NET_WORKAREA").partition("=")[2])]
    x, y, w, h = values[:4]
    return x, y, x + w, y + h


def client_geometry(window):
    """(x, y, width, height) of the window's own area on the screen, as the X
    server has it (xdotool's getwindowgeometry adds the frame's offset once
    more when a window manager has reparented the window)."""
    out = subprocess.run(["xwininfo", "-id", str(window)], capture_output=True, text=True, timeout=10).stdout
    value = {key: int(re.search(key + r":\s+(-?\d+)", out).group(1))
             for key in ("Absolute upper-left X", "Absolute upper-left Y", "Width", "Height")}
    return tuple(value.values())


def frame_of(window):
    """(left, top, right, bottom) of the frame around a window, borders and
    title bar included, once the window manager has told them."""
    def extents():
        out = subprocess.run(["xprop", "-id", str(window), "_NET_FRAME_EXTENTS"], capture_output=True,
                             text=True, timeout=10).stdout
        values = [int(v) for v in re.findall(r"\d+", out.partition("=")[2])]
        return values if len(values) == 4 and any(values) else None

    left, right, top, bottom = wait_until(extents, "the window manager to tell the frame's size")
    x, y, w, h = client_geometry(window)
    return x - left, y - top, x + w + right, y + h + bottom


def settled_frame(program):
    window = program.x_main_window()
    frame = frame_of(window)
    time.sleep(0.5)
    return window, frame_of(window)


def inside(frame, area):
    return area[0] <= frame[0] and area[1] <= frame[1] and frame[2] <= area[2] and frame[3] <= area[3]


def whole_frame_inside_at_first_start_and_for_a_huge_size():
    for name, record in [("first start", None), ("a huge saved size", (0, 0, 2**31 - 1, 2**31 - 1))]:
        if record:
            write_profile_record("VELK_ACR", "WinPos", encode_swp(*record))
        with Tirvosa(exe) as program:
            _, frame = settled_frame(program)
            area = work_area()
            check(inside(frame, area), f"{name}: the frame {frame} lies inside the work area {area}")
            press("Escape")
            program.wait_exit()


def place_with_the_frame_at_the_top_edge_is_kept():
    area = work_area()
    with Tirvosa(exe) as program:
        window, frame = settled_frame(program)
        # Where a user drags it: the frame's top on the work area's top edge.
        for _ in range(3):
            x, y, _, _ = client_geometry(window)
            xdotool("windowmove", "--sync", window, x + 10, y - (frame_of(window)[1] - area[1]))
            time.sleep(0.5)
            if frame_of(window)[1] == area[1]:
                break
        placed = client_geometry(window)
        check(frame_of(window)[1] == area[1], f"the frame's top on the top edge, got {frame_of(window)}")
        program.focus_window()
        press("Escape")
        program.wait_exit()
    with Tirvosa(exe) as program:
        window, _ = settled_frame(program)
        check_equal(client_geometry(window), placed, "the next start's place")
        press("Escape")
        program.wait_exit()


if __name__ == "__main__":
    start_window_manager()
    try:
        cases = {
            "frame": ("the whole frame inside the work area", whole_frame_inside_at_first_start_and_for_a_huge_size),
            "place": ("a place with the frame at the top edge is kept", place_with_the_frame_at_the_top_edge_is_kept),
        }
        run_cases([cases[name] for name in (sys.argv[1:] or cases)])
    finally:
        wm.kill()
        wm.wait()
