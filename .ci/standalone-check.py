#!/usr/bin/env python3
"""Checks that every source and every header of the plug-ins, the core and the tools compiles on
its own.

The build batches each target's sources, so a file that uses a name that only an earlier file of
its batch brought in still builds there, and breaks wherever the batches change. This check parses
each such source alone with its own target's flags, taken from the compile database of a configure
without batches, and each header they include (directly or through other headers) alone, with the
flags of a source that includes it; a header that a source includes first (as a source includes its
own header) is parsed alone at the head of that source and not again. It only parses
(-fsyntax-only), side by side on every core it may use, and names each file that fails with the
compiler's first errors, which name what is missing.

The test programs' and benchmarks' own sources are left out: they cost as much again as all the
rest, and test programs always compile with the precompiled header of GoogleTest and the core's
interfaces, batched or not.

A source that a finished Ninja build named after the first folder already compiled on its own
(outside any batch, or first in its batch, which includes nothing before it) is not parsed again;
its headers still are.

usage: standalone-check.py <build folder configured with -DQUIL_UNITY_BUILD=OFF
                            -DCMAKE_EXPORT_COMPILE_COMMANDS=ON> [<built Ninja build folder> ...]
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
# The test programs' precompiled header (GoogleTest and the core's interfaces) marks their sources.
PCH_NAME = 'cmake_pch.hxx'
BATCH_NAME = re.compile(r'/Unity/unity_[^/]*\.cxx$')
BATCH_INCLUDE = re.compile(r'^#include "([^"]+)"$', re.MULTILINE)
BENCHMARKS = os.path.join(SOURCE_ROOT, 'bench') + os.sep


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


def without_source(command, directory, source):
    """The parse command without the source it names, found by name wherever it stands."""
    kept = [argument for argument in command
            if os.path.normpath(os.path.join(directory, argument)) != source]
    if len(kept) == len(command):
        sys.exit('the compile command of %s does not name it' % source)
    return kept


def header_flags(sources):
    """For each header, the (directory, command, source) of a source that includes it."""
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


def is_checked(path, arguments):
    in_tree = path.endswith('.cpp') and path.startswith(SOURCE_ROOT + os.sep)
    test_program = any(argument.endswith(PCH_NAME) for argument in arguments)
    return in_tree and not test_program and not path.startswith(BENCHMARKS)


def first_of_batch(batch):
    """The source a batch file includes first, with nothing before it but comments."""
    with open(batch, encoding='utf-8', errors='replace') as text:
        content = text.read()
    first = BATCH_INCLUDE.search(content)
    if not first or '#' in content[:first.start()]:
        return None
    return os.path.normpath(first.group(1))


def compiled_alone(build):
    """The sources that a finished Ninja build compiled each on its own (none for another
    generator's build)."""
    if not os.path.isfile(os.path.join(build, 'build.ninja')):
        return set()
    listing = subprocess.run(['ninja', '-C', build, '-t', 'compdb'], capture_output=True, text=True, check=True)
    alone = set()
    for entry in json.loads(listing.stdout):
        arguments = entry.get('arguments') or shlex.split(entry['command'])
        if '-c' not in arguments:
            continue
        path = os.path.normpath(os.path.join(entry['directory'], entry['file']))
        if BATCH_NAME.search(path):
            path = first_of_batch(path)
        if path:
            alone.add(path)
    return alone


def checked_sources(database):
    """For each checked source, (directory, parse command, source)."""
    sources = {}
    for entry in database:
        directory = entry['directory']
        path = os.path.normpath(os.path.join(directory, entry['file']))
        arguments = entry.get('arguments') or shlex.split(entry['command'])
        if path not in sources and is_checked(path, arguments):
            sources[path] = (directory, parse_only(arguments), path)
    return sources


def jobs_for(database, alone=frozenset()):
    """(name, directory, command, standard input) for every checked source and its headers; the
    sources in alone are known to compile on their own and are not parsed again."""
    sources = checked_sources(database)
    jobs = [(os.path.relpath(path, SOURCE_ROOT), directory, command, None)
            for path, (directory, command, _) in sorted(sources.items()) if path not in alone]
    parsed_first = {first_included_header(path) for path in sources}
    for header, (directory, command, source) in sorted(header_flags(sources).items()):
        if not header.startswith(SOURCE_ROOT + os.sep) or header in parsed_first:
            continue
        command = without_source(command, directory, source) + ['-x', 'c++', '-']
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
    if len(sys.argv) < 2:
        sys.exit(__doc__)
    build = sys.argv[1]
    alone = set()
    for built in sys.argv[2:]:
        alone |= compiled_alone(built)
    with open(os.path.join(build, 'compile_commands.json')) as text:
        database = json.load(text)
    jobs = jobs_for(database, alone)
    built = len(alone.intersection(checked_sources(database)))
    with concurrent.futures.ThreadPoolExecutor(len(os.sched_getaffinity(0))) as pool:
        failures = [failure for failure in pool.map(run, jobs) if failure]
    for failure in failures:
        print(failure)
    print('%d of %d files compile on their own, besides %d sources that a build compiled alone'
          % (len(jobs) - len(failures), len(jobs), built))
    sys.exit(1 if failures else 0)


if __name__ == '__main__':
    main()
