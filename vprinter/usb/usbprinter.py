"""The virtual printer on an emulated USB bus, for umockdev (Debian 12: umockdev 0.17, libusb 1.0.26).

Two device emulations, both thin: the printer's behaviour lives in the vprinter-usb process
that each one runs, which receives the host's bytes on its standard input and writes its
answers on its standard output.

- UsbPrinter answers the usbfs ioctls of /dev/bus/usb/001/002, a device 7a4e:1201 with
  interface 0 (class 7, printer) and bulk endpoints 0x03 (OUT) and 0x83 (IN), as libusb-1.0
  uses them: GET_CAPABILITIES, GETDRIVER, IOCTL(DISCONNECT), CLAIM/RELEASEINTERFACE,
  SUBMITURB, REAPURB(NDELAY), DISCARDURB. Bulk OUT data goes to the printer process; its
  answers fill the next bulk IN transfers.
- LpPrinter serves read() and write() of the usblp character device /dev/usb/lpN.

Faults a test can inject (attributes of UsbPrinter):
  driver        kernel driver bound to interface 0 ("usblp": kernel_driver_active() == 1)
  undetachable  the bound driver refuses to be detached (initDevice -> 255)
  claim_errno   errno for CLAIMINTERFACE (e.g. EBUSY)
  out_short     an OUT transfer moves at most this many bytes
  zero_reads    every IN transfer completes at once with no bytes
A printer that does not answer (vprinter-usb --silence) makes the host's read time out.

Pitfalls: one testbed per process; the usbfs structure offsets below are those of x86_64;
the handlers run on umockdev's worker thread while answers arrive on a reader thread, so all
state is under one lock.
"""
import os
import struct
import subprocess
import threading

import gi
gi.require_version('UMockdev', '1.0')
from gi.repository import UMockdev  # noqa: E402


def _ioc(direction, kind, nr, size):
    return (direction << 30) | (size << 16) | (ord(kind) << 8) | nr


URB_SIZE = 56  # sizeof(struct usbdevfs_urb) on x86_64
GETDRIVER = _ioc(1, 'U', 8, 260)
SUBMITURB = _ioc(2, 'U', 10, URB_SIZE)
DISCARDURB = _ioc(0, 'U', 11, 0)
REAPURB = _ioc(1, 'U', 12, 8)
REAPURBNDELAY = _ioc(1, 'U', 13, 8)
CLAIMINTERFACE = _ioc(2, 'U', 15, 4)
RELEASEINTERFACE = _ioc(2, 'U', 16, 4)
USBFS_IOCTL = _ioc(3, 'U', 18, 16)
CLEAR_HALT = _ioc(2, 'U', 21, 4)
DISCONNECT = _ioc(0, 'U', 22, 0)
GET_CAPABILITIES = _ioc(2, 'U', 26, 4)
EAGAIN, ENOENT, EINVAL, ENODATA, ENOTTY, EBUSY, EPERM = 11, 2, 22, 61, 25, 16, 1

VENDOR, PRODUCT = 0x7A4E, 0x1201
DEVICE_DESCRIPTOR = bytes([18, 1, 0x00, 0x02, 0, 0, 0, 64, VENDOR & 0xFF, VENDOR >> 8,
                           PRODUCT & 0xFF, PRODUCT >> 8, 0x00, 0x01, 0, 0, 0, 1])
CONFIG_DESCRIPTOR = bytes([9, 2, 32, 0, 1, 1, 0, 0x80, 50,
                           9, 4, 0, 0, 2, 7, 1, 2, 0,   # interface 0, class 7 printer, bidirectional
                           7, 5, 0x03, 2, 64, 0, 0,     # bulk OUT 0x03
                           7, 5, 0x83, 2, 64, 0, 0])    # bulk IN 0x83
