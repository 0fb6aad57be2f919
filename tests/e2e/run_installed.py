"""Starts an installed Tirvosa by the name a user types (looked up in PATH,
from another folder), checks that it found its database, and closes it.

    run_installed.py SAMPLE.tsv   (the source of the installed database)
"""

import os
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "..", "scripts", "e2e"))
from tirvosa_e2e import *  # noqa: E402,F401,F403

count = len(read_records(sys.argv[1]))
elsewhere = tempfile.mkdtemp(prefix="tirvosa-cwd.", dir=os.environ.get("E2E_SESSION_DIR"))


class FromPath(Tirvosa):
    def __init__(self):
        self.proc = subprocess.Popen(["sh", "-c", "exec tirvosa"], cwd=elsewhere)
        self.pid = self.proc.pid
        self._app = None


def starts_from_path_with_its_database():
    with FromPath() as program:
        program.x_main_window()
        check_equal(program.title(), f"Tirvosa, {count} Einträge", "title of the installed program")
        check(program.items(), "the installed program lists abbreviations")
        program.focus_window()
        press("Escape")
        check_equal(program.wait_exit(), 1, "exit code after Esc")


run_cases([("started from PATH in another folder, it finds its database", starts_from_path_with_its_database)])
