#!/usr/bin/env python3
"""Checks that every source and every header of the tree compiles on its own.

The build batches each target's sources, so a file that uses a name that only an earlier file of
its batch brought in still builds there, and breaks wherever the batches change. This check parses
each source alone with its own target's flags, taken from the compile database of a configure
without batches (test sources keep the test programs' precompiled header, which every build of
them uses), and each header alone, without that header, with the flags of a source that includes
it directly or through other headers; a header that a source includes first (as a source includes
its own header) is parsed alone as the first part of that source. A header that no configured source includes (one for an
optional library that is not installed) is not parsed. It only parses (-fsyntax-only), side by side
on every core, and names each file that fails with the compiler's first errors, which name what
is missing.

usage: standalone-check.py <build folder configured with -DQUIL_UNITY_BUILD=OFF
                            -DCMAKE_EXPORT_COMPILE_COMMANDS=ON>
"""
import concurrent.futures
import json
import os
import re
import shlex
import subprocess
import sys

SOURCE_ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
INCLUDE_ROOTS = [SOURCE_ROOT, os.path.join(SOURCE_ROOT, 'core', 'include')]
HEADER_SUFFIXES = ('.h', '.hpp')
QUOTED_INCLUDE = re.compile(r'^\s*#\s*include\s*"([^"]+)"', re.MULTILINE)
FIRST_INCLUDE = re.compile(r'^\s*#\s*include\s*(?:"([^"]+)"|<)', re.MULTILINE)
# The test programs' precompiled header (GoogleTest and the core's interfaces).
PCH_NAME = 'cmake_pch.hxx'
PCH_TARGET = 'quil_test_pch'


def parse_only(arguments):
    """The compile command as a parse of its source alone, with no output."""
    kept = []
    skip = False
    for argument in arguments:
        if skip:
            skip = False
        elif argument == '-o':
            skip = True
        elif argument != '-c':
            kept.append(argument)
    return [kept[0], '-fsyntax-only'] + kept[1:]


def without_precompiled_header(arguments):
    kept = []
    for index, argument in enumerate(arguments):
        forced = argument == '-include' and arguments[index + 1].endswith(PCH_NAME)
        named = argument.endswith(PCH_NAME) and arguments[index - 1] == '-include'
        if not (forced or named or argument == '-Winvalid-pch'):
            kept.append(argument)
    return kept


def included_files(path):
    """The files of the tree that a file names in its quoted includes."""
    with open(path, encoding='utf-8', errors='replace') as text:
        names = QUOTED_INCLUDE.findall(text.read())
    found = []
    for name in names:
        for root in [os.path.dirname(path)] + INCLUDE_ROOTS:
            candidate = os.path.normpath(os.path.join(root, name))
            if os.path.isfile(candidate):
                found.append(candidate)
                break
    return found


def first_included_header(path):
    """The header a source includes before anything else, as a source includes its own header:
    parsing the source parses that header alone first, so it needs no parse of its own."""
    with open(path, encoding='utf-8', errors='replace') as text:
        first = FIRST_INCLUDE.search(text.read())
    if not first or not first.group(1):
        return None
    candidate = os.path.normpath(os.path.join(SOURCE_ROOT, first.group(1)))
    return candidate if os.path.isfile(candidate) else None


def header_flags(sources):
    """For each header, the (directory, command) of a source that includes it."""
    flags = {}
    pending = sorted(sources)
    while pending:
        path = pending.pop(0)
        value = sources.get(path) or flags[path]
        for header in included_files(path):
            if header.endswith(HEADER_SUFFIXES) and header not in flags:
                flags[header] = value
                pending.append(header)
    return flags


def jobs_for(database):
    """(name, directory, command, standard input) for every source and header."""
    sources = {}
    for entry in database:
        path = entry['file']
        if path.endswith('.cpp') and path.startswith(SOURCE_ROOT + os.sep) and path not in sources:
            sources[path] = (entry['directory'], parse_only(shlex.split(entry['command'])))
    jobs = [(os.path.relpath(path, SOURCE_ROOT), directory, command, None)
            for path, (directory, command) in sorted(sources.items())]
    parsed_first = {first_included_header(path) for path, (_, command) in sources.items()
                    if not any(argument.endswith(PCH_NAME) for argument in command)}
    for header, (directory, command) in sorted(header_flags(sources).items()):
        if not header.startswith(SOURCE_ROOT + os.sep) or header in parsed_first:
            continue
        command = without_precompiled_header(command[:-1]) + ['-x', 'c++', '-']
        jobs.append((os.path.relpath(header, SOURCE_ROOT), directory, command, '#include "%s"\n' % header))
    return jobs


def run(job):
    name, directory, command, text = job
    result = subprocess.run(command, cwd=directory, input=text, capture_output=True, text=True)
    if result.returncode == 0:
        return None
    errors = [line for line in result.stderr.splitlines() if 'error' in line]
    return '%s does not compile on its own:\n  %s' % (name, '\n  '.join(errors[:3]) or result.stderr[-500:])


def main():
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    build = sys.argv[1]
    subprocess.run(['cmake', '--build', build, '--target', PCH_TARGET], check=True, stdout=subprocess.DEVNULL)
    with open(os.path.join(build, 'compile_commands.json')) as text:
        jobs = jobs_for(json.load(text))
    with concurrent.futures.ThreadPoolExecutor(os.cpu_count() or 2) as pool:
        failures = [failure for failure in pool.map(run, jobs) if failure]
    for failure in failures:
        print(failure)
    print('%d of %d files compile on their own' % (len(jobs) - len(failures), len(jobs)))
    sys.exit(1 if failures else 0)


if __name__ == '__main__':
    main()
