"""The one exception of a failed call."""
import enum


class RequestState(enum.IntEnum):
    """How far a failed operation's request got (the library's lastRequestState)."""

    NONE = 0
    NOT_SENT = 1
    MAYBE_SENT = 2
    ANSWERED = 3


class QuilvoError(Exception):
    """A call to the library returned a code other than 0.

    code: the library's return value; error_text: the library's sentence for
    it; detail: why this thread's last operation failed, when the library
    knows more; status_msg: the record's statusMsg (empty for settings);
    request_state: how far the request got (RequestState.NONE for settings);
    refused: the reply refused the request without acting on it (the
    platform's own code, 429, or 503 with Retry-After). A request NOT_SENT or
    refused may be sent again; after MAYBE_SENT the platform may have acted.
    """

    def __init__(self, operation: str, code: int, error_text: str, detail: str = "",
                 status_msg: str = "", request_state: RequestState = RequestState.NONE,
                 refused: bool = False) -> None:
        self.operation = operation
        self.request_state = request_state
        self.refused = refused
        self.code = code
        self.error_text = error_text
        self.detail = detail
        self.status_msg = status_msg
        words = [f"{operation} failed with {code}: {error_text}"]
        if status_msg:
            words.append(f"status message: {status_msg}")
        if detail:
            words.append(f"detail: {detail}")
        super().__init__("; ".join(words))
