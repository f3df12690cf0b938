#!/usr/bin/env python3
"""Crash safety: kill the development host with SIGKILL at random moments while it saves
entries, starts and stops the timer and writes snapshot backups, then check what the next
start finds.

After each kill:
  - PRAGMA integrity_check of the live database is "ok";
  - every acknowledged entry write is there exactly once, a refused one is absent, the one in
    flight is there at most once (descriptions are unique tags);
  - the timer is either fully stopped (its entries saved and its row gone) or untouched (row
    still there, none of the stop's entries saved);
  - every file with a backup name ("manual-…sqlite" etc.) passes integrity_check, and every
    acknowledged backup exists;
  - after the next start, ListBackups names ".sqlite" files only and no backup temporary
    ("*.tmp*") that the killed process left behind is still there.

One data folder lives through all runs, so earlier runs' writes are checked again each time.

Then, on a data folder of its own (they replace all data): set A live, a snapshot and a portable
document of set B, and a kill at a random moment of RestoreBackup or ConfirmPortableImport
(--replace-runs, half each). After each kill the live data is exactly A or exactly B (a digest
of settings, projects and entries), B after an acknowledged call; every new "before-restore-"/
"before-import-" copy verifies and holds A, and B is never live without one; no backup
temporary is left after the next start.

    tests/campaign/crash.py --runs 20 --replace-runs 8              # the short form
    tests/campaign/crash.py --runs 300 --replace-runs 100 --seed 7  # the long form
"""

import argparse
import collections
import hashlib
import os
import random
import shutil
import sqlite3
import sys
import tempfile
import threading
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import hbhost  # noqa: E402

STALE_TEMPORARIES = "stale-backup-temporaries"
GONE = (OSError, hbhost.http.client.HTTPException)


class Ledger:
    """What the harness sent and what the host acknowledged, over all runs."""

    def __init__(self):
        self.lock = threading.Lock()
        self.entries = {}     # tag -> ("sent" | "ok" | "err", id or error)
        self.timer_ops = []   # dicts: op, tag, status, segments (stop: entries it must save)
        self.backups = {}     # path -> "ok"
        self.run_timer_ops = []
        self.unexpected = []  # error answers to a valid workload


def entry_worker(host, run, rng, ledger, stop, project_id, counters):
    n = 0
    while not stop.is_set():
        n += 1
        tag = f"r{run}-e{n}"
        day = rng.randrange(1, 28)
        hour = rng.randrange(0, 20)
        entry = {"id": "", "projectId": project_id, "description": tag,
                 "startedAt": f"2026-03-{day:02d}T{hour:02d}:00:00Z",
                 "endedAt": f"2026-03-{day:02d}T{hour + rng.randrange(1, 4):02d}:15:00Z",
                 "rateCents": rng.choice([0, 5000, 9000])}
        with ledger.lock:
            ledger.entries[tag] = ("sent", None)
        try:
            ok, value = host.call("SaveEntry", entry)
        except GONE:
            return
        with ledger.lock:
            if ok:
                ledger.entries[tag] = ("ok", value["id"])
            else:
                ledger.entries[tag] = ("err", value)
                ledger.unexpected.append(f"SaveEntry {tag}: {value}")
        counters["entries"] += ok


def timer_worker(host, run, rng, ledger, stop, project_id, counters, events):
    def op(name, tag, method, *args, segments=None):
        record = {"op": name, "tag": tag, "status": "sent", "segments": segments}
        with ledger.lock:
            ledger.run_timer_ops.append(record)
        if name == "stop":
            events["stop"].set()
        ok, value = host.call(method, *args)
        with ledger.lock:
            record["status"] = "ok" if ok else "err"
            if not ok:
                record["error"] = value
                ledger.unexpected.append(f"{method} {tag}: {value}")
        return ok

    try:
        ok, active = host.call("GetActiveTimer")
        if ok and active:
            # Left running by the run before: stopped here, its entries counted by the check.
            op("stop", f"r{run}-recover", "StopTimer", f"r{run}-recover", segments=-1)
        n = 0
        while not stop.is_set():
            n += 1
            if not op("start", f"r{run}-t{n}", "StartTimer", project_id, f"r{run}-t{n}"):
                return
            closed = 0
            if rng.random() < 0.5:
                if op("pause", f"r{run}-t{n}", "PauseTimer"):
                    closed += 1
                op("resume", f"r{run}-t{n}", "ResumeTimer")
            if op("stop", f"r{run}-s{n}", "StopTimer", f"r{run}-s{n}", segments=closed + 1):
                counters["stops"] += 1
    except GONE:
        return


