"""kill -9 during sync between computers.

Two computers (development hosts on their own data folders) share one sync folder. Each round
the first makes entries and is killed at a random moment of the run that writes them into its
journal; then the second is killed at a random moment of the run that applies them. Both start
again and sync. At the end a third computer that never crashed joins and syncs: all three hold
the same projects and entries, every entry whose save was answered is there (no change lost),
no change is stored twice, and no half-written file is left in the first computer's folder."""

import argparse
import os
import random
import shutil
import sqlite3
import sys
import tempfile
import threading
import time

import hbhost
from crash import data_fingerprint


def call(host, method, *args):
    return hbhost.must(host.call(method, *args), method)


def sync_then_kill(host, rng, max_delay):
    """Starts SyncNow and kills the host after a random delay; True when the call was still
    running at the kill."""
    done = threading.Event()

    def run():
        try:
            host.call("SyncNow")
        except OSError:
            pass
        done.set()

    worker = threading.Thread(target=run, daemon=True)
    worker.start()
    time.sleep(rng.uniform(0, max_delay))
    in_flight = not done.is_set()
    host.kill()
    worker.join(timeout=30)
    return in_flight


def doubled_stamps(data_dir):
    con = hbhost.open_readonly(hbhost.live_database(data_dir))
    try:
        return con.execute("SELECT count(*) - count(DISTINCT stamp) FROM changes").fetchone()[0]
    finally:
        con.close()


def main():
    ap = argparse.ArgumentParser(description=__doc__)
    ap.add_argument("--runs", type=int, default=4)
    ap.add_argument("--entries", type=int, default=400, help="entries made per round")
    ap.add_argument("--max-delay", type=float, default=0.04,
                    help="the longest wait before a kill, in seconds (a run takes tens of ms)")
    ap.add_argument("--seed", type=int, default=None)
    args = ap.parse_args()
    seed = args.seed if args.seed is not None else random.randrange(1 << 30)
    rng = random.Random(seed)
    print(f"sync crash: seed {seed}, {args.runs} rounds of {args.entries} entries")

    work = tempfile.mkdtemp(prefix="hb-sync-crash-")
    shared = os.path.join(work, "sync")
    os.makedirs(shared)
    dirs = {name: os.path.join(work, name) for name in ("laptop", "desk", "fresh")}
    findings, answered, hits = [], set(), {"writing": 0, "applying": 0}
    try:
        laptop = hbhost.Host(dirs["laptop"])
        desk = hbhost.Host(dirs["desk"])
        call(laptop, "SetSyncFolder", shared, "Laptop")
        call(desk, "SetSyncFolder", shared, "Desk")
        project = call(laptop, "SaveProject", {"name": "Ромашка", "description": ""})["id"]
        call(laptop, "SyncNow")
        call(desk, "SyncNow")
        for run in range(args.runs):
            for n in range(args.entries):
                day, hour = n % 28 + 1, n % 20
                entry = call(laptop, "SaveEntry", {
                    "id": "", "projectId": project, "description": f"round {run} entry {n}",
                    "startedAt": f"2026-{run % 12 + 1:02d}-{day:02d}T{hour:02d}:00:00Z",
                    "endedAt": f"2026-{run % 12 + 1:02d}-{day:02d}T{hour:02d}:40:00Z",
                    "rateCents": 5000})
                answered.add(entry["id"])
            hits["writing"] += sync_then_kill(laptop, rng, args.max_delay)
            laptop = hbhost.Host(dirs["laptop"])
            call(laptop, "SyncNow")
            hits["applying"] += sync_then_kill(desk, rng, args.max_delay)
            desk = hbhost.Host(dirs["desk"])
            call(desk, "SyncNow")

        fresh = hbhost.Host(dirs["fresh"])
        call(fresh, "SetSyncFolder", shared, "Fresh")
        for host in (fresh, laptop, desk, fresh):
            call(host, "SyncNow")
        prints = {name: data_fingerprint(hbhost.live_database(path)) for name, path in dirs.items()}
        if len({p[0] for p in prints.values()}) != 1:
            findings.append(f"the computers differ: {prints}")
        con = sqlite3.connect(f"file:{hbhost.live_database(dirs['desk'])}?mode=ro", uri=True)
        held = {row[0] for row in con.execute("SELECT id FROM entries")}
        con.close()
        if answered - held:
            findings.append(f"{len(answered - held)} answered entries are missing on the desk")
        for name, path in dirs.items():
            if doubled_stamps(path):
                findings.append(f"{name} holds a change twice")
        for folder, _, files in os.walk(shared):
            left = [f for f in files if f.startswith(".")]
            if left:
                findings.append(f"half-written files left in {folder}: {left}")
        for host in (laptop, desk, fresh):
            status = call(host, "GetSyncStatus")
            if status["problem"]:
                findings.append(f"{status['deviceName']} reports: {status['problem']}")
    except Exception as error:
        findings.append(f"{type(error).__name__}: {error}")
    finally:
        hbhost.end_all()
    print(f"kills while the run was going: {hits['writing']} of {args.runs} while writing, "
          f"{hits['applying']} of {args.runs} while applying")
    for finding in findings:
        print(f"FAIL: {finding}")
    if findings:
        print(f"left for a look: {work}")
        sys.exit(1)
    shutil.rmtree(work, ignore_errors=True)
    print(f"sync crash: PASS ({len(answered)} entries, {args.runs * 2} kills)")


if __name__ == "__main__":
    main()
