#!/usr/bin/env python3
"""The sandbox at scale: quilvo-sim's resident memory after many requests and
many console state fetches, how soon each server answers while many clients
idle or stall, how soon the console page in headless chromium
shows the newest rows and a filter's result, how the page holds under bursts
(its longest frame and how far it falls behind), and what a sub-account
create costs with none and with many already kept.

Usage: console_scale.py QUILVO_SIM [--requests N] [--fetches N] [--keep N]
                        [--threads N] [--stalled N] [--bursts R,R] [--subaccounts N]
                        [--no-browser]

Prints one line per figure; exits 1 when a request failed. Needs only Python's
standard library (and Debian's chromium for the page figures)."""
import argparse
import base64
import hashlib
import http.client
import json
import os
import re
import resource
import shutil
import socket
import subprocess
import sys
import tempfile
import threading
import time

SID = "ACBENCH"
TOKEN = "bench-token"
APP = "SIMDEMOAPP000000000000000000001"
SMS_BODY = ("<?xml version='1.0' encoding='utf-8'?><TemplateSMS><to>13800000000</to>"
            "<templateId>1</templateId><appId>" + APP + "</appId><datas><data>123456</data>"
            "</datas></TemplateSMS>")


def rss_kib(pid):
    with open("/proc/%d/status" % pid) as status:
        for line in status:
            if line.startswith("VmRSS:"):
                return int(line.split()[1])
    return -1


def start_sim(binary, keep, state=None):
    args = [binary, "--plain", "--port", "0", "--console", "--console-port", "0",
            "--account", SID + ":" + TOKEN]
    if keep:
        args += ["--keep", str(keep)]
    if state:
        args += ["--state", state]
    sim = subprocess.Popen(args, stdout=subprocess.PIPE, stderr=subprocess.STDOUT,
                           stdin=subprocess.DEVNULL, text=True)
    text = ""
    deadline = time.monotonic() + 30
    while time.monotonic() < deadline and "Stop with Ctrl-C" not in text:
        line = sim.stdout.readline()
        if not line:
            break
        text += line
    port = re.search(r"init\(server, port\): \"http://127.0.0.1\", (\d+)", text)
    console = re.search(r"console: +http://127.0.0.1:(\d+)/", text)
    if not port or not console:
        sim.kill()
        sys.exit("quilvo-sim did not start:\n" + text)
    # Its request lines are not read; they go nowhere so it never blocks on them.
    threading.Thread(target=lambda: shutil.copyfileobj(sim.stdout, open(os.devnull, "w")),
                     daemon=True).start()
    return sim, int(port.group(1)), int(console.group(1))


def signed(token):
    stamp = time.strftime("%Y%m%d%H%M%S")
    sig = hashlib.md5((SID + token + stamp).encode()).hexdigest().upper()
    auth = base64.b64encode((SID + ":" + stamp).encode()).decode()
    return sig, {"Authorization": auth, "Accept": "application/xml",
                 "Content-Type": "application/xml;charset=utf-8"}


def send_share(port, count, failures):
    """A tenth with a wrong token (111104), a fifth template SMS, the rest account queries."""
    conn = http.client.HTTPConnection("127.0.0.1", port, timeout=30)
    for i in range(count):
        wrong = i % 10 == 9
        sig, headers = signed("wrong" if wrong else TOKEN)
        base = "/2013-12-26/Accounts/%s/" % SID
        try:
            if i % 5 == 1:
                conn.request("POST", base + "SMS/TemplateSMS?sig=" + sig, SMS_BODY, headers)
            else:
                conn.request("GET", base + "AccountInfo?sig=" + sig, headers=headers)
            reply = conn.getresponse()
            reply.read()
            if reply.status != 200:
                failures.append(reply.status)
        except (OSError, http.client.HTTPException) as e:
            failures.append(str(e))
            conn.close()
            conn = http.client.HTTPConnection("127.0.0.1", port, timeout=30)
    conn.close()


