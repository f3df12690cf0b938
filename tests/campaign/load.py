#!/usr/bin/env python3
"""Load: N threads × M mixed calls through the development host (timer start/stop, entry
saves and deletes, pages of entries, the project list), then the invariants:
  - at most one timer row, and the host's timer agrees with it;
  - every project's totals from ListProjects equal the plain query's sums over its entries
    (value in cents exactly, each entry rounded on its own; hours up to float rounding) and
    the hours are within a millisecond per entry of the exact sum computed here;
  - every acknowledged entry write is there, every acknowledged delete is gone, every
    acknowledged timer stop saved its entry;
  - refusals are only the expected ones ("A timer is already running…", "There’s no running
    timer.").
Prints calls/s, p50 and p99 of the call latency (one new connection per call, as a browser
page's fetch mostly does; --keep-alive for one connection per thread).

    tests/campaign/load.py                        # 8 threads × 2,000 calls (the long form)
    tests/campaign/load.py --calls 150            # the short form (scripts/test)
"""

import argparse
import collections
import datetime
import os
import random
import re
import shutil
import sqlite3
import sys
import tempfile
import threading
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import hbhost  # noqa: E402

EXPECTED_REFUSALS = ("A timer is already running", "There’s no running timer")
STAMP = re.compile(r"^(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d)(?:\.(\d{1,9}))?Z$")


def nanos(text):
    m = STAMP.match(text)
    if not m:
        raise ValueError(f"stored time stamp {text!r} is not canonical")
    whole = datetime.datetime.strptime(m.group(1), "%Y-%m-%dT%H:%M:%S").replace(
        tzinfo=datetime.timezone.utc)
    frac = int((m.group(2) or "0").ljust(9, "0"))
    return int(whole.timestamp()) * 1_000_000_000 + frac


class Shared:
    def __init__(self):
        self.lock = threading.Lock()
        self.saved = {}       # id -> description (acknowledged, not deleted)
        self.deleted = set()  # acknowledged deletes
        self.stops = {}       # description -> acknowledged entry id
        self.latencies = []
        self.calls = collections.Counter()
        self.refusals = collections.Counter()
        self.unexpected = []


def worker(host, index, calls, projects, shared, keep_alive, rng):
    conn = host.connection() if keep_alive else None
    mine = []
    latencies = []
    for n in range(calls):
        roll = rng.random()
        project = rng.choice(projects)
        if roll < 0.30:
            day = rng.randrange(1, 28)
            secs = rng.randrange(60, 4 * 3600)
            start = datetime.datetime(2026, 5, day, 8, tzinfo=datetime.timezone.utc)
            end = start + datetime.timedelta(seconds=secs)
            method, args = "SaveEntry", [{
                "id": "", "projectId": project, "description": f"w{index}-e{n}",
                "startedAt": start.strftime("%Y-%m-%dT%H:%M:%SZ"),
                "endedAt": end.strftime("%Y-%m-%dT%H:%M:%SZ"),
                "rateCents": rng.choice([0, 2500, 7333, 12000])}]
        elif roll < 0.36 and mine:
            method, args = "DeleteEntry", [mine.pop(rng.randrange(len(mine)))]
        elif roll < 0.46:
            method, args = "StartTimer", [project, f"w{index}-t{n}"]
        elif roll < 0.56:
            method, args = "StopTimer", [f"w{index}-s{n}"]
        elif roll < 0.64:
            method, args = "GetActiveTimer", []
        elif roll < 0.82:
            method, args = "ListEntriesPage", [rng.choice(["", project]),
                                               rng.choice(["", "e1", "w3"]), "", "",
                                               rng.randrange(1, 5), 25]
        elif roll < 0.94:
            method, args = "ListProjects", [rng.random() < 0.5]
        else:
            method, args = "GetSettings", []
        began = time.perf_counter()
        try:
            if keep_alive:
                ok, value = hbhost.bridge_call(conn, method, args)
            else:
                ok, value = hbhost.bridge_call(host.connection(), method, args, close=True)
        except (OSError, hbhost.CallFailed, hbhost.http.client.HTTPException) as e:
            with shared.lock:
                shared.unexpected.append(f"{method}: {e!r}")
            if keep_alive:
                conn.close()
                conn = host.connection()
            continue
        latencies.append(time.perf_counter() - began)
        with shared.lock:
            shared.calls[method] += 1
            if not ok:
                if str(value).startswith(EXPECTED_REFUSALS):
                    shared.refusals[method] += 1
                else:
                    shared.unexpected.append(f"{method} {args!r:.120}: {value}")
                continue
            if method == "SaveEntry":
                shared.saved[value["id"]] = value["description"]
                mine.append(value["id"])
            elif method == "DeleteEntry":
                shared.saved.pop(args[0], None)
                shared.deleted.add(args[0])
            elif method == "StopTimer":
                shared.stops[args[0]] = value["id"]
    if conn:
        conn.close()
    with shared.lock:
        shared.latencies.extend(latencies)


