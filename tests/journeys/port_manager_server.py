#!/usr/bin/python3
# SPDX-License-Identifier: GPL-2.0-or-later
"""An RFC 2217 server on the loopback made of pyserial's own serial.rfc2217.PortManager
(Debian's python3-serial), serving a fake serial port that records every setting made on it.

usage: port_manager_server.py DIR

It listens on 127.0.0.1 at a port of the kernel's choice, writes that port's number to
DIR/port once it listens, and serves one connection at a time for as long as it runs. Each
event goes as one line to DIR/log, flushed at once:
    connection N        a client connected (N counts from 1)
    set NAME VALUE      PortManager set the port's NAME (baudrate, bytesize, parity,
                        stopbits, dtr, rts, break_condition, xonxoff, rtscts)
    data HEX            line data the client sent
    closed              the client went
The fake port is a modem whose carrier (CD) follows DTR; CTS and DSR are up. It starts at
2400 baud, 7 data bits, even parity, 2 stop bits and XON/XOFF flow control, none of which a
client sets by default.
"""

import os
import select
import socket
import sys

import serial.rfc2217


class fake_port:
    """The attributes PortManager reads and sets on a serial port; every set is logged."""

    def __init__(self, log):
        object.__setattr__(self, "_log", log)
        for name, value in (("baudrate", 2400), ("bytesize", 7), ("parity", "E"), ("stopbits", 2),
                            ("dtr", False), ("rts", False), ("break_condition", False),
                            ("xonxoff", True), ("rtscts", False)):
            object.__setattr__(self, name, value)

    def __setattr__(self, name, value):
        object.__setattr__(self, name, value)
        self._log("set %s %s" % (name, value))

    cts = property(lambda self: True)
    dsr = property(lambda self: True)
    ri = property(lambda self: False)
    cd = property(lambda self: self.dtr)

    def reset_input_buffer(self):
        pass

    def reset_output_buffer(self):
        pass


class connection:
    def __init__(self, sock):
        self.sock = sock

    def write(self, data):
        # A client that has gone takes no answers; what it sent before still counts.
        try:
            self.sock.sendall(data)
        except OSError:
            pass


def main():
    out_dir = sys.argv[1]
    log_file = open(os.path.join(out_dir, "log"), "a")

    def log(line):
        log_file.write(line + "\n")
        log_file.flush()

    port = fake_port(log)
    listener = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
    listener.bind(("127.0.0.1", 0))
    listener.listen(1)
    with open(os.path.join(out_dir, "port.new"), "w") as f:
        f.write(str(listener.getsockname()[1]))
    os.rename(os.path.join(out_dir, "port.new"), os.path.join(out_dir, "port"))

    count = 0
    while True:
        sock, _ = listener.accept()
        count += 1
        log("connection %d" % count)
        manager = serial.rfc2217.PortManager(port, connection(sock))
        while True:
            # The modem lines are looked at every 20 ms, as a server's poll of its port would.
            readable, _, _ = select.select([sock], [], [], 0.02)
            if readable:
                try:
                    data = sock.recv(4096)
                except OSError:
                    data = b""
                if not data:
                    break
                line = b"".join(manager.filter(data))
                if line:
                    log("data " + line.hex())
            manager.check_modem_lines()
        sock.close()
        log("closed")


if __name__ == "__main__":
    main()
