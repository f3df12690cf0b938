#!/usr/bin/env python3
"""Full disk: the service's file writes on a small tmpfs that is filled up (root and a working
`mount -t tmpfs`), or under a file-size limit for the host process (RLIMIT_FSIZE with SIGXFSZ
ignored) where mounting is impossible.

Each case: make the disk full, make the call, then
  - the answer is an error whose text says what went wrong (disk full / no space / too large),
    or, where a write still fitted, a success whose data is really there;
  - the live data is unchanged by a refused call and the live file passes integrity_check;
  - no file with a backup name and no backup temporary is left by a refused snapshot, and a
    saved file (CSV, PDF, portable document) is absent or complete, never cut short;
then free the space: the same calls work again, and after an orderly restart everything
acknowledged is there.

    tests/campaign/fulldisk.py                 # tmpfs when it can be mounted, else the limit
    tests/campaign/fulldisk.py --mode fsize
"""

import argparse
import base64
import errno
import hashlib
import os
import re
import resource
import shutil
import signal
import sqlite3
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import hbhost  # noqa: E402

DISK_ERROR = re.compile(r"full|space|too large|quota", re.IGNORECASE)
# Past RLIMIT_FSIZE a write fails with EFBIG, which SQLite reports as its "disk I/O error".
KNOWN = hbhost.known_faults()
LIMIT_ERROR = re.compile(r"full|space|too large|quota|disk I/O error", re.IGNORECASE)

# Saving through the native save dialog: the host's /test/dialog answers it with a path on the
# full disk. Each row is enabled when the host knows the method.
#   (method, arguments, file name)
DIALOG_SAVES = [
    ("ExportCSV", [], "entries.csv"),
    ("ExportReportCSV", ["", "", ""], "report.csv"),
    ("ExportPortable", [], "portable.json"),
    ("SavePDF", [base64.b64encode(b"%PDF-1.4\n%\xe2\xe3\xcf\xd3\n" + b"0" * 200_000).decode()],
     "report.pdf"),
]


class Checks:
    def __init__(self):
        self.failures = []
        self.passed = 0
        self.texts = {}
        self.xfails = []

    def expect(self, cond, what, fault=None):
        """`fault` names the entry of known-faults.txt that this check meets while it is listed."""
        if cond:
            self.passed += 1
        elif fault and fault in KNOWN:
            self.xfails.append(what)
            print(f"XFAIL [{fault}] {what}", flush=True)
        else:
            self.failures.append(what)
            print(f"FAIL {what}", flush=True)


def live_fingerprint(data_dir):
    """A digest of the stored records (not of the file's bytes, which a checkpoint may move)."""
    con = hbhost.open_readonly(hbhost.live_database(data_dir))
    try:
        h = hashlib.sha256()
        for table, order in (("entries", "id"), ("projects", "id"), ("settings", "id"),
                             ("active_timer", "singleton")):
            for row in con.execute(f"SELECT * FROM {table} ORDER BY {order}"):
                h.update(repr(row).encode())
        return h.hexdigest()
    finally:
        con.close()


class TmpfsDisk:
    """A small tmpfs; fill() takes all but `room` bytes with a filler file."""

    def __init__(self, size_mb):
        self.mount = tempfile.mkdtemp(prefix="hb-fulldisk-")
        subprocess.run(["mount", "-t", "tmpfs", "-o", f"size={size_mb}m,mode=0700", "tmpfs",
                        self.mount], check=True, capture_output=True)
        self.data_dir = os.path.join(self.mount, "data")
        self.saves = os.path.join(self.mount, "saves")
        os.makedirs(self.saves)
        self.filler = os.path.join(self.mount, "filler")

    @staticmethod
    def available():
        probe = tempfile.mkdtemp(prefix="hb-mount-probe-")
        try:
            r = subprocess.run(["mount", "-t", "tmpfs", "-o", "size=1m", "tmpfs", probe],
                               capture_output=True)
            if r.returncode != 0:
                return False
            subprocess.run(["umount", probe], check=True)
            return True
        except OSError:
            return False
        finally:
            os.rmdir(probe)

    def host(self):
        return hbhost.Host(self.data_dir)

    def fill(self, room=0):
        fd = os.open(self.filler, os.O_WRONLY | os.O_CREAT | os.O_APPEND, 0o600)
        try:
            # Bounded by the size of the mount: large writes until ENOSPC, then the tail.
            for size in (1 << 16, 4096, 512, 1):
                block = b"\0" * size
                try:
                    while True:
                        os.write(fd, block)
                except OSError as e:
                    if e.errno != errno.ENOSPC:
                        raise
        finally:
            os.close(fd)
        if room:
            size = os.path.getsize(self.filler)
            os.truncate(self.filler, max(0, size - room))

    def free(self):
        if os.path.exists(self.filler):
            os.remove(self.filler)

    def close(self):
        subprocess.run(["umount", self.mount], check=False, capture_output=True)
        os.rmdir(self.mount)