def check(host, data_dir, shared, failures):
    ok, projects = host.call("ListProjects", True)
    if not ok:
        failures.append(f"ListProjects: {projects}")
        return
    ok, active = host.call("GetActiveTimer")
    con = hbhost.open_readonly(hbhost.live_database(data_dir))
    try:
        timer_rows = con.execute("SELECT project_id FROM active_timer").fetchall()
        rows = con.execute("SELECT id, project_id, description, started_at, ended_at "
                           "FROM entries").fetchall()
        # The plain query: each entry's value rounded on its own, summed as integers.
        plain = {p: (h, v) for p, h, v in con.execute(
            "SELECT project_id, SUM((julianday(ended_at)-julianday(started_at))*24), "
            "SUM(CAST(ROUND((julianday(ended_at)-julianday(started_at))*24*rate_cents) "
            "AS INTEGER)) FROM entries GROUP BY project_id")}
    finally:
        con.close()
    if len(timer_rows) > 1:
        failures.append(f"{len(timer_rows)} timer rows")
    if ok and (active is not None) != (len(timer_rows) == 1):
        failures.append(f"GetActiveTimer {active} but {len(timer_rows)} timer rows")

    exact_ns = collections.Counter()
    count = collections.Counter()
    stored = {}
    by_desc = collections.Counter()
    for i, project_id, desc, start, end in rows:
        exact_ns[project_id] += nanos(end) - nanos(start)
        count[project_id] += 1
        stored[i] = desc
        by_desc[desc] += 1
    for p in projects:
        plain_hours, plain_value = plain.get(p["id"], (0.0, 0))
        # SQLite's julianday keeps milliseconds: the plain sum may differ from the exact one by
        # up to a millisecond per entry, the kept totals from the plain sum only by rounding.
        if abs(p["hours"] - plain_hours) > 1e-7 * max(1.0, plain_hours):
            failures.append(f"project {p['name']}: hours {p['hours']!r}, plain query "
                            f"{plain_hours!r}")
        exact_hours = exact_ns[p["id"]] / 3.6e12
        if abs(p["hours"] - exact_hours) > count[p["id"]] / 3.6e6 + 1e-9:
            failures.append(f"project {p['name']}: hours {p['hours']!r}, exact sum over the "
                            f"entries {exact_hours!r}")
        if p["valueCents"] != plain_value:
            failures.append(f"project {p['name']}: value {p['valueCents']}, plain query "
                            f"{plain_value}")
    missing = [i for i, d in shared.saved.items() if stored.get(i) != d]
    if missing:
        failures.append(f"{len(missing)} acknowledged entry writes missing, e.g. {missing[:3]}")
    back = [i for i in shared.deleted if i in stored]
    if back:
        failures.append(f"{len(back)} acknowledged deletes still there, e.g. {back[:3]}")
    for desc, entry_id in shared.stops.items():
        if stored.get(entry_id) != desc or by_desc[desc] < 1:
            failures.append(f"acknowledged stop {desc} has no entry {entry_id}")


def main():
    ap = argparse.ArgumentParser(description=__doc__,
                                 formatter_class=argparse.RawDescriptionHelpFormatter)
    ap.add_argument("--threads", type=int, default=8)
    ap.add_argument("--calls", type=int, default=2000, help="calls per thread")
    ap.add_argument("--keep-alive", action="store_true", help="one connection per thread")
    ap.add_argument("--seed", type=int, default=None)
    args = ap.parse_args()
    seed = args.seed if args.seed is not None else random.randrange(1 << 30)
    rng = random.Random(seed)

    data_dir = tempfile.mkdtemp(prefix="hb-load-")
    host = hbhost.Host(data_dir)
    failures = []
    try:
        projects = []
        for name, rate in (("Load A", None), ("Load B", 9900), ("Load C", 0), ("Load D", 4321)):
            p = {"name": name}
            if rate is not None:
                p["rateCents"] = rate
            projects.append(hbhost.must(host.call("SaveProject", p), "SaveProject")["id"])
        shared = Shared()
        threads = [threading.Thread(target=worker,
                                    args=(host, i, args.calls, projects, shared, args.keep_alive,
                                          random.Random(rng.random())))
                   for i in range(args.threads)]
        began = time.perf_counter()
        for t in threads:
            t.start()
        for t in threads:
            # Bounded: a stuck call would fail the run rather than hang it.
            t.join(timeout=max(120.0, args.calls * 0.5))
            if t.is_alive():
                failures.append("a load thread did not finish")
        elapsed = time.perf_counter() - began
        lat = sorted(shared.latencies)
        total = len(lat)
        print(f"load: {args.threads} threads × {args.calls} calls, seed {seed}, "
              f"{'keep-alive' if args.keep_alive else 'a new connection per call'}")
        print(f"load: {total} calls in {elapsed:.2f} s: {total / elapsed:.0f} calls/s, "
              f"p50 {hbhost.percentile(lat, 50) * 1000:.2f} ms, "
              f"p99 {hbhost.percentile(lat, 99) * 1000:.2f} ms, "
              f"max {lat[-1] * 1000 if lat else 0:.1f} ms")
        print(f"load: calls {dict(shared.calls)}; expected refusals {dict(shared.refusals)}")
        failures.extend(f"unexpected answer: {u}" for u in shared.unexpected[:20])
        if len(shared.unexpected) > 20:
            failures.append(f"... {len(shared.unexpected) - 20} more unexpected answers")
        check(host, data_dir, shared, failures)
        code = host.stop()
        if code != 0:
            failures.append(f"orderly shutdown exited {code}")
        if hbhost.integrity(hbhost.live_database(data_dir)) != "ok":
            failures.append("the live file fails integrity_check")
    finally:
        hbhost.end_all()
    for f in failures:
        print(f"FAIL {f}")
    print("load: PASS" if not failures else "load: FAIL")
    if not failures:
        shutil.rmtree(data_dir, ignore_errors=True)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
