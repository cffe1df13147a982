"""The virtual printer on an emulated USB bus, for umockdev (Debian 12: umockdev 0.17, libusb 1.0.26).

Two device emulations, both thin: the printer's behaviour lives in the vprinter-usb process
that each one runs, which receives the host's bytes on its standard input and writes its
answers on its standard output.

- UsbPrinter answers the usbfs ioctls of /dev/bus/usb/001/002, a device 7a4e:1201 with
  interface 0 (class 7 printer, subclass 1, protocol 2 bidirectional) and bulk endpoints 0x03
  (OUT) and 0x83 (IN), as libusb-1.0 uses them: GET_CAPABILITIES, GETDRIVER,
  IOCTL(DISCONNECT), SETCONFIGURATION, SETINTERFACE, RESET, CLAIM/RELEASEINTERFACE,
  SUBMITURB, REAPURB(NDELAY), DISCARDURB. Control transfers on endpoint 0 are answered here as
  the device's own firmware would: GET_DESCRIPTOR (device, configuration, strings: make
  "Velqor", model "TB7350DN", serial), GET_CONFIGURATION, SET_CONFIGURATION, and the printer
  class requests GET_DEVICE_ID (an IEEE 1284 ID), GET_PORT_STATUS and SOFT_RESET; anything
  else stalls. Only bulk OUT data on 0x03 goes to the printer process; its answers fill the
  next bulk IN transfers on 0x83.
- LpPrinter serves read() and write() of the usblp character device /dev/usb/lpN.

Faults a test can inject (attributes of UsbPrinter):
  driver        kernel driver bound to interface 0 ("usblp": kernel_driver_active() == 1)
  undetachable  the bound driver refuses to be detached (initDevice -> 255)
  claim_errno   errno for CLAIMINTERFACE (e.g. EBUSY)
  out_short     an OUT transfer moves at most this many bytes
  zero_reads    every IN transfer completes at once with no bytes
A printer that does not answer (vprinter-usb --silence) makes the host's read time out.
unplug() pulls the cable as the kernel shows it: pending transfers end with ESHUTDOWN, every
later request fails with ENODEV, and the printer process is stopped (a printer loses the job it
was receiving); plugging in again starts a fresh printer process (add_usb_printer).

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
SETINTERFACE = _ioc(2, 'U', 4, 8)
SETCONFIGURATION = _ioc(2, 'U', 5, 4)
RESET = _ioc(0, 'U', 20, 0)
EAGAIN, ENOENT, EINVAL, ENODATA, ENOTTY, EBUSY, EPERM = 11, 2, 22, 61, 25, 16, 1
ENODEV, EPIPE, ESHUTDOWN = 19, 32, 108
URB_CONTROL, URB_BULK = 2, 3

VENDOR, PRODUCT = 0x7A4E, 0x1201
MAKE, MODEL, SERIAL = 'Velqor', 'TB7350DN', 'VQ7350A00042'
DEVICE_ID = f'MFG:{MAKE};MDL:{MODEL};CMD:TKL;CLS:PRINTER;DES:{MAKE} {MODEL};'
DEVICE_DESCRIPTOR = bytes([18, 1, 0x00, 0x02, 0, 0, 0, 64, VENDOR & 0xFF, VENDOR >> 8,
                           PRODUCT & 0xFF, PRODUCT >> 8, 0x00, 0x01, 1, 2, 3, 1])
CONFIG_DESCRIPTOR = bytes([9, 2, 32, 0, 1, 1, 0, 0x80, 50,
                           9, 4, 0, 0, 2, 7, 1, 2, 0,   # interface 0, class 7 printer, bidirectional
                           7, 5, 0x03, 2, 64, 0, 0,     # bulk OUT 0x03
                           7, 5, 0x83, 2, 64, 0, 0])    # bulk IN 0x83
CONFIGURATION = CONFIG_DESCRIPTOR[5]
# GET_PORT_STATUS: bit 3 "not error", bit 4 "selected", bit 5 "paper empty" clear.
PORT_STATUS_OK = 0x18


def string_descriptor(index):
    """String descriptor `index` (0: the language list, US English), or None."""
    if index == 0:
        return bytes([4, 3, 0x09, 0x04])
    texts = {1: MAKE, 2: MODEL, 3: SERIAL}
    if index not in texts:
        return None
    text = texts[index].encode('utf-16-le')
    return bytes([2 + len(text), 3]) + text


def control_answer(setup):
    """What the device's firmware does with one control request: (errno, IN data)."""
    request_type, request, value, index, length = struct.unpack('<BBHHH', setup)
    kind, recipient = request_type & 0x60, request_type & 0x1F
    if kind == 0x00 and request == 6 and request_type & 0x80:  # GET_DESCRIPTOR
        descriptor = {1: DEVICE_DESCRIPTOR, 2: CONFIG_DESCRIPTOR}.get(value >> 8)
        if value >> 8 == 3:
            descriptor = string_descriptor(value & 0xFF)
        return (0, descriptor) if descriptor is not None else (EPIPE, b'')
    if kind == 0x00 and request == 8:  # GET_CONFIGURATION
        return 0, bytes([CONFIGURATION])
    if kind == 0x00 and request == 9:  # SET_CONFIGURATION
        return (0, b'') if value in (0, CONFIGURATION) else (EPIPE, b'')
    if kind == 0x20 and recipient == 1 and index == 0:  # interface 0, alternate setting 0
        if request == 0 and request_type & 0x80:  # GET_DEVICE_ID, length first, MSB first
            text = DEVICE_ID.encode()
            return 0, struct.pack('>H', len(text) + 2) + text
        if request == 1 and request_type & 0x80:  # GET_PORT_STATUS
            return 0, bytes([PORT_STATUS_OK])
        if request == 2 and not request_type & 0x80:  # SOFT_RESET
            return 0, b''
    return EPIPE, b''


