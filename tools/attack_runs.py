#!/usr/bin/env python3
"""Attacks a zelvora-server's runs as a player would who wants first place without playing for
it, and measures what the attacks cost the service and an honest player (tools/attack-runs.sh
records the runs and starts the service).

    attack_runs.py SERVER-PID PORT FLOOD-FOLDER HONEST-FOLDER...

FLOOD-FOLDER holds the flooder's device ("device-id") and its runs, each a run's own recording
under a key of its own ("runs/NN.zvr", with "runs/NN.json" its summary line); each HONEST-FOLDER
a player's device and one run ("run.zvr", "summary.json"). SERVER-PID is the service's process,
whose CPU time (utime + stime, from /proc) is read around each batch of refused submissions.

1. Crafted submissions, BATCH of each kind (by an account of their own), each refused before any re-play: the service's CPU
   per refusal. A crafted file goes under a fresh key of the flooder's (asked beforehand), so
   that it passes the key's checks and is refused on what it holds.
2. An honest run behind a burst, once per honest folder: the flooder sends 300 runs, three of
   them its own genuine runs each under its key and the rest under a fourth; then the honest
   player submits its run and waits for its verdict. Prints the burst's outcomes and the honest
   run's wait, median and worst, beside what one re-play takes.

Prints one JSON object a line.
"""
import base64
import glob
import http.client
import json
import os
import statistics
import struct
import sys
import time
import zlib

TITLE = "ZELVO"
BATCH = 200     # crafted submissions of each kind
KEYS_HELD = 20  # unused keys a player holds at most: asked for in chunks no larger


def cpu_seconds(pid):
    with open(f"/proc/{pid}/stat") as f:
        fields = f.read().rsplit(")", 1)[1].split()
    return (int(fields[11]) + int(fields[12])) / os.sysconf("SC_CLK_TCK")


class Client:
    def __init__(self, port, source="127.0.0.1"):
        self.port, self.source = port, source
        self.conn = None

    def call(self, path, body, ticket=None):
        headers = {"Content-Type": "application/json"}
        if ticket:
            headers["Authorization"] = "Bearer " + ticket
        for attempt in (1, 2):  # a connection left idle past the service's timeout is opened again
            try:
                if self.conn is None:
                    self.conn = http.client.HTTPConnection("127.0.0.1", self.port, timeout=60,
                                                           source_address=(self.source, 0))
                self.conn.request("POST", path, json.dumps(dict(body, TitleId=TITLE)), headers)
                answer = self.conn.getresponse()
                return answer.status, json.loads(answer.read() or b"{}")
            except (http.client.HTTPException, OSError):
                self.conn = None
                if attempt == 2:
                    raise


# --- the recording's file form (recording/recording.h): just what re-keying needs ---

FORMAT_VERSION = 4  # recording/recording.h, kFormatVersion


def varint(data, at):
    value, shift = 0, 0
    while True:
        byte = data[at]
        at += 1
        value |= (byte & 0x7F) << shift
        shift += 7
        if byte < 0x80:
            return value, at


def varint_bytes(value):
    out = bytearray()
    while value >= 0x80:
        out.append((value & 0x7F) | 0x80)
        value >>= 7
    out.append(value)
    return bytes(out)


def text_end(data, at):
    length, at = varint(data, at)
    return at + length


def header(data):
    """Where the header's seed and run key are, and where the records start."""
    at = 8
    version, at = varint(data, at)     # format version
    if version != FORMAT_VERSION:
        raise ValueError("a recording of format version %d, this tool reads %d" % (version, FORMAT_VERSION))
    at = text_end(data, at)            # game version
    seed_at = at
    at = text_end(data, at + 16)       # seed, fps; the scene
    at += 2                            # front end, offline
    _, at = varint(data, at)           # start clock
    at += 24 + 64 + 10                 # the world's clock, the two generators, the ad on screen
    length, key_at = varint(data, at)  # the run key
    at = key_at + length
    entries, at = varint(data, at)     # the store
    for _ in range(entries):
        at = text_end(data, at)
        kind = data[at]
        at += 1
        if kind == 0:
            _, at = varint(data, at)
        else:
            at += 4
    entries, at = varint(data, at)     # the settings
    for _ in range(entries):
        at = text_end(data, text_end(data, at))
    return seed_at, key_at, length, at


