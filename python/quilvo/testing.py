"""A pytest plugin (entry point ``pytest11``): the ``quilvo_sandbox`` fixture
runs ``quilvo-sim`` on a free port for one test and hands over a configured
Client and what the simulator received::

    def test_welcome_sms(quilvo_sandbox):
        send_welcome(quilvo_sandbox.client, "13800138000")       # the host's own code
        (message,) = quilvo_sandbox.messages()
        assert message["to"] == "13800138000" and message["templateId"] == "1"

The simulator is ``QUILVO_SIM`` (a path), else ``quilvo-sim`` beside this
package, else ``quilvo-sim`` on ``PATH``.
"""
from __future__ import annotations

import json
import os
import re
import secrets
import shutil
import subprocess
import time
import urllib.error
import urllib.request
from pathlib import Path
from typing import Any, Dict, Iterable, Iterator, List, Optional, Sequence, Tuple

import pytest

from .client import Client

SIM_VARIABLE = "QUILVO_SIM"
SIM_NAME = "quilvo-sim.exe" if os.name == "nt" else "quilvo-sim"
ACCOUNT = "ACSANDBOX00000000000000000000001"
APP_ID = "APPSANDBOX"
_SERVING = re.compile(r"^quilvo-sim serving (\S+):(\d+)$", re.M)
_CONSOLE = re.compile(r"^  console: +(http://[^/\s]+)", re.M)


class SimulatorNotFoundError(FileNotFoundError):
    """quilvo-sim is in none of the places tried."""

    def __init__(self, attempts: Sequence[Tuple[str, str]]) -> None:
        self.attempts = list(attempts)
        lines = "\n".join(f"  {place}: {why}" for place, why in self.attempts)
        super().__init__(f"cannot find {SIM_NAME}; tried, in this order:\n{lines}\n"
                         f"Set {SIM_VARIABLE} to its path, or install it on PATH.")


def find_simulator() -> str:
    """The simulator's path, looked for as the library is."""
    attempts = []
    explicit = os.environ.get(SIM_VARIABLE)
    if explicit:
        if os.access(explicit, os.X_OK):
            return explicit
        attempts.append((SIM_VARIABLE, f"{explicit}: not an executable file"))
    else:
        attempts.append((SIM_VARIABLE, "not set"))
    beside = Path(__file__).resolve().parent / SIM_NAME
    if os.access(beside, os.X_OK):
        return str(beside)
    attempts.append((f"the package folder {beside.parent}", f"{beside}: no such program"))
    found = shutil.which(SIM_NAME)
    if found:
        return found
    attempts.append(("PATH", "not found"))
    raise SimulatorNotFoundError(attempts)


