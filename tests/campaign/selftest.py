#!/usr/bin/env python3
"""The crash harness's checks must see the faults they are there for: each case damages a data
folder the way a fault would (a lost or doubled write, a half-done stop, a backup-named file
that is not a sound copy, a temporary left after the start; after a restore or import: data
that is a mix of the old and new set, an acknowledged call that left the old set, new data
without a safety copy, a safety copy that is unsound or does not hold the old set) and expects
a finding.

    tests/campaign/selftest.py
"""

import os
import shutil
import sqlite3
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import crash  # noqa: E402
import hbhost  # noqa: E402


def prepared():
    """A data folder with two saved entries, one stopped timer and one backup."""
    data_dir = tempfile.mkdtemp(prefix="hb-selftest-")
    host = hbhost.Host(data_dir)
    ledger = crash.Ledger()
    try:
        project = hbhost.must(host.call("SaveProject", {"name": "Self"}), "SaveProject")["id"]
        for tag in ("e1", "e2"):
            value = hbhost.must(host.call("SaveEntry", {
                "projectId": project, "description": tag, "startedAt": "2026-01-02T10:00:00Z",
                "endedAt": "2026-01-02T11:00:00Z", "rateCents": 100}), "SaveEntry")
            ledger.entries[tag] = ("ok", value["id"])
        hbhost.must(host.call("StartTimer", project, "t1"), "StartTimer")
        ledger.run_timer_ops.append({"op": "start", "tag": "t1", "status": "ok", "segments": None})
        hbhost.must(host.call("StopTimer", "s1"), "StopTimer")
        ledger.run_timer_ops.append({"op": "stop", "tag": "s1", "status": "ok", "segments": 1})
        ledger.backups[hbhost.must(host.call("CreateBackup"), "CreateBackup")] = "ok"
    finally:
        host.stop()
    return data_dir, ledger, project


def sql(data_dir, statement, *params):
    con = sqlite3.connect(hbhost.live_database(data_dir))
    try:
        con.execute(statement, params)
        con.commit()
    finally:
        con.close()


def lost_write(d, ledger, project):
    sql(d, "DELETE FROM entries WHERE description='e2'")


def doubled_write(d, ledger, project):
    sql(d, "INSERT INTO entries(id,project_id,description,started_at,ended_at,rate_cents,"
           "created_at,updated_at) SELECT 'copy',project_id,description,started_at,ended_at,"
           "rate_cents,created_at,updated_at FROM entries WHERE description='e1'")


def half_stop(d, ledger, project):
    # The stop's entry saved but the timer row still there: neither stopped nor untouched.
    ledger.run_timer_ops[-1]["status"] = "sent"
    sql(d, "INSERT INTO active_timer(singleton,project_id,description,started_at,rate_cents) "
           "VALUES(1,?,'t1','2026-01-02T12:00:00Z',100)", project)


def unsound_backup(d, ledger, project):
    with open(os.path.join(hbhost.backup_dir(d), "manual-20260101-000000.sqlite"), "wb") as f:
        f.write(b"SQLite format 3\0" + b"\xff" * 4000)


def lost_backup(d, ledger, project):
    os.remove(next(iter(ledger.backups)))


CASES = [lost_write, doubled_write, half_stop, unsound_backup, lost_backup]


# ---- Restore and import: the checks after a kill must see a mix, a lost acknowledged call and a
# missing or wrong safety copy.

def replace_prepared():
    """A data folder with set A live and a snapshot of set B (B made first, then A over it)."""
    data_dir = tempfile.mkdtemp(prefix="hb-selftest-replace-")
    host = hbhost.Host(data_dir)
    try:
        def call(method, *args):
            return hbhost.must(host.call(method, *args), method)

        b = call("SaveProject", {"name": "Beta"})["id"]
        for n in range(3):
            call("SaveEntry", {"projectId": b, "description": f"b{n}", "rateCents": 100,
                               "startedAt": f"2026-01-0{n + 1}T10:00:00Z",
                               "endedAt": f"2026-01-0{n + 1}T11:00:00Z"})
        db = hbhost.live_database(data_dir)
        sets = {"B": crash.data_fingerprint(db)}
        backup_b = call("CreateBackup")
        call("DeleteProject", b)
        call("SaveProject", {"name": "Alpha"})
        sets["A"] = crash.data_fingerprint(db)
    finally:
        host.stop()
    return data_dir, sets, backup_b


def restore_b_by_hand(d):
    """What a restore of B commits: B's rows in the live database."""
    con = sqlite3.connect(hbhost.live_database(d))
    try:
        con.execute("ATTACH ? AS snap", (next(p for p in hbhost.backup_files(d)
                                               if "manual-" in p),))
        con.execute("DELETE FROM projects")
        con.execute("INSERT INTO projects SELECT * FROM snap.projects")
        con.execute("INSERT INTO entries SELECT * FROM snap.entries")
        con.commit()
    finally:
        con.close()


