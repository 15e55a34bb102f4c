#!/usr/bin/env python3
"""The web page played in a real browser: Debian's headless Chromium, driven over its DevTools
protocol on loopback, as a 360 x 640 phone at pixel ratio 3 with touch, the page served by
zelvora-server --web beside its API (from a copy of the page folder, so that a new build of it
can be made during the test).

    page_test.py --server build/bin/zelvora-server --page build-web/page --out DIR [--docs DIR] [--busy SECONDS]

As a phone player meets it: the name window leaves PLAY free and PLAY plays with it up; every
control of the menu, the level and the settings takes a finger in 44 x 44 CSS pixels; there is no
Quit and, without a keyboard, no key bindings. In the level one finger steers one to one and a
second one does not; the first tap goes full screen; the screen's wake lock is held while the level
runs and let go at the pause; a hidden page pauses. The page's recording of the run re-plays with
the zelvora beside the server (as the service verifies a run). A coin collected right before the
tab is closed is there in a new tab. A second tab takes the game over: the first stops, says so and
writes nothing over the second one's coins; its PLAY HERE takes it back. LATER puts the name window
away; the name, then an e-mail account (REGISTER, then LOG IN by Enter), are typed as a phone
types: a tap on the field brings the page's own text box over it, the keyboard's text comes by
Input.insertText. With the service stopped, the page starts from its service worker, says it is
offline and the leaderboard answers the first tap; when the service is back (with a new build of
the page) online play resumes by itself and the next start runs the new build. Turned sideways, the
canvas re-fits and the page asks to turn the phone upright. Last, a run the native game recorded is
put on the board through the service's own verification; by touch the leaderboard opens, WATCH
plays that run in the page's replay view (fast-forwarded) to its verified score, and END brings the
board back (before it, the canvas's WebGL context is taken away, which stops the game and says so,
and given back, which starts the page again with its progress). A first visit whose game file does
not arrive says so, and its RELOAD loads the game.

Keeps screenshots of the menu and the level in DIR (and, with --docs, phone-size ones of the
menu, the name being typed, the offline menu, the level and landscape). Any console error or
uncaught exception in the page fails the test. Writes the page's transfer size and its first
frames, cold and from the service worker, to DIR/figures.json; with --busy, it also plays a
level for that many seconds and adds the frame times (median, 99th percentile) and the page's
store writes and IndexedDB copies.
"""
import argparse
import base64
import json
import os
import shutil
import socket
import subprocess
import sys
import tempfile
import time
import urllib.request

import websocket

WIDTH, HEIGHT, DPR = 360, 640, 3
# The game's view is 10 world units high: a CSS pixel of the 640-pixel-high screen is 1/64 unit.
UNITS_PER_PIXEL = 10.0 / HEIGHT


class Failure(Exception):
    pass


class Navigated(Failure):
    """A call the browser dropped because the page navigated (a reload) while it ran."""


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


