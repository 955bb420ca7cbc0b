"""What the operations return: the result records' fields, decoded."""
from dataclasses import dataclass
from typing import Tuple


@dataclass(frozen=True)
class AccountInfo:
    status_code: int
    status_msg: str
    date_created: str
    date_updated: str
    friendly_name: str
    type: int
    status: int
    balance: float


@dataclass(frozen=True)
class SubAccountInfo:
    """One sub-account as the list gives it."""
    sub_account_sid: str
    sub_token: str
    voip_account: str
    voip_pwd: str
    date_created: str
    friendly_name: str


@dataclass(frozen=True)
class SubAccount(SubAccountInfo):
    """A created or looked-up sub-account; friendly_name is the caller's."""
    status_code: int
    status_msg: str


@dataclass(frozen=True)
class SubAccountList:
    """One page: count is what the reply reports, sub_accounts what fitted the page."""
    status_code: int
    status_msg: str
    count: int
    sub_accounts: Tuple[SubAccountInfo, ...]


@dataclass(frozen=True)
class BillRecords:
    status_code: int
    status_msg: str
    downurl: str
    token: str


@dataclass(frozen=True)
class TemplateSms:
    status_code: int
    status_msg: str
    date_created: str
    sms_message_sid: str


@dataclass(frozen=True)
class Call:
    """A landing call or a voice verification."""
    status_code: int
    status_msg: str
    date_created: str
    call_sid: str


@dataclass(frozen=True)
class IvrDial:
    status_code: int
    status_msg: str
    call_sid: str
