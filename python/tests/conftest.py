"""Runs quilvo-sim for the tests: QUILVO_SIM names its binary and
QUILVO_LIBRARY the library under test (ctest sets both)."""
from pathlib import Path
from typing import Iterator, List

import pytest

import quilvo
from quilvo.testing import Simulator

SID = "ACPYTEST0000000000000000000001"
APP = "APPPYTEST"
TEMPLATES = ("1", "7")


def _sim(work: Path, extra) -> Simulator:
    return Simulator(work, extra, account=SID, app_id=APP, templates=TEMPLATES)


@pytest.fixture(autouse=True)
def _private_directory(tmp_path: Path, monkeypatch: pytest.MonkeyPatch) -> None:
    # A library log file, when one is asked for, lands in the test's folder.
    monkeypatch.chdir(tmp_path)


@pytest.fixture(scope="module")
def sim(tmp_path_factory: pytest.TempPathFactory) -> Iterator[Simulator]:
    server = _sim(tmp_path_factory.mktemp("sim"), [])
    yield server
    server.stop()


@pytest.fixture
def start_sim(tmp_path: Path) -> Iterator:
    """Starts a simulator of the test's own, with extra flags (faults)."""
    started: List[Simulator] = []

    def start(*extra: str) -> Simulator:
        server = _sim(tmp_path / f"sim{len(started)}", list(extra))
        started.append(server)
        return server

    yield start
    for server in started:
        server.stop()


@pytest.fixture
def client(sim: Simulator, tmp_path: Path) -> Iterator[quilvo.Client]:
    with quilvo.Client(**sim.settings()) as opened:
        yield opened