def send_paced(port, total, rate, threads):
    """`total` account queries at `rate` a second in all, a tenth refused."""
    started = time.monotonic()

    def share(first):
        conn = http.client.HTTPConnection("127.0.0.1", port, timeout=30)
        for i in range(first, total, threads):
            wait = started + i / rate - time.monotonic()
            if wait > 0:
                time.sleep(wait)
            sig, headers = signed("wrong" if i % 10 == 9 else TOKEN)
            conn.request("GET", "/2013-12-26/Accounts/%s/AccountInfo?sig=%s" % (SID, sig),
                         headers=headers)
            conn.getresponse().read()
        conn.close()

    workers = [threading.Thread(target=share, args=(n,)) for n in range(threads)]
    for w in workers:
        w.start()
    for w in workers:
        w.join()
    return time.monotonic() - started


def newest_request_id(console_port):
    conn = http.client.HTTPConnection("127.0.0.1", console_port, timeout=30)
    conn.request("GET", "/api/state?list=requests&limit=1")
    doc = json.loads(conn.getresponse().read())
    conn.close()
    return doc["requests"][0]["id"] if doc["requests"] else -1


def burst_figures(browser, session, port, console_port, rates, threads):
    """The page's own measurements (window.consoleStats) while requests arrive at each rate."""
    for rate in rates:
        browser.evaluate(session, "consoleStats.reset()")
        seconds = send_paced(port, rate * 3, rate, threads)
        newest = newest_request_id(console_port)
        deadline = time.monotonic() + 60
        while time.monotonic() < deadline:
            shown = browser.evaluate(session, "document.querySelector('#requests tbody tr')"
                                     "?.dataset.id")
            if shown == str(newest):
                break
            time.sleep(0.05)
        figures = browser.evaluate(session, "({frame: consoleStats.longestFrameMs, lag: "
                                   "consoleStats.worstLagMs, stream: consoleStats.worstArrivalMs})")
        print("page: burst of %d at %d/s (sent in %.1f s): longest frame %.0f ms, at most "
              "%.0f ms behind (the stream %.0f ms)" %
              (rate * 3, rate, seconds, figures["frame"], figures["lag"], figures["stream"]))


def stalled_figures(port, console_port, count):
    """A request to each server while `count` connections to each idle or stall mid-head."""
    soft, hard = resource.getrlimit(resource.RLIMIT_NOFILE)
    resource.setrlimit(resource.RLIMIT_NOFILE, (hard, hard))
    held = []
    try:
        for target in (port, console_port):
            for i in range(count):
                held.append(socket.create_connection(("127.0.0.1", target)))
                if i % 2:
                    held[-1].send(b"GET / HTTP/1.1\r\nX-Slow: a")
        time.sleep(0.3)
        for name, target, path in (("api", port, "/2013-12-26/Accounts/%s/AccountInfo" % SID),
                                   ("console", console_port, "/api/state?limit=1")):
            started = time.monotonic()
            conn = http.client.HTTPConnection("127.0.0.1", target, timeout=120)
            conn.request("GET", path)
            conn.getresponse().read()
            conn.close()
            print("stalled: %s answered in %.0f ms with %d idle or half-sent connections held" %
                  (name, (time.monotonic() - started) * 1000, count))
    finally:
        for held_socket in held:
            held_socket.close()


def post_sub_account(conn, name):
    sig, headers = signed(TOKEN)
    body = ("<?xml version='1.0' encoding='utf-8'?><SubAccount><appId>" + APP + "</appId>"
            "<friendlyName>" + name + "</friendlyName></SubAccount>")
    conn.request("POST", "/2013-12-26/Accounts/%s/SubAccounts?sig=%s" % (SID, sig), body, headers)
    reply = conn.getresponse().read()
    return b"<statusCode>000000</statusCode>" in reply


