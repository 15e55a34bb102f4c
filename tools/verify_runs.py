#!/usr/bin/env python3
"""Submits recorded runs to a zelvora-server and times each from SUBMIT to its verified rank.

    verify_runs.py PORT RATE FOLDER...

Each FOLDER is a headless run's data folder holding "device-id", "run.zvr" (the last run's own
recording, which names its key) and "summary.json" (the run's summary line). The runs are submitted RATE a second (0: all at once), each by its own device's player with
the run's own score and key; every run is then asked after every 20 ms until it is settled. Prints one JSON line: counts by outcome and the median and 99th percentile in ms.
"""
import base64
import http.client
import json
import sys
import threading
import time

import attack_runs  # beside this file: the recording's header

TITLE = "ZELVO"


def call(conn, path, body, ticket=None):
    headers = {"Content-Type": "application/json"}
    if ticket:
        headers["Authorization"] = "Bearer " + ticket
    conn.request("POST", path, json.dumps(dict(body, TitleId=TITLE)), headers)
    answer = conn.getresponse()
    return answer.status, json.loads(answer.read() or b"{}")


def main():
    port, rate, folders = int(sys.argv[1]), float(sys.argv[2]), sys.argv[3:]
    results = []
    lock = threading.Lock()

    def one(folder, start_at):
        time.sleep(max(0.0, start_at - 0.2 - time.monotonic()))
        conn = http.client.HTTPConnection("127.0.0.1", port, timeout=60)
        device = open(folder + "/device-id").read().strip()
        status, login = call(conn, "/v1/login/custom-id", {"CustomId": device, "CreateAccount": True})
        ticket = login["SessionTicket"]
        score = json.load(open(folder + "/summary.json"))["score"]
        key = attack_runs.run_key(open(folder + "/run.zvr", "rb").read())
        recording = base64.b64encode(open(folder + "/run.zvr", "rb").read()).decode()
        time.sleep(max(0.0, start_at - time.monotonic()))
        sent = time.monotonic()
        status, queued = call(conn, "/v1/runs/submit", {"Score": score, "RunKey": key, "Recording": recording},
                              ticket)
        outcome = "refused at once: " + queued.get("code", "?") if status != 200 else None
        while outcome is None:
            time.sleep(0.02)
            _, run = call(conn, "/v1/runs/status", {"RunId": queued["RunId"]}, ticket)
            if run["Status"] == "Verified":
                outcome = "verified"
            elif run["Status"] == "Refused":
                outcome = "refused: " + run["Code"]
        with lock:
            results.append((outcome, (time.monotonic() - sent) * 1000))

    begin = time.monotonic() + 0.5
    threads = [threading.Thread(target=one, args=(f, begin + (i / rate if rate > 0 else 0)))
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
