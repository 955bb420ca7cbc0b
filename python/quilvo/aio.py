"""The Client for asyncio: the same methods as coroutines, each call run on
a thread of a small executor, so the event loop never waits on the network.

    async with quilvo.aio.AsyncClient(server=..., port=..., account=..., token=...) as client:
        sms = await client.send_template_sms("13800138000", "1", ["428913"])

A call whose awaiting task is cancelled cannot be taken back from the
library: it runs to its end on its thread, the task gets CancelledError
saying the outcome is unknown, and the outcome is logged on the "quilvo"
logger when it comes. close() waits for such calls before it closes.
"""
from __future__ import annotations

import asyncio
import concurrent.futures
import functools
import os
from typing import Any, AsyncIterator, Callable, Mapping, Optional, TypeVar

from ._log import LOGGER
from .client import Client, next_page_start
from .results import SubAccountInfo

T = TypeVar("T")


def _offloaded(method: Callable[..., T]) -> Callable[..., Any]:
    @functools.wraps(method)
    async def call(self: "AsyncClient", *args: Any, **kwargs: Any) -> T:
        return await self._run(method.__name__, functools.partial(method, self._client, *args,
                                                                  **kwargs))
    return call


def _log_late_outcome(name: str, future: concurrent.futures.Future) -> None:
    error = future.exception()
    if error is None:
        LOGGER.warning("%s, cancelled while it ran, succeeded: %r", name, future.result())
    else:
        LOGGER.warning("%s, cancelled while it ran, failed: %s", name, error)


class AsyncClient:
    """A Client whose operations are coroutines. Keyword settings as for
    Client; ``max_workers`` threads run the calls (default: up to 4)."""

    def __init__(self, *, max_workers: Optional[int] = None, **settings: Any) -> None:
        self._open(lambda: Client(**settings), max_workers)

    @classmethod
    def from_environment(cls, environ: Optional[Mapping[str, str]] = None, *,
                         max_workers: Optional[int] = None, **overrides: Any) -> "AsyncClient":
        """As Client.from_environment."""
        instance = cls.__new__(cls)
        instance._open(lambda: Client.from_environment(environ, **overrides), max_workers)
        return instance

    def _open(self, client: Callable[[], Client], max_workers: Optional[int]) -> None:
        # The executor first: a bad max_workers must not leave the library's client open.
        workers = max_workers if max_workers is not None else min(4, os.cpu_count() or 1)
        self._executor = concurrent.futures.ThreadPoolExecutor(
            max_workers=workers, thread_name_prefix="quilvo")
        try:
            self._client = client()
        except BaseException:
            self._executor.shutdown()
            raise

    async def _run(self, name: str, call: Callable[[], T]) -> T:
        future = self._executor.submit(call)
        try:
            return await asyncio.shield(asyncio.wrap_future(future))
        except asyncio.CancelledError:
            # Still queued: it never reached the library, so nothing is unknown.
            if future.cancel() or future.done():
                raise
            future.add_done_callback(functools.partial(_log_late_outcome, name))
            LOGGER.warning("%s was cancelled while it ran: it goes on to its end in the "
                           "library and its outcome is unknown to the caller", name)
            raise asyncio.CancelledError(
                f"{name} was cancelled while it ran; its outcome is unknown (the call went "
                "on to its end: see the 'quilvo' log)") from None

    query_account_info = _offloaded(Client.query_account_info)
    create_subaccount = _offloaded(Client.create_subaccount)
    query_subaccount = _offloaded(Client.query_subaccount)
    get_subaccounts = _offloaded(Client.get_subaccounts)
    bill_records = _offloaded(Client.bill_records)
    send_template_sms = _offloaded(Client.send_template_sms)
    landing_call = _offloaded(Client.landing_call)
    voice_verify = _offloaded(Client.voice_verify)
    ivr_dial = _offloaded(Client.ivr_dial)

    async def list_subaccounts(self, page_size: int = 100) -> AsyncIterator[SubAccountInfo]:
        """Every sub-account of the application, fetched a page at a time."""
        if page_size <= 0:
            raise ValueError("page_size must be above 0")
        start: Optional[int] = 0
        while start is not None:
            page = await self.get_subaccounts(start, page_size)
            for entry in page.sub_accounts:
                yield entry
            start = next_page_start(page, start, page_size)

    async def close(self) -> None:
        """Waits for every call still running, cancelled ones too, then
        closes the library's client; a second close does nothing."""
        await asyncio.get_running_loop().run_in_executor(
            None, functools.partial(self._executor.shutdown, wait=True))
        self._client.close()

    async def __aenter__(self) -> "AsyncClient":
        return self

    async def __aexit__(self, *exc: Any) -> None:
        await self.close()