class Browser:
    """One Chromium, one page, one DevTools connection."""

    def __init__(self, profile):
        port = free_port()
        args = ["chromium", "--headless", "--disable-gpu", "--no-first-run", "--disable-background-networking",
                "--disable-component-update", "--disable-sync", "--mute-audio",
                "--autoplay-policy=user-gesture-required", f"--user-data-dir={profile}",
                f"--remote-debugging-port={port}", "--remote-debugging-address=127.0.0.1", "about:blank"]
        if os.geteuid() == 0:
            args.insert(1, "--no-sandbox")
        self.process = subprocess.Popen(args, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        deadline = time.time() + 30
        target = None
        while time.time() < deadline and target is None:
            try:
                with urllib.request.urlopen(f"http://127.0.0.1:{port}/json/list", timeout=2) as r:
                    pages = [t for t in json.load(r) if t["type"] == "page"]
                    target = pages[0] if pages else None
            except OSError:
                time.sleep(0.2)
        if target is None:
            raise Failure("chromium did not open its DevTools port")
        self.port = port
        self.start_fields()
        self.connect(target)

    def start_fields(self):
        self.next_id = 0
        self.full_screens = 0  # taps that took the page full screen
        self.size = (WIDTH, HEIGHT)
        self.offline = False  # the service is stopped: its requests failing is no fault
        self.problems = []  # console errors and uncaught exceptions
        self.console = []  # the page's console lines (the game's log among them)
        self.events = []

    def another_tab(self, url, blocked=()):
        """Opens `url` in a new tab of this browser, in front of this one, and answers a Browser of
        its own for it (close it with close_tab): of the same profile, or with `blocked` URL
        patterns, of a profile of its own that has never seen the page, whose requests for them fail."""
        if blocked:
            context = self.browser_call("Target.createBrowserContext")["browserContextId"]
            created = self.browser_call("Target.createTarget", url="about:blank", browserContextId=context)
            with urllib.request.urlopen(f"http://127.0.0.1:{self.port}/json/list", timeout=10) as r:
                target = next(t for t in json.load(r) if t["id"] == created["targetId"])
        else:
            request = urllib.request.Request(f"http://127.0.0.1:{self.port}/json/new?about:blank", method="PUT")
            with urllib.request.urlopen(request, timeout=10) as r:
                target = json.load(r)
        tab = Browser.__new__(Browser)
        tab.port, tab.process = self.port, None
        tab.start_fields()
        tab.connect(target)
        tab.emulate_phone()
        if blocked:
            tab.call("Network.setBlockedURLs", urls=list(blocked))
        tab.call("Page.navigate", url=url)
        return tab

    def browser_call(self, method, **params):
        """A call to the browser itself (not to a page), on a connection of its own."""
        with urllib.request.urlopen(f"http://127.0.0.1:{self.port}/json/version", timeout=10) as r:
            ws = websocket.create_connection(json.load(r)["webSocketDebuggerUrl"], timeout=60, suppress_origin=True)
        try:
            ws.send(json.dumps({"id": 1, "method": method, "params": params}))
            while True:
                message = json.loads(ws.recv())
                if message.get("id") == 1:
                    if "error" in message:
                        raise Failure(f"{method}: {message['error']}")
                    return message.get("result", {})
        finally:
            ws.close()

    def close_tab(self):
        self.ws.close()
        with urllib.request.urlopen(f"http://127.0.0.1:{self.port}/json/close/{self.target_id}", timeout=10):
            pass

    def bring_to_front(self):
        """Shows this tab, as a player switching to it: the tab in front before is hidden."""
        self.call("Target.activateTarget", targetId=self.target_id)
        self.pump(0.5)

    def connect(self, target):
        self.target_id = target["id"]
        self.ws = websocket.create_connection(target["webSocketDebuggerUrl"], timeout=60,
                                              suppress_origin=True)
        for domain in ("Runtime", "Log", "Page", "Network"):
            self.call(f"{domain}.enable")
        self.call("Network.setCacheDisabled", cacheDisabled=True)

    def reopen(self, url):
        """Closes the page's tab as a player closes it, and opens `url` in a new tab of the same
        browser (the same profile: its IndexedDB, local storage and service worker)."""
        request = urllib.request.Request(f"http://127.0.0.1:{self.port}/json/new?about:blank", method="PUT")
        with urllib.request.urlopen(request, timeout=10) as r:
            target = json.load(r)
        self.ws.close()
        with urllib.request.urlopen(f"http://127.0.0.1:{self.port}/json/close/{self.target_id}", timeout=10):
            pass
        self.connect(target)
        self.emulate_phone()
        self.call("Page.navigate", url=url)

    def reload(self, what="the menu after a reload"):
        """Reloads the page and waits for the new page's menu (not the old one's last state)."""
        origin = self.eval("performance.timeOrigin")
        self.call("Page.reload")
        probe = ("[performance.timeOrigin, typeof Module !== 'undefined' && Module.zelvoraState ? "
                 "Module.zelvoraState().scene : null]")

        def arrived(_):
            try:
                page_origin, scene = self.eval(probe)
            except Navigated:
                return False
            return page_origin != origin and scene == "Main Menu"
        self.wait_for(what, arrived, 60)
        return self.state()

    def emulate_phone(self, size=None):
        """A phone of `size` CSS pixels (upright 360 x 640 by default) at pixel ratio 3, with touch."""
        self.size = size or self.size
        self.call("Emulation.setDeviceMetricsOverride", width=self.size[0], height=self.size[1],
                  deviceScaleFactor=DPR, mobile=True)
        self.call("Emulation.setTouchEmulationEnabled", enabled=True, maxTouchPoints=5)

    def close(self):
        try:
            self.ws.close()
        finally:
            self.process.terminate()
            try:
                self.process.wait(10)
            except subprocess.TimeoutExpired:
                self.process.kill()

    def _note(self, message):
        method, params = message.get("method"), message.get("params", {})
        if method == "Runtime.consoleAPICalled":
            text = " ".join(str(a.get("value", a.get("description", ""))) for a in params.get("args", []))
            self.console.append(text)
            if params.get("type") in ("error", "assert"):
                self.problems.append("console error: " + text)
        elif method == "Runtime.exceptionThrown":
            d = params.get("exceptionDetails", {})
            self.problems.append("uncaught exception: " + d.get("exception", {}).get("description", d.get("text", "")))
        elif method == "Log.entryAdded" and params.get("entry", {}).get("level") == "error" and \
                not (self.offline and "ERR_CONNECTION_REFUSED" in params["entry"].get("text", "")):
            self.problems.append("browser error: " + params["entry"].get("text", "") + " " +
                                 params["entry"].get("url", ""))
        elif method:
            self.events.append(message)

    def call(self, method, **params):
        self.next_id += 1
        mine = self.next_id
        self.ws.send(json.dumps({"id": mine, "method": method, "params": params}))
        while True:
            message = json.loads(self.ws.recv())
            if message.get("id") == mine:
                if "error" in message:
                    navigated = "navigated or closed" in message["error"].get("message", "")
                    raise (Navigated if navigated else Failure)(f"{method}: {message['error']}")
                return message.get("result", {})
            self._note(message)

    def pump(self, seconds):
        """Takes the browser's events for a while (the page runs meanwhile)."""
        end = time.time() + seconds
        while time.time() < end:
            self.ws.settimeout(max(0.01, end - time.time()))
            try:
                self._note(json.loads(self.ws.recv()))
            except websocket.WebSocketTimeoutException:
                pass
        self.ws.settimeout(60)

    def eval(self, expression):
        r = self.call("Runtime.evaluate", expression=expression, returnByValue=True, awaitPromise=True)
        if "exceptionDetails" in r:
            d = r["exceptionDetails"]
            raise Failure(f"{expression}: {d.get('exception', {}).get('description', d.get('text'))}")
        return r["result"].get("value")

    def state(self):
        try:
            return self.eval("typeof Module !== 'undefined' && Module.zelvoraState ? Module.zelvoraState() : {}") or {}
        except Navigated:  # asked while a reload replaced the page: no state yet
            return {}

    def wait_for(self, what, test, seconds):
        end = time.time() + seconds
        while time.time() < end:
            s = self.state()
            if test(s):
                return s
            self.pump(0.05)
        raise Failure(f"waited {seconds} s for {what}; the page's state: {self.state()}")

    def touch(self, kind, points):
        self.call("Input.dispatchTouchEvent", type=kind,
                  touchPoints=[{"x": x, "y": y, "id": i, "radiusX": 1, "radiusY": 1, "force": 1}
                               for i, (x, y) in points])

    def widget(self, name):
        """Where the active widget `name` is and what it shows, or None (also while the page loads)."""
        try:
            return self.eval(f"typeof Module !== 'undefined' && Module.zelvoraWidget ? "
                             f"Module.zelvoraWidget({json.dumps(name)}) : null")
        except Navigated:
            return None

    def tap(self, name):
        """A finger's tap in the middle of the widget `name`."""
        r = self.widget(name)
        if not r:
            raise Failure(f"no widget {name} on the page; the page's state: {self.state()}")
        at = (r["x"] + r["width"] / 2, r["y"] + r["height"] / 2)
        self.touch("touchStart", [(0, at)])
        self.frames(2)
        self.touch("touchEnd", [])
        self.frames(2)
        # A phone's page goes full screen at its first tap. Full screen ends DevTools' phone
        # emulation, so the test leaves it and puts the phone back.
        if self.eval("!!document.fullscreenElement"):
            self.full_screens += 1
            self.eval("document.exitFullscreen()")
            self.pump(0.1)
            self.emulate_phone()

    def insert_text(self, text):
        """What a phone's keyboard sends: text committed into the element that has the focus."""
        self.call("Input.insertText", text=text)
        self.frames(2)

    def press_enter(self):
        """The keyboard's Enter (a phone keyboard's Go) in the element that has the focus."""
        key = {"key": "Enter", "code": "Enter", "windowsVirtualKeyCode": 13, "nativeVirtualKeyCode": 13}
        self.call("Input.dispatchKeyEvent", type="keyDown", text="\r", **key)
        self.call("Input.dispatchKeyEvent", type="keyUp", **key)
        self.frames(2)

    def logged(self, line):
        """Whether the game's log (echoed to the console) said `line`."""
        return any(text.strip().endswith(line) for text in self.console)

    def focused_box(self):
        """The page's element that has the focus: its tag and how it asks to be typed in."""
        return self.eval("""(() => { const e = document.activeElement;
            return {tag: e.tagName, type: e.type, autocomplete: e.getAttribute('autocomplete'),
                    inputmode: e.getAttribute('inputmode'), enterkeyhint: e.getAttribute('enterkeyhint'),
                    value: e.value}; })()""")

    def type_into(self, field, text):
        """Types into the game's field `field` as a phone does: a tap on it, then the keyboard's
        text. Answers the page's text box that took it."""
        self.tap(field)
        box = self.focused_box()
        check(box["tag"] == "INPUT", f"a tap on {field} gave the focus to a {box['tag']}, not a text box")
        self.insert_text(text)
        shown = (self.widget(field) or {}).get("text")
        check(shown == text, f"typed {text!r} into {field}; the field holds {shown!r}")
        return box

    def frames(self, count):
        """Waits until the game has stepped `count` more frames."""
        start = self.state().get("frames", 0)
        self.wait_for(f"{count} frames", lambda s: s.get("frames", 0) >= start + count, 10)

    def screenshot(self, path, scale=1.0, size=(WIDTH, HEIGHT)):
        """The page at its device pixels, or scaled (1/3: its CSS pixels)."""
        params = {"format": "png"}
        if scale != 1.0:
            params["clip"] = {"x": 0, "y": 0, "width": size[0], "height": size[1], "scale": scale}
        data = self.call("Page.captureScreenshot", **params)["data"]
        with open(path, "wb") as f:
            f.write(base64.b64decode(data))


def start_server(server, page, data, port=0):
    p = subprocess.Popen([server, "--web", page, "--port", str(port), "--db", os.path.join(data, "backend.db")],
                         stdout=subprocess.PIPE, text=True)
    line = p.stdout.readline()
    if not line.startswith("port "):
        p.kill()
        raise Failure(f"zelvora-server did not start: {line!r}")
    return p, int(line.split()[1])


def check(condition, message):
    if not condition:
        raise Failure(message)


def overlaps(a, b):
    return a["x"] < b["x"] + b["width"] and b["x"] < a["x"] + a["width"] and \
        a["y"] < b["y"] + b["height"] and b["y"] < a["y"] + a["height"]


FINGER = 44  # the smallest touch area, CSS pixels a side

# Every control a finger can work now on the object `under`, measured in the page: a 44 x 44
# square holding the middle of its drawing (centred where it can be), all of whose points a tap
# gives to it.
TOUCH_AREA_FAULTS = """((under) => {
    const finger = %d, W = innerWidth, H = innerHeight, faults = [];
    const name = allocateUTF8(under);
    const controls = JSON.parse(UTF8ToString(Module._zelvora_controls(name)));
    _free(name);
    const stray = (c, x0, y0) => {
        for (let i = 0; i <= 8; ++i)
            for (let j = 0; j <= 8; ++j) {
                const x = x0 + 0.5 + (finger - 1) * i / 8, y = y0 + 0.5 + (finger - 1) * j / 8;
                if (Module._zelvora_control_at(x, y) !== c.id) return [x, y];
            }
        return null;
    };
    for (const c of controls) {
        const mx = c.x + c.width / 2, my = c.y + c.height / 2;
        const at = (dx, dy) => [Math.min(Math.max(mx - finger / 2 + dx, 0), W - finger),
                                Math.min(Math.max(my - finger / 2 + dy, 0), H - finger)];
        const first = stray(c, ...at(0, 0));
        if (!first) continue;
        let found = false;
        for (let dy = -finger / 2 + 1; dy <= finger / 2 - 1 && !found; dy += 2)
            for (let dx = -finger / 2 + 1; dx <= finger / 2 - 1 && !found; dx += 2)
                found = !stray(c, ...at(dx, dy));
        if (!found) faults.push(c.name + ' (' + c.width + ' x ' + c.height + '): a tap at ' +
                                first.map(Math.round).join(', ') + ' misses it');
    }
    return {count: controls.length, faults: faults};
})""" % FINGER


def check_touch_areas(b, where, under):
    """Every control on the object `under` takes a finger anywhere in 44 x 44 CSS pixels."""
    found = b.eval(TOUCH_AREA_FAULTS + f"({json.dumps(under)})")
    check(found["count"] > 0, f"no controls to measure on {where}")
    check(not found["faults"], f"controls smaller than a finger on {where}:\n  " + "\n  ".join(found["faults"]))
    return found["count"]


def drag_checks(b):
    """One finger steers one to one; a second one does not steer."""
    # The aircraft waits for the level's start; a drag from the middle of the lower half.
    s = b.wait_for("the aircraft", lambda s: s.get("scene") == "Level" and s.get("x") is not None, 20)
    b.frames(30)
    x, y = 180.0, 480.0
    b.touch("touchStart", [(0, (x, y))])
    b.frames(3)
    before = b.state()
    # 48 CSS pixels right and 32 up, in steps of 4 and one per frame or so.
    for _ in range(12):
        x += 4
        y -= 8 / 3
        b.touch("touchMove", [(0, (x, y))])
        b.pump(0.02)
    b.frames(3)
    after = b.state()
    dx, dy = after["x"] - before["x"], after["y"] - before["y"]
    want = (48 * UNITS_PER_PIXEL, 32 * UNITS_PER_PIXEL)
    check(abs(dx - want[0]) < 1e-3 and abs(dy - want[1]) < 1e-3,
          f"the aircraft moved ({dx:.5f}, {dy:.5f}) world units for a finger drag of ({want[0]:.5f}, {want[1]:.5f})")
    # A second finger down, dragged far, while the first one stays still: no steering.
    b.touch("touchStart", [(0, (x, y)), (1, (80.0, 200.0))])
    b.frames(2)
    held = b.state()
    for i in range(1, 11):
        b.touch("touchMove", [(0, (x, y)), (1, (80.0 + 8 * i, 200.0 + 10 * i))])
        b.pump(0.02)
    b.frames(3)
    still = b.state()
    check(abs(still["x"] - held["x"]) < 1e-6 and abs(still["y"] - held["y"]) < 1e-6,
          f"a second finger steered the aircraft from ({held['x']}, {held['y']}) to ({still['x']}, {still['y']})")
    b.touch("touchEnd", [(0, (x, y))])
    b.touch("touchEnd", [])
    return dx, dy


def elsewhere_shown(b):
    return b.eval("getComputedStyle(document.getElementById('elsewhere')).display") != "none"


def two_tab_checks(b, url):
    """A second tab takes the game over: the first one stops and says so, and nothing it keeps
    doing (hidden, shown again) writes over what the second one saved; PLAY HERE takes it back."""
    other = b.another_tab(url)
    try:
        other.wait_for("the menu in a second tab", lambda s: s.get("scene") == "Main Menu", 60)
        b.wait_for("the first tab to hand over", lambda s: "scene" not in s and elsewhere_shown(b), 20)
        other.wait_for("FREE COINS", lambda s: other.widget("RewardedAd"), 20)
        before = other.state()["storeCoins"]
        other.tap("RewardedAd")
        granted = other.wait_for("the free coins", lambda s: s["storeCoins"] > before and s["persisted"], 20)
        # The first tab shown and hidden again: a tab that played would copy its own store now.
        b.bring_to_front()
        other.bring_to_front()
        again = other.reload("the second tab's menu after a reload")
        check(again["storeCoins"] == granted["storeCoins"],
              f"the first tab wrote over the second one's coins: {granted['storeCoins']} granted, "
              f"{again['storeCoins']} after a reload")
        b.bring_to_front()
        check(elsewhere_shown(b) and "scene" not in b.state(), "the first tab plays again by itself")
        button = b.eval("(() => { const r = document.querySelector('#elsewhere button').getBoundingClientRect();"
                        " return [r.x + r.width / 2, r.y + r.height / 2]; })()")
        b.touch("touchStart", [(0, button)])
        b.touch("touchEnd", [])
        # The stopped page has no scene: a menu is the reloaded page's.
        back = b.wait_for("PLAY HERE to take the game back", lambda s: s.get("scene") == "Main Menu", 60)
        check(back["storeCoins"] == granted["storeCoins"], f"PLAY HERE came back with {back['storeCoins']} coins, "
              f"not the second tab's {granted['storeCoins']}")
        other.wait_for("the second tab to hand over", lambda s: "scene" not in s and elsewhere_shown(other), 20)
        b.problems += other.problems
    finally:
        other.close_tab()
    print(f"page test: a second tab took the game over and kept its {granted['storeCoins']} coins; "
          "PLAY HERE took it back")


def context_loss_checks(b):
    """The canvas's WebGL context taken away (as a phone's GPU reset does) stops the game and says
    so; given back, the page starts again with the progress it had."""
    kept = b.state()
    b.eval("(window.zvLoseContext = Module.canvas.getContext('webgl').getExtension('WEBGL_lose_context'))"
           ".loseContext()")
    b.wait_for("the game to stop with the context lost", lambda s: "scene" not in s and s.get("persisted"), 10)
    said = b.eval("document.getElementById('notice').hidden ? '' : document.getElementById('notice').textContent")
    check("screen was lost" in said, f"with the context lost the page says {said!r}")
    b.eval("window.zvLoseContext.restoreContext()")
    back = b.wait_for("the page to start again", lambda s: s.get("scene") == "Main Menu", 60)
    b.frames(10)
    check(back["storeCoins"] == kept["storeCoins"],
          f"the page came back with {back['storeCoins']} coins; it had {kept['storeCoins']}")
    print(f"page test: the WebGL context lost stopped the game and said {said!r}; given back, the page started "
          f"again with its {back['storeCoins']} coins")


def failed_load_checks(b, url):
    """A first visit whose game file does not arrive says so and offers RELOAD, which, with the
    network back, loads the game."""
    tab = b.another_tab(url, blocked=["*/zelvora.wasm"])
    try:
        loading = "document.getElementById('loading') && document.getElementById('loading').className"
        tab.wait_for("the page to say it could not load", lambda s: tab.eval(loading) == "failed", 30)
        said = tab.eval("document.querySelector('#loading span').textContent")
        check("could not load" in said, f"a page whose game did not arrive says {said!r}")
        tab.call("Network.setBlockedURLs", urls=[])
        button = tab.eval("(() => { const r = document.querySelector('#loading button').getBoundingClientRect();"
                          " return [r.x + r.width / 2, r.y + r.height / 2]; })()")
        tab.touch("touchStart", [(0, button)])
        tab.touch("touchEnd", [])
        tab.wait_for("RELOAD to load the game", lambda s: s.get("scene") == "Main Menu", 60)
    finally:
        tab.close_tab()
    b.bring_to_front()
    print(f"page test: a first visit whose game did not arrive said {said!r}; RELOAD loaded it")


def post(url, path, body, ticket=None):
    request = urllib.request.Request(url.rstrip("/") + path, data=json.dumps(dict(body, TitleId="ZELVO")).encode(),
                                     headers={"Content-Type": "application/json"})
    if ticket:
        request.add_header("Authorization", "Bearer " + ticket)
    with urllib.request.urlopen(request, timeout=30) as answer:
        return json.loads(answer.read())


def verified_run(bin_dir, url, work):
    """A run the native game records against the page's service (a login fills its key stock,
    PLAY takes a key), submitted under its key and verified by the service: its score."""
    folder = os.path.join(work, "seeded")
    script = os.path.join(work, "seeded.jsonl")
    with open(script, "w") as f:
        f.write('{"at":3,"do":"press","object":"PlayGame"}\n')
    run = os.path.join(work, "seeded.zvr")
    played = subprocess.run([os.path.join(bin_dir, "zelvora"), "--headless", "--scene", "Main Menu", "--autoplay",
                             "--seconds", "30", "--script", script, "--data-dir", folder, "--record-run", run,
                             "--backend", url.rstrip("/")], capture_output=True, text=True, timeout=120,
                            env=dict(os.environ, SDL_VIDEODRIVER="dummy", SDL_AUDIODRIVER="dummy"))
    check(played.returncode == 0, f"the native run failed: {played.stderr.strip()}")
    score = json.loads(played.stdout.splitlines()[0])["score"]
    with open(os.path.join(folder, "device-id")) as f:
        ticket = post(url, "/v1/login/custom-id", {"CustomId": f.read().strip()})["SessionTicket"]
    post(url, "/v1/profile/display-name", {"DisplayName": "Seeded"}, ticket)
    with open(os.path.join(folder, "run-keys")) as f:
        key = next(line.split()[0] for line in f if line.split()[3] == "taken")
    with open(run, "rb") as f:
        queued = post(url, "/v1/runs/submit", {"Score": score, "RunKey": key,
                                                 "Recording": base64.b64encode(f.read()).decode()}, ticket)
    end = time.time() + 60
    while time.time() < end:
        status = post(url, "/v1/runs/status", {"RunId": queued["RunId"]}, ticket)
        if status["Status"] != "Queued":
            break
        time.sleep(0.1)
    check(status["Status"] == "Verified", f"the seeded run was not verified: {status}")
    return score


def watch_checks(b, bin_dir, url, work):
    """WATCH by touch: the board's first row plays in the page's replay view to its score."""
    score = verified_run(bin_dir, url, work)
    b.tap("LeaderboardButton")
    b.wait_for("the board's rows", lambda s: b.widget("WatchButton"), 20)
    b.tap("WatchButton")
    b.wait_for("the replay view", lambda s: s.get("replay") == "playing", 20)
    # The buttons along the bottom of the game screen: END, PAUSE, FAST (thirds of its width).
    def bottom(third):
        b.touch("touchStart", [(0, (WIDTH * (third + 0.5) / 3, HEIGHT - 20))])
        b.frames(2)
        b.touch("touchEnd", [])
        b.frames(2)
    bottom(1)
    paused = b.wait_for("the replay to pause", lambda s: s.get("replay") == "paused", 10)
    b.frames(20)
    check(b.state()["frames"] > paused["frames"] and b.state()["gameSeconds"] == paused["gameSeconds"],
          "PAUSE did not hold the replay")
    bottom(1)
    bottom(2)
    over = b.wait_for("the replay to end", lambda s: s.get("replay") == "over", 90)
    check(over["score"] == score, f"the watched run ended on {over['score']}, its board row says {score}")
    bottom(0)
    back = b.wait_for("the board again", lambda s: s.get("scene") == "Main Menu" and "replay" not in s, 20)
    b.wait_for("the board's rows again", lambda s: b.widget("WatchButton"), 20)
    print(f"page test: WATCH played the board's run by touch to its verified score {score}, paused, fast, "
          f"ended, and the board came back ({back['scene']})")


def percentile(values, p):
    values = sorted(values)
    return values[min(len(values) - 1, int(round(p / 100 * (len(values) - 1))))]


def busy_level(b, seconds):
    """Frame times of a level played with a finger swinging left and right."""
    b.eval("""(() => { window.zvFrames = []; let last = performance.now();
        const tick = (t) => { window.zvFrames.push(t - last); last = t; requestAnimationFrame(tick); };
        requestAnimationFrame(tick); })()""")
    at_start = b.state()
    b.touch("touchStart", [(0, (180.0, 480.0))])
    end = time.time() + seconds
    x, step = 180.0, 6.0
    work = []  # the game's own part of a frame (input, step, drawing calls), sampled
    while time.time() < end:
        x += step
        if x < 90 or x > 270:
            step = -step
        b.touch("touchMove", [(0, (x, 480.0))])
        b.pump(0.05)
        s = b.state()
        work.append(s.get("frameWorkMs", 0))
        if s.get("scene") != "Level":
            break
    b.touch("touchEnd", [])
    times = b.eval("window.zvFrames.slice(5)")
    at_end = b.state()
    return {"frames": len(times), "seconds": sum(times) / 1000, "medianMs": percentile(times, 50),
            "p99Ms": percentile(times, 99), "workMedianMs": percentile(work, 50), "workP99Ms": percentile(work, 99),
            "storeWrites": at_end.get("storeWrites", 0) - at_start.get("storeWrites", 0),
            "indexedDbCopies": at_end.get("copies", 0) - at_start.get("copies", 0)}


def transfer_size(b):
    entries = b.eval("""performance.getEntriesByType('navigation').concat(performance.getEntriesByType('resource'))
        .map(e => ({name: e.name, transfer: e.transferSize, body: e.decodedBodySize}))""")
    return {"transferBytes": sum(e["transfer"] for e in entries), "decodedBytes": sum(e["body"] for e in entries),
            "files": entries}


def run(args):
    work = tempfile.mkdtemp(prefix="zelvora-page-test-")
    os.makedirs(args.out, exist_ok=True)
    server = browser = None
    try:
        # The page is served from a copy, so that a later build of it can be made in place.
        page = os.path.join(work, "page")
        shutil.copytree(args.page, page)
        server, port = start_server(args.server, page, work)
        url = f"http://127.0.0.1:{port}/"
        browser = b = Browser(os.path.join(work, "profile"))
        b.call("Browser.grantPermissions", permissions=["wakeLockScreen"], origin=url.rstrip("/"))
        b.emulate_phone()
        started = time.time()
        b.call("Page.navigate", url=url)
        menu = b.wait_for("the menu", lambda s: s.get("scene") == "Main Menu", 60)
        first_frame_ms = b.eval("Module.zelvoraFirstFrameMs")
        first_menu_ms = b.eval("Module.zelvoraFirstMenuFrameMs")
        menu_wall = time.time() - started
        b.frames(30)
        canvas = b.eval("[canvas.width, canvas.height, canvas.clientWidth, canvas.clientHeight]")
        check(canvas == [WIDTH * DPR, HEIGHT * DPR, WIDTH, HEIGHT],
              f"the canvas is {canvas}: not the page's {WIDTH} x {HEIGHT} at pixel ratio {DPR}")
        b.screenshot(os.path.join(args.out, "menu.png"))
        sizes = transfer_size(b)

        # A new player's device login asks for a name; the window leaves PLAY free, and PLAY
        # plays with it up.
        b.wait_for("the name window", lambda s: b.widget("NameInput"), 20)
        b.frames(10)
        window, play = b.widget("NameWindow"), b.widget("PlayGame")
        check(not overlaps(window, play), f"the name window {window} covers PLAY {play}")
        if args.docs:
            b.screenshot(os.path.join(args.docs, "screenshot-web-menu.png"), 1 / DPR)
        # A phone's menu: every control finger-sized, no Quit (a page cannot close its tab) and,
        # without a keyboard, no key bindings; vibration can be switched.
        measured = check_touch_areas(b, "the menu with the name window up", "Main Menu")
        print(f"page test: {measured} controls of the menu take a finger in 44 x 44 CSS px")
        check(not b.widget("ExitGame"), "the menu offers Quit on the page")
        b.tap("PlayGame")
        dx, dy = drag_checks(b)
        check_touch_areas(b, "the level", "Canvas")
        check(b.full_screens >= 1, "the first tap did not take the page full screen")
        # The screen stays on while the level runs, and may dim while it is paused.
        b.wait_for("the wake lock", lambda s: b.eval("Module.zelvoraWakeLockHeld"), 10)
        b.tap("Paused")
        b.wait_for("the wake lock to go at the pause", lambda s: not b.eval("Module.zelvoraWakeLockHeld"), 10)
        b.tap("Resume")
        b.wait_for("the wake lock again", lambda s: b.eval("Module.zelvoraWakeLockHeld"), 10)
        print("page test: full screen at the first tap; the wake lock held in the level, let go at the pause")
        b.screenshot(os.path.join(args.out, "level.png"))
        if args.docs:
            b.screenshot(os.path.join(args.docs, "screenshot-web-level.png"), 1 / DPR)
        print(f"page test: one finger moved the aircraft ({dx:.4f}, {dy:.4f}) units, as far as the finger; "
              "a second finger did not steer")

        # A hidden page pauses the level, as a window losing its focus: the game's clock stops.
        b.eval("""(() => { Object.defineProperty(document, 'hidden', {value: true, configurable: true});
            Object.defineProperty(document, 'visibilityState', {value: 'hidden', configurable: true});
            document.dispatchEvent(new Event('visibilitychange')); })()""")
        b.frames(5)
        paused = b.state()
        b.frames(20)
        check(b.state()["gameSeconds"] == paused["gameSeconds"], "the hidden page did not pause the level")
        b.eval("""(() => { delete document.hidden; delete document.visibilityState;
            document.dispatchEvent(new Event('visibilitychange')); })()""")
        if b.widget("Resume"):
            b.tap("Resume")
        b.wait_for("the level to go on", lambda s: s["gameSeconds"] > paused["gameSeconds"], 10)
        print("page test: a hidden page paused the level")

        figures = {}

        # The run so far, as a SUBMIT would send it, re-played by the game built for this machine
        # (the service's verifier) to the same state hashes.
        recording = os.path.join(work, "page-run.zvr")
        with open(recording, "wb") as f:
            f.write(base64.b64decode(b.eval("Module.zelvoraRecording()")))
        replayer = os.path.join(os.path.dirname(args.server), "zelvora")
        verified = subprocess.run([replayer, "--headless", "--verify-replay", recording], capture_output=True,
                                  text=True, timeout=120,
                                  env=dict(os.environ, SDL_VIDEODRIVER="dummy", SDL_AUDIODRIVER="dummy"))
        check(verified.returncode == 0, f"the page's recording did not verify here: {verified.stderr.strip()}")
        frames = json.loads(verified.stdout.splitlines()[0]).get("frames")
        print(f"page test: the page's recording of {frames} frames re-plays here to the same states")

        # Coins: played until one more is collected, and the tab closed at once, before the
        # store's pace or IndexedDB's timer would have kept it; a new tab still has it.
        before = b.state().get("storeCoins") or 0
        b.touch("touchStart", [(0, (180.0, 480.0))])
        x, step = 180.0, 5.0
        end = time.time() + 90
        while time.time() < end and (b.state().get("storeCoins") or 0) <= before:
            x += step
            if x < 60 or x > 300:
                step = -step
            b.touch("touchMove", [(0, (x, 470.0))])
            b.pump(0.02)
        kept = b.state()
        check((kept.get("storeCoins") or 0) > before, f"no coin was collected in 90 s of play: {kept}")
        b.reopen(url)
        back = b.wait_for("the menu in a new tab", lambda s: s.get("scene") == "Main Menu", 60)
        check((back.get("storeCoins") or 0) >= kept["storeCoins"],
              f"closing the tab lost coins: {kept['storeCoins']} when it closed, {back.get('storeCoins')} after")
        print(f"page test: {back['storeCoins']} coins kept when the tab closed right after the last one")
        two_tab_checks(b, url)

        # The name window opens again at each device login until a name is set. LATER puts it
        # away for this visit; PLAY is there.
        b.wait_for("the name window again", lambda s: b.widget("NameInput"), 20)
        b.tap("NameLaterButton")
        b.wait_for("LATER to close the name window", lambda s: not b.widget("NameInput"), 10)
        check(b.widget("PlayGame"), "no PLAY after LATER")
        b.tap("Settings")
        b.wait_for("the settings panel", lambda s: b.widget("MoreSettings"), 10)
        b.frames(20)
        measured = check_touch_areas(b, "the settings panel", "VolumePanel")
        check(not b.widget("exitgame"), "the settings offer QUIT on the page")
        b.tap("MoreSettings")
        b.wait_for("the settings page", lambda s: b.widget("ClosePlayerSettings"), 10)
        measured += check_touch_areas(b, "the settings page", "PlayerSettingsPanel")
        check(not b.widget("KeyBindings"), "a phone without a keyboard is offered key bindings")
        check((b.widget("VibrationSwitch") or {}).get("text") == "ON", "vibration is not on for a phone")
        b.tap("ClosePlayerSettings")
        b.tap("ClosePanels")
        b.wait_for("PLAY again", lambda s: b.widget("PlayGame"), 10)
        print(f"page test: {measured} controls of the settings take a finger in 44 x 44 CSS px; "
              "no Quit, no key bindings")
        # Typed as a phone types: the tap brings the page's own text box over the field, and the
        # keyboard's text comes by Input.insertText; Enter (Go) presses OK.
        b.reload("the menu after another reload")
        b.wait_for("the name window once more", lambda s: b.widget("NameInput"), 20)
        b.frames(10)
        box = b.type_into("NameInput", "Pilot")
        check(box["autocomplete"] == "nickname" and box["type"] == "text" and box["enterkeyhint"] == "go",
              f"the name's text box is {box}")
        if args.docs:
            b.screenshot(os.path.join(args.docs, "screenshot-web-name.png"), 1 / DPR)
        b.press_enter()
        b.wait_for("the service to take the name", lambda s: b.logged("Updated Display Name"), 20)
        b.wait_for("the name window to close", lambda s: not b.widget("NameInput"), 10)
        b.wait_for("the text box to go", lambda s: b.eval("!document.querySelector('.zelvora-entry')"), 10)
        print("page test: the name typed on the touch path reached the service (Updated Display Name)")

        # An e-mail account, typed the same way: REGISTER by a tap, then LOG IN by Enter in the
        # password's box. Both boxes are one form, as a password manager wants them.
        b.tap("LeaderboardButton")
        b.wait_for("the leaderboard", lambda s: b.widget("AccountButton"), 20)
        b.tap("AccountButton")
        b.wait_for("the account window", lambda s: b.widget("EmailInput"), 10)
        email = b.type_into("EmailInput", "pilot@zelvora.example")
        check((email["type"], email["autocomplete"], email["inputmode"]) == ("email", "username", "email"),
              f"the e-mail's text box is {email}")
        password = b.type_into("PasswordInput", "runway42")
        check((password["type"], password["autocomplete"]) == ("password", "current-password"),
              f"the password's text box is {password}")
        check(b.eval("document.querySelectorAll('.zelvora-entry input').length") == 2,
              "the e-mail and the password are not one form")
        b.tap("RegisterButton")
        b.wait_for("the registration", lambda s: (b.widget("MessageText") or {}).get("text") ==
                   "Registered & Logged in Successfully", 20)
        b.tap("PasswordInput")
        b.press_enter()
        b.wait_for("the e-mail login", lambda s: b.logged("Successful Login"), 20)
        check((b.widget("MessageText") or {}).get("text") == "Logged in Success", "LOG IN did not say so")
        b.tap("AccountCrossButton")
        b.tap("LeaderboardBackArrowButton")
        print("page test: an e-mail account registered and logged in, typed on the touch path")

        # The service stopped: the page starts from its service worker, says it is offline, and
        # the leaderboard answers the first tap.
        b.wait_for("the service worker", lambda s: b.eval("!!navigator.serviceWorker.controller"), 20)
        server.terminate()
        server.wait(10)
        server = None
        b.offline = True
        b.console.clear()
        started = time.time()
        b.reload("the menu from the service worker")
        worker_figures = {"firstFrameMs": b.eval("Module.zelvoraFirstFrameMs"),
                          "firstMenuFrameMs": b.eval("Module.zelvoraFirstMenuFrameMs"),
                          "menuSeconds": time.time() - started, **transfer_size(b)}
        b.wait_for("the offline notice", lambda s: b.widget("OfflineNotice"), 20)
        if args.docs:
            b.screenshot(os.path.join(args.docs, "screenshot-web-offline.png"), 1 / DPR)
        b.tap("LeaderboardButton")
        b.wait_for("the leaderboard's answer", lambda s: b.widget("NetworkErrorPanel"), 2)
        failed = [line for line in b.console if "failed:" in line]
        check(failed and not any("Not Found" in line for line in failed),
              "with the service stopped, the failed requests say:\n  " + "\n  ".join(failed))
        print("page test: with the service stopped the page started from its service worker, said it is offline, "
              "and the leaderboard answered the first tap")

        # A new build of the page, served when the service comes back (on the same address):
        # online play resumes by itself, and the next start takes the new build.
        with open(os.path.join(page, "index.html")) as f:
            html = f.read()
        with open(os.path.join(page, "index.html"), "w") as f:
            f.write(html.replace("<title>", '<meta name="zelvora-test-build" content="2"><title>', 1))
        source = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "app", "web")
        subprocess.run(["cmake", f"-DPAGE={page}", f"-DTEMPLATE={os.path.join(source, 'service_worker.js')}",
                        "-P", os.path.join(source, "stamp_page.cmake")], check=True, capture_output=True)
        server, _ = start_server(args.server, page, work, port)
        b.offline = False
        b.wait_for("online play to resume", lambda s: b.logged("Login Successfull") and not b.widget("OfflineNotice"),
                   20)
        b.reload("the menu at the first start after the new build")
        check(b.eval("document.querySelector('meta[name=zelvora-test-build]') !== null"),
              "the first start after a new build is still the old one")
        print("page test: online play resumed when the service came back; the next start ran the new build")

        # Turned to landscape, the canvas re-fits the page and the game screen is letterboxed.
        b.emulate_phone((HEIGHT, WIDTH))
        b.frames(10)
        canvas = b.eval("[canvas.width, canvas.height]")
        play = b.widget("PlayGame")
        check(canvas == [HEIGHT * DPR, WIDTH * DPR] and play and abs(play["x"] + play["width"] / 2 - HEIGHT / 2) < 1,
              f"turned to landscape, the canvas is {canvas} and PLAY is at {play}")
        check(b.eval("getComputedStyle(document.getElementById('turn')).display") == "flex",
              "turned to landscape, the page does not ask to turn the phone upright")
        if args.docs:
            b.screenshot(os.path.join(args.docs, "screenshot-web-landscape.png"), 1 / DPR, (HEIGHT, WIDTH))
        b.emulate_phone((WIDTH, HEIGHT))
        b.frames(10)
        check(b.eval("[canvas.width, canvas.height]") == [WIDTH * DPR, HEIGHT * DPR], "turned back, the canvas did not re-fit")
        check(b.eval("getComputedStyle(document.getElementById('turn')).display") == "none",
              "turned back upright, the notice to turn the phone stays")
        print("page test: the canvas re-fits a turned phone, which is asked to turn upright")
        context_loss_checks(b)
        watch_checks(b, os.path.dirname(args.server), url, work)
        failed_load_checks(b, url)
        if args.busy:
            # A level of its own for the frame times and the page's store writes and copies.
            b.tap("LeaderboardBackArrowButton")
            b.tap("PlayGame")
            b.wait_for("a level", lambda s: s.get("scene") == "Level" and s.get("x") is not None, 30)
            figures["busyLevel"] = busy_level(b, args.busy)
        b.pump(0.5)
        figures.update({"firstFrameMs": first_frame_ms, "firstMenuFrameMs": first_menu_ms, "menuSeconds": menu_wall,
                        "transferBytes": sizes["transferBytes"], "decodedBytes": sizes["decodedBytes"],
                        "fromServiceWorker": {k: v for k, v in worker_figures.items() if k != "files"}})
        with open(os.path.join(args.out, "figures.json"), "w") as f:
            json.dump(dict(figures, files=sizes["files"], serviceWorkerFiles=worker_figures["files"]), f, indent=1)
        print("page test: " + json.dumps(figures))
        check(not b.problems, "the page reported:\n  " + "\n  ".join(b.problems))
        return 0
    except Failure as failure:
        if browser:
            try:
                browser.screenshot(os.path.join(args.out, "failure.png"))
            except Exception:  # the failure itself is what the test reports
                pass
            if browser.problems:
                print("the page reported:\n  " + "\n  ".join(browser.problems), file=sys.stderr)
        print(f"page test: FAILED: {failure}", file=sys.stderr)
        return 1
    finally:
        if browser:
            browser.close()
        if server:
            server.terminate()
            server.wait(10)
        shutil.rmtree(work, ignore_errors=True)


def main():
    p = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    p.add_argument("--server", help="the zelvora-server to serve the page with")
    p.add_argument("--page", help="the page's folder (build-web/page)")
    p.add_argument("--out", required=True, help="where the screenshots and figures go")
    p.add_argument("--docs", help="also write phone-size screenshots of the menu and the level here")
    p.add_argument("--busy", type=float, default=0, help="also time this many seconds of a level")
    args = p.parse_args()
    if not (args.server and args.page):
        p.error("--server and --page")
    return run(args)


if __name__ == "__main__":
    sys.exit(main())