USB_SYSFS = '/sys/devices/pci0000:00/0000:00:14.0/usb1/1-1'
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
A: bConfigurationValue={CONFIGURATION}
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
        # As the kernel keeps them per open file: IN transfers waiting for data
        # [(client, urb, buffer)], completed transfers {client: [urb]} and the claim.
        self.pending_in, self.answer, self.done = [], bytearray(), {}
        self.received = []  # every OUT transfer's bytes, in order
        self.claimed_by, self.unplugged = None, False
        self.printer = PrinterProcess(frontend, args, self._on_answer)

    def _on_answer(self, data):
        with self.lock:
            self.answer += data
            self._pump()

    def _complete_urb(self, client, urb, status, actual):
        urb.update(4, struct.pack('<i', status))
        urb.update(28, struct.pack('<i', actual))
        self.done.setdefault(client, []).append(urb)

    def _forget_closed_files(self):
        """What the kernel does when a file is closed: its transfers and its claim go. umockdev
        0.17 never calls IoctlBase.client_vanished, so closed files are found when needed."""
        self.pending_in = [p for p in self.pending_in if p[0].get_connected()]
        for client in [c for c in self.done if not c.get_connected()]:
            del self.done[client]
        if self.claimed_by is not None and not self.claimed_by.get_connected():
            self.claimed_by = None

    def _pump(self):
        self._forget_closed_files()
        while self.pending_in and (self.answer or self.zero_reads):
            client, urb, buf = self.pending_in.pop(0)
            if self.zero_reads:
                self._complete_urb(client, urb, 0, 0)
                continue
            size = len(buf.retrieve())
            data = bytes(self.answer[:size])
            del self.answer[:size]
            buf.update(0, data)
            self._complete_urb(client, urb, 0, len(data))

    def _submit(self, client, arg):
        urb = arg.resolve(0, URB_SIZE)
        kind, endpoint, _status, _flags, _buffer, length = struct.unpack(
            '<BBxxiI4xQi', bytes(urb.retrieve())[:28])
        buf = urb.resolve(16, length)
        if kind == URB_CONTROL and endpoint == 0 and length >= 8:
            setup = bytes(buf.retrieve())[:8]
            error, data = control_answer(setup)
            if not error and setup[:2] == b'\x21\x02':  # SOFT_RESET empties the printer's buffers
                self.answer.clear()
            data = data[:length - 8]
            if data:
                buf.update(8, data)
            self._complete_urb(client, urb, -error, len(data))
            return 0
        if kind != URB_BULK or endpoint not in (0x03, 0x83):
            return ENOENT
        if endpoint & 0x80:
            self.pending_in.append((client, urb, buf))
        else:
            moved = length if self.out_short is None else min(length, self.out_short)
            data = bytes(buf.retrieve())[:moved]
            self.received.append(data)
            self._complete_urb(client, urb, 0, moved)
            self.printer.send(data)
        self._pump()
        return 0

    def unplug(self):
        """The cable is pulled: see the module's header."""
        with self.lock:
            self.unplugged = True
            for client, urb, _buf in self.pending_in:
                self._complete_urb(client, urb, -ESHUTDOWN, 0)
            self.pending_in = []
        self.printer.close()

    def _discard(self, client, arg):
        address = struct.unpack('<Q', bytes(arg.retrieve()))[0]
        hit = [p for p in self.pending_in if p[0] == client and p[1].client_addr == address]
        if not hit:
            return EINVAL
        self.pending_in.remove(hit[0])
        self._complete_urb(client, hit[0][1], -ENOENT, 0)
        return 0

    def _reap(self, client, arg):
        done = self.done.get(client)
        if not done:
            return ENODEV if self.unplugged else EAGAIN
        arg.resolve(0, 8).set_ptr(0, done.pop(0))
        return 0

    def _request(self, client, request, arg):
        """errno of one usbfs ioctl (0: success)."""
        if request in (REAPURB, REAPURBNDELAY):
            return self._reap(client, arg)
        if self.unplugged:
            return ENODEV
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
            self._forget_closed_files()
            error = self.claim_errno or (EBUSY if self.driver else 0)  # the kernel: EBUSY while usblp holds it
            if not error and self.claimed_by not in (None, client):
                error = EBUSY  # another open file holds it
            if not error:
                self.claimed_by = client
            return error
        if request == RELEASEINTERFACE:
            if self.claimed_by == client:
                self.claimed_by = None
            return 0
        if request in (CLEAR_HALT, RESET):
            return 0
        if request == SETCONFIGURATION:  # the kernel refuses while an interface is claimed
            value = struct.unpack('<i', bytes(arg.resolve(0, 4).retrieve()))[0]
            return EBUSY if self.claimed_by else (0 if value in (-1, 0, CONFIGURATION) else EINVAL)
        if request == SETINTERFACE:
            _ifno, altsetting = struct.unpack('<II', bytes(arg.resolve(0, 8).retrieve()))
            return 0 if altsetting == 0 else EINVAL
        if request == SUBMITURB:
            return self._submit(client, arg)
        if request == DISCARDURB:
            return self._discard(client, arg)
        return ENOTTY

    def do_handle_ioctl(self, client):
        with self.lock:
            error = self._request(client, client.get_request(), client.get_arg())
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


def unplug_usb_printer(testbed, printer):
    """Pulls the cable of a printer that add_usb_printer plugged in. A printer plugged in again
    takes the same device number (a real bus gives it the next one): a libusb that is already
    running learns of new devices only from udev events, and under umockdev 0.17 it receives
    none of the testbed's (Testbed.uevent included), so it would never find a new number."""
    printer.unplug()
    testbed.detach_ioctl(USB_NODE)
    testbed.remove_device(USB_SYSFS)


def add_lp_printer(testbed, minor, frontend, args=()):
    """Makes /dev/usb/lp<minor> a printer device file; returns its LpPrinter."""
    printer = LpPrinter(frontend, list(args))
    testbed.add_from_string(lp_record(minor))
    testbed.attach_ioctl(f'/dev/usb/lp{minor}', printer)
    return printer
