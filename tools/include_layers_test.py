#!/usr/bin/env python3
"""The include-layer check on small made-up trees: it must pass a sound house and
name every include that points up or sideways, or a folder that is in no layer."""

import os
import subprocess
import sys
import tempfile
import unittest

SCRIPT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "include_layers.py")


def run(files):
    """Runs the check on a tree of {path: text}; answers (exit code, output)."""
    with tempfile.TemporaryDirectory() as root:
        for path, text in files.items():
            full = os.path.join(root, path)
            os.makedirs(os.path.dirname(full), exist_ok=True)
            with open(full, "w", encoding="utf-8") as f:
                f.write(text)
        done = subprocess.run([sys.executable, SCRIPT, root], capture_output=True, text=True)
        return done.returncode, done.stdout


SOUND = {
    "program/services/frame.h": '#include "platform/forms.h"\n',
    "program/workspace/document.cpp": '#include "program/services/frame.h"\n',
    "program/commands/a.cpp": '#include "program/workspace/document.h"\n'
                              '#include "program/commands/a.h"\n',
    "program/commands/tests/a_test.cpp": '#include "program/commands/a.h"\n',
    "program/app/main.cpp": '#include "program/commands/a.h"\n#include "program/ui/v.h"\n',
    "program/tests/main_test.cpp": '#include "program/app/main_form.h"\n',
}


class IncludeLayers(unittest.TestCase):
    def test_a_sound_house_passes_and_is_counted(self):
        code, out = run(SOUND)
        self.assertEqual(code, 0, out)
        self.assertIn("7 includes of program/, 0 against the order", out)
        self.assertRegex(out, r"app +own +0  below: ui 1, commands 1")

    def test_faults_are_named_with_file_and_line(self):
        cases = [
            # (file, text, expected message)
            ("program/workspace/document.cpp",
             '#include "program/services/frame.h"\n#include "program/app/main_form.h"\n',
             "program/workspace/document.cpp:2: includes program/app/ (up)"),
            ("program/drawing_window/tests/t.cpp", '  #  include "program/commands/a.h"\n',
             "program/drawing_window/tests/t.cpp:1: includes program/commands/ (up)"),
            ("program/demo/make.cpp", '#include "program/app/main_form.h"\n',
             "program/demo/make.cpp:1: includes program/app/ (sideways)"),
            ("program/app/x.cpp", '#include "program/shell/start.h"\n',
             "program/app/x.cpp:1: includes program/shell/, which is in no layer"),
            ("program/shell/start.cpp", "\n", "program/shell/ is in no layer"),
        ]
        for path, text, message in cases:
            with self.subTest(path=path):
                code, out = run({**SOUND, path: text})
                self.assertEqual(code, 1, out)
                self.assertIn("error: " + message, out)

    def test_includes_in_comments_and_other_roots_do_not_count(self):
        code, out = run({**SOUND, "program/services/x.cpp":
                         '// #include "program/app/main_form.h"\n#include "terrain/tin.h"\n'})
        self.assertEqual(code, 0, out)


if __name__ == "__main__":
    unittest.main()
