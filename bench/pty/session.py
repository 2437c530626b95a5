"""A program in a pseudo-terminal, driven by keys and measured per key.

One Session starts one program on the slave side of a fresh pseudo-terminal
of a fixed size and reads everything it writes from the master side. Each
measured step (the start-up, or one key) ends when the terminal has been
quiet for a while; the step records the bytes written, the times from the
key to the first and to the last byte, and the processor time the child
used meanwhile.
"""

import errno
import fcntl
import os
import select
import signal
import struct
import termios
import time

# Keys as an xterm sends them. The cursor keys depend on whether the program
# has switched the terminal to application cursor mode (DECCKM, ESC [ ? 1 h),
# which curses programs do when they turn on the keypad.
_CURSOR_LETTER = {"Up": "A", "Down": "B", "Right": "C", "Left": "D",
                  "Home": "H", "End": "F"}
_FIXED_KEYS = {
    "PgUp": b"\x1b[5~",
    "PgDn": b"\x1b[6~",
    "Enter": b"\r",
    "Esc": b"\x1b",
    "Space": b" ",
    "Tab": b"\t",
}

_DECCKM_ON = b"\x1b[?1h"
_DECCKM_OFF = b"\x1b[?1l"

# Queries a terminal answers; a program that asks may wait for the answer.
_QUERIES = {
    b"\x1b[6n": b"\x1b[1;1R",       # cursor position report
    b"\x1b[c": b"\x1b[?62;22c",      # primary device attributes
    b"\x1b[>c": b"\x1b[>41;354;0c",  # secondary device attributes
}


class Step:
    """What one step cost: bytes, latencies (seconds), processor time (seconds)."""

    __slots__ = ("name", "nbytes", "first", "last", "cpu", "data")

    def __init__(self, name, data, first, last, cpu):
        self.name = name
        self.data = data
        self.nbytes = len(data)
        self.first = first
        self.last = last
        self.cpu = cpu


def _task_cpu_ns(pid):
    """Processor time of every thread of pid, in nanoseconds (schedstat)."""
    total = 0
    try:
        tasks = os.listdir(f"/proc/{pid}/task")
    except OSError:
        return None
    for tid in tasks:
        try:
            with open(f"/proc/{pid}/task/{tid}/schedstat") as f:
                total += int(f.read().split()[0])
        except (OSError, ValueError, IndexError):
            pass
    return total


def _stat_cpu_s(pid):
    """utime + stime of pid from /proc/<pid>/stat, in seconds (clock ticks)."""
    try:
        with open(f"/proc/{pid}/stat") as f:
            text = f.read()
    except OSError:
        return None
    fields = text[text.rindex(")") + 2:].split()
    return (int(fields[11]) + int(fields[12])) / os.sysconf("SC_CLK_TCK")


def cpu_seconds(pid):
    ns = _task_cpu_ns(pid)
    if ns is not None and ns > 0:
        return ns / 1e9
    return _stat_cpu_s(pid)


def peak_memory_kib(pid):
    """VmHWM (peak resident set) of pid in KiB, or None."""
    try:
        with open(f"/proc/{pid}/status") as f:
            for line in f:
                if line.startswith("VmHWM:"):
                    return int(line.split()[1])
    except OSError:
        pass
    return None