def safety_copy(d, name="before-restore-20260101-000000.000000000.sqlite"):
    """A sound safety copy of the live data as it is now."""
    src = sqlite3.connect(hbhost.live_database(d))
    dst = sqlite3.connect(os.path.join(hbhost.backup_dir(d), name))
    try:
        src.backup(dst)
    finally:
        dst.close()
        src.close()


def mixed_data(d):
    # A with one of B's entries: a restore half applied.
    sql(d, "INSERT INTO entries(id,project_id,description,started_at,ended_at,rate_cents,"
           "created_at,updated_at) SELECT 'stray',id,'b0','2026-01-01T10:00:00Z',"
           "'2026-01-01T11:00:00Z',100,'2026-01-01T10:00:00Z','2026-01-01T10:00:00Z' "
           "FROM projects")
    return "sent"


def acknowledged_but_a(d):
    safety_copy(d)
    return "ok"


def replaced_without_safety_copy(d):
    restore_b_by_hand(d)
    return "sent"


def safety_copy_holds_b(d):
    restore_b_by_hand(d)
    safety_copy(d)
    return "ok"


def unsound_safety_copy(d):
    with open(os.path.join(hbhost.backup_dir(d), "before-import-20260101-000000.000000000.sqlite"),
              "wb") as f:
        f.write(b"SQLite format 3\0" + b"\xff" * 4000)
    return "sent"


def damage_found(name, clean, found):
    """Prints the verdict on one planted fault: clean before it, found after it."""
    ok = not clean and bool(found)
    print(f"{'ok  ' if ok else 'FAIL'} {name}: before {clean or 'clean'}, "
          f"after {found or 'nothing found'}")
    return ok


def replace_cases():
    failures = 0
    for case in (mixed_data, acknowledged_but_a, replaced_without_safety_copy,
                 safety_copy_holds_b, unsound_safety_copy):
        data_dir, sets, _ = replace_prepared()
        try:
            before = hbhost.backup_files(data_dir)
            clean = []
            crash.check_replace(data_dir, sets, "restore", "sent", before, clean)
            status = case(data_dir)
            found = []
            crash.check_replace(data_dir, sets, "restore", status, before, found)
        finally:
            hbhost.end_all()
        failures += not damage_found(case.__name__, clean, found)
        shutil.rmtree(data_dir, ignore_errors=True)
    # And the sound outcome is not flagged: B live after an acknowledged restore, with a safety
    # copy of A.
    data_dir, sets, _ = replace_prepared()
    before = hbhost.backup_files(data_dir)
    safety_copy(data_dir)
    restore_b_by_hand(data_dir)
    found = []
    live = crash.check_replace(data_dir, sets, "restore", "ok", before, found)
    ok = live == "B" and not found
    failures += not ok
    print(f"{'ok  ' if ok else 'FAIL'} sound restore: live {live}, {found or 'nothing found'}")
    shutil.rmtree(data_dir, ignore_errors=True)
    return failures


def main():
    failures = 0
    for case in CASES:
        data_dir, ledger, project = prepared()
        try:
            clean = []
            crash.check_after_kill(data_dir, ledger, clean)
            crash.check_backups(data_dir, ledger, clean)
            case(data_dir, ledger, project)
            found = []
            crash.check_after_kill(data_dir, ledger, found)
            crash.check_backups(data_dir, ledger, found)
        finally:
            hbhost.end_all()
        failures += not damage_found(case.__name__, clean, found)
        shutil.rmtree(data_dir, ignore_errors=True)

    # A temporary left beside the backups must show after the next start, unless known.
    data_dir, ledger, project = prepared()
    stale = os.path.join(hbhost.backup_dir(data_dir), "manual-20260101-000001.sqlite.tmp")
    with open(stale, "wb") as f:
        f.write(b"partial")
    host = hbhost.Host(data_dir)
    try:
        findings, xfails = [], []
        crash.check_next_start(host, [stale], findings, xfails, set())
    finally:
        host.stop()
        hbhost.end_all()
    removed = not os.path.exists(stale)
    ok = (removed and not xfails) or (not removed and [k for k, _ in xfails] ==
                                      [crash.STALE_TEMPORARIES])
    failures += not ok
    print(f"{'ok  ' if ok else 'FAIL'} stale temporary: "
          f"{'removed at start' if removed else 'left, reported as ' + str(xfails)}")
    shutil.rmtree(data_dir, ignore_errors=True)
    failures += replace_cases()
    print("selftest: PASS" if not failures else "selftest: FAIL")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
