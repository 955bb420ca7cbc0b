"""Python binding of the QuilvoRestSDK C library.

    with quilvo.Client(server=..., port=..., account=..., token=..., app_id=...) as client:
        client.send_template_sms("13800000000", "1", ["123456", "5"])

quilvo.aio.AsyncClient has the same methods as coroutines; the pytest
plugin quilvo.testing gives the quilvo_sandbox fixture. The library's log
goes to logging.getLogger("quilvo") unless a log_dir is given.
"""
from . import aio
from ._library import LibraryNotFoundError
from .client import Client
from .errors import QuilvoError, RequestState
from .results import (AccountInfo, BillRecords, Call, IvrDial, SubAccount, SubAccountInfo,
                      SubAccountList, TemplateSms)

__all__ = ["aio", "Client", "QuilvoError", "RequestState", "LibraryNotFoundError", "AccountInfo", "BillRecords",
           "Call", "IvrDial", "SubAccount", "SubAccountInfo", "SubAccountList", "TemplateSms"]
__version__ = "1.0.0"