USB_NODE = '/dev/bus/usb/001/002'
USB_RECORD = f"""P: /devices/pci0000:00/0000:00:14.0/usb1/1-1
N: bus/usb/001/002
E: DEVNAME=/dev/bus/usb/001/002
E: DEVTYPE=usb_device
E: SUBSYSTEM=usb
E: BUSNUM=001
E: DEVNUM=002
A: busnum=1
A: devnum=2
A: dev=189:1
A: idVendor=7a4e
A: idProduct=1201
A: speed=12
A: bConfigurationValue=1
A: bNumInterfaces= 1
H: descriptors={(DEVICE_DESCRIPTOR + CONFIG_DESCRIPTOR).hex().upper()}
"""


def lp_record(minor):
    return f"""P: /devices/pci0000:00/0000:00:14.0/usb1/1-{minor + 1}/1-{minor + 1}:1.0/usbmisc/lp{minor}
N: usb/lp{minor}
E: DEVNAME=/dev/usb/lp{minor}
E: SUBSYSTEM=usbmisc
E: MAJOR=180
E: MINOR={minor}
A: dev=180:{minor}
"""


class PrinterProcess:
    """One vprinter-usb process; every chunk of its answers is handed to `sink(bytes)`."""

    def __init__(self, frontend, args, sink):
        self.proc = subprocess.Popen([frontend, *args], stdin=subprocess.PIPE, stdout=subprocess.PIPE)
        self.sink = sink
        self.reader = threading.Thread(target=self._read_answers, daemon=True)
        self.reader.start()

    def _read_answers(self):
        fd = self.proc.stdout.fileno()
        while True:
            data = os.read(fd, 65536)
            if not data:
                return
            self.sink(data)

    def send(self, data):
        self.proc.stdin.write(data)
        self.proc.stdin.flush()

    def close(self):
        self.proc.stdin.close()
        self.proc.wait(timeout=10)
        self.reader.join(timeout=5)


class UsbPrinter(UMockdev.IoctlBase):
    def __init__(self, frontend, args):
        super().__init__()
        self.driver, self.undetachable, self.claim_errno = None, False, 0
        self.out_short, self.zero_reads = None, False
        self.lock = threading.Lock()
        self.pending_in, self.answer, self.done = [], bytearray(), []
        self.received = []  # every OUT transfer's bytes, in order
        self.printer = PrinterProcess(frontend, args, self._on_answer)

    def _on_answer(self, data):
        with self.lock:
            self.answer += data
            self._pump()

    def _complete_urb(self, urb, status, actual):
        urb.update(4, struct.pack('<i', status))
        urb.update(28, struct.pack('<i', actual))
        self.done.append(urb)

    def _pump(self):
        while self.pending_in and (self.answer or self.zero_reads):
            urb, buf = self.pending_in.pop(0)
            if self.zero_reads:
                self._complete_urb(urb, 0, 0)
                continue
            size = len(buf.retrieve())
            data = bytes(self.answer[:size])
            del self.answer[:size]
            buf.update(0, data)
            self._complete_urb(urb, 0, len(data))

    def _submit(self, arg):
        urb = arg.resolve(0, URB_SIZE)
        _type, endpoint, _status, _flags, _buffer, length = struct.unpack(
            '<BBxxiI4xQi', bytes(urb.retrieve())[:28])
        buf = urb.resolve(16, length)
        if endpoint & 0x80:
            self.pending_in.append((urb, buf))
        else:
            moved = length if self.out_short is None else min(length, self.out_short)
            data = bytes(buf.retrieve())[:moved]
            self.received.append(data)
            self._complete_urb(urb, 0, moved)
            self.printer.send(data)
        self._pump()

    def _discard(self, arg):
        address = struct.unpack('<Q', bytes(arg.retrieve()))[0]
        hit = [p for p in self.pending_in if p[0].client_addr == address]
        if not hit:
            return EINVAL
        self.pending_in.remove(hit[0])
        self._complete_urb(hit[0][0], -ENOENT, 0)
        return 0

    def _request(self, request, arg):
        """errno of one usbfs ioctl (0: success)."""
        if request == GET_CAPABILITIES:
            arg.resolve(0, 4).update(0, struct.pack('<I', 0))
            return 0
        if request == GETDRIVER:
            if self.driver is None:
                return ENODATA
            arg.resolve(0, 260).update(4, self.driver.encode() + b'\0')
            return 0
        if request == USBFS_IOCTL:  # only DISCONNECT, the kernel driver detach, is expected
            _ifno, code = struct.unpack('<iI', bytes(arg.resolve(0, 16).retrieve())[:8])
            if code != DISCONNECT or self.driver is None:
                return ENODATA
            if self.undetachable:
                return EPERM
            self.driver = None
            return 0
        if request == CLAIMINTERFACE:
            return self.claim_errno or (EBUSY if self.driver else 0)  # the kernel: EBUSY while usblp holds it
        if request in (RELEASEINTERFACE, CLEAR_HALT):
            return 0
        if request == SUBMITURB:
            self._submit(arg)
            return 0
        if request == DISCARDURB:
            return self._discard(arg)
        if request in (REAPURB, REAPURBNDELAY):
            if not self.done:
                return EAGAIN
            arg.resolve(0, 8).set_ptr(0, self.done.pop(0))
            return 0
        return ENOTTY

    def do_handle_ioctl(self, client):
        with self.lock:
            error = self._request(client.get_request(), client.get_arg())
        client.complete(-1 if error else 0, error)
        return True