def world_time(data):
    """The world's clock when the run began: a run's own length is its last clock less this."""
    at = 8
    _, at = varint(data, at)
    at = text_end(data, at)
    at = text_end(data, at + 16)
    at += 2
    _, at = varint(data, at)
    return struct.unpack_from("<d", data, at)[0]


def run_key(data):
    _, key_at, length, _ = header(data)
    return data[key_at:key_at + length].decode()


def sealed(body):
    return bytes(body) + struct.pack("<I", zlib.crc32(bytes(body)))


def rekeyed(recording, key, seed):
    """The recording as if played under `key` and its seed, its checksum made afresh."""
    data = bytearray(recording[:-4])
    seed_at, key_at, length, _ = header(data)
    assert length == 32, "a run's own recording names its key"
    data[seed_at:seed_at + 8] = struct.pack("<Q", seed)
    data[key_at:key_at + 32] = key.encode()
    return sealed(data)


def end_record(body):
    """Where the end record (0xFE, the frame count) starts in a recording without its checksum."""
    for tail in range(1, 11):
        at = len(body) - tail - 1
        if body[at] == 0xFE:
            frames, end = varint(body, at + 1)
            if end == len(body):
                return at, frames
    raise ValueError("no end record")


def with_frame_of(recording, seconds):
    """One more frame, of `seconds`, before the end record."""
    body = recording[:-4]
    at, frames = end_record(body)
    return sealed(body[:at] + b"\xc4" + struct.pack("<d", seconds) + b"\xfe" + varint_bytes(frames + 1))


def quiet_frames(recording):
    """The header, then two megabytes of 0x7F records (128 quiet frames each)."""
    body = recording[:-4]
    _, _, _, records = header(body)
    count = (2 << 20) - 4096
    return sealed(body[:records] + b"\x7f" * count + b"\xfe" + varint_bytes(count * 128))


class Player:
    def __init__(self, port, folder=None, device=None):
        self.port = port
        self.client = Client(port)
        device = device or open(os.path.join(folder, "device-id")).read().strip()
        _, login = self.client.call("/v1/login/custom-id", {"CustomId": device, "CreateAccount": True})
        self.ticket = login["SessionTicket"]

    def fresh_keys(self, count, source):
        keys, client = [], Client(self.port, source)
        while len(keys) < count:
            status, answer = client.call("/v1/runs/start", {"Count": min(5, count - len(keys))}, self.ticket)
            assert status == 200, answer
            keys += [(k["RunKey"], int(k["Seed"], 16)) for k in answer["Keys"]]
        return keys

    def submit(self, recording, key, score, client=None):
        body = {"Score": score, "RunKey": key, "Recording": base64.b64encode(recording).decode()}
        return (client or self.client).call("/v1/runs/submit", body, self.ticket)

    def settled(self, run_id):
        while True:
            _, run = self.client.call("/v1/runs/status", {"RunId": run_id}, self.ticket)
            if run["Status"] != "Queued":
                return run
            time.sleep(0.005)


def run_of(path):
    recording = open(path, "rb").read()
    summary = json.load(open(os.path.splitext(path)[0] + ".json"))
    return recording, summary["score"], run_key(recording)


