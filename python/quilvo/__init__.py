"""Python binding of the QuilvoRestSDK C library.

    with quilvo.Client(server=..., port=..., account=..., token=..., app_id=...) as client:
        client.send_template_sms("13800000000", "1", ["123456", "5"])
"""
from ._library import LibraryNotFoundError
from .client import Client
from .errors import QuilvoError, RequestState
from .results import (AccountInfo, BillRecords, Call, IvrDial, SubAccount, SubAccountInfo,
                      SubAccountList, TemplateSms)

__all__ = ["Client", "QuilvoError", "RequestState", "LibraryNotFoundError", "AccountInfo", "BillRecords",
           "Call", "IvrDial", "SubAccount", "SubAccountInfo", "SubAccountList", "TemplateSms"]
__version__ = "1.0.0"
