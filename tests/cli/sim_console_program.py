#!/usr/bin/env python3
"""quilvo sim and quilvo demo with --console, as a person runs them: the
flags, the printed console address, its JSON state, a fault from a flag
and one set through the console, and a clean stop on SIGTERM.

Usage: sim_console_program.py QUILVO_BINARY"""
import base64
import hashlib
import json
import os
import re
import signal
import subprocess
import sys
import tempfile
import time
import urllib.error
import urllib.request

QUILVO = os.path.abspath(sys.argv[1])
TIMEOUT = 30
TOKEN = "program-test-token"
CONSOLE_TOKEN = "console-program-token"


class Child:
    """quilvo in the background, its standard output in a file."""

    def __init__(self, args, directory):
        self.out_path = os.path.join(directory, "out.txt")
        self.out = open(self.out_path, "w")
        env = {k: v for k, v in os.environ.items() if not k.startswith("QUILVO_")}
        # The log and any state stay in the test's folder, out of the user's.
        env["XDG_STATE_HOME"] = os.path.join(directory, "state")
        env["XDG_CONFIG_HOME"] = os.path.join(directory, "config")
        self.process = subprocess.Popen([QUILVO] + args, stdout=self.out,
                                        stderr=subprocess.STDOUT, stdin=subprocess.DEVNULL,
                                        cwd=directory, env=env)

    def text(self):
        with open(self.out_path) as f:
            return f.read()

    def wait_for(self, pattern):
        deadline = time.monotonic() + TIMEOUT
        while time.monotonic() < deadline:
            found = re.search(pattern, self.text())
            if found:
                return found
            if self.process.poll() is not None:
                break
            time.sleep(0.05)
        raise AssertionError("no %r in:\n%s" % (pattern, self.text()))

    def stop(self):
        self.process.send_signal(signal.SIGTERM)
        code = self.process.wait(timeout=TIMEOUT)
        self.out.close()
        return code


def fetch(url, method="GET", body=None, headers=None):
    request = urllib.request.Request(url, data=body, method=method, headers=headers or {})
    try:
        with urllib.request.urlopen(request, timeout=TIMEOUT) as reply:
            return reply.status, reply.read().decode("utf-8")
    except urllib.error.HTTPError as refused:
        return refused.code, refused.read().decode("utf-8")


def account_query(port, sid, token):
    stamp = time.strftime("%Y%m%d%H%M%S")
    sig = hashlib.md5((sid + token + stamp).encode()).hexdigest().upper()
    auth = base64.b64encode((sid + ":" + stamp).encode()).decode()
    url = "http://127.0.0.1:%d/2013-12-26/Accounts/%s/AccountInfo?sig=%s" % (port, sid, sig)
    return fetch(url, headers={"Authorization": auth, "Accept": "application/xml"})


def check(condition, what):
    if not condition:
        raise AssertionError(what)


def usage_errors(directory):
    for args, message in [
        (["sim", "--fault", "AccountInfo:boom"], "unknown kind"),
        (["sim", "--console", "--console-token-file", "missing-file"], "holds no token"),
        (["sim", "--faults", "missing.json"], "cannot read --faults"),
    ]:
        done = subprocess.run([QUILVO] + args, cwd=directory, capture_output=True, text=True,
                              timeout=TIMEOUT)
        check(done.returncode == 2, "%s: exit %d" % (args, done.returncode))
        check(message in done.stderr, "%s: %s" % (args, done.stderr))


def sim_with_console(directory):
    with open(os.path.join(directory, "token.txt"), "w") as f:
        f.write(CONSOLE_TOKEN + "\n")
    with open(os.path.join(directory, "accounts.txt"), "w") as f:
        f.write("AC1:%s\n" % TOKEN)
    child = Child(["sim", "--plain", "--port", "0", "--accounts-file", "accounts.txt",
                   "--console", "--console-port", "0", "--console-token-file", "token.txt",
                   "--fault", "AccountInfo:code=160038", "--seed", "3"], directory)
    try:
        port = int(child.wait_for(r"serving http://127\.0\.0\.1:(\d+)").group(1))
        console = child.wait_for(
            r"console: +(http://127\.0\.0\.1:\d+/) \(faults can be changed").group(1)
        child.wait_for("Stop with Ctrl-C.")
        check(CONSOLE_TOKEN not in child.text(), "the console token was printed")

        status, body = account_query(port, "AC1", TOKEN)
        check(status == 200 and "<statusCode>160038</statusCode>" in body, body)
        child.wait_for(r"AccountInfo -> 200 160038 \(fault code=160038\)")

        status, body = fetch(console + "api/state")
        state = json.loads(body)
        check(state["writable"] and state["faults"]["seed"] == 3, body)
        check(state["requests"][0]["fault"] == "code=160038", body)

        plan = json.dumps({"rules": []}).encode()
        status, body = fetch(console + "api/faults", "PUT", plan,
                             {"X-Console-Token": CONSOLE_TOKEN})
        check(status == 200, body)
        status, body = account_query(port, "AC1", TOKEN)
        check("<statusCode>000000</statusCode>" in body, body)
    finally:
        code = child.stop()
    check(code == 0, "quilvo sim exited %d:\n%s" % (code, child.text()))
    check("quilvo-sim stopped" in child.text(), child.text())


def demo_with_console(directory):
    child = Child(["demo", "--console"], directory)
    try:
        console = child.wait_for(r"\n  (http://127\.0\.0\.1:\d+/)\n.*\nStop with Ctrl-C\.").group(1)
        check("QUILVO_SIM_CONSOLE_TOKEN makes it writable" in child.text(), child.text())
        status, body = fetch(console + "api/state")
        state = json.loads(body)
        check(status == 200, body)
        operations = {r["operation"] for r in state["requests"]}
        check({"AccountInfo", "SMS/TemplateSMS", "Calls/LandingCalls"} <= operations, body)
        check(all(r["statusCode"] == "000000" for r in state["requests"]), body)
        check(state["messages"] and state["calls"] and state["subAccounts"], body)
        check(not state["writable"], body)
    finally:
        code = child.stop()
    check(code == 0, "quilvo demo exited %d:\n%s" % (code, child.text()))


def main():
    cases = [usage_errors, sim_with_console, demo_with_console]
    failed = 0
    for case in cases:
        with tempfile.TemporaryDirectory() as directory:
            try:
                case(directory)
                print("ok", case.__name__)
            except Exception as error:  # report every case, then fail
                failed += 1
                print("FAILED", case.__name__, error)
    print("%d passed, %d failed" % (len(cases) - failed, failed))
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
