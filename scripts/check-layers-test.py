#!/usr/bin/env python3
"""Shows that check-layers.py catches what it is there for, on small trees
made in a temporary folder: an upward include, a listed include that went, a
file outside every room, an include of no file under src/."""

import os
import subprocess
import sys
import tempfile
import unittest

CHECKER = os.path.join(os.path.dirname(os.path.abspath(__file__)), 'check-layers.py')

ORDER = """# lowest first
low side
middle
high
high/ui
top
"""


class LayeringCheckTest(unittest.TestCase):
    def make_tree(self, files, upward=''):
        root = tempfile.mkdtemp(prefix='qv-layers-')
        self.addCleanup(lambda: subprocess.run(['rm', '-rf', root], check=True))
        os.makedirs(os.path.join(root, 'scripts'))
        with open(os.path.join(root, 'scripts', 'layers.txt'), 'w', encoding='utf-8') as f:
            f.write(ORDER)
        with open(os.path.join(root, 'scripts', 'layers-upward.txt'), 'w', encoding='utf-8') as f:
            f.write(upward)
        for path, text in files.items():
            full = os.path.join(root, 'src', path)
            os.makedirs(os.path.dirname(full), exist_ok=True)
            with open(full, 'w', encoding='utf-8') as f:
                f.write(text)
        return root

    def check(self, root):
        run = subprocess.run([sys.executable, CHECKER, '--root', root], capture_output=True, text=True)
        return run.returncode, run.stdout

    BASE = {
        'low/a.h': '#pragma once\n',
        'side/b.h': '#pragma once\n#include "low/a.h"\n',
        'middle/c.h': '#pragma once\n#include "side/b.h"\n#include "low/a.h"\n',
        'high/d.cpp': '#include "middle/c.h"\n#include <vector>\n',
        'high/ui/e.cpp': '#include "high/d.h"\n',
        'high/d.h': '#pragma once\n',
        'top.cpp': '#include "high/ui/e.h"\n',
        'high/ui/e.h': '#pragma once\n',
    }

    def test_downward_and_same_line_includes_pass(self):
        code, out = self.check(self.make_tree(dict(self.BASE, **{'low/f.h': '#include "side/b.h"\n'})))
        self.assertEqual(code, 0, out)

    def test_an_upward_include_fails_naming_file_and_line(self):
        files = dict(self.BASE)
        files['middle/c.h'] += '\n#include "high/ui/e.h"\n'
        code, out = self.check(self.make_tree(files))
        self.assertNotEqual(code, 0)
        self.assertIn('src/middle/c.h:5: includes "high/ui/e.h"', out)

    def test_ui_code_lies_above_its_own_folder(self):
        files = dict(self.BASE)
        files['high/d.h'] = '#pragma once\n#include "high/ui/e.h"\n'
        code, out = self.check(self.make_tree(files))
        self.assertNotEqual(code, 0)
        self.assertIn('src/high/d.h:2:', out)

    def test_a_listed_upward_include_passes_and_its_removal_fails(self):
        files = dict(self.BASE)
        files['low/a.h'] = '#pragma once\n#include "middle/c.h"\n'
        listed = 'low/a.h -> middle/c.h\n'
        code, out = self.check(self.make_tree(files, listed))
        self.assertEqual(code, 0, out)
        code, out = self.check(self.make_tree(self.BASE, listed))
        self.assertNotEqual(code, 0)
        self.assertIn('"low/a.h -> middle/c.h" no longer runs up the order', out)

    def test_a_file_outside_every_room_fails(self):
        code, out = self.check(self.make_tree(dict(self.BASE, **{'elsewhere/g.h': '#pragma once\n'})))
        self.assertNotEqual(code, 0)
        self.assertIn('src/elsewhere/g.h: lies in no room', out)

    def test_an_include_of_no_file_under_src_fails(self):
        code, out = self.check(self.make_tree(dict(self.BASE, **{'high/h.cpp': '#include "high/gone.h"\n'})))
        self.assertNotEqual(code, 0)
        self.assertIn('src/high/h.cpp:1: includes "high/gone.h"', out)


if __name__ == '__main__':
    unittest.main()
