"""quilvo.testing: the pytest plugin as a host's own suite meets it."""
import os
from pathlib import Path

import pytest

import quilvo
from quilvo import testing

pytest_plugins = ["pytester"]

HOST_TESTS = '''
import pytest
import quilvo

def send_welcome(client, to):                      # the host's own code under test
    return client.send_template_sms(to, "1", ["欢迎", "5分钟"])

def test_what_was_sent(quilvo_sandbox):
    sms = send_welcome(quilvo_sandbox.client, "13800138000")
    (message,) = quilvo_sandbox.messages()
    assert message["to"] == "13800138000" and message["datas"] == ["欢迎", "5分钟"]
    assert message["smsMessageSid"] == sms.sms_message_sid
    assert [r["operation"] for r in quilvo_sandbox.requests()] == ["SMS/TemplateSMS"]

def test_calls_oldest_first(quilvo_sandbox):
    quilvo_sandbox.client.landing_call("13800138001", media_txt="您好")
    quilvo_sandbox.client.ivr_dial("13800138002")
    assert [c["to"] for c in quilvo_sandbox.calls()] == ["13800138001", "13800138002"]

def test_a_fault_on_demand(quilvo_sandbox):
    quilvo_sandbox.set_fault("SMS/TemplateSMS", "code", "160038")
    with pytest.raises(quilvo.QuilvoError) as caught:
        send_welcome(quilvo_sandbox.client, "13800138000")
    assert caught.value.code == 160038
    quilvo_sandbox.clear_faults()
    send_welcome(quilvo_sandbox.client, "13800138000")
    assert len(quilvo_sandbox.messages()) == 1

def test_the_host_s_own_client_from_the_environment(quilvo_sandbox):
    import asyncio
    async def host():
        async with quilvo.aio.AsyncClient.from_environment() as client:
            await client.ivr_dial("13800138003")
    asyncio.run(host())
    assert [c["operation"] for c in quilvo_sandbox.calls()] == ["ivr/dial"]

def test_each_test_has_a_fresh_sandbox(quilvo_sandbox):
    assert quilvo_sandbox.messages() == [], "a message from another test"
    assert quilvo_sandbox.messages(), "this one fails on purpose"
'''


def test_a_host_suite_gets_the_fixture_from_the_entry_point(pytester: pytest.Pytester):
    pytester.makepyfile(test_host=HOST_TESTS)
    # A new interpreter: the plugin comes from the installed entry point only.
    result = pytester.runpytest_subprocess("-p", "no:cacheprovider")
    result.assert_outcomes(passed=4, failed=1)
    result.stdout.fnmatch_lines(["*this one fails on purpose*"])
    assert not list(pytester.path.glob("QuilvoRestSDK_*.log"))


def test_a_bad_fault_is_refused_with_the_simulator_s_reason(quilvo_sandbox):
    with pytest.raises(ValueError, match="refused the fault plan"):
        quilvo_sandbox.set_fault("SMS/TemplateSMS", "no-such-kind")


def test_retries_ride_out_refused_connections_and_429(quilvo_sandbox):
    quilvo_sandbox.refuse_connections(1)
    with pytest.raises(quilvo.QuilvoError) as refused:
        quilvo_sandbox.client.send_template_sms("13800138000", "1", ["0"])
    assert refused.value.request_state == quilvo.RequestState.NOT_SENT
    quilvo_sandbox.client.close()
    # Still refusing: the retries (about 3.7 s of waits on average) outlast the second.
    with quilvo.Client(**quilvo_sandbox.settings(retry=(10, 200, 1000))) as client:
        sms = client.send_template_sms("13800138000", "1", ["1"])
        quilvo_sandbox.set_fault("SMS/TemplateSMS", "429", 0)
        with pytest.raises(quilvo.QuilvoError) as caught:
            client.send_template_sms("13800138000", "1", ["2"])
    assert caught.value.refused and caught.value.request_state == quilvo.RequestState.ANSWERED
    assert [m["smsMessageSid"] for m in quilvo_sandbox.messages()] == [sms.sms_message_sid]
    # Every one of the ten tries met the 429, after the one accepted message.
    assert [r["httpStatus"] for r in quilvo_sandbox.requests()] == [200] + [429] * 10


def _executable(folder: Path) -> Path:
    folder.mkdir()
    program = folder / testing.SIM_NAME
    program.write_text("#!/bin/sh\n")
    program.chmod(0o755)
    return program


def test_the_simulator_is_found_as_the_library_is(tmp_path: Path, monkeypatch):
    on_path = _executable(tmp_path / "bin")
    named = _executable(tmp_path / "named")
    monkeypatch.setenv("PATH", str(on_path.parent))
    monkeypatch.setenv(testing.SIM_VARIABLE, str(named))
    assert testing.find_simulator() == str(named)
    monkeypatch.delenv(testing.SIM_VARIABLE)
    assert testing.find_simulator() == str(on_path)
    monkeypatch.setenv(testing.SIM_VARIABLE, str(tmp_path / "nowhere"))
    monkeypatch.setenv("PATH", str(tmp_path / "empty"))
    with pytest.raises(testing.SimulatorNotFoundError) as caught:
        testing.find_simulator()
    text = str(caught.value)
    for place in ("QUILVO_SIM", "nowhere", "package folder", "PATH"):
        assert place in text, place
    assert os.path.dirname(testing.__file__) in text
