"""Every operation against quilvo-sim, the results as a host gets them and
what the simulator received."""
import dataclasses
import re

import pytest

import quilvo
from conftest import APP

HEX32 = re.compile(r"^[0-9a-f]{32}$")
DATE = re.compile(r"^\d{4}-\d\d-\d\d \d\d:\d\d:\d\d$")


def test_account_info(client):
    info = client.query_account_info()
    assert (info.status_code, info.status_msg) == (0, "成功")
    assert info.friendly_name == "quilvo-sim account"
    assert (info.type, info.status, info.balance) == (1, 1, 12.5)
    assert DATE.match(info.date_created) and DATE.match(info.date_updated)


def test_results_are_frozen(client):
    info = client.query_account_info()
    with pytest.raises(dataclasses.FrozenInstanceError):
        info.balance = 0  # type: ignore[misc]


def test_template_sms_carries_chinese_data_texts(client, sim):
    sms = client.send_template_sms("13800000001", "7", ["验证码", "5<&>分钟"])
    assert sms.status_msg == "成功"
    assert HEX32.match(sms.sms_message_sid) and DATE.match(sms.date_created)
    received = next(m for m in sim.state()["messages"]
                    if m["smsMessageSid"] == sms.sms_message_sid)
    assert (received["to"], received["templateId"]) == ("13800000001", "7")
    assert received["datas"] == ["验证码", "5<&>分钟"]


def test_template_sms_without_data(client, sim):
    sms = client.send_template_sms("13800000002", "1")
    received = next(m for m in sim.state()["messages"]
                    if m["smsMessageSid"] == sms.sms_message_sid)
    assert received.get("datas") is None


def test_created_sub_account_is_found_by_its_chinese_name(client):
    created = client.create_subaccount("测试子账户-创建")
    assert created.friendly_name == "测试子账户-创建"
    assert HEX32.match(created.sub_account_sid) and HEX32.match(created.sub_token)
    assert re.match(r"^\d{14}$", created.voip_account) and created.voip_pwd

    found = client.query_subaccount("测试子账户-创建")
    assert found == created

    page = client.get_subaccounts(0, 100)
    listed = [e for e in page.sub_accounts if e.sub_account_sid == created.sub_account_sid]
    assert [e.friendly_name for e in listed] == ["测试子账户-创建"]
    assert listed[0].sub_token == created.sub_token


def test_bill_records(client):
    bills = client.bill_records("20240229", "月账单")
    assert bills.downurl == f"https://bills.quilvo-sim.invalid/{APP}/20240229/bills-20240229.zip"
    assert bills.token


def test_calls_reach_the_simulator_with_their_settings(client, sim):
    landing = client.landing_call("13800000003", media_txt="您好，欢迎", play_times=2,
                                  user_data="订单42", display_num="4008")
    verify = client.voice_verify("13800000004", "246810", play_times=3, lang="zh")
    dial = client.ivr_dial("13800000005", userdata="ivr-用户", record=True)
    for call in (landing, verify, dial):
        assert HEX32.match(call.call_sid) and call.status_msg == "成功"
    calls = {c["callSid"]: c for c in sim.state()["calls"]}
    assert calls[landing.call_sid]["to"] == "13800000003"
    assert calls[landing.call_sid]["settings"]["mediaTxt"] == "您好，欢迎"
    assert calls[landing.call_sid]["settings"]["userData"] == "订单42"
    assert calls[landing.call_sid]["settings"]["playTimes"] == "2"
    assert "respUrl" not in calls[landing.call_sid]["settings"]
    assert calls[verify.call_sid]["to"] == "13800000004"
    assert calls[dial.call_sid]["settings"]["record"] == "true"
    assert calls[dial.call_sid]["settings"]["userdata"] == "ivr-用户"


def test_gbk_host_code_page(sim):
    with quilvo.Client(**sim.settings(code_page="GBK")) as client:
        sms = client.send_template_sms("13800000006", "1", ["验证码"])
        assert sms.status_msg == "成功"
        created = client.create_subaccount("国标子账户")
        assert created.friendly_name == "国标子账户"
        with pytest.raises(quilvo.QuilvoError) as caught:
            client.send_template_sms("13800000006", "99")
        assert caught.value.status_msg == "短信模板不存在"
    received = next(m for m in sim.state()["messages"]
                    if m["smsMessageSid"] == sms.sms_message_sid)
    assert received["datas"] == ["验证码"]
    assert any(s["friendlyName"] == "国标子账户" for s in sim.state()["subAccounts"])


def test_paging_over_25_sub_accounts(start_sim):
    server = start_sim()
    with quilvo.Client(**server.settings()) as client:
        names = [f"分页-{i:02d}" for i in range(25)]
        sids = [client.create_subaccount(name).sub_account_sid for name in names]

        listed = list(client.list_subaccounts(page_size=10))
        assert [e.friendly_name for e in listed] == names
        assert [e.sub_account_sid for e in listed] == sids

        last = client.get_subaccounts(20, 10)
        assert [e.friendly_name for e in last.sub_accounts] == names[20:]
        assert last.count == 5
        assert list(client.list_subaccounts(page_size=25)) == listed
        assert client.get_subaccounts(30, 10).sub_accounts == ()
    pages = [r for r in server.state()["requests"] if r["operation"] == "GetSubAccounts"]
    # 10 + 10 + 5 with pages of 10; one more call, the page past the end, for page_size=25.
    assert len(pages) == 3 + 1 + 2 + 1


def test_one_client_at_a_time(sim):
    with quilvo.Client(**sim.settings()):
        with pytest.raises(RuntimeError, match="one client per process"):
            quilvo.Client(**sim.settings())
    with quilvo.Client(**sim.settings()) as again:
        assert again.query_account_info().status_code == 0


def test_operations_from_several_threads(client):
    from concurrent.futures import ThreadPoolExecutor

    def send(i):
        if i % 4 == 3:
            with pytest.raises(quilvo.QuilvoError) as caught:
                client.send_template_sms(f"1380000{i:04d}", "99")
            return caught.value.code, caught.value.detail
        return client.send_template_sms(f"1380000{i:04d}", "1", [str(i)]).sms_message_sid, ""

    with ThreadPoolExecutor(max_workers=4) as pool:
        results = list(pool.map(send, range(16)))
    sids = [sid for sid, _ in results if isinstance(sid, str)]
    assert len(sids) == 12 and len(set(sids)) == 12 and all(HEX32.match(s) for s in sids)
    failures = [(code, detail) for code, detail in results if isinstance(code, int)]
    assert len(failures) == 4
    assert all(code == 111120 and "111120" in detail for code, detail in failures)
