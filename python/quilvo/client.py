"""The Client: the library's process-wide state behind one object."""
from __future__ import annotations

import codecs
import ctypes
import os
import threading
from typing import Any, Iterator, Mapping, Optional, Sequence, Tuple, Union

from . import _records as r
from . import _log
from ._library import library
from .errors import QuilvoError, RequestState
from .results import (AccountInfo, BillRecords, Call, IvrDial, SubAccount, SubAccountInfo,
                      SubAccountList, TemplateSms)

PathText = Union[str, "os.PathLike[str]"]
_ENVIRONMENT = (("QUILVO_SERVER", "server"), ("QUILVO_PORT", "port"),
                ("QUILVO_ACCOUNT_SID", "account"), ("QUILVO_ACCOUNT_TOKEN", "token"),
                ("QUILVO_APP_ID", "app_id"), ("QUILVO_CA_FILE", "ca_file"))
_REQUIRED = frozenset({"server", "port", "account", "token"})
_NO_CLIENT = 172001  # what the library answers an operation without init()


def _field(record: ctypes.Structure, name: str, encoding: str) -> str:
    return getattr(record, name).decode(encoding, errors="replace")


def next_page_start(page: SubAccountList, start: int, page_size: int) -> Optional[int]:
    """Where the page after ``page`` starts; None after the last one."""
    return None if len(page.sub_accounts) < page_size else start + page_size


