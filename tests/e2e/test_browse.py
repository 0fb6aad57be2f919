"""Browsing the sample database as a user does: the title, the letters, the
list after a spin and after typing, the expansions after a choice, and Esc."""

import os
import subprocess
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "..", "scripts", "e2e"))
from tirvosa_e2e import *  # noqa: E402,F401,F403

records = read_records(os.environ["TIRVOSA_SAMPLE"])
all_letters = letters(records)
program = Tirvosa(os.environ["TIRVOSA_EXE"])


def letter_after(letter, steps):
    return all_letters[(all_letters.index(letter) + steps) % len(all_letters)]


def inside(rect, frame):
    x, y, w, h = rect
    fx, fy, fw, fh = frame
    return fx <= x and fy <= y and x + w <= fx + fw and y + h <= fy + fh


def title_and_start_letter():
    check_equal(program.title(), f"Tirvosa, {len(records)} Einträge", "window title")
    check_equal(program.letter(), "A", "start letter")
    program.wait_items(list_for(records, "A"), "the first fill")
    check_equal(program.spin().name, "Anfangsbuchstabe", "the spin button's accessible name (its label)")


def window_icon_and_class_for_the_desktop():
    # The desktop matches the window to tirvosa.desktop by its class and shows
    # the program's icon on it.
    props = subprocess.run(["xprop", "-id", str(program.x_main_window()), "WM_CLASS", "_NET_WM_ICON"],
                           capture_output=True, text=True, check=True).stdout.splitlines()
    check(any("Icon (64 x 64)" in line for line in props), "the window carries the program's 64 x 64 icon")
    desktop = os.path.join(os.path.dirname(__file__), "..", "..", "packaging", "tirvosa.desktop")
    with open(desktop, encoding="utf-8") as f:
        wm_class = next(line.split("=", 1)[1].strip() for line in f if line.startswith("StartupWMClass="))
    check(any(line.startswith("WM_CLASS") and line.endswith(f'"{wm_class}"') for line in props),
          f"the window's class is the desktop entry's StartupWMClass {wm_class!r}: {props[:1]}")


def spin_offers_exactly_the_letters():
    seen = [program.letter()]
    for _ in range(len(all_letters)):
        program.spin_arrow("up")
        seen.append(wait_until(lambda: program.letter() != seen[-1] and program.letter(),
                               f"the spin button to move on from {seen[-1]!r}"))
    start = all_letters.index("A")
    check_equal(seen, all_letters[start:] + all_letters[:start] + ["A"], "letters met by spinning up once round")
    program.wait_items(list_for(records, "A"), "the list back on A")


