"""Moving and sizing the window from the keyboard, as a desktop window menu
does: F10, "Verschieben" or "Größe ändern", the arrow keys, Enter to end, Esc
to put the window back; the minimum size holds, and afterwards the keys reach
the window again."""

import os
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "..", "scripts", "e2e"))
from tirvosa_e2e import *  # noqa: E402,F401,F403

program = Tirvosa(os.environ["TIRVOSA_EXE"])
# The program moves 10 of its own pixels per arrow key (1 with Ctrl); the X
# server counts device pixels, so under QT_SCALE_FACTOR the step grows with it.
SCALE = float(os.environ.get("QT_SCALE_FACTOR") or 1)
STEP = round(10 * SCALE)
FINE = round(SCALE)


def geometry():
    return x_geometry(program.x_main_window())


def choose(item_name, downs):
    """Opens the system menu with F10 and starts its item item_name, which
    lies downs presses of Down below the first item that can be chosen."""
    program.focus_window()
    wanted = lambda n: role(n) == "menu item" and n.name.split("\t")[0] == item_name  # noqa: E731
    first = "Verschieben"
    if downs == 0:
        focused_after(lambda: press("F10"), wanted, f"the menu item {item_name!r}")
    else:
        focused_after(lambda: press("F10"), lambda n: role(n) == "menu item" and n.name == first,
                      "the first item of the system menu")
        focused_after(lambda: press(*["Down"] * downs), wanted, f"the menu item {item_name!r}")
    press("Return")
    time.sleep(0.5)  # the menu posts its command; the window takes the keys once it is handled


def expect(expected, what):
    try:
        wait_until(lambda: geometry() == expected, f"{what}: the window at {expected}", timeout=5)
    except Failure as failure:
        raise Failure(f"{failure}; it is at {geometry()}") from None


def moves_with_the_arrow_keys():
    x, y, w, h = geometry()
    choose("Verschieben", 0)
    press("Right", "Right", "Right", "Down", "Down", "ctrl+Left")
    expect((x + 3 * STEP - FINE, y + 2 * STEP, w, h), "after Right ×3, Down ×2, Ctrl+Left")
    press("Return")
    press("Right")  # after Enter the arrows no longer move the window
    time.sleep(0.5)
    check_equal(geometry(), (x + 3 * STEP - FINE, y + 2 * STEP, w, h), "the window after Enter and one more Right")


def esc_puts_it_back():
    before = geometry()
    x, y, w, h = before
    choose("Verschieben", 0)
    press("Left", "Left", "Up")
    expect((x - 2 * STEP, y - STEP, w, h), "while moving")
    press("Escape")
    expect(before, "after Esc")
    check(program.proc.poll() is None, "Esc during the move left the program running")


def sizes_with_the_arrow_keys():
    x, y, w, h = geometry()
    choose("Größe ändern", 1)
    press("Right", "Right", "Down")
    expect((x, y, w + 2 * STEP, h + STEP), "after Right ×2, Down: wider, taller, the top edge in place")
    press("Return")
    time.sleep(0.3)
    check_equal(geometry(), (x, y, w + 2 * STEP, h + STEP), "the size after Enter")


def size_stops_at_the_minimum(minimum):
    x, y, _, _ = geometry()
    choose("Größe ändern", 1)
    press(*["Left"] * 30, *["Up"] * 30)
    expect((x, y, *minimum), "after shrinking far below the template's size")
    press("Right")
    expect((x, y, minimum[0] + STEP, minimum[1]), "one Right after the minimum")
    press("Escape")
    expect((x, y, minimum[0] + 2 * STEP, minimum[1] + STEP), "after Esc: the size from before")


def one_key_back_from_the_screen_edge():
    """Pressed on past the point where the screen's top edge stops the
    window, one Down moves it down again at once: the keys never go dead."""
    before = geometry()
    choose("Verschieben", 0)
    press(*["Up"] * 40)  # 400 px up from y = 150: the top edge stops it
    wait_until(lambda: geometry()[1] < before[1], "the window moved up", timeout=5)
    time.sleep(0.5)
    stopped = geometry()
    check(stopped[1] > before[1] - 40 * STEP, f"the window stopped at the top edge (it is at {stopped})")
    press("Down")
    expect((stopped[0], stopped[1] + STEP, *stopped[2:]), "one Down after the top edge stopped the window")
    press("Escape")
    expect(before, "after Esc")


def size_past_the_largest():
    """Sized past the largest size the screen allows, the top edge stays
    where it was and one key back makes the window smaller at once."""
    before = geometry()
    x, y, _, _ = before
    choose("Größe ändern", 1)
    press(*["Down"] * 100)  # 1000 px taller: more than the screen has
    wait_until(lambda: geometry()[3] > before[3], "the window taller", timeout=5)
    time.sleep(0.5)
    check_equal(geometry()[:2], (x, y), "the window's place after growing past the screen's height")
    press(*["Right"] * 140)  # 1400 px wider: more than the screen has
    time.sleep(0.5)
    widest = geometry()
    # As wide as the screen allows, the window is brought wholly onto it, so
    # its left edge may have moved; the top edge stays.
    check_equal(widest[1], y, "the window's top after growing past the screen's width")
    press("Left")
    expect((widest[0], y, widest[2] - STEP, widest[3]), "one Left after the width stopped growing")
    press("Escape")
    expect(before, "after Esc")


def the_pointer_moves_it_too():
    """Verschieben follows the pointer as well as the arrow keys; a click
    ends it where the pointer left the window."""
    before = geometry()
    x, y, w, h = before
    choose("Verschieben", 0)
    move_pointer(600, 500)  # the first motion is where the pointer stands
    time.sleep(0.3)
    for i in range(1, 5):
        move_pointer(600 + 10 * i, 500 + 5 * i)
        time.sleep(0.1)
    expect((x + 40, y + 20, w, h), "after the pointer moved 40 px right and 20 px down")
    press("Escape")
    expect(before, "after Esc")


def keys_reach_the_window_again():
    program.focus_window()
    press("Escape")
    check_equal(program.wait_exit(), 1, "exit code after Esc, once the sizing has ended")


with program:
    window = program.x_main_window()
    # The template's place lies partly below the screen; start where the
    # window and its menu are wholly on the screen.
    xdotool("windowmove", "--sync", window, 200, 150)
    wait_until(lambda: geometry()[:2] == (200, 150), "the window at 200,150", timeout=5)
    minimum = geometry()[2:]  # no size was saved: the template's size, the minimum
    run_cases([
        ("Verschieben: the arrow keys move the window, Enter ends", moves_with_the_arrow_keys),
        ("Verschieben: Esc puts the window back", esc_puts_it_back),
        ("Größe ändern: the arrow keys move the right and lower edges", sizes_with_the_arrow_keys),
        ("Größe ändern: the minimum size holds, Esc undoes", lambda: size_stops_at_the_minimum(minimum)),
        ("Verschieben: one key back moves the window off the screen's edge", one_key_back_from_the_screen_edge),
        ("Größe ändern: past the largest size the top edge stays, one key back shrinks", size_past_the_largest),
        ("Verschieben: the pointer moves the window too", the_pointer_moves_it_too),
        ("after the sizing, Esc closes the window again", keys_reach_the_window_again),
    ])