class Simulator:
    """One quilvo-sim process over TLS on a free port, with an account of its
    own, a console on a free port and the token that lets it change faults."""

    def __init__(self, work: Path, extra: Iterable[str] = (), account: str = ACCOUNT,
                 app_id: str = APP_ID, templates: Sequence[str] = ("1",)) -> None:
        self.account, self.app_id = account, app_id
        self.token = secrets.token_hex(16)
        self._console_token = secrets.token_hex(16)
        work.mkdir(parents=True, exist_ok=True)
        accounts = work / "accounts.txt"
        accounts.write_text(f"{account}:{self.token}\n")
        accounts.chmod(0o600)
        console_token = work / "console-token"
        console_token.write_text(self._console_token + "\n")
        console_token.chmod(0o600)
        self.ca_file = str(work / "ca.pem")
        self._output = work / "sim.out"
        args = [find_simulator(), "--accounts-file", str(accounts), "--app-id", app_id,
                "--port", "0", "--ca-out", self.ca_file, "--console", "--console-port", "0",
                "--console-token-file", str(console_token)]
        args += [f"--template={app_id}:{t}" for t in templates] + list(extra)
        with open(self._output, "wb") as out:
            self._process = subprocess.Popen(args, stdout=out, stderr=subprocess.STDOUT,
                                             stdin=subprocess.DEVNULL)
        self.server, self.port, self.console = self._wait_until_serving()

    def _wait_until_serving(self) -> Tuple[str, int, str]:
        deadline = time.monotonic() + 15
        while time.monotonic() < deadline:
            text = self._output.read_text(errors="replace")
            serving, console = _SERVING.search(text), _CONSOLE.search(text)
            if serving and console:
                return serving.group(1), int(serving.group(2)), console.group(1)
            if self._process.poll() is not None:
                break
            time.sleep(0.02)
        self.stop()
        raise RuntimeError("quilvo-sim did not start:\n" + self._output.read_text())

    def settings(self, **overrides: Any) -> Dict[str, Any]:
        """Keyword settings of a Client of this simulator."""
        values = dict(server=self.server, port=self.port, account=self.account,
                      token=self.token, app_id=self.app_id, ca_file=self.ca_file)
        values.update(overrides)
        return values

    def state(self, **query: Any) -> Dict[str, Any]:
        """What the simulator received, from its console (/api/state)."""
        suffix = "?" + "&".join(f"{k}={v}" for k, v in query.items()) if query else ""
        with urllib.request.urlopen(f"{self.console}/api/state{suffix}", timeout=10) as reply:
            return json.load(reply)

    def _list(self, name: str) -> List[Dict[str, Any]]:
        # Oldest first, as a test reads what it sent.
        return list(reversed(self.state(list=name, limit=1000)[name]))

    def messages(self) -> List[Dict[str, Any]]:
        """The template SMS the simulator accepted, oldest first."""
        return self._list("messages")

    def calls(self) -> List[Dict[str, Any]]:
        """The calls (landing, verification, IVR) it accepted, oldest first."""
        return self._list("calls")

    def requests(self) -> List[Dict[str, Any]]:
        """Every request it received, failed ones too, oldest first."""
        return self._list("requests")

    def set_fault(self, operation: str, kind: str, value: Any = None,
                  share: float = 1.0) -> None:
        """Adds a fault rule: ``operation`` as the path after the account
        ("SMS/TemplateSMS", "AccountInfo", "*"), ``kind`` one of code, status,
        delay, reset, cut, chunked, drip, 429, 503-retry, its ``value`` and
        the ``share`` of matching requests it hits. Rules are tried in the
        order added."""
        rule: Dict[str, Any] = {"operation": operation, "kind": kind, "share": share}
        if value is not None:
            rule["value"] = value
        plan = self._faults()
        plan["rules"].append(rule)
        self._put_faults(plan)

    def clear_faults(self) -> None:
        self._put_faults({"rules": []})

    def refuse_connections(self, seconds: int) -> None:
        """The simulator refuses connections for ``seconds``, then accepts
        again: a client meets a real "not sent"."""
        self._write("POST", "/api/refuse", {"seconds": seconds}, "refused to refuse connections")

    def _faults(self) -> Dict[str, Any]:
        with urllib.request.urlopen(f"{self.console}/api/faults", timeout=10) as reply:
            plan = json.load(reply)
        if plan.get("seed") is None:
            plan.pop("seed", None)
        return plan

    def _put_faults(self, plan: Dict[str, Any]) -> None:
        self._write("PUT", "/api/faults", plan, "refused the fault plan")

    def _write(self, method: str, path: str, body: Dict[str, Any], refusal: str) -> None:
        request = urllib.request.Request(
            f"{self.console}{path}", data=json.dumps(body).encode(), method=method,
            headers={"X-Console-Token": self._console_token, "Content-Type": "application/json"})
        try:
            with urllib.request.urlopen(request, timeout=10):
                pass
        except urllib.error.HTTPError as error:
            raise ValueError(f"the simulator {refusal}: "
                             f"{error.read().decode(errors='replace')}") from None

    def stop(self) -> None:
        if self._process.poll() is None:
            self._process.terminate()
            try:
                self._process.wait(timeout=10)
            except subprocess.TimeoutExpired:
                self._process.kill()
                self._process.wait(timeout=10)


ENVIRONMENT = (("QUILVO_SERVER", "server"), ("QUILVO_PORT", "port"),
               ("QUILVO_ACCOUNT_SID", "account"), ("QUILVO_ACCOUNT_TOKEN", "token"),
               ("QUILVO_APP_ID", "app_id"), ("QUILVO_CA_FILE", "ca_file"))


class Sandbox(Simulator):
    """The fixture's simulator. ``.client`` is a Client of it, opened on first
    use (the library keeps one client per process, so a test that opens its
    own, with ``.settings()`` or Client.from_environment(), leaves it alone)."""

    _client: Optional[Client] = None

    @property
    def client(self) -> Client:
        if self._client is None:
            self._client = Client(**self.settings())
        return self._client

    def close(self) -> None:
        if self._client is not None:
            self._client.close()
            self._client = None
        self.stop()


@pytest.fixture
def quilvo_sandbox(tmp_path_factory: pytest.TempPathFactory,
                   monkeypatch: pytest.MonkeyPatch) -> Iterator[Sandbox]:
    """A fresh quilvo-sim for this test, a Client of it as ``.client``, and
    its settings in the QUILVO_* variables Client.from_environment() reads."""
    sandbox = Sandbox(tmp_path_factory.mktemp("quilvo-sandbox"))
    try:
        settings = sandbox.settings()
        for variable, keyword in ENVIRONMENT:
            monkeypatch.setenv(variable, str(settings[keyword]))
        yield sandbox
    finally:
        sandbox.close()
