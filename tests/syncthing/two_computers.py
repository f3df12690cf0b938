"""Two computers, two Syncthing instances, one shared folder (see run)."""

import os
import shutil
import socket
import subprocess
import sys
import tempfile
import time
import xml.etree.ElementTree as ET

sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "campaign"))
import hbhost  # noqa: E402

FOLDER_ID = "hourbeacon"


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


class Engine:
    """One Syncthing instance with its own home folder, on loopback only."""

    def __init__(self, home, folder):
        self.home, self.folder = home, folder
        self.listen, self.gui = free_port(), free_port()
        os.makedirs(folder, exist_ok=True)
        subprocess.run(["syncthing", "generate", f"--home={home}", "--no-default-folder"],
                       check=True, capture_output=True, timeout=60)
        out = subprocess.run(["syncthing", "serve", f"--home={home}", "--device-id"],
                             check=True, capture_output=True, text=True, timeout=60)
        self.device_id = out.stdout.strip()
        self.proc = None

    def configure(self, other):
        tree = ET.parse(os.path.join(self.home, "config.xml"))
        root = tree.getroot()
        options = root.find("options")

        def option(key, value):
            element = options.find(key)
            if element is None:
                element = ET.SubElement(options, key)
            element.text = value

        option("listenAddress", f"tcp://127.0.0.1:{self.listen}")
        for key, value in [("globalAnnounceEnabled", "false"), ("localAnnounceEnabled", "false"),
                           ("relaysEnabled", "false"), ("natEnabled", "false"),
                           ("startBrowser", "false"), ("urAccepted", "-1"),
                           ("crashReportingEnabled", "false"), ("autoUpgradeIntervalH", "0"),
                           ("stunKeepaliveStartS", "0"), ("stunServer", ""),
                           ("reconnectionIntervalS", "1"), ("setLowPriority", "false"),
                           ("minHomeDiskFree", "0")]:
            option(key, value)
        root.find("gui").find("address").text = f"127.0.0.1:{self.gui}"
        device = ET.SubElement(root, "device", id=other.device_id, name="other",
                               compression="metadata", introducer="false")
        ET.SubElement(device, "address").text = f"tcp://127.0.0.1:{other.listen}"
        folder = ET.Element("folder", id=FOLDER_ID, label=FOLDER_ID, path=self.folder,
                            type="sendreceive", rescanIntervalS="2", fsWatcherEnabled="true",
                            fsWatcherDelayS="1", ignorePerms="false", autoNormalize="true")
        for device_id in (self.device_id, other.device_id):
            ET.SubElement(folder, "device", id=device_id)
        ET.SubElement(folder, "minDiskFree", unit="%").text = "0"
        root.insert(0, folder)
        tree.write(os.path.join(self.home, "config.xml"))

    def start(self):
        self.log = open(os.path.join(self.home, "syncthing.log"), "wb")
        env = dict(os.environ, STNODEFAULTFOLDER="1", STNOUPGRADE="1", STNORESTART="1")
        self.proc = subprocess.Popen(
            ["syncthing", "serve", f"--home={self.home}", "--no-browser", "--no-restart",
             "--no-upgrade"], stdout=self.log, stderr=subprocess.STDOUT, env=env)

    def stop(self):
        if self.proc and self.proc.poll() is None:
            self.proc.terminate()
            try:
                self.proc.wait(timeout=10)
            except subprocess.TimeoutExpired:
                self.proc.kill()
                self.proc.wait()
        if self.proc:
            self.log.close()


def call(host, method, *args):
    return hbhost.must(host.call(method, *args), method)


def eventually(what, check, timeout=45.0):
    """Polls `check` until it gives a truthy value; each round asks both computers to sync."""
    deadline = time.monotonic() + timeout
    while True:
        value = check()
        if value:
            return value
        if time.monotonic() > deadline:
            raise AssertionError(f"timed out waiting for {what}")
        time.sleep(0.3)


def entries(host):
    return sorted((e["id"], e["description"], e["startedAt"], e["endedAt"])
                  for e in call(host, "ListEntries", "", 100))