def sub_account_figures(binary, existing):
    """400 creates on a state holding `existing` sub-accounts, and the first state page's size."""
    folder = tempfile.mkdtemp(prefix="quilvo-bench-state-")
    state = os.path.join(folder, "state.json")
    kept = [{"appId": APP, "subAccountSid": "%032x" % i, "subToken": "%032x" % i,
             "voipAccount": "%014d" % i, "voipPwd": "%08x" % i,
             "dateCreated": "2016-11-10 05:36:27", "friendlyName": "kept-%d" % i}
            for i in range(existing)]
    with open(state, "w") as out:
        json.dump({"version": 1, "subAccounts": kept, "messages": []}, out)
    sim, port, console_port = start_sim(binary, 0, state)
    try:
        conn = http.client.HTTPConnection("127.0.0.1", port, timeout=30)
        started = time.monotonic()
        created = sum(post_sub_account(conn, "new-%d" % i) for i in range(400))
        seconds = time.monotonic() - started
        conn.close()
        console = http.client.HTTPConnection("127.0.0.1", console_port, timeout=60)
        console.request("GET", "/api/state")
        size = len(console.getresponse().read())
        console.close()
        print("sub-accounts: %d created in %.2f s (%.2f ms each) with %d kept; /api/state %d "
              "bytes" % (created, seconds, seconds * 1000 / 400, existing, size))
    finally:
        sim.terminate()
        sim.wait(timeout=30)
        shutil.rmtree(folder, ignore_errors=True)
    return created == 400


def send_requests(port, total, threads):
    failures = []
    share = total // threads
    workers = [threading.Thread(target=send_share,
                                args=(port, share + (total % threads if n == 0 else 0), failures))
               for n in range(threads)]
    for w in workers:
        w.start()
    for w in workers:
        w.join()
    return failures


def fetch_state(console_port, count):
    conn = http.client.HTTPConnection("127.0.0.1", console_port, timeout=60)
    size = 0
    for _ in range(count):
        conn.request("GET", "/api/state")
        reply = conn.getresponse()
        size = len(reply.read())
        if reply.status != 200:
            sys.exit("state fetch answered %d" % reply.status)
    conn.close()
    return size


