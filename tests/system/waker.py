#!/usr/bin/python3
"""waker.py MONITOR_SOCKET LOG: the hand that wakes the machine. Watches QEMU's human monitor
(a unix socket) while the VM runs; each time the guest has gone to sleep (S3: 'info status' says
suspended) it waits a moment, as a sleeping machine does, and sends 'system_wakeup'. Each line of
LOG: '<host monotonic time> suspended|wakeup|...'. Ends when QEMU closes the socket."""
import os, socket, sys, time

sock_path, log_path = sys.argv[1], sys.argv[2]
ASLEEP_FOR = 2.0  # seconds the guest stays suspended before the wake


def log(out, what):
    out.write(f"{time.monotonic():.3f} {what}\n")
    out.flush()


def connect():
    for _ in range(600):  # QEMU makes the socket as it starts
        try:
            s = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
            s.connect(sock_path)
            return s
        except OSError:
            time.sleep(0.2)
    sys.exit(f"waker: no monitor at {sock_path}")


def command(s, line):
    """Sends LINE (none: only reads the greeting) and returns the monitor's answer, up to its
    next prompt."""
    if line:
        s.sendall(line.encode() + b"\n")
    data = b""
    while not data.endswith(b"(qemu) "):
        chunk = s.recv(4096)
        if not chunk:
            raise EOFError
        data += chunk
    return data.decode(errors="replace")


with open(log_path, "a") as out:
    s = connect()
    try:
        command(s, None)  # the greeting, up to the first prompt
        while True:
            status = command(s, "info status")
            if "suspended" in status:
                log(out, "suspended")
                time.sleep(ASLEEP_FOR)
                command(s, "system_wakeup")
                log(out, "wakeup")
            time.sleep(0.5)
    except (EOFError, OSError):
        log(out, "monitor closed")
