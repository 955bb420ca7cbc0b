"""Finds and loads the C library and declares the exports' prototypes."""
import ctypes
import os
import sys
from pathlib import Path
from typing import List, Optional, Sequence, Tuple

from . import _log
from . import _records as r

ENV_VARIABLE = "QUILVO_LIBRARY"

if sys.platform == "win32":
    LIBRARY_NAMES: Tuple[str, ...] = ("QuilvoRestSDK.dll",)
elif sys.platform == "darwin":
    LIBRARY_NAMES = ("libQuilvoRestSDK.1.dylib", "libQuilvoRestSDK.dylib")
else:
    LIBRARY_NAMES = ("libQuilvoRestSDK.so.1", "libQuilvoRestSDK.so")


class LibraryNotFoundError(OSError):
    """No copy of the C library could be loaded from any of the places tried."""

    def __init__(self, attempts: Sequence[Tuple[str, str]]) -> None:
        self.attempts = list(attempts)
        lines = "\n".join(f"  {place}: {why}" for place, why in self.attempts)
        super().__init__(
            "cannot load the QuilvoRestSDK library; tried, in this order:\n" + lines +
            f"\nSet {ENV_VARIABLE} to the library's path, copy the library into the package "
            "folder, or install it where the system loader looks.")


_text = ctypes.c_char_p
_int = ctypes.c_int
_PROTOTYPES = {
    "init": [_text, _int],
    "unInit": [],
    "setAccount": [_text, _text],
    "setSubAccount": [_text, _text, _text, _text],
    "setAppId": [_text],
    "setLogLevel": [_int],
    "setCaFile": [_text],
    "setCodePage": [_text],
    "setTimeout": [_int],
    "setKeepAlive": [_int],
    "setProxy": [_text],
    "setLogDir": [_text],
    "setLogCallback": [_log.CALLBACK, ctypes.c_void_p],
    "setRetry": [_int, _int, _int],
    "lastRequestState": [],
    "lastRequestRefused": [],
    "queryAccountInfo": [ctypes.POINTER(r.AccountInfoResult)],
    "createSubAccount": [ctypes.POINTER(r.SubAccountResult), _text],
    "getSubAccounts": [ctypes.POINTER(r.SubAccountListResult), _int, _int],
    "querySubAccount": [ctypes.POINTER(r.SubAccountResult), _text],
    "billRecords": [ctypes.POINTER(r.BillRecordsResult), _text, _text],
    "sendTemplateSMS": [ctypes.POINTER(r.TemplateSMSResult), _text, _text,
                        ctypes.POINTER(_text), _int],
    "landingCall": [ctypes.POINTER(r.CallResult), _text, _text, _text, _int] + [_text] * 8,
    "voiceVerify": [ctypes.POINTER(r.CallResult), _text, _text, _int] + [_text] * 6,
    "ivrDial": [ctypes.POINTER(r.IvrDialResult), _text, _text, ctypes.c_bool, _text],
}


def _candidates() -> List[Tuple[str, List[str]]]:
    """(place, paths to try there) in the order they are tried."""
    explicit = os.environ.get(ENV_VARIABLE)
    beside = Path(__file__).resolve().parent
    return [
        (f"{ENV_VARIABLE}", [explicit] if explicit else []),
        (f"the package folder {beside}", [str(beside / name) for name in LIBRARY_NAMES]),
        ("the system loader", list(LIBRARY_NAMES)),
    ]


def _open() -> ctypes.CDLL:
    attempts: List[Tuple[str, str]] = []
    for place, paths in _candidates():
        if not paths:
            attempts.append((place, "not set"))
            continue
        reasons = []
        for path in paths:
            try:
                # CDLL: the exports are cdecl on every platform, Windows included.
                return ctypes.CDLL(path)
            except OSError as error:
                reasons.append(str(error) or path)
        attempts.append((place, "; ".join(reasons)))
    raise LibraryNotFoundError(attempts)


def _declare(lib: ctypes.CDLL) -> ctypes.CDLL:
    for name, argtypes in _PROTOTYPES.items():
        function = getattr(lib, name)
        function.argtypes = argtypes
        function.restype = _int
    lib.errorText.argtypes = [_int]
    lib.errorText.restype = _text
    lib.errorDetail.argtypes = []
    lib.errorDetail.restype = _text
    lib.libraryVersion.argtypes = []
    lib.libraryVersion.restype = _text
    return lib


_loaded: Optional[ctypes.CDLL] = None


def library() -> ctypes.CDLL:
    """The library, loaded on first use."""
    global _loaded
    if _loaded is None:
        _loaded = _declare(_open())
    return _loaded