def backup_worker(host, run, rng, ledger, stop, counters, events, durations):
    while not stop.is_set():
        events["backup"].set()
        began = time.monotonic()
        try:
            ok, value = host.call("CreateBackup")
        except GONE:
            return
        durations.append(time.monotonic() - began)
        with ledger.lock:
            if ok:
                ledger.backups[value] = "ok"
            else:
                ledger.unexpected.append(f"CreateBackup: {value}")
        counters["backups"] += ok
        # A user presses the button now and then, not in a tight loop.
        stop.wait(rng.uniform(0.0, 0.05))


def host_knows(host, method):
    ok, value = host.call(method)
    return ok or not str(value).startswith("unknown method")


# ---- Restore and import: they replace all data, so they run on their own data folder, apart
# from the entry/timer ledger above. Data set A is live before each run, set B is what the
# restore (a verified snapshot of B) or the import (a portable document of B) brings in.

SAFETY_PREFIXES = ("before-restore-", "before-import-")


def data_fingerprint(path):
    """(digest, projects, entries) of what a restore or import replaces. Times the service sets
    itself (archive, creation and update times of the copied rows) are left out; whether a
    project is archived is kept."""
    con = hbhost.open_readonly(path)
    try:
        h = hashlib.sha256()
        queries = (
            "SELECT currency, global_rate_cents FROM settings ORDER BY id",
            "SELECT id, name, description, rate_cents, archived_at IS NOT NULL, created_at "
            "FROM projects ORDER BY id",
            "SELECT id, project_id, description, started_at, ended_at, rate_cents "
            "FROM entries ORDER BY id",
            "SELECT COUNT(*) FROM active_timer",
        )
        counts = []
        for query in queries:
            rows = con.execute(query).fetchall()
            counts.append(len(rows))
            h.update(query.encode())
            h.update(repr(rows).encode())
        return h.hexdigest(), counts[1], counts[2]
    finally:
        con.close()


def check_replace(data_dir, sets, op, status, backups_before, findings):
    """After a kill during a restore or import of B over A. `status` is "ok" when the host
    acknowledged it, "sent" when it was in flight, else the refusal text. Returns the name of
    the set that is live ("A", "B") or None."""
    db = hbhost.live_database(data_dir)
    verdict = hbhost.integrity(db)
    if verdict != "ok":
        findings.append(f"{op}: live database integrity_check: {verdict}")
        return None
    digest, projects, entries = data_fingerprint(db)
    live = next((name for name, fp in sets.items() if fp[0] == digest), None)
    if live is None:
        findings.append(f"{op}: live data is neither A nor B ({projects} projects, "
                        f"{entries} entries)")
    elif status == "ok" and live != "B":
        findings.append(f"{op} acknowledged, but the live data is {live}")
    elif status not in ("ok", "sent") and live != "A":
        findings.append(f"{op} refused ({status}), but the live data is {live}")
    fresh = sorted(set(hbhost.backup_files(data_dir)) - set(backups_before))
    safety = [p for p in fresh if os.path.basename(p).startswith(SAFETY_PREFIXES)]
    for path in safety:
        name = os.path.basename(path)
        verdict = hbhost.integrity(path)
        if verdict != "ok":
            findings.append(f"{op}: safety copy {name} fails integrity_check: {verdict}")
        elif data_fingerprint(path)[0] != sets["A"][0]:
            findings.append(f"{op}: safety copy {name} does not hold the data before it (A)")
    if live == "B" and not safety:
        findings.append(f"{op}: the data was replaced without a new safety copy")
    return live


def replace_call(host, op, backup_b):
    if op == "restore":
        return host.call("RestoreBackup", backup_b)
    return host.call("ConfirmPortableImport")


def prepare_import(host, document):
    hbhost.must(dialog(host, document), "test dialog")
    preview = hbhost.must(host.call("PreviewPortableImport"), "PreviewPortableImport")
    if not preview.get("hasBackup"):
        raise RuntimeError(f"PreviewPortableImport did not take {document}: {preview}")


def dialog(host, path):
    status, body = host.post("/test/dialog", {"path": path})
    if status != 200:
        return False, body.decode("utf-8", "replace")
    return True, None


