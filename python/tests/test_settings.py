"""The settings that reach past the operations: the log folder, the proxy,
and the detail a failure carries."""
import json
import select
import socket
import threading
from pathlib import Path

import pytest

import quilvo


class TunnelProxy:
    """A CONNECT-only proxy on 127.0.0.1 that keeps each request line."""

    def __init__(self) -> None:
        self.requests = []
        self._listener = socket.create_server(("127.0.0.1", 0))
        self._listener.settimeout(10)
        self.url = f"http://127.0.0.1:{self._listener.getsockname()[1]}"
        self._thread = threading.Thread(target=self._serve, daemon=True)
        self._thread.start()

    def _serve(self) -> None:
        try:
            client, _ = self._listener.accept()
        except OSError:
            return
        with client:
            client.settimeout(10)
            head = b""
            while b"\r\n\r\n" not in head and len(head) < 8192:
                chunk = client.recv(1024)
                if not chunk:
                    return
                head += chunk
            line = head.split(b"\r\n", 1)[0].decode()
            self.requests.append(line)
            host, port = line.split()[1].rsplit(":", 1)
            with socket.create_connection((host, int(port)), timeout=10) as upstream:
                client.sendall(b"HTTP/1.1 200 Connection established\r\n\r\n")
                self._relay(client, upstream)

    @staticmethod
    def _relay(a: socket.socket, b: socket.socket) -> None:
        for _ in range(10000):  # bounded: one exchange needs a handful of turns
            ready, _, _ = select.select([a, b], [], [], 10)
            if not ready:
                return
            for s in ready:
                data = s.recv(65536)
                if not data:
                    return
                (b if s is a else a).sendall(data)

    def close(self) -> None:
        self._listener.close()
        self._thread.join(timeout=15)


def test_operations_go_through_the_proxy(sim):
    proxy = TunnelProxy()
    try:
        with quilvo.Client(**sim.settings(proxy=proxy.url)) as client:
            assert client.query_account_info().status_msg == "成功"
    finally:
        proxy.close()
    assert proxy.requests == [f"CONNECT 127.0.0.1:{sim.port} HTTP/1.1"]


def test_malformed_proxy_is_refused(sim):
    with pytest.raises(quilvo.QuilvoError) as caught:
        quilvo.Client(**sim.settings(proxy="socks5://127.0.0.1:1080"))
    assert (caught.value.operation, caught.value.code) == ("setProxy", 172019)


def test_the_log_goes_to_log_dir(sim, tmp_path: Path):
    logs = tmp_path / "logs"
    logs.mkdir()
    with quilvo.Client(**sim.settings(log_dir=logs)) as client:
        client.query_account_info()
    assert "synQueryAccountInfo" in (logs / "QuilvoRestSDK_1.log").read_text(errors="replace")
    assert not (tmp_path / "QuilvoRestSDK_1.log").exists()


def test_log_dir_that_is_no_folder(sim, tmp_path: Path):
    with pytest.raises(quilvo.QuilvoError) as caught:
        quilvo.Client(**sim.settings(log_dir=str(tmp_path / "missing")))
    assert (caught.value.operation, caught.value.code) == ("setLogDir", 172018)


def test_failures_carry_the_library_detail(sim, start_sim):
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        closed = s.getsockname()[1]
    with quilvo.Client(**sim.settings(port=closed)) as client:
        with pytest.raises(quilvo.QuilvoError) as refused:
            client.query_account_info()
    assert "refused" in refused.value.detail.lower()
    assert refused.value.detail in str(refused.value)

    with quilvo.Client(**sim.settings()) as client:
        with pytest.raises(quilvo.QuilvoError) as platform:
            client.send_template_sms("13800000000", "99")
        assert "111120" in platform.value.detail
        with pytest.raises(quilvo.QuilvoError) as argument:
            client.send_template_sms("", "1")
        assert "to" in argument.value.detail
        assert client.query_account_info().status_code == 0

    server = start_sim("--fault", "AccountInfo:status=503")
    with quilvo.Client(**server.settings()) as client:
        with pytest.raises(quilvo.QuilvoError) as status:
            client.query_account_info()
    assert status.value.detail == "HTTP status 503"


def test_client_from_the_environment(sim):
    env = {"QUILVO_SERVER": sim.server, "QUILVO_PORT": str(sim.port),
           "QUILVO_ACCOUNT_SID": sim.settings()["account"], "QUILVO_ACCOUNT_TOKEN": sim.token,
           "QUILVO_APP_ID": sim.settings()["app_id"], "QUILVO_CA_FILE": sim.ca_file}
    with quilvo.Client.from_environment(env) as client:
        assert client.send_template_sms("13800000000", "1").status_code == 0
    with quilvo.Client.from_environment(env, timeout_ms=5000) as client:
        assert client.query_account_info().status_code == 0
    missing = {k: v for k, v in env.items() if k not in ("QUILVO_PORT", "QUILVO_ACCOUNT_TOKEN")}
    with pytest.raises(ValueError, match="^set QUILVO_PORT, QUILVO_ACCOUNT_TOKEN "):
        quilvo.Client.from_environment(missing)
    with pytest.raises(ValueError, match="QUILVO_PORT is not a number"):
        quilvo.Client.from_environment({**env, "QUILVO_PORT": "http"})


def test_a_failure_says_how_far_the_request_got_and_retries_only_what_cannot_have_acted(
        sim, start_sim):
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        closed = s.getsockname()[1]
    with quilvo.Client(**sim.settings(port=closed), retry=(3, 0, 10)) as client:
        with pytest.raises(quilvo.QuilvoError) as refused:
            client.send_template_sms("13800000000", "1")
    assert refused.value.request_state == quilvo.RequestState.NOT_SENT
    assert not refused.value.refused
    assert refused.value.detail.endswith("(3 attempts)")

    server = start_sim("--fault", "SMS/TemplateSMS:429=1", "--fault", "AccountInfo:reset")
    with quilvo.Client(**server.settings(), retry=(2, 0, 10)) as client:
        with pytest.raises(quilvo.QuilvoError) as limited:
            client.send_template_sms("13800000000", "1")
        with pytest.raises(quilvo.QuilvoError) as reset:
            client.query_account_info()
    assert limited.value.request_state == quilvo.RequestState.ANSWERED
    assert limited.value.refused
    assert reset.value.request_state == quilvo.RequestState.MAYBE_SENT
    assert "not retried" in reset.value.detail
    requests = [r for r in server.state()["requests"] if "TemplateSMS" in json.dumps(r)]
    assert len(requests) == 2, "the 429 was tried twice"

    with pytest.raises(quilvo.QuilvoError) as invalid:
        quilvo.Client(**sim.settings(), retry=(11, 0, 0))
    assert (invalid.value.operation, invalid.value.code) == ("setRetry", 172020)
    assert invalid.value.request_state == quilvo.RequestState.NONE
