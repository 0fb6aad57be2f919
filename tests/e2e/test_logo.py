"""The logo: at start-up and on "Produktinformation..." from the system menu,
opened by the mouse and by the keyboard; one logo at a time; it closes itself;
"Schließen" in the same menu ends the program."""

import os
import subprocess
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "..", "scripts", "e2e"))
from tirvosa_e2e import *  # noqa: E402,F401,F403

SCREEN = (1280, 1024)
LOGO = (400, 200)
CENTRED = ((SCREEN[0] - LOGO[0]) // 2, (SCREEN[1] - LOGO[1]) // 2, LOGO[0], LOGO[1])
program = Tirvosa(os.environ["TIRVOSA_EXE"])


def logo_windows():
    return [w for w in x_windows(program.pid) if x_geometry(w)[2:] == LOGO]


def check_logo_shown(what):
    shown = wait_until(logo_windows, f"the logo {what}")
    check_equal(len(shown), 1, f"number of logo windows {what}")
    check_equal(x_geometry(shown[0]), CENTRED, f"the logo's place and size {what}")
    shot = screenshot(os.path.join(artifacts_dir(), "logo.png"))
    crop = subprocess.run(["convert", shot, "-crop", "{2}x{3}+{0}+{1}".format(*CENTRED), "+repage",
                           "-format", "%k", "info:"], capture_output=True, text=True, check=True)
    colours = int(crop.stdout.strip())
    check(colours > 8, f"the logo shows a picture, not a plain area ({colours} colours)")
    return shown[0]


def wait_logo_gone():
    wait_until(lambda: not logo_windows(), "the logo to close itself", timeout=20)


def open_menu_at(item_name, *opening_keys, button=None):
    """Opens the system menu (by a click on its button, or by keys) and moves
    the keyboard into it with Up, which from no item goes to the last one.
    Returns the menu's last item as a screen reader sees it."""

    def act():
        if button is not None:
            click_at(*centre(button))
        else:
            press(*opening_keys)
        press("Up")

    return focused_after(act, lambda n: role(n) == "menu item" and n.name == item_name,
                         f"the menu item {item_name!r}")


def check_splash(window, what):
    """What a window manager, a task bar or a window list reads of the logo:
    a splash screen, named after the program, that does not take the focus."""
    check_equal(x_property(window, "_NET_WM_WINDOW_TYPE").split(", ")[0], "_NET_WM_WINDOW_TYPE_SPLASH",
                f"the logo's window type {what}")
    states = x_property(window, "_NET_WM_STATE")
    for state in ("_NET_WM_STATE_SKIP_TASKBAR", "_NET_WM_STATE_SKIP_PAGER"):
        check(state in (states or "").split(", "), f"the logo's _NET_WM_STATE holds {state} {what}: {states!r}")
    check_equal(x_property(window, "WM_NAME"), '"Tirvosa"', f"the logo's WM_NAME {what}")
    check_equal(x_property(window, "_NET_WM_NAME"), '"Tirvosa"', f"the logo's _NET_WM_NAME {what}")
    check_equal(x_property(window, "WM_CLASS"), '"tirvosa", "Tirvosa"', f"the logo's WM_CLASS {what}")
    hints = subprocess.run(["xprop", "-id", str(window), "WM_HINTS"], capture_output=True, text=True).stdout
    check("accepts input or input focus: False" in hints, f"the logo asks for no focus {what}: {hints!r}")
    names = [n.name for n in program.app()]
    check("Dialog Title" not in names, f"no window is named \"Dialog Title\" {what}: {names}")


def logo_at_start_up():
    check_splash(check_logo_shown("at start-up"), "at start-up")
    program.x_main_window()
    wait_logo_gone()


def product_information_by_mouse():
    button = find(program.frame(), lambda n: n.name == "Systemmenü" and "button" in role(n),
                  "the system menu button")
    item = open_menu_at("Produktinformation...", button=button)
    entries = [(role(n), n.name) for n in item.parent]
    check(len(entries) >= 3 and entries[-1] == ("menu item", "Produktinformation...")
          and entries[-2][0] == "separator",
          f"the pull-down ends with a separator and \"Produktinformation...\": {entries}")
    check(any(r == "menu item" and name.split("\t")[0] == "Schließen" for r, name in entries),
          f"the pull-down holds \"Schließen\": {entries}")
    click_at(*centre(item))
    logo = check_logo_shown("after \"Produktinformation...\"")
    check_splash(logo, "after \"Produktinformation...\"")
    check_equal(x_focus(), program.x_main_window(), "the window with the focus while the logo shows")


def again_by_keyboard_while_shown():
    program.focus_window()
    open_menu_at("Produktinformation...", "F10")
    press("Return")
    time.sleep(1)  # give a second logo, if one were opened, the time to appear
    check_equal(len(logo_windows()), 1, "logo windows after asking again while one is shown")
    wait_logo_gone()


def close_from_the_system_menu():
    program.focus_window()
    last = open_menu_at("Produktinformation...", "alt+space")
    close = next(n for n in last.parent if n.name.split("\t")[0] == "Schließen")
    click_at(*centre(close))
    check_equal(program.wait_exit(), 1, "exit code after \"Schließen\"")


with program:
    # The template puts the window partly below the screen's edge; bring it
    # up so that its menu opens on the screen.
    xdotool("windowmove", "--sync", program.x_main_window(), 40, 40)
    run_cases([
        ("the logo at start-up, centred, then gone", logo_at_start_up),
        ("\"Produktinformation...\" by the mouse", product_information_by_mouse),
        ("asked again by the keyboard while shown: still one logo", again_by_keyboard_while_shown),
        ("\"Schließen\" from the system menu", close_from_the_system_menu),
    ])
