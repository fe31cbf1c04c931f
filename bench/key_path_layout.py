#!/usr/bin/env python3
"""Writes browser/key_path.ld: the functions that a Down in the game list and a tick of its clock
run, in the order in which they first run, for the linker to lay out side by side.

After the pause between two keys, most of what a key costs is bringing its code back into the
caches, and code laid out in the order in which it runs comes back at a fraction of the cost of
code spread over the whole program. The order is taken from a trace of the real program under
valgrind's lackey, in an 80x25 pseudo-terminal on the benchmark's catalogue: each key's trace
starts where the bytes read are decoded (the read itself is entered before the wait, and the
clock's ticks run inside it). Run it by hand after changing the code of a key's path
(tests/layout/key_path_layout_test.sh says when a function named there has gone):

    bench/key_path_layout.py [BUILD_DIR]      (needs valgrind: apt-get install valgrind)
"""
import bisect
import fcntl
import os
import pty
import select
import struct
import subprocess
import sys
import tempfile
import termios
import time

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
OUTPUT = os.path.join(ROOT, 'browser', 'key_path.ld')
KEY_DECODE = '_Z11decode_keysR10KeyDecoderPKhmR8KeyQueue'
LAYERS = ['console', 'catalogue', 'browser']
DOWNS = 10


def defined_functions(path):
    """The functions that `path` (a program or a static library) defines: name -> (address, size)."""
    out = subprocess.run(['nm', '--defined-only', '-S', path], capture_output=True, text=True,
                         check=True).stdout
    found = {}
    for line in out.splitlines():
        fields = line.split()
        if len(fields) == 4 and fields[2] in 'tTwW':
            found[fields[3]] = (int(fields[0], 16), int(fields[1], 16))
    return found


def drain(fd, seconds):
    """Reads the program's output for `seconds`."""
    end = time.monotonic() + seconds
    while True:
        ready, _, _ = select.select([fd], [], [], max(0.0, end - time.monotonic()))
        if not ready:
            return
        try:
            os.read(fd, 65536)
        except OSError:
            return


def trace_downs(program, catalogue, trace):
    """Runs `program` under lackey, presses Down DOWNS times and waits for clock ticks between
    them; returns the address at which the program was loaded."""
    pid, fd = pty.fork()
    if pid == 0:
        os.chdir(catalogue)
        os.environ.update(TERM='xterm', LANG='C.UTF-8')
        os.execvp('valgrind', ['valgrind', '--tool=lackey', '--trace-mem=yes',
                               '--log-file=' + trace, program])
    fcntl.ioctl(fd, termios.TIOCSWINSZ, struct.pack('HHHH', 25, 80, 0, 0))
    drain(fd, 5)
    base = None
    with open('/proc/%d/maps' % pid) as maps:
        for line in maps:
            if line.rstrip().endswith(os.path.realpath(program)) and ' 00000000 ' in line:
                base = int(line.split('-')[0], 16)
                break
    for _ in range(DOWNS):
        os.write(fd, b'\x1b[B')
        drain(fd, 0.6)
    os.write(fd, b'\x1b')  # Escape, then Enter on the quit box's "yes"
    drain(fd, 2)
    os.write(fd, b'\r')
    drain(fd, 2)
    os.waitpid(pid, 0)
    if base is None:
        sys.exit('key_path_layout.py: the program was not found in its process')
    return base


def first_run_order(trace, base, functions):
    """The functions run from the second Down to the last, in the order in which they first ran."""
    by_address = sorted((a + base, a + base + max(s, 1), n) for n, (a, s) in functions.items())
    starts = [f[0] for f in by_address]
    key_decode = base + functions[KEY_DECODE][0]
    order, seen, decodes = [], set(), 0
    with open(trace) as lines:
        for line in lines:
            if not line.startswith('I '):
                continue
            address = int(line[3:].split(',')[0], 16)
            if address == key_decode:
                decodes += 1
            if decodes > DOWNS:
                break
            if decodes < 2:
                continue
            i = bisect.bisect_right(starts, address) - 1
            if i >= 0 and address < by_address[i][1]:
                name = by_address[i][2]
                if name not in seen:
                    seen.add(name)
                    order.append(name)
    return order


def main():
    build = sys.argv[1] if len(sys.argv) > 1 else os.path.join(ROOT, 'build')
    program = os.path.abspath(os.path.join(build, 'pelikonsti'))
    ours = set()
    for layer in LAYERS:
        ours |= set(defined_functions(os.path.join(build, 'libpk_%s.a' % layer)))
    functions = defined_functions(program)
    with tempfile.TemporaryDirectory() as work:
        catalogue = os.path.join(work, 'catalogue')
        subprocess.run([os.path.join(build, 'bench', 'terminal_bench'), '--write-catalogue',
                        catalogue], check=True, stdout=subprocess.DEVNULL)
        trace = os.path.join(work, 'trace')
        base = trace_downs(program, catalogue, trace)
        order = [n for n in first_run_order(trace, base, functions) if n in ours]
    with open(OUTPUT, 'w') as out:
        out.write('/* The functions of a Down in the game list and of a tick of its clock, in the\n'
                  '   order in which they first run, laid out side by side before the rest of the\n'
                  '   program\'s code (each function has a section of its own). Written by\n'
                  '   bench/key_path_layout.py from a trace of the program; not edited by hand. */\n'
                  'SECTIONS\n{\n    .text.key_path :\n    {\n')
        for name in order:
            out.write('        *(.text.%s)\n' % name)
        out.write('    }\n}\nINSERT BEFORE .text;\n')
    print('%s: %d functions' % (OUTPUT, len(order)))


if __name__ == '__main__':
    main()
