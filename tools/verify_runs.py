#!/usr/bin/env python3
"""Submits recorded runs to a zelvora-server and times each from SUBMIT to its verified rank.

    verify_runs.py [--forwarded] PORT RATE FOLDER...
    verify_runs.py [--forwarded] --keys PORT FOLDER...

With --forwarded, the folder's player calls from an address of its own (X-Forwarded-For, to a
service started with --trusted-proxy 127.0.0.1), as players do, rather than all from loopback.
--keys makes each FOLDER a device of its own: a device identifier, its player logged in, five
run keys asked and put in the folder's stock of keys ("run-keys"), where a run played offline
takes one (a session of several runs takes one each).

Each FOLDER is a headless run's data folder holding "device-id", "run.zvr" (the last run's own
recording, which names its key) and "summary.json" (the run's summary line). The runs are submitted RATE a second (0: all at once), each by its own device's player with
the run's own score and key; every run is then asked after every 20 ms until it is settled. Prints one JSON line: counts by outcome and the median and 99th percentile in ms.
"""
import base64
import http.client
import json
import os
import random
import sys
import threading
import time

import attack_runs  # beside this file: the recording's header

TITLE = "ZELVO"


def call(conn, path, body, ticket=None, source=None):
    headers = {"Content-Type": "application/json"}
    if source:
        headers["X-Forwarded-For"] = source
    if ticket:
        headers["Authorization"] = "Bearer " + ticket
    conn.request("POST", path, json.dumps(dict(body, TitleId=TITLE)), headers)
    answer = conn.getresponse()
    return answer.status, json.loads(answer.read() or b"{}")


def source_of(index):
    return "10.%d.%d.%d" % (index // 62500 % 250, index // 250 % 250, index % 250 + 1)


def keys(port, folders, forwarded):
    for i, folder in enumerate(folders):
        source = source_of(i) if forwarded else None
        conn = http.client.HTTPConnection("127.0.0.1", port, timeout=60)
        os.makedirs(folder, exist_ok=True)
        device = "%032x" % random.getrandbits(128)
        with open(folder + "/device-id", "w") as out:
            out.write(device + "\n")
        status, login = call(conn, "/v1/login/custom-id", {"CustomId": device, "CreateAccount": True}, None, source)
        assert status == 200, login
        status, given = call(conn, "/v1/runs/start", {"Count": 5}, login["SessionTicket"], source)
        assert status == 200, given
        with open(folder + "/run-keys", "w") as out:
            for key in given["Keys"]:
                out.write("%s %s %d good - 0\n" % (key["RunKey"], key["Seed"], key["ExpiresAt"]))
        conn.close()


def main():
    args = sys.argv[1:]
    forwarded = bool(args) and args[0] == "--forwarded"
    if forwarded:
        args = args[1:]
    if args and args[0] == "--keys":
        keys(int(args[1]), args[2:], forwarded)
        return
    port, rate, folders = int(args[0]), float(args[1]), args[2:]
    results = []
    lock = threading.Lock()

    def one(index, folder, start_at):
        source = source_of(index) if forwarded else None
        time.sleep(max(0.0, start_at - 0.2 - time.monotonic()))
        conn = http.client.HTTPConnection("127.0.0.1", port, timeout=60)
        device = open(folder + "/device-id").read().strip()
        status, login = call(conn, "/v1/login/custom-id", {"CustomId": device, "CreateAccount": True}, None, source)
        ticket = login["SessionTicket"]
        score = json.load(open(folder + "/summary.json"))["score"]
        key = attack_runs.run_key(open(folder + "/run.zvr", "rb").read())
        recording = base64.b64encode(open(folder + "/run.zvr", "rb").read()).decode()
        time.sleep(max(0.0, start_at - time.monotonic()))
        sent = time.monotonic()
        status, queued = call(conn, "/v1/runs/submit", {"Score": score, "RunKey": key, "Recording": recording},
                              ticket, source)
        outcome = "refused at once: " + queued.get("code", "?") if status != 200 else None
        while outcome is None:
            time.sleep(0.02)
            _, run = call(conn, "/v1/runs/status", {"RunId": queued["RunId"]}, ticket, source)
            if run["Status"] == "Verified":
                outcome = "verified"
            elif run["Status"] == "Refused":
                outcome = "refused: " + run["Code"]
        with lock:
            results.append((outcome, (time.monotonic() - sent) * 1000))

    begin = time.monotonic() + 0.5
    threads = [threading.Thread(target=one, args=(i, f, begin + (i / rate if rate > 0 else 0)))
               for i, f in enumerate(folders)]
    for t in threads:
        t.start()
    for t in threads:
        t.join()
    times = sorted(ms for outcome, ms in results if outcome == "verified")
    counts = {}
    for outcome, _ in results:
        counts[outcome] = counts.get(outcome, 0) + 1

    def pct(p):
        return round(times[min(len(times) - 1, int(p * len(times)))], 1) if times else None

    print(json.dumps({"runs": len(results), "outcomes": counts, "p50_ms": pct(0.5), "p99_ms": pct(0.99),
                      "seconds": round(time.monotonic() - begin, 2)}))


if __name__ == "__main__":
    main()