class LimitDisk:
    """No mounting: the host runs under RLIMIT_FSIZE, so a write past the limit fails (EFBIG)."""

    def __init__(self):
        self.root = tempfile.mkdtemp(prefix="hb-fulldisk-")
        self.data_dir = os.path.join(self.root, "data")
        self.saves = os.path.join(self.root, "saves")
        os.makedirs(self.saves)
        self.limit = None

    def host(self):
        limit = self.limit

        def preexec():
            signal.signal(signal.SIGXFSZ, signal.SIG_IGN)
            if limit is not None:
                resource.setrlimit(resource.RLIMIT_FSIZE, (limit, limit))
        return hbhost.Host(self.data_dir, preexec=preexec)

    def fill(self, room=0):
        # The shared-memory index needs its first 32 KiB to open the file at all; past that, a
        # snapshot copy of the (larger) live file cannot be written, and the write-ahead log
        # grows only a little.
        sizes = [os.path.getsize(p) for p in (hbhost.live_database(self.data_dir) + "-wal",
                                               hbhost.live_database(self.data_dir) + "-shm")
                 if os.path.exists(p)]
        self.limit = max([65536] + sizes) + room

    def free(self):
        self.limit = None

    def close(self):
        shutil.rmtree(self.root, ignore_errors=True)


def entry(project_id, n, tag):
    return {"id": "", "projectId": project_id, "description": f"{tag}-{n}",
            "startedAt": f"2026-04-{n % 28 + 1:02d}T08:00:00Z",
            "endedAt": f"2026-04-{n % 28 + 1:02d}T09:{n % 60:02d}:30Z", "rateCents": 6000}


