"""Shared pieces of the campaign harnesses: the development host as a child process, bridge
calls over loopback HTTP, and read-only looks into the data folder with Python's sqlite3.

Everything here talks to 127.0.0.1 only and every wait is bounded."""

import glob
import http.client
import json
import os
import signal
import sqlite3
import subprocess
import time

ROOT = os.path.abspath(os.path.join(os.path.dirname(__file__), "..", ".."))
DATABASE = "tockly.sqlite"
BACKUP_SUFFIX = ".sqlite"
BACKUP_PREFIXES = ("manual-", "auto-", "before-restore-", "before-import-")


def devhost_binary():
    """The host binary: $HOURBEACON_DEVHOST, else the normal build's."""
    path = os.environ.get("HOURBEACON_DEVHOST") or os.path.join(
        ROOT, "build", "dev", "devhost", "hourbeacon-devhost")
    if not os.access(path, os.X_OK):
        raise SystemExit(
            f"no development host at {path}: build it with\n"
            "  cmake --preset dev && cmake --build --preset dev -j2 --target hourbeacon-devhost\n"
            "or name it in HOURBEACON_DEVHOST")
    return path


class CallFailed(Exception):
    """The host answered, but not with the bridge's JSON envelope."""


class Host:
    """One running development host on a data folder."""

    started = []  # every host this process started, for end_all()

    def __init__(self, data_dir, preexec=None, start_timeout=20.0):
        self.data_dir = data_dir
        self.log_path = os.path.join(data_dir, "devhost-stderr.txt")
        os.makedirs(data_dir, exist_ok=True)
        self._stderr = open(self.log_path, "ab")
        self.proc = subprocess.Popen(
            [devhost_binary(), "--data-dir", data_dir, "--port", "0"],
            stdout=subprocess.PIPE, stderr=self._stderr, stdin=subprocess.DEVNULL,
            preexec_fn=preexec)
        Host.started.append(self)
        line = self._read_first_line(start_timeout)
        prefix = "http://127.0.0.1:"
        if not line.startswith(prefix):
            self.kill()
            raise RuntimeError(f"the host did not print its address (got {line!r}); "
                               f"see {self.log_path}")
        self.port = int(line[len(prefix):].strip().rstrip("/"))

    def _read_first_line(self, timeout):
        # The address line comes once the service is up; a host that dies first gives EOF.
        import selectors
        sel = selectors.DefaultSelector()
        sel.register(self.proc.stdout, selectors.EVENT_READ)
        deadline = time.monotonic() + timeout
        buf = b""
        while b"\n" not in buf:
            left = deadline - time.monotonic()
            if left <= 0 or not sel.select(left):
                break
            chunk = os.read(self.proc.stdout.fileno(), 4096)
            if not chunk:
                break
            buf += chunk
        sel.close()
        return buf.decode("utf-8", "replace").split("\n", 1)[0]

    def connection(self, timeout=30.0):
        return http.client.HTTPConnection("127.0.0.1", self.port, timeout=timeout)

    def call(self, method, *args, conn=None, timeout=30.0):
        """Returns (ok, value-or-error-text). Raises OSError when the host is gone."""
        return bridge_call(conn or self.connection(timeout), method, list(args),
                           close=conn is None)

    def post(self, path, body, timeout=10.0):
        conn = self.connection(timeout)
        try:
            conn.request("POST", path, body=json.dumps(body),
                         headers={"Content-Type": "application/json"})
            resp = conn.getresponse()
            return resp.status, resp.read()
        finally:
            conn.close()

    def kill(self):
        """SIGKILL, then reap; no shutdown hook runs."""
        if self.proc.poll() is None:
            self.proc.send_signal(signal.SIGKILL)
        self.proc.wait(timeout=10)
        self._close_files()

    def stop(self, timeout=20.0):
        """SIGTERM: the orderly shutdown. Returns the exit status."""
        if self.proc.poll() is None:
            self.proc.send_signal(signal.SIGTERM)
        try:
            code = self.proc.wait(timeout=timeout)
        except subprocess.TimeoutExpired:
            self.proc.kill()
            code = self.proc.wait(timeout=10)
        self._close_files()
        return code

    def _close_files(self):
        if self._stderr.closed:
            return
        if self.proc.stdout:
            self.proc.stdout.close()
        self._stderr.close()


def end_all():
    """Kills the hosts this process started that still run (after a failed harness step)."""
    for host in Host.started:
        if host.proc.poll() is None:
            host.kill()


def bridge_call(conn, method, args, close=False):
    try:
        conn.request("POST", "/bridge/call", body=json.dumps({"method": method, "args": args}),
                     headers={"Content-Type": "application/json"})
        resp = conn.getresponse()
        raw = resp.read()
    finally:
        if close:
            conn.close()
    if resp.status != 200:
        raise CallFailed(f"{method}: HTTP {resp.status}: {raw[:200]!r}")
    body = json.loads(raw)
    if body.get("ok") is True:
        return True, body.get("value")
    return False, body.get("error")


def must(result, what):
    ok, value = result
    if not ok:
        raise RuntimeError(f"{what}: {value}")
    return value


# ---- Looks into the data folder (the host must not be running, or only reading is fair)

def open_readonly(path):
    return sqlite3.connect(f"file:{path}?mode=ro", uri=True, timeout=10)


def integrity(path):
    """PRAGMA integrity_check of a database file, "ok" when sound, else the first lines."""
    try:
        con = open_readonly(path)
        try:
            rows = con.execute("PRAGMA integrity_check").fetchall()
        finally:
            con.close()
    except sqlite3.Error as e:
        return f"cannot check: {e}"
    text = "\n".join(str(r[0]) for r in rows[:5])
    return text


def live_database(data_dir):
    return os.path.join(data_dir, DATABASE)


def backup_dir(data_dir):
    return os.path.join(data_dir, "backups")


def backup_files(data_dir):
    """Files that carry a backup name: one of the service's prefixes and ".sqlite" at the end."""
    out = []
    for path in glob.glob(os.path.join(backup_dir(data_dir), "*")):
        name = os.path.basename(path)
        if name.endswith(BACKUP_SUFFIX) and name.startswith(BACKUP_PREFIXES):
            out.append(path)
    return sorted(out)


def temporaries(data_dir):
    """The service's backup temporaries ("<name>.sqlite.tmp" and its journal files)."""
    return sorted(p for p in glob.glob(os.path.join(backup_dir(data_dir), "*.tmp*")))


def known_faults():
    """Faults not mended yet, from known-faults.txt beside this file plus
    $HOURBEACON_KNOWN_FAULTS (comma-separated). A check that meets a listed fault reports XFAIL
    instead of failing; delete the line once the fault is mended and the check becomes hard."""
    names = set()
    listed = os.path.join(os.path.dirname(os.path.abspath(__file__)), "known-faults.txt")
    if os.path.exists(listed):
        with open(listed) as f:
            for line in f:
                line = line.split("#", 1)[0].strip()
                if line:
                    names.add(line)
    for name in os.environ.get("HOURBEACON_KNOWN_FAULTS", "").split(","):
        if name.strip():
            names.add(name.strip())
    if os.environ.get("HOURBEACON_STRICT") == "1":
        names.clear()
    return names


def percentile(sorted_values, p):
    if not sorted_values:
        return float("nan")
    k = min(len(sorted_values) - 1, max(0, int(round(p / 100.0 * (len(sorted_values) - 1)))))
    return sorted_values[k]