class Client:
    """The library's client, configured from keyword settings.

    The library keeps one client per process, so at most one Client is open
    at a time; opening a second raises RuntimeError. Every setting is applied
    at opening, defaults included, so nothing is inherited from an earlier
    Client. Operations may run from several threads at once.

    Texts go to the library in ``code_page`` (an iconv name that Python
    knows as well); the platform's own reply values come back as UTF-8.
    ``proxy`` is "http://[user:password@]host:port" (None: no proxy);
    the library's log goes to ``logging.getLogger("quilvo")``, or to its
    rolling file in ``log_dir`` when that is given; ``timeout_ms`` bounds
    one exchange (0: no limit); ``keep_alive`` keeps idle connections that
    many seconds (0: off); ``retry`` is (attempts, first_ms, max_ms) as
    setRetry takes them (None: one attempt), retrying only what cannot have
    reached the platform.
    """

    _lock = threading.Lock()
    _open = False

    def __init__(self, *, server: str, port: int, account: str, token: str,
                 app_id: Optional[str] = None, ca_file: Optional[PathText] = None,
                 code_page: str = "UTF-8", timeout_ms: int = 30000, keep_alive: int = 0,
                 proxy: Optional[str] = None, log_dir: Optional[PathText] = None,
                 retry: Optional[Tuple[int, int, int]] = None) -> None:
        try:
            self._encoding = codecs.lookup(code_page).name
        except LookupError:
            raise ValueError(f"code page {code_page!r} is unknown to Python") from None
        self._lib = library()
        with Client._lock:
            if Client._open:
                raise RuntimeError("a quilvo.Client is open already: the library keeps one "
                                   "client per process; close it first")
            Client._open = True
        self._closed = False
        try:
            self._configure(server, port, account, token, app_id, ca_file, code_page,
                            timeout_ms, keep_alive, proxy, log_dir, retry)
        except BaseException:
            self.close()
            raise

    def _configure(self, server: str, port: int, account: str, token: str,
                   app_id: Optional[str], ca_file: Optional[PathText], code_page: str,
                   timeout_ms: int, keep_alive: int, proxy: Optional[str],
                   log_dir: Optional[PathText],
                   retry: Optional[Tuple[int, int, int]]) -> None:
        text = self._text
        # Where the lines go first: every later setting may write one.
        if log_dir is None:
            _log.route_to_logging(self._lib)
            self._setting("setLogDir", None)
        else:
            self._setting("setLogDir", self._path(log_dir))
            _log.route_to_file(self._lib)
        self._setting("setCodePage", code_page.encode("ascii"))
        self._setting("init", text(server), port)
        self._setting("setCaFile", self._path(ca_file))
        self._setting("setTimeout", timeout_ms)
        self._setting("setKeepAlive", keep_alive)
        self._setting("setProxy", text(proxy))
        attempts, first_ms, max_ms = retry if retry is not None else (1, 100, 2000)
        self._setting("setRetry", attempts, first_ms, max_ms)
        self._setting("setAccount", text(account), text(token))
        if app_id is not None:
            self._setting("setAppId", text(app_id))

    @classmethod
    def from_environment(cls, environ: Optional[Mapping[str, str]] = None,
                         **overrides: Any) -> "Client":
        """A Client from QUILVO_SERVER, QUILVO_PORT, QUILVO_ACCOUNT_SID,
        QUILVO_ACCOUNT_TOKEN and, when set, QUILVO_APP_ID and QUILVO_CA_FILE
        (what scripts/with-sim sets); keyword settings override them."""
        env = os.environ if environ is None else environ
        settings: dict = {}
        missing = []
        for variable, keyword in _ENVIRONMENT:
            if env.get(variable):
                settings[keyword] = env[variable]
            elif keyword in _REQUIRED and keyword not in overrides:
                missing.append(variable)
        if missing:
            raise ValueError(f"set {', '.join(missing)} (the server's address and port, the "
                             "main account and its token)")
        if "port" in settings:
            try:
                settings["port"] = int(settings["port"])
            except ValueError:
                raise ValueError(f"QUILVO_PORT is not a number: {settings['port']!r}") from None
        settings.update(overrides)
        return cls(**settings)

    # ---- life --------------------------------------------------------------

    def close(self) -> None:
        """Destroys the library's client; a second close does nothing."""
        if self._closed:
            return
        self._closed = True
        self._lib.unInit()
        with Client._lock:
            Client._open = False

    def __enter__(self) -> "Client":
        return self

    def __exit__(self, *exc: Any) -> None:
        self.close()

    # ---- operations --------------------------------------------------------

    def query_account_info(self) -> AccountInfo:
        rec = r.AccountInfoResult()
        self._call("queryAccountInfo", rec)
        return AccountInfo(rec.statusCode, self._status(rec), self._reply(rec, "dateCreated"),
                           self._reply(rec, "dateUpdated"), self._reply(rec, "friendlyName"),
                           rec.type, rec.status, rec.balance)

    def create_subaccount(self, friendly_name: str) -> SubAccount:
        rec = r.SubAccountResult()
        self._call("createSubAccount", rec, self._text(friendly_name))
        return self._sub_account(rec)

    def query_subaccount(self, friendly_name: str) -> SubAccount:
        rec = r.SubAccountResult()
        self._call("querySubAccount", rec, self._text(friendly_name))
        return self._sub_account(rec)

    def get_subaccounts(self, start_no: int = 0, offset: int = 100) -> SubAccountList:
        """One page of at most ``offset`` sub-accounts from index ``start_no``."""
        entries = (r.SubAccountInfo * max(offset, 0))()
        rec = r.SubAccountListResult()
        if offset > 0:
            rec.subAccounts = ctypes.cast(entries, ctypes.POINTER(r.SubAccountInfo))
        self._call("getSubAccounts", rec, start_no, offset)
        filled = max(0, min(rec.count, offset))
        return SubAccountList(rec.statusCode, self._status(rec), rec.count,
                              tuple(self._sub_account_info(entries[i]) for i in range(filled)))

    def list_subaccounts(self, page_size: int = 100) -> Iterator[SubAccountInfo]:
        """Every sub-account of the application, fetched a page at a time."""
        if page_size <= 0:
            raise ValueError("page_size must be above 0")
        start: Optional[int] = 0
        while start is not None:
            page = self.get_subaccounts(start, page_size)
            yield from page.sub_accounts
            start = next_page_start(page, start, page_size)

    def bill_records(self, date: str, keywords: Optional[str] = None) -> BillRecords:
        """Where the bill records of ``date`` (yyyyMMdd) can be downloaded."""
        rec = r.BillRecordsResult()
        self._call("billRecords", rec, self._text(date), self._text(keywords))
        return BillRecords(rec.statusCode, self._status(rec), self._reply(rec, "downurl"),
                           self._reply(rec, "token"))

    def send_template_sms(self, to: str, template_id: str,
                          datas: Optional[Sequence[str]] = None) -> TemplateSms:
        """Sends template ``template_id`` to ``to``; None sends no data element."""
        rec = r.TemplateSMSResult()
        array = None
        count = 0
        if datas is not None:
            if isinstance(datas, (str, bytes)):
                raise TypeError("datas is a sequence of texts, not one text")
            count = len(datas)
            array = (ctypes.c_char_p * max(count, 1))(*(self._text(d) for d in datas))
        self._call("sendTemplateSMS", rec, self._text(to), self._text(template_id), array,
                   count)
        return TemplateSms(rec.statusCode, self._status(rec), self._reply(rec, "dateCreated"),
                           self._reply(rec, "smsMessageSid"))

    def landing_call(self, to: str, *, media_name: Optional[str] = None,
                     media_txt: Optional[str] = None, play_times: int = 1,
                     display_num: Optional[str] = None, resp_url: Optional[str] = None,
                     user_data: Optional[str] = None, txt_speed: Optional[str] = None,
                     txt_volume: Optional[str] = None, txt_pitch: Optional[str] = None,
                     txt_bgsound: Optional[str] = None, play_mode: Optional[str] = None) -> Call:
        """Calls ``to`` and plays the media file or the text. None leaves a setting out."""
        rec = r.CallResult()
        t = self._text
        self._call("landingCall", rec, t(to), t(media_name), t(media_txt), play_times,
                   t(display_num), t(resp_url), t(user_data), t(txt_speed), t(txt_volume),
                   t(txt_pitch), t(txt_bgsound), t(play_mode))
        return self._call_result(rec)

    def voice_verify(self, to: str, verify_code: str, *, play_times: int = 1,
                     display_num: Optional[str] = None, resp_url: Optional[str] = None,
                     lang: Optional[str] = None, welcome_prompt: Optional[str] = None,
                     play_verify_code: Optional[str] = None,
                     max_call_time: Optional[str] = None) -> Call:
        """Calls ``to`` and speaks ``verify_code``; the code never reaches the log."""
        rec = r.CallResult()
        t = self._text
        self._call("voiceVerify", rec, t(to), t(verify_code), play_times, t(display_num),
                   t(resp_url), t(lang), t(welcome_prompt), t(play_verify_code),
                   t(max_call_time))
        return self._call_result(rec)

    def ivr_dial(self, number: str, userdata: Optional[str] = None, record: bool = False,
                 disnumber: Optional[str] = None) -> IvrDial:
        rec = r.IvrDialResult()
        self._call("ivrDial", rec, self._text(number), self._text(userdata), bool(record),
                   self._text(disnumber))
        return IvrDial(rec.statusCode, self._status(rec), self._reply(rec, "callSid"))

    # ---- the course of every call -----------------------------------------

    def _text(self, value: Optional[str]) -> Optional[bytes]:
        if value is None:
            return None
        if not isinstance(value, str):
            raise TypeError(f"expected a text, got {type(value).__name__}")
        if "\0" in value:
            # The library would see the text cut at the zero byte.
            raise ValueError("a text holds a NUL character")
        return value.encode(self._encoding)

    def _path(self, value: Optional[PathText]) -> Optional[bytes]:
        if value is None:
            return None
        if os.name == "posix":
            # The library opens the bytes as they are: the file system's own.
            return os.fsencode(value)
        return self._text(os.fspath(value))

    def _call(self, export: str, rec: ctypes.Structure, *args: Any) -> None:
        if self._closed:
            raise self._error(export, _NO_CLIENT, "", called=False)
        code = getattr(self._lib, export)(ctypes.byref(rec), *args)
        if code != 0:
            raise self._error(export, code, self._status(rec), operation=True)

    def _setting(self, export: str, *args: Any) -> None:
        code = getattr(self._lib, export)(*args)
        if code != 0:
            raise self._error(export, code, "")

    def _error(self, export: str, code: int, status_msg: str,
               called: bool = True, operation: bool = False) -> QuilvoError:
        detail = ""
        if called:
            # The calling thread's last call is the one that failed.
            detail = self._lib.errorDetail().decode(self._encoding, errors="replace")
        text = self._lib.errorText(code).decode("utf-8", errors="replace")
        # Only an operation sets the request state; a setting leaves the last one's.
        state = RequestState(self._lib.lastRequestState()) if operation else RequestState.NONE
        refused = bool(self._lib.lastRequestRefused()) if operation else False
        return QuilvoError(export, code, text, detail, status_msg, state, refused)

    def _status(self, rec: ctypes.Structure) -> str:
        return _field(rec, "statusMsg", self._encoding)

    @staticmethod
    def _reply(rec: ctypes.Structure, name: str) -> str:
        # The platform's values are stored as they arrive, in UTF-8.
        return _field(rec, name, "utf-8")

    def _sub_account(self, rec: r.SubAccountResult) -> SubAccount:
        info = self._sub_account_info(rec)
        return SubAccount(**{**info.__dict__, "friendly_name": _field(rec, "friendlyName",
                                                                       self._encoding)},
                          status_code=rec.statusCode, status_msg=self._status(rec))

    def _sub_account_info(self, entry: ctypes.Structure) -> SubAccountInfo:
        reply = self._reply
        return SubAccountInfo(reply(entry, "subAccountSid"), reply(entry, "subToken"),
                              reply(entry, "voipAccount"), reply(entry, "voipPwd"),
                              reply(entry, "dateCreated"), reply(entry, "friendlyName"))

    def _call_result(self, rec: r.CallResult) -> Call:
        return Call(rec.statusCode, self._status(rec), self._reply(rec, "dateCreated"),
                    self._reply(rec, "callSid"))