def build_sets(host, data_dir, rng, entries_b):
    """Makes set A, a snapshot of it, then set B (more projects and entries, another rate, A's
    project archived), its snapshot and portable document; leaves B live."""
    conn = host.connection()

    def call(method, *args):
        return hbhost.must(hbhost.bridge_call(conn, method, list(args)), method)

    def entries(project, prefix, count):
        for n in range(count):
            day, hour = n % 28 + 1, n % 20
            call("SaveEntry", {"id": "", "projectId": project, "description": f"{prefix}-{n}",
                               "startedAt": f"2025-{n % 12 + 1:02d}-{day:02d}T{hour:02d}:05:00Z",
                               "endedAt": f"2025-{n % 12 + 1:02d}-{day:02d}T{hour:02d}:50:00Z",
                               "rateCents": rng.choice([0, 4200, 9900])})

    call("UpdateSettings", "USD", 4000)
    alpha = call("SaveProject", {"name": "Alpha", "description": "set A"})["id"]
    entries(alpha, "a", 40)
    sets = {"A": data_fingerprint(hbhost.live_database(data_dir))}
    backup_a = os.path.basename(call("CreateBackup"))

    call("UpdateSettings", "USD", 7500)
    call("SetProjectArchived", alpha, True)
    beta = call("SaveProject", {"name": "Beta", "description": "set B", "rateCents": 12000})["id"]
    gamma = call("SaveProject", {"name": "Gamma"})["id"]
    entries(beta, "b", entries_b // 2)
    entries(gamma, "g", entries_b - entries_b // 2)
    sets["B"] = data_fingerprint(hbhost.live_database(data_dir))
    backup_b = os.path.basename(call("CreateBackup"))
    document = os.path.join(data_dir, "set-b.json")
    hbhost.must(dialog(host, document), "test dialog")
    call("ExportPortable")
    conn.close()
    return sets, backup_a, backup_b, document


def back_to_a(host, data_dir, sets, backup_a):
    if data_fingerprint(hbhost.live_database(data_dir))[0] != sets["A"][0]:
        hbhost.must(host.call("RestoreBackup", backup_a), "RestoreBackup of A")


def replace_phase(args, rng, findings, xfails, reported_stale):
    """Kills the host at random moments during RestoreBackup and ConfirmPortableImport."""
    data_dir = tempfile.mkdtemp(prefix="hb-crash-replace-")
    print(f"crash: restore/import {args.replace_runs} runs, data {data_dir}", flush=True)
    host = hbhost.Host(data_dir)
    missing = [m for m in ("RestoreBackup", "ConfirmPortableImport") if not host_knows(host, m)]
    if missing:
        findings.append(f"restore/import phase: the host does not know {', '.join(missing)}")
        host.stop()
        return data_dir
    sets, backup_a, backup_b, document = build_sets(host, data_dir, rng, args.replace_entries)
    if sets["A"][0] == sets["B"][0]:
        raise RuntimeError("sets A and B do not differ")

    # Undisturbed first: both ways bring exactly B, so a kill's outcome can be judged; their
    # durations place the kills.
    typical = {}
    for op in ("restore", "import"):
        back_to_a(host, data_dir, sets, backup_a)
        if op == "import":
            prepare_import(host, document)
        before = hbhost.backup_files(data_dir)
        began = time.monotonic()
        ok, value = replace_call(host, op, backup_b)
        typical[op] = time.monotonic() - began
        clean = []
        check_replace(data_dir, sets, op, "ok" if ok else value, before, clean)
        findings.extend(f"undisturbed {op}: {f}" for f in clean)
        if not ok:
            findings.append(f"undisturbed {op} refused: {value}")
    ledger = Ledger()
    for name in (backup_a, backup_b):
        ledger.backups[os.path.join(hbhost.backup_dir(data_dir), name)] = "ok"

    outcomes = collections.Counter()
    seen_temporaries = set()
    started = time.monotonic()
    for run in range(1, args.replace_runs + 1):
        op = "restore" if run % 2 else "import"
        back_to_a(host, data_dir, sets, backup_a)
        if op == "import":
            prepare_import(host, document)
        before = hbhost.backup_files(data_dir)
        result = {"status": "sent"}

        def worker():
            try:
                ok, value = replace_call(host, op, backup_b)
            except GONE:
                return
            result["status"] = "ok" if ok else value

        thread = threading.Thread(target=worker)
        thread.start()
        # Anywhere in the call, or around its end, where the commit lands.
        late = rng.random() < 0.5
        time.sleep(typical[op] * (rng.uniform(0.7, 1.8) if late else rng.uniform(0.0, 1.0)))
        host.kill()
        thread.join(timeout=30)

        run_findings = []
        if thread.is_alive():
            run_findings.append(f"the {op} call did not end after the kill")
        stale = hbhost.temporaries(data_dir)
        seen_temporaries.update(stale)
        live = check_replace(data_dir, sets, op, result["status"], before, run_findings)
        if result["status"] not in ("ok", "sent"):
            run_findings.append(f"error answer to a valid {op}: {result['status']}")
        check_backups(data_dir, ledger, run_findings)
        ack = "acknowledged" if result["status"] == "ok" else "in flight"
        outcomes[f"{op} {ack} -> {live}"] += 1

        host = hbhost.Host(data_dir)
        run_xfails = []
        check_next_start(host, stale, run_findings, run_xfails, reported_stale)
        findings.extend(f"replace run {run}: {f}" for f in run_findings)
        xfails.extend((k, f"replace run {run}: {text}") for k, text in run_xfails)
        if args.verbose or run_findings:
            print(f"replace run {run:4d} [{op:7s}] {ack}, live {live}, temporaries "
                  f"{len(stale)} {'; '.join(run_findings) or 'ok'}", flush=True)

    code = host.stop()
    if code != 0:
        findings.append(f"restore/import phase: orderly shutdown exited {code}")
    elapsed = time.monotonic() - started
    safety = sum(1 for p in hbhost.backup_files(data_dir)
                 if os.path.basename(p).startswith(SAFETY_PREFIXES))
    print(f"crash: restore/import {args.replace_runs} kills in {elapsed:.1f} s (undisturbed "
          f"restore {typical['restore'] * 1000:.0f} ms, import {typical['import'] * 1000:.0f} ms, "
          f"set B {sets['B'][1]} projects/{sets['B'][2]} entries); outcomes "
          f"{dict(sorted(outcomes.items()))}; {safety} safety copies verified; "
          f"{len(seen_temporaries)} distinct backup temporaries seen after kills")
    return data_dir


def check_after_kill(data_dir, ledger, findings):
    db = hbhost.live_database(data_dir)
    verdict = hbhost.integrity(db)
    if verdict != "ok":
        findings.append(f"live database integrity_check: {verdict}")
        return
    con = sqlite3.connect(db, timeout=10)
    try:
        rows = con.execute("SELECT id, description FROM entries").fetchall()
        timer = con.execute("SELECT description, paused_at FROM active_timer").fetchall()
        open_segments = con.execute("SELECT COUNT(*) FROM active_timer_segments").fetchone()[0]
    finally:
        con.close()
    by_desc = collections.Counter(d for _, d in rows)
    desc_of = {i: d for i, d in rows}

    for tag, (status, value) in ledger.entries.items():
        n = by_desc.get(tag, 0)
        if status == "ok" and (n != 1 or desc_of.get(value) != tag):
            findings.append(f"acknowledged entry {tag} ({value}) found {n} times")
        elif status == "sent" and n > 1:
            findings.append(f"entry {tag} in flight at the kill saved {n} times")
        elif status == "err" and n != 0:
            findings.append(f"refused entry {tag} saved {n} times")

    ops = ledger.run_timer_ops
    for record in ops:
        if record["op"] != "stop":
            continue
        n = by_desc.get(record["tag"], 0)
        want = record["segments"]
        if record["status"] == "ok" and (n == 0 or (want > 0 and n != want)):
            findings.append(f"acknowledged stop {record['tag']} saved {n} entries, want {want}")
        elif record["status"] == "err" and n != 0:
            findings.append(f"refused stop {record['tag']} saved {n} entries")
    if len(timer) > 1:
        findings.append(f"{len(timer)} timer rows")
    if not timer and open_segments:
        findings.append(f"{open_segments} work intervals without a timer row")
    last = ops[-1] if ops else None
    if last is None:
        return
    started = [r for r in ops if r["op"] == "start"]
    current = started[-1]["tag"] if started else None
    if last["op"] == "stop":
        n = by_desc.get(last["tag"], 0)
        if last["status"] == "ok" and timer:
            findings.append(f"timer row left after acknowledged stop {last['tag']}")
        elif last["status"] == "sent":
            want = last["segments"]
            fully = not timer and n > 0 and (want < 0 or n == want)
            untouched = bool(timer) and n == 0
            if not (fully or untouched):
                findings.append(f"stop {last['tag']} half done: timer rows {len(timer)}, "
                                f"entries {n}, want {want}")
    elif last["op"] == "start" and last["status"] == "sent":
        if timer and timer[0][0] != last["tag"]:
            findings.append(f"timer row {timer[0][0]!r} after start {last['tag']} in flight")
    elif not timer or timer[0][0] != current:
        findings.append(f"running timer {current} lost: rows {timer}")
    elif last["op"] in ("pause", "resume") and last["status"] == "ok":
        paused = timer[0][1] is not None
        if paused != (last["op"] == "pause"):
            findings.append(f"timer paused={paused} after acknowledged {last['op']}")


def check_backups(data_dir, ledger, findings):
    for path in hbhost.backup_files(data_dir):
        verdict = hbhost.integrity(path)
        if verdict != "ok":
            findings.append(f"{os.path.basename(path)} carries a backup name but fails: {verdict}")
    for path in ledger.backups:
        if not os.path.exists(path):
            findings.append(f"acknowledged backup {os.path.basename(path)} is gone")


def check_next_start(host, stale_before, findings, xfails, reported):
    ok, listed = host.call("ListBackups")
    if not ok:
        findings.append(f"ListBackups after restart: {listed}")
        return
    for info in listed:
        if not info["id"].endswith(hbhost.BACKUP_SUFFIX):
            findings.append(f"ListBackups names {info['id']!r}")
    # The start-up may be busy with its own automatic copy for a moment: poll, bounded.
    deadline = time.monotonic() + 2.0
    left = [p for p in stale_before if os.path.exists(p)]
    while left and time.monotonic() < deadline:
        time.sleep(0.05)
        left = [p for p in left if os.path.exists(p)]
    fresh = [p for p in left if p not in reported]
    if fresh:
        reported.update(fresh)
        names = ", ".join(os.path.basename(p) for p in fresh)
        xfails.append((STALE_TEMPORARIES, f"left after the next start: {names}"))


def seed(host, project_id, count, ledger):
    conn = host.connection()
    for n in range(count):
        tag = f"seed-{n}"
        entry = {"projectId": project_id, "description": tag,
                 "startedAt": f"2025-{n % 12 + 1:02d}-{n % 28 + 1:02d}T08:{n % 60:02d}:00Z",
                 "endedAt": f"2025-{n % 12 + 1:02d}-{n % 28 + 1:02d}T10:{n % 60:02d}:00Z",
                 "rateCents": 4200, "id": ""}
        value = hbhost.must(hbhost.bridge_call(conn, "SaveEntry", [entry]), "seed")
        ledger.entries[tag] = ("ok", value["id"])
    conn.close()


def main():
    ap = argparse.ArgumentParser(description=__doc__,
                                 formatter_class=argparse.RawDescriptionHelpFormatter)
    ap.add_argument("--runs", type=int, default=20)
    ap.add_argument("--seed", type=int, default=None, help="random seed (printed when omitted)")
    ap.add_argument("--seed-entries", type=int, default=1500,
                    help="entries written before the first run, so a snapshot takes a while")
    ap.add_argument("--max-delay", type=float, default=0.6,
                    help="longest time before a kill, seconds")
    ap.add_argument("--replace-runs", type=int, default=8,
                    help="kills during RestoreBackup and ConfirmPortableImport (half each)")
    ap.add_argument("--replace-entries", type=int, default=3000,
                    help="entries of the data set a restore or import brings in")
    ap.add_argument("--data-dir", help="keep the data folder here (default: a temporary one)")
    ap.add_argument("-v", "--verbose", action="store_true")
    args = ap.parse_args()

    seed_value = args.seed if args.seed is not None else random.randrange(1 << 30)
    rng = random.Random(seed_value)
    known = hbhost.known_faults()
    data_dir = args.data_dir or tempfile.mkdtemp(prefix="hb-crash-")
    print(f"crash: {args.runs} runs, seed {seed_value}, data {data_dir}", flush=True)

    ledger = Ledger()
    counters = collections.Counter()
    modes = collections.Counter()
    findings, xfails = [], []
    durations = {"backup": [], "stop": []}
    reported_stale = set()
    seen_temporaries = set()

    host = hbhost.Host(data_dir)
    projects = {}
    for name in ("Crash entries", "Crash timer"):
        projects[name] = hbhost.must(host.call("SaveProject", {"name": name}), "SaveProject")["id"]
    seed(host, projects["Crash entries"], args.seed_entries, ledger)

    started = time.monotonic()
    for run in range(1, args.runs + 1):
        ledger.run_timer_ops = []
        stop = threading.Event()
        events = {"backup": threading.Event(), "stop": threading.Event()}
        run_rng = random.Random(rng.randrange(1 << 30))
        threads = [
            threading.Thread(target=entry_worker, args=(host, run, run_rng, ledger, stop,
                                                        projects["Crash entries"], counters)),
            threading.Thread(target=timer_worker, args=(host, run, random.Random(run_rng.random()),
                                                        ledger, stop, projects["Crash timer"],
                                                        counters, events)),
            threading.Thread(target=backup_worker, args=(host, run, random.Random(run_rng.random()),
                                                         ledger, stop, counters, events,
                                                         durations["backup"])),
        ]
        for t in threads:
            t.start()

        # Where the kill lands: anywhere, or just after a snapshot or a stop was sent.
        mode = run_rng.choice(["any", "any", "backup", "stop"])
        modes[mode] += 1
        if mode == "any":
            time.sleep(run_rng.uniform(0.02, args.max_delay))
        else:
            events[mode].clear()
            events[mode].wait(timeout=2.0)
            typical = durations["backup"][-20:] if mode == "backup" else [0.004]
            time.sleep(run_rng.uniform(0.0, 1.5 * (sum(typical) / max(1, len(typical)))))
        host.kill()
        stop.set()
        for t in threads:
            t.join(timeout=30)
            if t.is_alive():
                findings.append(f"run {run}: a worker did not end after the kill")

        run_findings = []
        stale = hbhost.temporaries(data_dir)
        seen_temporaries.update(stale)
        check_after_kill(data_dir, ledger, run_findings)
        check_backups(data_dir, ledger, run_findings)
        ledger.timer_ops.extend(ledger.run_timer_ops)

        host = hbhost.Host(data_dir)
        run_xfails = []
        check_next_start(host, stale, run_findings, run_xfails, reported_stale)
        findings.extend(f"run {run}: {f}" for f in run_findings)
        xfails.extend((k, f"run {run}: {text}") for k, text in run_xfails)
        if args.verbose or run_findings:
            print(f"run {run:4d} [{mode:6s}] entries {counters['entries']} stops "
                  f"{counters['stops']} backups {counters['backups']} temporaries {len(stale)} "
                  f"{'; '.join(run_findings) or 'ok'}", flush=True)

    code = host.stop()
    if code != 0:
        findings.append(f"orderly shutdown exited {code}")
    if hbhost.integrity(hbhost.live_database(data_dir)) != "ok":
        findings.append("live database fails integrity_check after the orderly shutdown")
    findings.extend(f"error answer to a valid call: {u}" for u in ledger.unexpected)
    elapsed = time.monotonic() - started

    acked = sum(1 for s, _ in ledger.entries.values() if s == "ok")
    stops = sum(1 for r in ledger.timer_ops if r["op"] == "stop" and r["status"] == "ok")
    print(f"crash: {args.runs} kills in {elapsed:.1f} s (modes {dict(modes)}); checked "
          f"{acked} acknowledged entry writes ({args.seed_entries} of them before the first kill), {stops} acknowledged stops, "
          f"{len(ledger.backups)} acknowledged backups; "
          f"{len(seen_temporaries)} distinct backup temporaries seen after kills")
    replace_dir = None
    if args.replace_runs > 0:
        replace_dir = replace_phase(args, rng, findings, xfails, reported_stale)
    status = report(findings, xfails, known)
    if status == 0 and not args.data_dir:
        shutil.rmtree(data_dir, ignore_errors=True)
    if status == 0 and replace_dir:
        shutil.rmtree(replace_dir, ignore_errors=True)
    return status


def report(findings, xfails, known):
    """Prints the verdict; known faults listed as such give XFAIL, anything else fails."""
    status = 0
    for f in findings:
        print(f"FAIL {f}")
        status = 1
    for name, text in xfails:
        if name in known:
            print(f"XFAIL [{name}] {text}")
        else:
            print(f"FAIL [{name}] {text}")
            status = 1
    for name in sorted(known):
        if name == STALE_TEMPORARIES and not any(k == name for k, _ in xfails):
            print(f"note: known fault [{name}] did not show in this campaign (the kills may have "
                  "missed every snapshot); once it is mended, remove it from known-faults.txt")
    print("crash: PASS" if status == 0 else "crash: FAIL")
    return status


if __name__ == "__main__":
    try:
        sys.exit(main())
    finally:
        hbhost.end_all()
