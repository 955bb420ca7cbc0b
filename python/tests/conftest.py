"""Runs quilvo-sim for the tests: QUILVO_SIM names its binary and
QUILVO_LIBRARY the library under test (ctest sets both)."""
import json
import os
import re
import secrets
import subprocess
import time
import urllib.request
from pathlib import Path
from typing import Iterator, List, Optional

import pytest

import quilvo

SID = "ACPYTEST0000000000000000000001"
APP = "APPPYTEST"
TEMPLATES = ("1", "7")
SERVING = re.compile(r"^quilvo-sim serving (\S+):(\d+)$", re.M)
CONSOLE = re.compile(r"^  console: +(http://[^/\s]+)", re.M)


def _required(name: str) -> str:
    value = os.environ.get(name)
    if not value:
        raise RuntimeError(f"{name} is not set: run these tests through ctest")
    return value


class Sim:
    """One quilvo-sim process over TLS on a free port, with its own account."""

    def __init__(self, work: Path, extra: List[str]) -> None:
        self.token = secrets.token_hex(16)
        work.mkdir(parents=True, exist_ok=True)
        accounts = work / "accounts.txt"
        accounts.write_text(f"{SID}:{self.token}\n")
        accounts.chmod(0o600)
        self.ca_file = str(work / "ca.pem")
        self._output = work / "sim.out"
        args = [_required("QUILVO_SIM"), "--accounts-file", str(accounts), "--app-id", APP,
                "--port", "0", "--ca-out", self.ca_file, "--console", "--console-port", "0"]
        args += [f"--template={APP}:{t}" for t in TEMPLATES] + extra
        with open(self._output, "wb") as out:
            self._process = subprocess.Popen(args, stdout=out, stderr=subprocess.STDOUT)
        self.server, self.port, self.console = self._wait_until_serving()

    def _wait_until_serving(self):
        deadline = time.monotonic() + 15
        while time.monotonic() < deadline:
            text = self._output.read_text(errors="replace")
            serving, console = SERVING.search(text), CONSOLE.search(text)
            if serving and console:
                return serving.group(1), int(serving.group(2)), console.group(1)
            if self._process.poll() is not None:
                break
            time.sleep(0.05)
        self.stop()
        raise RuntimeError("quilvo-sim did not start:\n" + self._output.read_text())

    def settings(self, **overrides) -> dict:
        values = dict(server=self.server, port=self.port, account=SID, token=self.token,
                      app_id=APP, ca_file=self.ca_file)
        values.update(overrides)
        return values

    def state(self) -> dict:
        """What the simulator received, from its console."""
        with urllib.request.urlopen(self.console + "/api/state", timeout=10) as reply:
            return json.load(reply)

    def stop(self) -> None:
        if self._process.poll() is None:
            self._process.terminate()
            try:
                self._process.wait(timeout=10)
            except subprocess.TimeoutExpired:
                self._process.kill()
                self._process.wait(timeout=10)


@pytest.fixture(autouse=True)
def _private_directory(tmp_path: Path, monkeypatch: pytest.MonkeyPatch) -> None:
    # The library's log goes to the working directory unless told otherwise.
    monkeypatch.chdir(tmp_path)


@pytest.fixture(scope="module")
def sim(tmp_path_factory: pytest.TempPathFactory) -> Iterator[Sim]:
    server = Sim(tmp_path_factory.mktemp("sim"), [])
    yield server
    server.stop()


@pytest.fixture
def start_sim(tmp_path: Path) -> Iterator:
    """Starts a simulator of the test's own, with extra flags (faults)."""
    started: List[Sim] = []

    def start(*extra: str) -> Sim:
        server = Sim(tmp_path / f"sim{len(started)}", list(extra))
        started.append(server)
        return server

    yield start
    for server in started:
        server.stop()


@pytest.fixture
def client(sim: Sim, tmp_path: Path) -> Iterator[quilvo.Client]:
    with quilvo.Client(**sim.settings()) as opened:
        yield opened