def holding_the_arrow_changes_the_letter_once_at_the_end():
    x, y, w, h = extents(program.spin())
    move_pointer(x + w - 6, y + h // 4)
    xdotool("mousedown", 1)
    try:
        # While the arrow is held the letters run on, but the list waits for
        # the end of the spin.
        wait_until(lambda: all_letters.index(program.letter()) > all_letters.index("A") + 1,
                   "the held arrow to run through several letters")
        check_equal(program.items(), list_for(records, "A"), "the list while the arrow is still held")
        time.sleep(0.3)
    finally:
        xdotool("mouseup", 1)
    letter = program.letter()
    steps = all_letters.index(letter) - all_letters.index("A")
    check(steps % len(all_letters) > 1, f"a held arrow runs through several letters (ended on {letter!r})")
    program.wait_items(list_for(records, letter), f"the list for {letter!r}, where the held arrow stopped")
    # Back to A by typing, for the steps below.
    click_at(*centre(program.entry()))
    type_text("a")
    program.wait_letter("A")
    press("BackSpace")
    wait_until(lambda: program.entry_text() == "", "the entry field to be empty again")
    program.wait_items(list_for(records, "A"), "the list back on A")


def spin_up_and_down():
    program.spin_arrow("up")
    program.wait_letter(letter_after("A", 1))
    program.wait_items(list_for(records, letter_after("A", 1)), "the list after a spin up")
    # Two steps down from the letter after A pass A and land before it.
    program.spin_arrow("down")
    program.wait_letter("A")
    program.spin_arrow("down")
    program.wait_letter(letter_after("A", -1))
    program.wait_items(list_for(records, letter_after("A", -1)), "the list after spinning down")


def spin_wraps_from_last_to_first():
    # Typing the last letter, then one step up: the spin button wraps.
    click_at(*centre(program.entry()))
    type_text(all_letters[-1].lower())
    program.wait_letter(all_letters[-1])
    program.spin_arrow("up")
    program.wait_letter(all_letters[0])
    program.wait_items(list_for(records, all_letters[0]), "the list after wrapping")
    # The end of a spin empties the entry field.
    wait_until(lambda: program.entry_text() == "", "the entry field to be emptied by the spin")


def typing_jumps_to_the_letter():
    click_at(*centre(program.entry()))
    type_text("k")
    program.wait_letter("K")
    program.wait_items(list_for(records, "K"), "the list after typing k")
    check_equal(program.entry_text(), "k", "entry field after typing")
    # Only the first character counts.
    type_text("l")
    wait_until(lambda: program.entry_text() == "kl", "the entry field to read kl")
    check_equal(program.letter(), "K", "letter after typing kl")
    check_equal(program.items(), list_for(records, "K"), "list after typing kl")


def typing_a_letter_without_abbreviations_changes_nothing():
    missing = [c for c in ALPHABET if c not in all_letters]
    if not missing:
        return
    press("ctrl+a", "BackSpace")
    wait_until(lambda: program.entry_text() == "", "the entry field to be empty")
    type_text(missing[0].lower())
    wait_until(lambda: program.entry_text() == missing[0].lower(), "the typed letter")
    check_equal(program.letter(), "K", f"letter after typing {missing[0]!r}, which begins nothing")


def several_expansions_after_a_click():
    # An abbreviation with two or more expansions, one with an umlaut or ß if
    # the data has it.
    counts = {}
    for a, _ in records:
        counts[a] = counts.get(a, 0) + 1
    several = [a for a, n in counts.items() if n >= 2 and a[:1] in all_letters]
    several.sort(key=lambda a: not any(ch in view_for(records, a) for ch in "äöüÄÖÜß"))
    check(several, "the sample database has an abbreviation with several expansions")
    chosen = several[0]
    press("ctrl+a")
    type_text(chosen[0].lower())
    program.wait_letter(chosen[0].upper())
    program.wait_items(list_for(records, chosen[0]))
    items = program.items()
    index = items.index(chosen)

    # By the keyboard: Home selects the first item, Down walks to the chosen one.
    visible = [n for n in program.list() if inside(extents(n), extents(program.list()))]
    check(visible, "some list items are visible")
    click_at(*centre(visible[0]))
    program.wait_view(view_for(records, visible[0].name))
    press("Home")
    program.wait_view(view_for(records, items[0]))
    for _ in range(index):
        press("Down")
    program.wait_view(view_for(records, chosen))
    check_equal(program.selected_items(), [chosen], "selected item")

    # By the mouse: another item, then the chosen one, now scrolled into view.
    other = next(n for n in program.list() if n.name != chosen and inside(extents(n), extents(program.list())))
    click_at(*centre(other))
    program.wait_view(view_for(records, other.name))
    item = program.item(chosen)
    check(inside(extents(item), extents(program.list())), "the chosen item is in view")
    click_at(*centre(item))
    program.wait_view(view_for(records, chosen))
    # The picture of the README (docs/screenshot.png) comes from here.
    window_screenshot(program.x_main_window(), os.path.join(artifacts_dir(), "window.png"))


def escape_closes_with_exit_code_1():
    program.focus_window()
    press("Escape")
    check_equal(program.wait_exit(), 1, "exit code after Esc")


with program:
    # The template puts the window partly below the screen's edge; bring it
    # up so that every part of it can be clicked.
    xdotool("windowmove", "--sync", program.x_main_window(), 40, 40)
    run_cases([
        ("title and start letter", title_and_start_letter),
        ("window icon and class for the desktop", window_icon_and_class_for_the_desktop),
        ("the spin button offers exactly the letters", spin_offers_exactly_the_letters),
        ("holding the arrow changes the letter once, at the end", holding_the_arrow_changes_the_letter_once_at_the_end),
        ("spin up and down", spin_up_and_down),
        ("spin wraps from last to first", spin_wraps_from_last_to_first),
        ("typing jumps to the letter", typing_jumps_to_the_letter),
        ("typing a letter without abbreviations changes nothing",
         typing_a_letter_without_abbreviations_changes_nothing),
        ("several expansions after a choice", several_expansions_after_a_click),
        ("Esc closes with exit code 1", escape_closes_with_exit_code_1),
    ])
