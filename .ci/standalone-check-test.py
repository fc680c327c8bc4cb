#!/usr/bin/env python3
"""Checks how standalone-check.py turns compile commands into parses of headers: the source is
found by its name wherever the command names it, and the other words all stay."""
import importlib.util
import os
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
SPEC = importlib.util.spec_from_file_location('standalone_check', os.path.join(HERE, 'standalone-check.py'))
check = importlib.util.module_from_spec(SPEC)
SPEC.loader.exec_module(check)

# A source of the tree whose own header comes first and that includes one other header.
SOURCE = os.path.join(check.SOURCE_ROOT, 'geometry', 'mesh', 'TraceNode.cpp')
OTHER_HEADER = os.path.join('framework', 'plugin', 'Allocation.h')


class HeaderParses(unittest.TestCase):
    def header_command(self, entry):
        jobs = {name: command for name, _, command, _ in check.jobs_for([entry])}
        self.assertIn(OTHER_HEADER, jobs)
        return jobs[OTHER_HEADER]

    def test_source_before_other_words(self):
        entry = {'directory': '/b', 'file': SOURCE, 'command': 'c++ -DA -c %s -Wall -o x.o' % SOURCE}
        self.assertEqual(self.header_command(entry), ['c++', '-fsyntax-only', '-DA', '-Wall', '-x', 'c++', '-'])

    def test_source_named_relative_to_the_directory(self):
        directory = os.path.join(check.SOURCE_ROOT, 'build')
        relative = os.path.relpath(SOURCE, directory)
        entry = {'directory': directory, 'file': relative, 'arguments': ['c++', '-DA', '-c', relative, '-o', 'x.o']}
        self.assertEqual(self.header_command(entry), ['c++', '-fsyntax-only', '-DA', '-x', 'c++', '-'])


if __name__ == '__main__':
    unittest.main()
