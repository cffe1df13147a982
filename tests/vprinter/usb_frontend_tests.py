#!/usr/bin/python3
"""vprinter-usb on plain pipes: its options script the printer, its answers come back in order."""
import subprocess
import sys

FRONTEND = sys.argv[1]
CASES = [  # name, options, host bytes, expected answer bytes
    ('stored names', ['--finger', 'Ann', '--finger', 'Bob'], b'FingerName?', b'6007,Ann-Bob;'),
    ('scripted, repeated, escaped', ['--answer', 'Status?=1003\\x3B*2'], b'Status?' * 3, b'1003;1003;0001;'),
    ('trigger holding =', ['--answer', 'RegisterFinger=Ann;=6022;'], b'RegisterFinger=Ann;', b'6022;'),
    ('silence', ['--silence', 'Status?'], b'Status?Status?', b'0001;'),
    ('identify the presented finger', ['--finger', 'Ann', '--present', 'Ann'],
     b'IdentifyFinger?Status?Status?', b'6002;6002;6176,Ann;'),
    ('margin and address families', [], b'CheckIP?', bytes([192, 168, 1, 100, 255, 255, 255, 0, 192, 168, 1, 1])),
]
failed = 0
for name, options, host, expected in CASES:
    result = subprocess.run([FRONTEND, *options], input=host, capture_output=True, timeout=10)
    ok = result.returncode == 0 and result.stdout == expected
    failed += not ok
    print(f"{'ok  ' if ok else 'FAIL'} {name}: {result.stdout!r}" + ('' if ok else f' expected {expected!r}'))
bad = subprocess.run([FRONTEND, '--answer', 'no-trigger'], capture_output=True, timeout=10)
if bad.returncode != 2:
    failed += 1
    print(f'FAIL a malformed option is refused: rc={bad.returncode}')
sys.exit(1 if failed else 0)
