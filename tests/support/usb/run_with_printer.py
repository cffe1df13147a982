#!/usr/bin/python3
r"""Runs one program against the virtual printer on an emulated USB bus (umockdev).

    run_with_printer.py --frontend PATH/vprinter-usb [options] -- PROGRAM [ARGS...]

  --usb ARGS            plug the printer in as 7a4e:1201; ARGS go to its vprinter-usb
                        (one shell-quoted string, may be empty)
  --driver usblp        kernel driver bound to interface 0
  --undetachable        ...and it refuses to be detached
  --claim-errno N       CLAIMINTERFACE fails with errno N
  --short-write N       OUT transfers move at most N bytes
  --zero-reads          IN transfers complete with no bytes
  --lp N[:ARGS]         make /dev/usb/lpN a printer device file (repeatable)
  --expect-sent TEXT    the printer must have received TEXT, in this order among the
                        other --expect-sent texts (repeatable; \xHH escapes allowed, so
                        that a CMake list can carry ";" as \x3B)
  --stop-after SECONDS  end the program (SIGTERM) after this long and count that as success:
                        for programs that run until their user leaves

The program finds this script's process id in VPRINTER_USB_HOST: SIGUSR1 to it pulls the USB
printer's cable (mid-job if one is printing), SIGUSR2 plugs a fresh one in again. The fresh
printer's vprinter-usb arguments are those the program wrote into the file VPRINTER_USB_NEXT
names, if it did, else --usb's (with --out its pages continue in the same folder). The file
VPRINTER_USB_EVENTS names holds how many of these signals have been carried out.

The program runs under umockdev-wrapper, inside a private mount namespace in which /dev/usb,
if the host has it, is an empty tmpfs: the emulated nodes are reached through umockdev, and
nothing can reach a real printer or leave files in the host's /dev. Exit status: the
program's, or 97 when an --expect-sent text is missing.
"""
import argparse
import codecs
import os
import shlex
import signal
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, '..', '..', '..', 'vprinter', 'usb'))
import usbprinter  # noqa: E402
from gi.repository import UMockdev  # noqa: E402

MISSING_EXPECTED = 97


def parse():
    p = argparse.ArgumentParser()
    p.add_argument('--frontend', required=True)
    p.add_argument('--usb')
    p.add_argument('--driver')
    p.add_argument('--undetachable', action='store_true')
    p.add_argument('--claim-errno', type=int, default=0)
    p.add_argument('--short-write', type=int)
    p.add_argument('--zero-reads', action='store_true')
    p.add_argument('--lp', action='append', default=[])
    p.add_argument('--expect-sent', action='append', default=[])
    p.add_argument('--stop-after', type=float)
    p.add_argument('program', nargs=argparse.REMAINDER)
    args = p.parse_args()
    if args.program[:1] == ['--']:
        args.program = args.program[1:]
    if not args.program:
        p.error('no program given')
    return args


def in_order(expected, received):
    expected = [codecs.decode(text, 'unicode_escape') for text in expected]
    rest = iter(received)
    return all(any(text == got for got in rest) for text in expected)


def private_dev_command(program):
    """PROGRAM under umockdev-wrapper in a mount namespace with an empty /dev/usb."""
    inner = 'if [ -d /dev/usb ]; then mount -t tmpfs -o mode=755 velqor-test /dev/usb || exit 96; fi; exec "$@"'
    return ['unshare', '--mount', '--propagation', 'private', 'sh', '-c', inner, 'sh',
            'umockdev-wrapper', *program]


def run(command, stop_after, events, events_file):
    """Runs the program; meanwhile carries out the plug events its signals queued, one after
    the other (a handler run inside another would plug a printer in before the unplug is done)."""
    program = subprocess.Popen(command)
    deadline = None if stop_after is None else time.monotonic() + stop_after
    while True:
        while events:
            events.pop(0)()
            with open(events_file, 'r+') as f:
                done = int(f.read() or 0) + 1
                f.seek(0)
                f.write(str(done))
        try:
            return program.wait(timeout=0.1)
        except subprocess.TimeoutExpired:
            if deadline is not None and time.monotonic() > deadline:
                program.terminate()
                program.wait(timeout=10)
                return 0


def main():
    args = parse()
    os.environ.setdefault('TMPDIR', tempfile.gettempdir())
    testbed = UMockdev.Testbed.new()
    devices = []
    plugged = []  # the USB printer on the bus, if any
    events = []   # plug and unplug, as the program's signals asked for them
    next_args = os.path.join(tempfile.mkdtemp(), 'next-printer')

    def plug():
        if plugged:
            return
        printer_args = args.usb
        if devices and os.path.exists(next_args):
            with open(next_args) as f:
                printer_args = f.read()
        usb = usbprinter.add_usb_printer(testbed, args.frontend, shlex.split(printer_args))
        usb.driver, usb.undetachable = args.driver, args.undetachable
        usb.claim_errno, usb.out_short, usb.zero_reads = args.claim_errno, args.short_write, args.zero_reads
        devices.append(usb)
        plugged.append(usb)

    def unplug():
        if plugged:
            usbprinter.unplug_usb_printer(testbed, plugged.pop())

    if args.usb is not None:
        plug()
        signal.signal(signal.SIGUSR1, lambda *_: events.append(unplug))
        signal.signal(signal.SIGUSR2, lambda *_: events.append(plug))
        os.environ['VPRINTER_USB_HOST'] = str(os.getpid())
        os.environ['VPRINTER_USB_NEXT'] = next_args
    events_file = os.path.join(os.path.dirname(next_args), 'events')
    with open(events_file, 'w') as f:
        f.write('0')
    os.environ['VPRINTER_USB_EVENTS'] = events_file
    for lp_arg in args.lp:
        minor, _, printer_args = lp_arg.partition(':')
        devices.append(usbprinter.add_lp_printer(testbed, int(minor), args.frontend, shlex.split(printer_args)))

    # umockdev's preload comes before a sanitizer build's runtime, which ASan refuses unless told.
    os.environ['ASAN_OPTIONS'] = ':'.join(filter(None, ['verify_asan_link_order=0', os.environ.get('ASAN_OPTIONS')]))
    status = run(private_dev_command(args.program), args.stop_after, events, events_file)
    for device in devices:
        device.printer.close()
    received = [data.decode('latin-1') for device in devices for data in device.received]
    if not in_order(args.expect_sent, received):
        print(f'run_with_printer: expected {args.expect_sent} in order, the printer received {received}',
              file=sys.stderr)
        status = status or MISSING_EXPECTED
    testbed_root = testbed.get_root_dir()
    del testbed
    subprocess.run(['rm', '-rf', testbed_root, os.path.dirname(next_args)])
    return status


if __name__ == '__main__':
    sys.exit(main())
