"""quilvo.aio.AsyncClient: the operations as coroutines on executor threads."""
import asyncio
import logging
import time

import pytest

import quilvo
from quilvo.aio import AsyncClient


def test_every_operation_as_a_coroutine(sim):
    async def main():
        async with AsyncClient(**sim.settings()) as client:
            info = await client.query_account_info()
            sms = await client.send_template_sms("13800138000", "1", ["428913", "5分钟"])
            created = await client.create_subaccount("异步子账户")
            found = await client.query_subaccount("异步子账户")
            listed = [s async for s in client.list_subaccounts(page_size=1)]
            bills = await client.bill_records("20240229")
            landing = await client.landing_call("13800138001", media_txt="您好")
            verify = await client.voice_verify("13800138002", "4829")
            ivr = await client.ivr_dial("13800138003", record=True)
            page = await client.get_subaccounts(0, 100)
            return info, sms, created, found, listed, bills, landing, verify, ivr, page
    info, sms, created, found, listed, bills, landing, verify, ivr, page = asyncio.run(main())
    assert isinstance(info, quilvo.AccountInfo) and info.balance >= 0
    assert found.sub_account_sid == created.sub_account_sid
    assert created.sub_account_sid in {s.sub_account_sid for s in listed}
    assert len(listed) == page.count
    state = sim.state()
    assert sms.sms_message_sid in {m["smsMessageSid"] for m in state["messages"]}
    assert {landing.call_sid, verify.call_sid, ivr.call_sid} <= {c["callSid"] for c in state["calls"]}
    assert bills.downurl


def test_calls_overlap_and_the_loop_keeps_running(start_sim):
    server = start_sim("--fault", "SMS/TemplateSMS:delay=300")

    async def main():
        async with AsyncClient(max_workers=4, **server.settings()) as client:
            ticks = 0

            async def tick():
                nonlocal ticks
                while True:
                    await asyncio.sleep(0.01)
                    ticks += 1
            ticker = asyncio.create_task(tick())
            started = time.monotonic()
            results = await asyncio.gather(*(client.send_template_sms(f"1380013800{i}", "1")
                                             for i in range(4)))
            elapsed = time.monotonic() - started
            ticker.cancel()
            return results, elapsed, ticks
    results, elapsed, ticks = asyncio.run(main())
    assert len({r.sms_message_sid for r in results}) == 4
    # Four 300 ms calls on four threads: together, not one after the other.
    assert elapsed < 1.1, elapsed
    assert ticks >= 10


def test_a_failure_raises_as_in_the_client(sim):
    async def main():
        async with AsyncClient(**sim.settings()) as client:
            await client.send_template_sms("", "1")
    with pytest.raises(quilvo.QuilvoError) as caught:
        asyncio.run(main())
    assert caught.value.code == 171300
    # A bad executor size leaves no library client open behind it.
    with pytest.raises(ValueError):
        AsyncClient(max_workers=0, **sim.settings())
    with quilvo.Client(**sim.settings()):
        pass


def test_cancelled_call_runs_to_its_end_and_is_reported_unknown(start_sim, caplog):
    caplog.set_level(logging.WARNING, logger="quilvo")
    server = start_sim("--fault", "SMS/TemplateSMS:delay=600")

    async def main():
        client = AsyncClient(**server.settings())
        task = asyncio.create_task(client.send_template_sms("13800138009", "1", ["取消"]))
        await asyncio.sleep(0.2)
        task.cancel()
        with pytest.raises(asyncio.CancelledError) as cancelled:
            await task
        closing = time.monotonic()
        await client.close()
        return cancelled.value, time.monotonic() - closing
    cancelled, close_took = asyncio.run(main())
    assert "unknown" in str(cancelled)
    # close() waited for the call, which reached the simulator and was accepted.
    assert close_took > 0.2
    assert [m["datas"] for m in server.state()["messages"]] == [["取消"]]
    warnings = [r.getMessage() for r in caplog.records if r.name == "quilvo"]
    assert any("unknown" in w for w in warnings)
    assert any("cancelled while it ran, succeeded" in w for w in warnings)


def test_a_call_cancelled_while_queued_never_starts(start_sim):
    server = start_sim("--fault", "SMS/TemplateSMS:delay=400")

    async def main():
        async with AsyncClient(max_workers=1, **server.settings()) as client:
            first = asyncio.create_task(client.send_template_sms("13800138001", "1", ["一"]))
            queued = asyncio.create_task(client.send_template_sms("13800138002", "1", ["二"]))
            await asyncio.sleep(0.1)
            queued.cancel()
            with pytest.raises(asyncio.CancelledError) as cancelled:
                await queued
            return await first, cancelled.value
    first, cancelled = asyncio.run(main())
    assert "unknown" not in str(cancelled)
    assert [m["datas"] for m in server.state()["messages"]] == [["一"]]
    assert first.sms_message_sid
