"""The window's place and size and the view's font: the controls follow a
resize made through the X server, the minimum holds, Esc stores place, size and
font in the profile, and the next start restores them."""

import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "..", "scripts", "e2e"))
from tirvosa_e2e import *  # noqa: E402,F401,F403

exe = os.environ["TIRVOSA_EXE"]
SCREEN_WIDTH = 1280
SCREEN_HEIGHT = 1024
# The title bar the window takes to stand above its client area while no
# window manager has told it the frame's size (none runs here).
TITLE_HEIGHT = 24
state = {}


def geometry_of(program):
    return x_geometry(program.x_main_window())


def wait_geometry(program, expected, what):
    try:
        return wait_until(lambda: geometry_of(program) == expected, what)
    except Failure as failure:
        raise Failure(f"{failure}; the window is at {geometry_of(program)}") from None


def controls(program):
    return {"list": extents(program.list()), "view": extents(program.view()), "spin": extents(program.spin())}


def first_start_has_the_template_size():
    check(read_profile_record("VELK_ACR", "WinPos") is None, "a fresh profile holds no window position")
    with Tirvosa(exe) as program:
        state["template"] = geometry_of(program)
        state["controls"] = controls(program)
        x, y, w, h = state["template"]
        check(w > 200 and h > 100, f"a plausible template size, got {w}x{h}")
        # The template's place lies partly off the screen: moved, whole, onto it
        # by the least needed, to the left and bottom edges.
        check_equal((x, y + h), (0, SCREEN_HEIGHT), "the first start's left and bottom edges")

        # Wider by 101, taller by 60: the list and the view each get 50 of the
        # width (the odd pixel is kept for the next change), both grow by 60 in
        # height.
        xdotool("windowsize", "--sync", program.x_main_window(), w + 101, h + 60)
        wait_geometry(program, (x, y, w + 101, h + 60), "the window to take the new size")
        before = state["controls"]

        def follows():
            now = controls(program)
            lx, ly, lw, lh = before["list"]
            vx, vy, vw, vh = before["view"]
            return (now["list"] == (lx, ly, lw + 50, lh + 60) and now["view"] == (vx + 50, vy, vw + 50, vh + 60)
                    and now["spin"] == before["spin"])

        try:
            wait_until(follows, "the controls to follow the new size")
        except Failure as failure:
            raise Failure(f"{failure}: before {before}, now {controls(program)}") from None
        state["resized controls"] = controls(program)

        xdotool("windowmove", "--sync", program.x_main_window(), 200, 150)
        wait_geometry(program, (200, 150, w + 101, h + 60), "the window to move")
        program.focus_window()
        press("Escape")
        check_equal(program.wait_exit(), 1, "exit code after Esc")


def esc_stored_place_size_and_font():
    x, y, w, h = state["template"]
    font = read_profile_record("VELK_ACR", "MLE_FONT")
    position = read_profile_record("VELK_ACR", "WinPos")
    check(font is not None and len(font) == 56, f"a 56-byte font record, got {font!r}")
    check(position is not None and len(position) == 36, f"a 36-byte position record, got {position!r}")
    check_equal(int.from_bytes(font[0:2], "little"), 56, "the font record's own length field")
    swp = decode_swp(position)
    check_equal((swp["x"], swp["y"], swp["cx"], swp["cy"]),
                (200, SCREEN_HEIGHT - 150 - (h + 60), w + 101, h + 60),
                "stored place and size (PM coordinates, origin lower left)")