def main():
    work = tempfile.mkdtemp(prefix="hb-syncthing-")
    engines, hosts = [], []
    failures = []

    def check(what, ok, detail=""):
        print(("ok - " if ok else "not ok - ") + what + (f" ({detail})" if detail and not ok else ""))
        if not ok:
            failures.append(what)

    try:
        a_engine = Engine(os.path.join(work, "st-a"), os.path.join(work, "sync-a"))
        b_engine = Engine(os.path.join(work, "st-b"), os.path.join(work, "sync-b"))
        engines = [a_engine, b_engine]
        a_engine.configure(b_engine)
        b_engine.configure(a_engine)
        for e in engines:
            e.start()

        a = hbhost.Host(os.path.join(work, "data-a"))
        b = hbhost.Host(os.path.join(work, "data-b"))
        hosts = [a, b]
        call(a, "SetSyncFolder", a_engine.folder, "Laptop")
        call(b, "SetSyncFolder", b_engine.folder, "Desk")

        def synced(check_fn):
            def round_():
                call(a, "SyncNow")
                call(b, "SyncNow")
                return check_fn()
            return round_

        project = call(a, "SaveProject", {"name": "Ромашка client", "description": ""})["id"]
        entry = call(a, "SaveEntry", {"id": "", "projectId": project, "description": "Made on A",
                                      "startedAt": "2026-12-14T09:00:00Z",
                                      "endedAt": "2026-12-14T10:30:00Z", "rateCents": 9000})
        entry_id = entry["id"]
        started = time.monotonic()
        eventually("the entry on B", synced(lambda: any(e[0] == entry_id for e in entries(b))))
        check("an entry made on A appears on B", entries(a) == entries(b),
              f"A {entries(a)} B {entries(b)}")
        print(f"# carried in {time.monotonic() - started:.1f} s")
        names = {d["deviceName"] for d in call(b, "GetSyncStatus")["devices"]}
        check("B lists A by its name", "Laptop" in names, str(names))

        # Edits of one entry made on both computers without seeing each other.
        for host, text in ((a, "Edited on A"), (b, "Edited on B")):
            current = next(e for e in call(host, "ListEntries", "", 100) if e["id"] == entry_id)
            current["description"] = text
            call(host, "SaveEntry", current)

        def conflicts_on_both():
            return all(call(h, "ListSyncConflicts") for h in hosts) and entries(a) == entries(b)
        eventually("the conflict on both", synced(conflicts_on_both))
        kept = {e[1] for e in entries(a) if e[0] == entry_id}
        check("both keep the same version of the twice-edited entry", kept <= {"Edited on A", "Edited on B"} and entries(a) == entries(b), str(kept))
        check("the conflict is listed on both computers",
              len(call(a, "ListSyncConflicts")) == 1 and len(call(b, "ListSyncConflicts")) == 1)

        call(b, "DeleteEntry", entry_id)
        eventually("the delete on A", synced(lambda: not any(e[0] == entry_id for e in entries(a))))
        check("a delete made on B reaches A", entries(a) == entries(b) == [])
        for h in hosts:
            check("the sync status names no problem", call(h, "GetSyncStatus")["problem"] == "",
                  call(h, "GetSyncStatus")["problem"])
    except Exception as error:  # a failed step is reported with the engines' logs
        failures.append(f"{type(error).__name__}: {error}")
        print(f"not ok - {type(error).__name__}: {error}")
        for e in engines:
            path = os.path.join(e.home, "syncthing.log")
            if os.path.exists(path):
                print(f"# --- {path} (last lines)")
                with open(path, "rb") as log:
                    print(log.read()[-3000:].decode("utf-8", "replace"))
    finally:
        for h in hosts:
            h.stop()
        hbhost.end_all()
        for e in engines:
            e.stop()
        if not failures:
            shutil.rmtree(work, ignore_errors=True)
        else:
            print(f"# left for a look: {work}")
    if failures:
        print(f"{len(failures)} failed")
        sys.exit(1)
    print("all passed")


if __name__ == "__main__":
    main()
