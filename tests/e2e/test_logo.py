"""The logo: at start-up and on "Produktinformation..." from the system menu,
opened by the mouse and by the keyboard; one logo at a time; it closes itself;
"Schließen" in the same menu ends the program."""

import os
import subprocess
import sys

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


def menu_item(name):
    return find(program.app(), lambda n: role(n) == "menu item" and n.name == name and showing(n),
                f"the menu item {name!r}")


def logo_at_start_up():
    check_logo_shown("at start-up")
    program.x_main_window()
    wait_logo_gone()


def product_information_by_mouse():
    button = find(program.frame(), lambda n: n.name == "Systemmenü" and "button" in role(n),
                  "the system menu button")
    click_at(*centre(button))
    item = menu_item("Produktinformation...")
    menu = item.parent
    entries = [(role(n), n.name) for n in menu]
    check(len(entries) >= 3 and entries[-1] == ("menu item", "Produktinformation...")
          and entries[-2][0] == "separator",
          f"the pull-down ends with a separator and \"Produktinformation...\": {entries}")
    check(("menu item", "Schließen") in entries, f"the pull-down holds \"Schließen\": {entries}")
    click_at(*centre(item))
    check_logo_shown("after \"Produktinformation...\"")


def again_by_keyboard_while_shown():
    program.focus_window()
    press("F10")
    menu_item("Produktinformation...")
    press("Up", "Return")  # from no item, Up goes to the last one
    wait_until(lambda: not any(showing(n) for n in walk(program.app()) if role(n) == "menu item"),
               "the menu to close")
    check_equal(len(logo_windows()), 1, "logo windows after asking again while one is shown")
    wait_logo_gone()


def close_from_the_system_menu():
    program.focus_window()
    press("alt+space")
    click_at(*centre(menu_item("Schließen")))
    check_equal(program.wait_exit(), 1, "exit code after \"Schließen\"")


with program:
    run_cases([
        ("the logo at start-up, centred, then gone", logo_at_start_up),
        ("\"Produktinformation...\" by the mouse", product_information_by_mouse),
        ("asked again by the keyboard while shown: still one logo", again_by_keyboard_while_shown),
        ("\"Schließen\" from the system menu", close_from_the_system_menu),
    ])
