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
            ("the contract leaning on the module", "host/Exports.h", '#include "module/Trace.h"',
             "host/Exports.h:1: host/ may not include module/Trace.h"),
            ("the host into the module's inside", "tools/host/SpoolWatch.cpp", '#include "module/Journal.h"',
             "tools/host/SpoolWatch.cpp:1: tools/host/ may not include module/Journal.h"),
            ("the host into the row writer", "tools/host/CheckCommand.cpp", '#include <db/Database.h>',
             "tools/host/CheckCommand.cpp:1: tools/host/ may not include db/Database.h"),
            ("the operator interface handing out an inside", "module/operator/Operator.h",
             '#include "module/IniFile.h"',
             "module/operator/Operator.h:1: module/operator/ may not include module/IniFile.h"),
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
            "host/Exports.h": '#include "host/HostApi.h"\n#include "platform/Compiler.h"\n',
            "module/operator/Operator.h": '#include "module/operator/SpoolTexts.h"\n#include "host/FixedText.h"\n',
            "module/operator/Operator.cpp": '#include "module/Journal.h"\n#include "db/Database.h"\n',
            "tools/host/Runner.cpp": '#include "host/Exports.h"\n#include "module/operator/Operator.h"\n'
                                     '#include "platform/Utf.h"\n#include "saclient/SAConnection.h"\n'
                                     '#include "tools/host/posix/Account.h"\n#include <CLI/CLI.hpp>\n',
            "tools/host/ConsoleTest.cpp": '#include "tests/support/ChildProcess.h"\n',
            "tools/bench/Plot.cpp": '#include "db/Database.h"\n',
            "build/generated/module/ModuleKey.h": '#include "tools/host/Console.h"\n',
        })
        self.assertEqual(status, 0, output)
        self.assertIn("9 sources follow the layering", output)

    def test_a_tree_without_sources_is_an_error(self):
        status, output = Run({"docs/notes.md": "text\n"})
        self.assertEqual(status, 2, output)


if __name__ == "__main__":
    unittest.main()
