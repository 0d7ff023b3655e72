#!/usr/bin/env python3
"""The layering check on small trees: what it reports and what it lets pass."""
import pathlib
import subprocess
import sys
import tempfile
import unittest

CHECK = pathlib.Path(__file__).with_name("check_layering.py")


def Run(files):
    """Runs the check on a tree of `files` (path: text); its exit status and output."""
    with tempfile.TemporaryDirectory() as root:
        for name, text in files.items():
            path = pathlib.Path(root) / name
            path.parent.mkdir(parents=True, exist_ok=True)
            path.write_text(text, encoding="utf-8")
        done = subprocess.run([sys.executable, str(CHECK), root], capture_output=True, text=True)
        return done.returncode, done.stdout + done.stderr


class LayeringCheck(unittest.TestCase):
    def test_reports_each_include_against_the_layering(self):
        cases = [
            ("back-edge", "db/InsertLog.cpp", '#include "module/DbSettings.h"',
             "db/InsertLog.cpp:1: db/ may not include module/DbSettings.h"),
            ("no edge", "xml/Parser.cpp", '#include <saclient/SAString.h>',
             "xml/Parser.cpp:1: xml/ may not include saclient/SAString.h"),
            ("into the tools", "platform/Utf.h", '#include "tools/host/Console.h"',
             "platform/Utf.h:1: platform/ may not include tools/host/Console.h"),
            ("test support outside a test", "saclient/SAString.cpp", '#include "tests/support/TestDatabase.h"',
             "saclient/SAString.cpp:1: saclient/ may not include tests/support/TestDatabase.h"),
            ("a folder with no place", "net/Socket.h", "#pragma once",
             "net/: sources in a folder that has no place in the layering"),
        ]
        for what, name, text, expected in cases:
            with self.subTest(what):
                status, output = Run({"platform/Base.h": "#pragma once\n", name: text + "\n"})
                self.assertEqual(status, 1, output)
                self.assertIn(expected, output)

    def test_lets_every_downward_include_pass(self):
        status, output = Run({
            "module/BaseCommand.cpp": '#include "module/InsertLog.h"\n#include "db/Database.h"\n'
                                      '#include "xml/XmlDocument.h"\n#include "saclient/SAString.h"\n'
                                      '#include "host/HostApi.h"\n#include "platform/Com.h"\n',
            "db/Database.h": '#include "saclient/SACommand.h"\n#include "platform/Utf.h"\n#include <arpa/inet.h>\n',
            "db/DatabaseTest.cpp": '#include "tests/support/TestDatabase.h"\n',
            "xml/testing/RecordDump.h": '#include "xml/XmlDocument.h"\n',
            "tools/host/Main.cpp": '#include "module/Exports.h"\n',
            "build/generated/module/ModuleKey.h": '#include "tools/host/Console.h"\n',
        })
        self.assertEqual(status, 0, output)
        self.assertIn("4 sources follow the layering", output)

    def test_a_tree_without_sources_is_an_error(self):
        status, output = Run({"docs/notes.md": "text\n"})
        self.assertEqual(status, 2, output)


if __name__ == "__main__":
    unittest.main()
