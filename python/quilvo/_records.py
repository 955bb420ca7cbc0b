"""The result records as the C header lays them out. The tests compare these
declarations with the table the build makes from the header."""
import ctypes

_int = ctypes.c_int32


def _text(width: int) -> type:
    return ctypes.c_char * width


class AccountInfoResult(ctypes.Structure):
    _fields_ = [
        ("statusCode", _int),
        ("statusMsg", _text(256)),
        ("dateCreated", _text(20)),
        ("dateUpdated", _text(20)),
        ("friendlyName", _text(65)),
        ("type", _int),
        ("status", _int),
        ("balance", ctypes.c_double),
        ("reserved", _text(8)),
    ]


_SUB_ACCOUNT_FIELDS = [
    ("subAccountSid", _text(33)),
    ("subToken", _text(33)),
    ("voipAccount", _text(33)),
    ("voipPwd", _text(33)),
    ("dateCreated", _text(20)),
    ("friendlyName", _text(65)),
]


class SubAccountInfo(ctypes.Structure):
    _fields_ = list(_SUB_ACCOUNT_FIELDS)


class SubAccountResult(ctypes.Structure):
    _fields_ = [("statusCode", _int), ("statusMsg", _text(256))] + _SUB_ACCOUNT_FIELDS


class SubAccountListResult(ctypes.Structure):
    _fields_ = [
        ("statusCode", _int),
        ("statusMsg", _text(256)),
        ("count", _int),
        ("subAccounts", ctypes.POINTER(SubAccountInfo)),
    ]


class BillRecordsResult(ctypes.Structure):
    _fields_ = [
        ("statusCode", _int),
        ("statusMsg", _text(256)),
        ("downurl", _text(512)),
        ("token", _text(128)),
    ]


class TemplateSMSResult(ctypes.Structure):
    _fields_ = [
        ("statusCode", _int),
        ("statusMsg", _text(256)),
        ("dateCreated", _text(20)),
        ("smsMessageSid", _text(33)),
    ]


class CallResult(ctypes.Structure):
    _fields_ = [
        ("statusCode", _int),
        ("statusMsg", _text(256)),
        ("dateCreated", _text(20)),
        ("callSid", _text(33)),
    ]


class IvrDialResult(ctypes.Structure):
    _fields_ = [
        ("statusCode", _int),
        ("statusMsg", _text(256)),
        ("callSid", _text(33)),
    ]


ALL_RECORDS = (AccountInfoResult, SubAccountInfo, SubAccountResult, SubAccountListResult,
               BillRecordsResult, TemplateSMSResult, CallResult, IvrDialResult)