def next_start_restores_them():
    x, y, w, h = state["template"]
    # A font of the user's choice, stored as the program stores it.
    font = bytearray(read_profile_record("VELK_ACR", "MLE_FONT"))
    state["default face"] = face_name(font)
    chosen = "DejaVu Serif" if "Serif" not in state["default face"] else "DejaVu Sans Mono"
    font[8:40] = chosen.encode("cp437").ljust(32, b"\0")
    write_profile_record("VELK_ACR", "MLE_FONT", bytes(font))
    state["chosen face"] = chosen

    with Tirvosa(exe) as program:
        wait_geometry(program, (200, 150, w + 101, h + 60), "the restored place and size")
        first = program.items()[0]
        click_at(*centre(program.item(first)))
        wait_until(program.view_text, "the view to show the expansions of the first item")
        check_equal(text_family(program.view()), chosen, "the view's font family after the restart")
        # The controls fit the restored size from the start.
        wait_until(lambda: {k: v[2:] for k, v in controls(program).items()}
                   == {k: v[2:] for k, v in state["resized controls"].items()},
                   "the controls to have the sizes they had before closing")

        # Smaller than the template: held at the template's size.
        xdotool("windowsize", "--sync", program.x_main_window(), 60, 40)
        wait_until(lambda: geometry_of(program)[2:] == (w, h), "the window to keep its minimum size")
        program.focus_window()
        press("Escape")
        check_equal(program.wait_exit(), 1, "exit code after Esc")
    swp = decode_swp(read_profile_record("VELK_ACR", "WinPos"))
    check_equal((swp["cx"], swp["cy"]), (w, h), "stored size after the attempt to shrink")
    check_equal(face_name(read_profile_record("VELK_ACR", "MLE_FONT")), state["chosen face"],
                "the font stored again at the second close")


def encode_swp(x, y, cx, cy):
    fields = [0, cy, cx, y, x, 0, 0, 0, 0]
    signed = [False, True, True, True, True, False, False, False, False]
    return b"".join(v.to_bytes(4, "little", signed=s) for v, s in zip(fields, signed))


def damaged_records_open_a_window_that_fits_and_is_saved_sane():
    x, y, w, h = state["template"]
    cases = [
        # A width of 65536 used to crash the program once it had the focus.
        ("a width of 65536", (40, 300, 65536, h), None),
        ("the largest size", (0, 0, 2**31 - 1, 2**31 - 1), None),
        ("the title bar above the top", (40, SCREEN_HEIGHT - h + 200, w, h), (40, TITLE_HEIGHT)),
        ("a place at the 32-bit limits", (2**31 - 1, -2**31, w, h), None),
    ]
    for name, record, expected_place in cases:
        write_profile_record("VELK_ACR", "WinPos", encode_swp(*record))
        with Tirvosa(exe) as program:
            program.focus_window()
            wait_until(lambda: program.letter(), f"the window to show its letter ({name})")
            gx, gy, gw, gh = geometry_of(program)
            check(w <= gw <= SCREEN_WIDTH and h <= gh <= SCREEN_HEIGHT - TITLE_HEIGHT,
                  f"{name}: a size between the template's and the screen's, got {gw}x{gh}")
            check(gy >= TITLE_HEIGHT and gy <= SCREEN_HEIGHT and gx + min(100, gw) <= SCREEN_WIDTH
                  and gx + gw - min(100, gw) >= 0, f"{name}: a title bar within reach, got {gx},{gy}")
            if expected_place:
                check_equal((gx, gy), expected_place, f"{name}: moved in by the least needed")
            press("Escape")
            check_equal(program.wait_exit(), 1, f"{name}: exit code after Esc")
        swp = decode_swp(read_profile_record("VELK_ACR", "WinPos"))
        check_equal((swp["x"], SCREEN_HEIGHT - swp["y"] - swp["cy"], swp["cx"], swp["cy"]), (gx, gy, gw, gh),
                    f"{name}: the stored record is the window as it stood")


run_cases([
    ("first start has the template size; the controls follow a resize", first_start_has_the_template_size),
    ("Esc stored place, size and font", esc_stored_place_size_and_font),
    ("the next start restores place, size and font; the minimum holds", next_start_restores_them),
    ("damaged records open a window that fits and is saved as it stands",
     damaged_records_open_a_window_that_fits_and_is_saved_sane),
])