def main():
    pid, port, flood_folder, honest_folders = int(sys.argv[1]), int(sys.argv[2]), sys.argv[3], sys.argv[4:]
    flooder = Player(port, flood_folder)
    flood_runs = [run_of(p) for p in sorted(glob.glob(os.path.join(flood_folder, "runs", "*.zvr")))]
    honest = [(Player(port, f), run_of(os.path.join(f, "run.zvr"))) for f in honest_folders]

    # One genuine run of an honest player on a quiet queue: what one re-play takes, end to end.
    player, (recording, score, key) = honest.pop()
    begin = time.monotonic()
    _, queued = player.submit(recording, key, score)
    verdict = player.settled(queued["RunId"])
    one_replay_ms = (time.monotonic() - begin) * 1000
    assert verdict["Status"] == "Verified", verdict
    print(json.dumps({"a run's SUBMIT to its verdict on a quiet queue, ms": round(one_replay_ms, 1)}))
    used = (player, recording, score, key)  # its key is used now

    # 2. (first, while the flooder's runs are under keys it holds) Honest runs behind bursts.
    waits, runs = [], iter(flood_runs)
    for number, (player, (recording, score, key)) in enumerate(honest):
        mine = [next(runs) for _ in range(4)]
        outcomes = {}
        clients = [Client(port, f"127.0.{10 + number}.{i}") for i in range(1, 11)]
        for i in range(300):
            run = mine[min(i, 3)]
            status, answer = flooder.submit(run[0], run[2], run[1], clients[i % 10])
            outcome = "queued" if status == 200 else answer.get("code", str(status))
            outcomes[outcome] = outcomes.get(outcome, 0) + 1
        begin = time.monotonic()
        _, queued = player.submit(recording, key, score)
        verdict = player.settled(queued["RunId"])
        waits.append((time.monotonic() - begin) * 1000)
        print(json.dumps({"burst": outcomes, "honest run": verdict["Status"],
                          "honest run's wait, ms": round(waits[-1], 1)}))
        time.sleep(2)  # the burst's runs settle before the next one
    print(json.dumps({"honest runs behind a 300-run burst": len(waits), "median ms": round(statistics.median(waits), 1),
                      "worst ms": round(max(waits), 1), "one re-play, ms": round(one_replay_ms, 1)}))

    # 1. Crafted submissions, by an account of their own (its keys come and go in their hundreds).
    crafter = Player(port, device="a-crafter's-device")
    real, real_score, _ = flood_runs[-1]
    kinds = [
        ("another player's run copied, with the key it carries", False,
         lambda k, s: (used[1], used[3], False)),
        ("the run of a used key sent again", False, lambda k, s: (used[1], used[3], True)),
        ("another player's run under one's own key, its seed left", True, lambda k, s: (used[1], k, False)),
        ("a frame of +inf seconds", True, lambda k, s: (with_frame_of(rekeyed(real, k, s), float("inf")), k, False)),
        ("a frame of 1e300 seconds", True, lambda k, s: (with_frame_of(rekeyed(real, k, s), 1e300), k, False)),
        ("a frame of 0 seconds", True, lambda k, s: (with_frame_of(rekeyed(real, k, s), 0.0), k, False)),
        ("a frame of negative time", True, lambda k, s: (with_frame_of(rekeyed(real, k, s), -1 / 60), k, False)),
        ("the recording cut in half", True, lambda k, s: (rekeyed(real, k, s)[: len(real) // 2], k, False)),
        ("two megabytes of 0x7F: 268 million quiet frames", True, lambda k, s: (quiet_frames(rekeyed(real, k, s)), k, False)),
    ]
    senders = [Client(port, f"127.0.2.{i}") for i in range(1, 41)]  # each source under its rate
    sent_from = 0
    for number, (what, needs_key, make) in enumerate(kinds):
        codes, spent, count, size = {}, 0.0, 0, 0
        while count < BATCH:
            chunk = min(KEYS_HELD, BATCH - count)
            keys = crafter.fresh_keys(chunk, f"127.0.1.{number + 1}") if needs_key else [(None, 0)] * chunk
            bodies = [make(k, s) for k, s in keys]
            before = cpu_seconds(pid)
            for recording, key, as_owner in bodies:
                sender = used[0] if as_owner else crafter
                status, answer = sender.submit(recording, key, real_score, senders[sent_from % len(senders)])
                sent_from += 1
                code = answer.get("code", str(status))
                codes[code] = codes.get(code, 0) + 1
            spent += cpu_seconds(pid) - before
            count += len(bodies)
            size = len(bodies[0][0])
        print(json.dumps({"forgery": what, "sent": count, "answers": codes, "bytes": size,
                          "service CPU per refusal, ms": round(1000 * spent / count, 3)}))



if __name__ == "__main__":
    main()