def run(disk, checks, seed_entries, restart):
    global DISK_ERROR
    if isinstance(disk, LimitDisk):
        DISK_ERROR = LIMIT_ERROR
    """`restart(host)` stops the host and starts it again with the disk's current state."""
    host = disk.host()
    project = hbhost.must(host.call("SaveProject", {"name": "Disk"}), "SaveProject")["id"]
    conn = host.connection()
    acked = {}
    for n in range(seed_entries):
        value = hbhost.must(hbhost.bridge_call(conn, "SaveEntry", [entry(project, n, "seed")]),
                            "seed")
        acked[value["id"]] = value["description"]
    conn.close()
    hbhost.must(host.call("StartTimer", project, "running while full"), "StartTimer")
    good_backup = hbhost.must(host.call("CreateBackup"), "CreateBackup")
    # A portable file written while there is room, imported again once the disk is full.
    portable = None
    if host_knows(host, "ConfirmPortableImport"):
        portable = os.path.join(disk.saves, "before-full.json")
        hbhost.must(dialog(host, portable), "test dialog")
        hbhost.must(host.call("ExportPortable"), "ExportPortable with room")

    # ---- A snapshot on a full disk
    host = restart(host)
    disk.fill(room=16 * 1024)
    host = restart(host)
    before = live_fingerprint(disk.data_dir)
    backups_before = set(hbhost.backup_files(disk.data_dir))
    ok, text = host.call("CreateBackup")
    checks.texts["CreateBackup"] = text
    checks.expect(not ok, f"CreateBackup on a full disk answered ok: {text}")
    checks.expect(not ok and bool(DISK_ERROR.search(str(text))),
                  f"CreateBackup error does not say the disk is full: {text!r}")
    checks.expect(set(hbhost.backup_files(disk.data_dir)) == backups_before,
                  "a refused snapshot left a file with a backup name")
    checks.expect(hbhost.temporaries(disk.data_dir) == [],
                  f"a refused snapshot left temporaries: {hbhost.temporaries(disk.data_dir)}")
    checks.expect(live_fingerprint(disk.data_dir) == before,
                  "the live data changed under a refused snapshot")

    # ---- Entry writes and a timer stop on a full disk: each either refused with a clear text
    # and absent, or acknowledged and present.
    disk.fill(room=0)
    host = restart(host)
    refused = None
    conn = host.connection()
    for n in range(2000):  # bounded: the WAL's free room is used up long before
        ok, value = hbhost.bridge_call(conn, "SaveEntry", [entry(project, n, "full")])
        if ok:
            acked[value["id"]] = value["description"]
        else:
            refused = (f"full-{n}", value)
            break
    conn.close()
    checks.expect(refused is not None, "2,000 entry writes on a full disk all succeeded")
    if refused:
        checks.texts["SaveEntry"] = refused[1]
        checks.expect(bool(DISK_ERROR.search(str(refused[1]))),
                      f"SaveEntry error does not say the disk is full: {refused[1]!r}")
    ok, value = host.call("StopTimer", "stopped while full")
    checks.texts["StopTimer"] = value if not ok else "(succeeded)"
    if not ok:
        checks.expect(bool(DISK_ERROR.search(str(value))),
                      f"StopTimer error does not say the disk is full: {value!r}")
    else:
        acked[value["id"]] = value["description"]
    timer_should_run = not ok

    # ---- Files saved through the save dialog, on the full disk
    for method, args, name in DIALOG_SAVES:
        if not host_knows(host, method):
            continue
        target = os.path.join(disk.saves, name)
        hbhost.must(dialog(host, target), "test dialog")
        ok, value = host.call(method, *args)
        checks.texts[method] = value if not ok else f"(saved {value})"
        if not ok:
            checks.expect(bool(DISK_ERROR.search(str(value))),
                          f"{method} error does not say the disk is full: {value!r}")
            checks.expect(not os.path.exists(target), f"{method} left a cut-short {name}")

    # Restore and import are refused while the timer runs, whatever the disk: with room for a
    # moment the timer is stopped, then the disk is filled again.
    restore = host_knows(host, "RestoreBackup")
    if restore or portable:
        disk.free()
        host = restart(host)
        ok, active = host.call("GetActiveTimer")
        if ok and active:
            value = hbhost.must(host.call("StopTimer", "stopped before restoring"), "StopTimer")
            acked[value["id"]] = value["description"]
        timer_should_run = False
        disk.fill(room=0)
        host = restart(host)

    # ---- Restore on a full disk: refused before the data changes (its safety copy fails)
    if restore:
        before = live_fingerprint(disk.data_dir)
        ok, value = host.call("RestoreBackup", os.path.basename(good_backup))
        checks.texts["RestoreBackup"] = value
        checks.expect(not ok, f"RestoreBackup on a full disk answered ok: {value}")
        checks.expect(not ok and bool(DISK_ERROR.search(str(value))),
                      f"RestoreBackup error does not say the disk is full: {value!r}")
        checks.expect(live_fingerprint(disk.data_dir) == before,
                      "the live data changed under a refused restore")
    # ---- Portable import on a full disk: the file reads, but its "before-import-" safety copy
    # fails, so the import is refused and the data stays as it was.
    if portable:
        before = live_fingerprint(disk.data_dir)
        backups_before = set(hbhost.backup_files(disk.data_dir))
        hbhost.must(dialog(host, portable), "test dialog")
        ok, preview = host.call("PreviewPortableImport")
        checks.expect(ok and preview.get("hasBackup") is True,
                      f"PreviewPortableImport of a good file on a full disk: {preview}")
        if ok:
            ok, value = host.call("ConfirmPortableImport")
            checks.texts["ConfirmPortableImport"] = value if not ok else "(imported)"
            checks.expect(not ok, f"ConfirmPortableImport on a full disk answered ok: {value}")
            checks.expect(not ok and bool(DISK_ERROR.search(str(value))),
                          f"ConfirmPortableImport error does not say the disk is full: {value!r}")
        checks.expect(live_fingerprint(disk.data_dir) == before,
                      "the live data changed under a refused import")
        checks.expect(set(hbhost.backup_files(disk.data_dir)) == backups_before,
                      "a refused import left a file with a backup name")

    # ---- Space again: everything works, nothing acknowledged is missing
    disk.free()
    host = restart(host)
    hbhost.must(host.call("SaveEntry", entry(project, 0, "after")), "SaveEntry after freeing")
    path = hbhost.must(host.call("CreateBackup"), "CreateBackup after freeing")
    checks.expect(hbhost.integrity(path) == "ok", "the backup after freeing space fails its check")
    ok, active = host.call("GetActiveTimer")
    checks.expect(ok and (active is not None) == timer_should_run,
                  f"timer state after the full disk: {active}")
    code = host.stop()
    checks.expect(code == 0, f"orderly shutdown exited {code}")
    db = hbhost.live_database(disk.data_dir)
    checks.expect(hbhost.integrity(db) == "ok", "the live file fails integrity_check")
    con = sqlite3.connect(db)
    try:
        stored = dict(con.execute("SELECT id, description FROM entries").fetchall())
    finally:
        con.close()
    missing = [i for i, d in acked.items() if stored.get(i) != d]
    checks.expect(not missing, f"{len(missing)} acknowledged entries missing: {missing[:3]}")
    if refused:
        checks.expect(refused[0] not in stored.values(), "the refused entry was saved")