class Session:
    def __init__(self, argv, cwd, rows=25, cols=80, env=None,
                 quiet=0.08, first_timeout=3.0, step_timeout=30.0):
        self.argv = list(argv)
        self.quiet = quiet
        self.first_timeout = first_timeout
        self.step_timeout = step_timeout
        self.app_cursor = False
        self.steps = []
        self.exit_status = None
        self._tail = b""
        child_env = dict(env if env is not None else os.environ)

        start = time.perf_counter()
        pid, fd = os.forkpty()
        if pid == 0:  # child: size the terminal before the program sees it
            try:
                fcntl.ioctl(0, termios.TIOCSWINSZ,
                            struct.pack("HHHH", rows, cols, 0, 0))
                os.chdir(cwd)
                os.execvpe(self.argv[0], self.argv, child_env)
            finally:
                os._exit(127)
        self.pid = pid
        self.fd = fd
        self.startup = self._collect("start-up", start)

    # -- keys -----------------------------------------------------------------

    def key_bytes(self, key):
        if key in _CURSOR_LETTER:
            lead = b"\x1bO" if self.app_cursor else b"\x1b["
            return lead + _CURSOR_LETTER[key].encode()
        if key in _FIXED_KEYS:
            return _FIXED_KEYS[key]
        return key.encode()

    def press(self, key, name=None):
        """Send one key and measure what follows it until the screen is quiet."""
        data = self.key_bytes(key)
        start = time.perf_counter()
        os.write(self.fd, data)
        step = self._collect(name or key, start)
        self.steps.append(step)
        return step

    # -- reading --------------------------------------------------------------

    def _watch_modes(self, chunk):
        text = self._tail + chunk
        on = text.rfind(_DECCKM_ON)
        off = text.rfind(_DECCKM_OFF)
        if on != off:
            self.app_cursor = on > off
        for query, answer in _QUERIES.items():
            for _ in range(text.count(query) - self._tail.count(query)):
                os.write(self.fd, answer)
        self._tail = text[-8:]

    def _read_some(self, timeout):
        """One chunk of output, b"" on timeout, None when the child has gone."""
        ready, _, _ = select.select([self.fd], [], [], max(timeout, 0))
        if not ready:
            return b""
        try:
            chunk = os.read(self.fd, 65536)
        except OSError as error:
            if error.errno == errno.EIO:
                return None
            raise
        return chunk or None

    def _collect(self, name, start):
        cpu_before = 0.0 if name == "start-up" else cpu_seconds(self.pid)
        parts = []
        first = last = None
        deadline = start + self.step_timeout
        while True:
            now = time.perf_counter()
            if last is None:
                wait = min(start + self.first_timeout, deadline) - now
            else:
                wait = min(last + self.quiet, deadline) - now
            if wait <= 0:
                break
            chunk = self._read_some(wait)
            if chunk is None:
                break
            if chunk:
                last = time.perf_counter()
                if first is None:
                    first = last
                parts.append(chunk)
                self._watch_modes(chunk)
        cpu_after = cpu_seconds(self.pid)
        cpu = None
        if cpu_after is not None and cpu_before is not None:
            cpu = cpu_after - cpu_before
        return Step(name, b"".join(parts),
                    None if first is None else first - start,
                    None if last is None else last - start, cpu)

    def drain(self, seconds):
        """Read for a while without a key; gives the bytes written meanwhile."""
        end = time.perf_counter() + seconds
        parts = []
        while True:
            left = end - time.perf_counter()
            if left <= 0:
                break
            chunk = self._read_some(left)
            if chunk is None:
                break
            parts.append(chunk)
        return b"".join(parts)

    # -- the end --------------------------------------------------------------

    def alive(self):
        if self.exit_status is not None:
            return False
        pid, status = os.waitpid(self.pid, os.WNOHANG)
        if pid == 0:
            return True
        self.exit_status = status
        return False

    def close(self, keys=(), grace=1.0):
        """End the program: the given keys first, then SIGTERM, then SIGKILL."""
        for key in keys:
            if not self.alive():
                break
            os.write(self.fd, self.key_bytes(key))
            self.drain(0.1)
        for sig in (signal.SIGTERM, signal.SIGKILL):
            end = time.perf_counter() + grace
            while self.alive() and time.perf_counter() < end:
                self.drain(0.05)
            if not self.alive():
                break
            try:
                os.kill(self.pid, sig)
            except ProcessLookupError:
                pass
        if self.exit_status is None:
            _, self.exit_status = os.waitpid(self.pid, 0)
        os.close(self.fd)
