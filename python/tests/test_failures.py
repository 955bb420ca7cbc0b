"""A failure of each kind reaches the host as one QuilvoError with the
library's code, its sentence and the record's status message."""
import socket

import pytest

import quilvo


def _closed_port() -> int:
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def _raised(call) -> quilvo.QuilvoError:
    with pytest.raises(quilvo.QuilvoError) as caught:
        call()
    return caught.value


def test_missing_argument(client):
    error = _raised(lambda: client.send_template_sms("", "1"))
    assert (error.operation, error.code, error.status_msg) == ("sendTemplateSMS", 171300, "")
    assert error.error_text


def test_platform_code_with_chinese_message(client):
    error = _raised(lambda: client.send_template_sms("13800000000", "99"))
    assert (error.code, error.status_msg) == (111120, "短信模板不存在")
    assert "111120" in str(error) and "短信模板不存在" in str(error)


def test_platform_rejects_the_signature(sim):
    with quilvo.Client(**sim.settings(token="0" * 32)) as client:
        error = _raised(client.query_account_info)
    assert error.code == 111104


@pytest.mark.parametrize("fault, code", [
    ("status=503", 503),
    ("cut", 171305),
    ("code=160038", 160038),
    ("reset", 171302),
])
def test_transport_and_server_faults(start_sim, fault, code):
    server = start_sim("--fault", f"SMS/TemplateSMS:{fault}")
    with quilvo.Client(**server.settings()) as client:
        error = _raised(lambda: client.send_template_sms("13800000000", "1", ["1"]))
    assert error.code == code
    assert error.error_text


def test_timeout(start_sim):
    server = start_sim("--fault", "AccountInfo:delay=3000")
    with quilvo.Client(**server.settings(timeout_ms=300)) as client:
        assert _raised(client.query_account_info).code == 171302


def test_no_server_listening(sim):
    with quilvo.Client(**sim.settings(port=_closed_port())) as client:
        error = _raised(client.query_account_info)
    assert error.code == 171302


@pytest.mark.parametrize("settings, operation, code", [
    (dict(port=0), "init", 172005),
    (dict(server=""), "init", 172004),
    (dict(account=""), "setAccount", 172006),
    (dict(app_id=""), "setAppId", 172012),
    (dict(timeout_ms=-1), "setTimeout", 172015),
    (dict(keep_alive=-1), "setKeepAlive", 172016),
    (dict(ca_file="/nonexistent/ca.pem"), "setCaFile", 172013),
])
def test_bad_setting(sim, settings, operation, code):
    error = _raised(lambda: quilvo.Client(**sim.settings(**settings)))
    assert (error.operation, error.code) == (operation, code)
    # The failed Client released the process's one client.
    with quilvo.Client(**sim.settings()) as client:
        assert client.query_account_info().status_code == 0


def test_code_page_python_does_not_know(sim):
    with pytest.raises(ValueError, match="code page"):
        quilvo.Client(**sim.settings(code_page="NO-SUCH-PAGE"))


def test_closed_client(sim):
    client = quilvo.Client(**sim.settings())
    client.close()
    client.close()
    assert _raised(client.query_account_info).code == 172001


def test_texts_the_library_cannot_take(client):
    with pytest.raises(ValueError, match="NUL"):
        client.send_template_sms("138\0", "1")
    with pytest.raises(TypeError):
        client.send_template_sms("13800000000", "1", "not-a-list")
    with pytest.raises(ValueError):
        next(client.list_subaccounts(page_size=0))