def dialog(host, path):
    status, body = host.post("/test/dialog", {"path": path})
    return (status == 200, body)


def host_knows(host, method):
    ok, value = host.call(method) if method != "SavePDF" else host.call(method, 1)
    return ok or not str(value).startswith("unknown method")


def main():
    ap = argparse.ArgumentParser(description=__doc__,
                                 formatter_class=argparse.RawDescriptionHelpFormatter)
    ap.add_argument("--mode", choices=["auto", "tmpfs", "fsize"], default="auto")
    ap.add_argument("--size-mb", type=int, default=8, help="size of the tmpfs")
    ap.add_argument("--seed-entries", type=int, default=1500)
    args = ap.parse_args()

    mode = args.mode
    if mode == "auto":
        mode = "tmpfs" if os.geteuid() == 0 and TmpfsDisk.available() else "fsize"
    disk = TmpfsDisk(args.size_mb) if mode == "tmpfs" else LimitDisk()
    print(f"fulldisk: {mode}, data {disk.data_dir}", flush=True)

    def restart(host):
        code = host.stop()
        if code != 0:
            checks.expect(False, f"the host exited {code} on SIGTERM")
        return disk.host()

    checks = Checks()
    try:
        run(disk, checks, args.seed_entries, restart)
    except Exception:
        hbhost.end_all()
        stderr = os.path.join(disk.data_dir, "devhost-stderr.txt")
        if os.path.exists(stderr):
            with open(stderr, errors="replace") as f:
                print("fulldisk: stopped by an error; the host's last words:\n" + f.read()[-2000:])
        disk.close()
        raise
    hbhost.end_all()
    disk.close()
    for method, text in checks.texts.items():
        print(f"  {method}: {text}")
    print(f"fulldisk: {checks.passed} checks passed, {len(checks.failures)} failed, "
          f"{len(checks.xfails)} known faults")
    print("fulldisk: PASS" if not checks.failures else "fulldisk: FAIL")
    return 1 if checks.failures else 0


if __name__ == "__main__":
    sys.exit(main())