class LpPrinter(UMockdev.IoctlBase):
    """read()/write() of /dev/usb/lpN. A read waits for the answer to the last write (up to
    `answer_wait` seconds); once that has come, a read with nothing pending returns 0 bytes."""

    def __init__(self, frontend, args, answer_wait=0.5):
        super().__init__()
        self.lock = threading.Lock()
        self.answer, self.waiting, self.received = bytearray(), [], []
        self.awaiting_answer, self.answer_wait = False, answer_wait
        self.printer = PrinterProcess(frontend, args, self._on_answer)

    def _on_answer(self, data):
        with self.lock:
            self.answer += data
            self.awaiting_answer = False
            self._pump()

    def _pump(self):
        while self.waiting and (self.answer or not self.awaiting_answer):
            client = self.waiting.pop(0)
            room = len(client.get_arg().retrieve())
            data = bytes(self.answer[:room])
            del self.answer[:room]
            if data:
                client.get_arg().update(0, data)
            client.complete(len(data), 0)

    def _give_up_waiting(self):
        with self.lock:
            self.awaiting_answer = False
            self._pump()

    def do_handle_write(self, client):
        data = bytes(client.get_arg().retrieve())
        with self.lock:
            self.received.append(data)
            self.awaiting_answer = True
            self.printer.send(data)
        client.complete(len(data), 0)
        return True

    def do_handle_read(self, client):
        with self.lock:
            self.waiting.append(client)
            if self.awaiting_answer and not self.answer:
                threading.Timer(self.answer_wait, self._give_up_waiting).start()
            self._pump()
        return True

    def do_handle_ioctl(self, client):
        client.complete(-1, ENOTTY)
        return True


def add_usb_printer(testbed, frontend, args=()):
    """Plugs the printer into `testbed` on the bus; returns its UsbPrinter."""
    printer = UsbPrinter(frontend, list(args))
    testbed.add_from_string(USB_RECORD)
    testbed.attach_ioctl(USB_NODE, printer)
    return printer


def add_lp_printer(testbed, minor, frontend, args=()):
    """Makes /dev/usb/lp<minor> a printer device file; returns its LpPrinter."""
    printer = LpPrinter(frontend, list(args))
    testbed.add_from_string(lp_record(minor))
    testbed.attach_ioctl(f'/dev/usb/lp{minor}', printer)
    return printer
