"""Start-up without a usable database or without a display: the error box,
its text and title, and the exit codes."""

import os
import shutil
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "..", "scripts", "e2e"))
from tirvosa_e2e import *  # noqa: E402,F401,F403

exe = os.environ["TIRVOSA_EXE"]
work = tempfile.mkdtemp(prefix="tirvosa-errors.", dir=os.environ.get("E2E_SESSION_DIR"))


def program_copy(folder, database=None):
    """The program alone in a folder, with the database it is given (or none)
    beside it under the name it looks for."""
    os.makedirs(folder)
    copy = os.path.join(folder, "tirvosa")
    shutil.copy2(exe, copy)
    if database is not None:
        with open(os.path.join(folder, "tirvDB"), "wb") as db:
            db.write(database)
    return copy


def missing_database_shows_the_error_box():
    with Tirvosa(program_copy(os.path.join(work, "missing"))) as program:
        box = wait_until(lambda: x_windows(program.pid, "^Tirvosa/PM$") or program._gone(),
                         "the error box titled Tirvosa/PM")
        check_equal(len(box), 1, "error boxes")
        message = find(program.app(),
                       lambda n: "Fehler beim Lesen der Datenbank-Datei" in n.name and showing(n),
                       "the error text")
        check_equal(message.name.strip(), "Fehler beim Lesen der Datenbank-Datei: 2", "error text")
        check_equal(x_windows(program.pid, "^Tirvosa, "), [], "main windows behind the box")
        ok = find(program.app(), lambda n: "button" in role(n) and n.name == "OK" and showing(n), "the OK button")
        click_at(*centre(ok))
        check_equal(program.wait_exit(), 1, "exit code after OK")


def empty_database_opens_an_empty_window():
    with Tirvosa(program_copy(os.path.join(work, "empty"), b"")) as program:
        program.x_main_window()
        check_equal(program.title(), "Tirvosa, 0 Einträge", "title with an empty database")
        check_equal(program.items(), [], "list with an empty database")
        click_at(*centre(program.entry()))
        type_text("a")
        wait_until(lambda: program.entry_text() == "a", "the typed letter")
        program.spin_arrow("up")
        check_equal(program.items(), [], "list after typing and spinning")
        program.focus_window()
        press("Escape")
        check_equal(program.wait_exit(), 1, "exit code after Esc")


def no_display_ends_with_0():
    env = {k: v for k, v in os.environ.items() if k not in ("DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM")}
    try:
        result = subprocess.run([exe], env=env, cwd=work, capture_output=True, text=True, timeout=TIMEOUT)
    except subprocess.TimeoutExpired:
        raise Failure("without a display the program did not end") from None
    check_equal(result.returncode, 0, f"exit code without a display (stderr: {result.stderr.strip()!r})")


try:
    run_cases([
        ("a missing database shows the error box; OK ends with 1", missing_database_shows_the_error_box),
        ("an empty database opens an empty window", empty_database_opens_an_empty_window),
        ("without a display the program ends with 0", no_display_ends_with_0),
    ])
finally:
    shutil.rmtree(work, ignore_errors=True)
