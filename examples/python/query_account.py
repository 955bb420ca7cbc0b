#!/usr/bin/env python3
"""A Python host over ctypes: queries the account the way the C example does.

Environment: QUILVO_LIBRARY (path of libQuilvoRestSDK.so), QUILVO_SERVER,
QUILVO_PORT, QUILVO_ACCOUNT_SID, QUILVO_ACCOUNT_TOKEN, QUILVO_CA_FILE.
"""
import ctypes
import os
import sys


class AccountInfoResult(ctypes.Structure):
    _fields_ = [
        ("statusCode", ctypes.c_int),
        ("statusMsg", ctypes.c_char * 256),
        ("dateCreated", ctypes.c_char * 20),
        ("dateUpdated", ctypes.c_char * 20),
        ("friendlyName", ctypes.c_char * 65),
        ("type", ctypes.c_int),
        ("status", ctypes.c_int),
        ("balance", ctypes.c_double),
        ("reserved", ctypes.c_char * 8),
    ]


def load(path):
    lib = ctypes.CDLL(path)
    for name, args in [
        ("init", [ctypes.c_char_p, ctypes.c_int]),
        ("setAccount", [ctypes.c_char_p, ctypes.c_char_p]),
        ("setCaFile", [ctypes.c_char_p]),
        ("setCodePage", [ctypes.c_char_p]),
        ("queryAccountInfo", [ctypes.POINTER(AccountInfoResult)]),
        ("unInit", []),
    ]:
        getattr(lib, name).argtypes = args
        getattr(lib, name).restype = ctypes.c_int
    return lib


def main():
    env = os.environ
    lib = load(env.get("QUILVO_LIBRARY", "libQuilvoRestSDK.so"))
    lib.setCodePage(b"UTF-8")
    steps = [
        ("init", lib.init(env.get("QUILVO_SERVER", "https://127.0.0.1").encode(),
                          int(env.get("QUILVO_PORT", "8883")))),
        ("setCaFile", lib.setCaFile(env["QUILVO_CA_FILE"].encode()
                                    if env.get("QUILVO_CA_FILE") else None)),
        ("setAccount", lib.setAccount(env.get("QUILVO_ACCOUNT_SID", "").encode(),
                                      env["QUILVO_ACCOUNT_TOKEN"].encode())),
    ]
    for step, code in steps:
        if code != 0:
            print(f"{step} failed: {code}", file=sys.stderr)
            return 1

    record = AccountInfoResult()
    code = lib.queryAccountInfo(ctypes.byref(record))
    print(f"queryAccountInfo -> {code} ({record.statusMsg.decode()})")
    if code == 0:
        print(f"  friendlyName: {record.friendlyName.decode()}")
        print(f"  balance:      {record.balance:.2f}")
    lib.unInit()
    return 0 if code == 0 else 1


if __name__ == "__main__":
    sys.exit(main())