class Chromium:
    """Debian's chromium over the DevTools pipe (fds 3 and 4 in the child)."""

    def __init__(self, binary):
        self.profile = tempfile.mkdtemp(prefix="quilvo-bench-chromium-")
        to_browser = os.pipe()
        from_browser = os.pipe()

        def pipes_on_3_and_4():
            r, w = os.dup(to_browser[0]), os.dup(from_browser[1])
            os.dup2(r, 3)
            os.dup2(w, 4)

        args = [binary, "--headless", "--disable-gpu", "--no-first-run",
                "--disable-background-networking", "--disable-component-update",
                "--disable-sync", "--remote-debugging-pipe", "--window-size=1200,1600",
                "--user-data-dir=" + self.profile]
        if os.geteuid() == 0:
            args.append("--no-sandbox")
        args.append("about:blank")
        # Python's own descriptors are close-on-exec; only 3 and 4 go along.
        self.process = subprocess.Popen(args, preexec_fn=pipes_on_3_and_4, close_fds=False,
                                        stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        os.close(to_browser[0])
        os.close(from_browser[1])
        self.out = to_browser[1]
        self.inp = from_browser[0]
        self.buffer = b""
        self.last_id = 0

    def call(self, method, params=None, session=None, timeout=60):
        self.last_id += 1
        message = {"id": self.last_id, "method": method, "params": params or {}}
        if session:
            message["sessionId"] = session
        os.write(self.out, json.dumps(message).encode() + b"\0")
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            while b"\0" not in self.buffer:
                chunk = os.read(self.inp, 1 << 16)
                if not chunk:
                    return {}
                self.buffer += chunk
            text, self.buffer = self.buffer.split(b"\0", 1)
            doc = json.loads(text)
            if doc.get("id") == self.last_id:
                return doc.get("result", {})
        return {}

    def evaluate(self, session, expression):
        result = self.call("Runtime.evaluate", {"expression": expression, "returnByValue": True,
                                                "awaitPromise": True}, session)
        return result.get("result", {}).get("value")

    def open(self, url):
        target = self.call("Target.createTarget", {"url": url})
        attached = self.call("Target.attachToTarget",
                             {"targetId": target["targetId"], "flatten": True})
        return attached["sessionId"]

    def close(self):
        try:
            self.call("Browser.close", timeout=5)
        except OSError:
            pass
        try:
            self.process.wait(timeout=10)
        except subprocess.TimeoutExpired:
            self.process.kill()
        shutil.rmtree(self.profile, ignore_errors=True)


# Resolves with ms from the change to the first frame that shows only rows of the code.
FILTER_TIMING = """new Promise(done => {
  const select = document.getElementById('filter-code');
  const started = performance.now();
  select.value = CODE;
  select.dispatchEvent(new Event('change'));
  const check = () => {
    const rows = [...document.querySelectorAll('#requests tbody tr')];
    if (rows.length && rows.every(r => r.cells[3].textContent.startsWith(CODE))) {
      done(performance.now() - started);
    } else if (performance.now() - started > 30000) {
      done(-1);
    } else {
      requestAnimationFrame(check);
    }
  };
  check();
})"""


def rows_shown_at(browser, session):
    """ms from navigation start to the first look that found request rows."""
    deadline = time.monotonic() + 60
    while time.monotonic() < deadline:
        shown = browser.evaluate(session, "document.querySelectorAll('#requests tbody tr')"
                                 ".length > 0 ? performance.now() : null")
        if shown is not None:
            return shown
        time.sleep(0.01)
    return -1


def page_figures(port, console_port, rates, threads):
    binary = shutil.which("chromium") or shutil.which("chromium-browser")
    if not binary:
        print("page: skipped (no chromium)")
        return
    browser = Chromium(binary)
    try:
        url = "http://127.0.0.1:%d/" % console_port
        session = browser.open(url)
        print("page: newest rows shown %.0f ms after navigation start (a fresh browser)" %
              rows_shown_at(browser, session))
        for _ in range(3):
            browser.call("Page.navigate", {"url": url}, session)
            time.sleep(0.2)  # the old document goes first
            print("page: newest rows shown %.0f ms after navigation start (loaded again)" %
                  rows_shown_at(browser, session))
        rows = browser.evaluate(session, "document.querySelectorAll('#requests tbody tr').length")
        nodes = browser.evaluate(session, "document.getElementsByTagName('*').length")
        print("page: %s request rows, %s elements" % (rows, nodes))
        took = browser.evaluate(session, FILTER_TIMING.replace("CODE", json.dumps("111104")))
        print("page: filter by code 111104 shown in %.0f ms" % took)
        total = browser.evaluate(session, "document.getElementById('requests-count').textContent")
        print("page: " + str(total))
        select = "(() => { const s = document.getElementById('filter-code'); s.value = '';" \
                 " s.dispatchEvent(new Event('change')); return true; })()"
        browser.evaluate(session, select)
        burst_figures(browser, session, port, console_port, rates, threads)
    finally:
        browser.close()


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("sim")
    parser.add_argument("--requests", type=int, default=100000)
    parser.add_argument("--fetches", type=int, default=100)
    parser.add_argument("--keep", type=int, default=0, help="quilvo-sim --keep (default its own)")
    parser.add_argument("--threads", type=int, default=8)
    parser.add_argument("--bursts", default="1000,5000",
                        help="requests a second of each burst the page is measured under")
    parser.add_argument("--subaccounts", type=int, default=100000,
                        help="sub-accounts kept before 400 more are created (also with none)")
    parser.add_argument("--stalled", type=int, default=1000,
                        help="idle or half-sent connections held to each server")
    parser.add_argument("--no-browser", action="store_true")
    args = parser.parse_args()
    rates = [int(r) for r in args.bursts.split(",") if r]

    sim, port, console_port = start_sim(args.sim, args.keep)
    try:
        print("rss: %d KiB at start" % rss_kib(sim.pid))
        started = time.monotonic()
        failures = send_requests(port, args.requests, args.threads)
        seconds = time.monotonic() - started
        print("requests: %d in %.1f s, %d failed" % (args.requests, seconds, len(failures)))
        print("rss: %d KiB after %d requests" % (rss_kib(sim.pid), args.requests))
        stalled_figures(port, console_port, args.stalled)
        size = fetch_state(console_port, args.fetches)
        print("rss: %d KiB after %d state fetches (%d bytes each)" %
              (rss_kib(sim.pid), args.fetches, size))
        if not args.no_browser:
            page_figures(port, console_port, rates, args.threads)
            print("rss: %d KiB after the page" % rss_kib(sim.pid))
    finally:
        sim.terminate()
        sim.wait(timeout=30)
    created = all(sub_account_figures(args.sim, n) for n in sorted({0, args.subaccounts}))
    return 1 if failures or not created else 0


if __name__ == "__main__":
    sys.exit(main())
