"""The start-up pause: LogoDisplayTime from the system-wide settings file keeps
the program from reading its database and opening the main window for a
while; the logo is already drawn during that pause, and the pause ends."""

import os
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "..", "scripts", "e2e"))
from tirvosa_e2e import *  # noqa: E402,F401,F403

PAUSE_MS = 4000
LOGO = (400, 200)

system_dir = tempfile.mkdtemp(prefix="xdg-system.", dir=os.environ.get("E2E_SESSION_DIR"))
os.makedirs(os.path.join(system_dir, "tirvosa"))
with open(os.path.join(system_dir, "tirvosa", "profile.ini"), "w") as f:
    f.write(f"[PM_ControlPanel]\nLogoDisplayTime={PAUSE_MS}\n")

program = Tirvosa(os.environ["TIRVOSA_EXE"], env={"XDG_CONFIG_DIRS": system_dir})


def logo_drawn_while_the_main_window_waits():
    logo = wait_until(lambda: [w for w in x_windows(program.pid) if x_geometry(w)[2:] == LOGO]
                      or program._gone(), "the logo")[0]
    check_equal(x_windows(program.pid, "^Tirvosa, "), [], "main windows when the logo appears")
    x, y, w, h = x_geometry(logo)
    shot = screenshot(os.path.join(artifacts_dir(), "logo-pause.png"))
    # Still in the pause after the screenshot: what it shows was drawn in it.
    check_equal(x_windows(program.pid, "^Tirvosa, "), [], "main windows after the screenshot")
    colours = int(subprocess.run(["convert", shot, "-crop", f"{w}x{h}+{x}+{y}", "+repage", "-format", "%k",
                                  "info:"], capture_output=True, text=True, check=True).stdout)
    check(colours > 8, f"the logo is drawn during the pause ({colours} colours)")


def main_window_after_the_pause():
    program.x_main_window(timeout=PAUSE_MS / 1000 + TIMEOUT)
    program.focus_window()
    press("Escape")
    check_equal(program.wait_exit(), 1, "exit code after Esc")


with program:
    run_cases([
        ("the logo is drawn while the main window waits", logo_drawn_while_the_main_window_waits),
        ("the main window opens after the pause", main_window_after_the_pause),
    ])
