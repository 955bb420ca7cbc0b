#!/usr/bin/env python3
"""A Python host over ctypes: the C example's course, the account query, a
template SMS and a verification call.

Environment: QUILVO_LIBRARY (path of libQuilvoRestSDK.so), QUILVO_SERVER,
QUILVO_PORT, QUILVO_ACCOUNT_SID, QUILVO_ACCOUNT_TOKEN, QUILVO_APP_ID,
QUILVO_CA_FILE, QUILVO_TO (the number to send to).
"""
import ctypes
import os
import secrets
import sys

c_text = ctypes.c_char_p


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


class TemplateSMSResult(ctypes.Structure):
    _fields_ = [
        ("statusCode", ctypes.c_int),
        ("statusMsg", ctypes.c_char * 256),
        ("dateCreated", ctypes.c_char * 20),
        ("smsMessageSid", ctypes.c_char * 33),
    ]


class CallResult(ctypes.Structure):
    _fields_ = [
        ("statusCode", ctypes.c_int),
        ("statusMsg", ctypes.c_char * 256),
        ("dateCreated", ctypes.c_char * 20),
        ("callSid", ctypes.c_char * 33),
    ]


def load(path):
    lib = ctypes.CDLL(path)
    for name, args in [
        ("init", [c_text, ctypes.c_int]),
        ("setAccount", [c_text, c_text]),
        ("setAppId", [c_text]),
        ("setCaFile", [c_text]),
        ("setCodePage", [c_text]),
        ("queryAccountInfo", [ctypes.POINTER(AccountInfoResult)]),
        ("sendTemplateSMS", [ctypes.POINTER(TemplateSMSResult), c_text, c_text,
                             ctypes.POINTER(c_text), ctypes.c_int]),
        ("voiceVerify", [ctypes.POINTER(CallResult), c_text, c_text, ctypes.c_int]
         + [c_text] * 6),
        ("unInit", []),
    ]:
        getattr(lib, name).argtypes = args
        getattr(lib, name).restype = ctypes.c_int
    lib.errorText.argtypes = [ctypes.c_int]
    lib.errorText.restype = c_text
    return lib


def configure(lib, env):
    lib.setCodePage(b"UTF-8")
    ca_file = env.get("QUILVO_CA_FILE")
    steps = [
        ("init", lambda: lib.init(env.get("QUILVO_SERVER", "https://127.0.0.1").encode(),
                                  int(env.get("QUILVO_PORT", "8883")))),
        ("setCaFile", lambda: lib.setCaFile(ca_file.encode() if ca_file else None)),
        ("setAccount", lambda: lib.setAccount(env.get("QUILVO_ACCOUNT_SID", "").encode(),
                                              env["QUILVO_ACCOUNT_TOKEN"].encode())),
        ("setAppId", lambda: lib.setAppId(env.get("QUILVO_APP_ID", "demo-app").encode())),
    ]
    for step, call in steps:
        code = call()
        if code != 0:
            print(f"{step} failed: {code} ({lib.errorText(code).decode()})", file=sys.stderr)
            return False
    return True


def report(lib, name, code, record, field):
    print(f"{name} -> {code} ({record.statusMsg.decode()}) {field}="
          f"{getattr(record, field).decode()}")
    if code != 0:
        print(f"{code}: {lib.errorText(code).decode()}", file=sys.stderr)
    return code == 0


def main():
    env = os.environ
    lib = load(env.get("QUILVO_LIBRARY", "libQuilvoRestSDK.so"))
    if not configure(lib, env):
        return 1
    to = env.get("QUILVO_TO", "13800138000").encode()
    code = f"{secrets.randbelow(1000000):06d}".encode()

    account = AccountInfoResult()
    ok = report(lib, "queryAccountInfo", lib.queryAccountInfo(ctypes.byref(account)), account,
                "friendlyName")
    if ok:
        print(f"  balance:      {account.balance:.2f}")
        data = (c_text * 2)(code, "5分钟".encode())
        sms = TemplateSMSResult()
        ok = report(lib, "sendTemplateSMS",
                    lib.sendTemplateSMS(ctypes.byref(sms), to, b"1", data, 2), sms,
                    "smsMessageSid")
    if ok:
        call = CallResult()
        ok = report(lib, "voiceVerify",
                    lib.voiceVerify(ctypes.byref(call), to, code, 2, None, None, b"zh", None,
                                    None, None), call, "callSid")
    lib.unInit()
    return 0 if ok else 1


if __name__ == "__main__":
    sys.exit(main())
