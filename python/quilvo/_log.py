"""The library's log lines to ``logging.getLogger("quilvo")``: set while no
log folder is asked for, so a Python host gets no file in its working
folder. The C function pointer lives here for as long as the library holds
it, and is taken back before the interpreter ends."""
import atexit
import ctypes
import logging
import threading
from typing import Optional

LOGGER = logging.getLogger("quilvo")

# A line's threshold: 0 is written at every level (an operation's transport
# failure), 1 the platform's message and argument errors, 2 the settings,
# 3 and 4 the course of a call and the request and reply texts.
_LEVELS = {0: logging.WARNING, 1: logging.INFO, 2: logging.INFO, 3: logging.DEBUG,
           4: logging.DEBUG}

CALLBACK = ctypes.CFUNCTYPE(None, ctypes.c_int, ctypes.c_char_p, ctypes.c_char_p,
                            ctypes.c_void_p)


def level_of(threshold: int) -> int:
    return _LEVELS.get(threshold, logging.DEBUG)


def _forward(threshold: int, tag: Optional[bytes], line: Optional[bytes], _user: int) -> None:
    level = level_of(threshold)
    if not LOGGER.isEnabledFor(level):
        return
    try:
        LOGGER.log(level, "%s", (line or b"").decode("utf-8", errors="replace"),
                   extra={"quilvo_tag": (tag or b"").decode("ascii", errors="replace"),
                          "quilvo_threshold": threshold})
    except Exception:  # an exception must not unwind into the library
        pass


_lock = threading.Lock()
_installed: Optional[object] = None
_library: Optional[ctypes.CDLL] = None


def route_to_logging(lib: ctypes.CDLL) -> None:
    """Every line of the library to the logger from now on."""
    global _installed, _library
    with _lock:
        if _installed is None:
            _installed = CALLBACK(_forward)
            if _library is None:
                atexit.register(_remove)
            _library = lib
        lib.setLogCallback(_installed, None)


def route_to_file(lib: ctypes.CDLL) -> None:
    """Lines to the library's own file (in the folder setLogDir named)."""
    global _installed
    with _lock:
        lib.setLogCallback(CALLBACK(), None)
        # The library has returned: it calls the old function no more.
        _installed = None


def _remove() -> None:
    if _library is not None:
        route_to_file(_library)
