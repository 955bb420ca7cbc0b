"""The library's log through logging.getLogger("quilvo") by default, a file
only where log_dir says, and the callback's life."""
import logging
import subprocess
import sys
import threading
from pathlib import Path

import quilvo


def _quilvo_records(caplog):
    return [r for r in caplog.records if r.name == "quilvo"]


def test_lines_go_to_logging_with_levels_and_no_file(sim, tmp_path: Path, caplog):
    caplog.set_level(logging.DEBUG, logger="quilvo")
    with quilvo.Client(**sim.settings()) as client:
        client.query_account_info()
        try:
            client.send_template_sms("", "1")
        except quilvo.QuilvoError:
            pass
    with quilvo.Client(**sim.settings(port=1)) as client:
        try:
            client.query_account_info()
        except quilvo.QuilvoError:
            pass
    records = _quilvo_records(caplog)
    def level(fragment):
        return {r.levelno for r in records if fragment in r.getMessage()}
    assert level("setAppId") == {logging.INFO}                  # a setting
    assert logging.DEBUG in level("synQueryAccountInfo")         # the course of a call
    assert level("ERR_NULL") == {logging.INFO}                   # an argument error
    assert level("rest codemsg") == {logging.INFO}               # the platform's message
    assert level("ERR_SYN_HTTP_REQUEST") == {logging.WARNING}    # written at every level
    assert {r.quilvo_tag for r in records} == {"QuilvoRestClient", "RestClient"}
    # The token never reaches a record; no file in the working folder.
    assert not any(sim.token in r.getMessage() for r in records)
    assert list(tmp_path.glob("QuilvoRestSDK_*.log")) == []


def test_log_dir_means_the_file_and_no_records_until_it_is_dropped(sim, tmp_path: Path, caplog):
    caplog.set_level(logging.DEBUG, logger="quilvo")
    logs = tmp_path / "logs"
    logs.mkdir()
    with quilvo.Client(**sim.settings(log_dir=logs)) as client:
        client.query_account_info()
    assert "synQueryAccountInfo" in (logs / "QuilvoRestSDK_1.log").read_text(errors="replace")
    # Only the line that moves the log reaches the old place.
    assert [r.getMessage() for r in _quilvo_records(caplog)] == [f"setLogDir,path:{logs}"]
    size = (logs / "QuilvoRestSDK_1.log").stat().st_size
    with quilvo.Client(**sim.settings()) as client:
        client.query_account_info()
    assert any("synQueryAccountInfo" in r.getMessage() for r in _quilvo_records(caplog))
    assert (logs / "QuilvoRestSDK_1.log").stat().st_size == size
    assert not (tmp_path / "QuilvoRestSDK_1.log").exists()


def test_lines_from_many_threads_arrive_whole(client, caplog):
    caplog.set_level(logging.DEBUG, logger="quilvo")
    threads = [threading.Thread(target=lambda: [client.send_template_sms("13800138000", "1", ["9"])
                                                for _ in range(5)]) for _ in range(8)]
    for t in threads:
        t.start()
    for t in threads:
        t.join(timeout=60)
    lines = [r.getMessage() for r in _quilvo_records(caplog)]
    # One summary line per call, each whole, from the threads that made them.
    summaries = [m for m in lines if "synSendTemplateSMS" in m and "statusCode=0," in m]
    assert len(summaries) == 40
    assert all(m.count("smsMessageSid=") == 1 for m in summaries)
    assert len({r.thread for r in _quilvo_records(caplog)}) >= 2


EXIT_WHILE_CALLING = r"""
import logging, sys, threading, time, quilvo
from quilvo.testing import Simulator
logging.basicConfig(level=logging.DEBUG, stream=open("/dev/null", "w"))
sim = Simulator(__import__("pathlib").Path(sys.argv[1]))
client = quilvo.Client(**sim.settings())
def hammer():
    while True:
        client.query_account_info()
for _ in range(8):
    threading.Thread(target=hammer, daemon=True).start()
time.sleep(0.5)
sim.stop()
print("exiting", flush=True)
"""


def test_the_interpreter_exits_while_library_threads_log(tmp_path: Path):
    # Daemon threads are inside the library, logging, as the interpreter ends:
    # the callback is taken back first, so none calls into a dead interpreter.
    # The moment is a race: a few runs make a miss unlikely.
    for run in range(3):
        done = subprocess.run([sys.executable, "-c", EXIT_WHILE_CALLING, str(tmp_path / f"sim{run}")],
                              capture_output=True, text=True, timeout=60, cwd=tmp_path)
        assert done.returncode == 0, done.stderr[-2000:]
        assert "exiting" in done.stdout
