"""The one exception of a failed call."""


class QuilvoError(Exception):
    """A call to the library returned a code other than 0.

    code: the library's return value; error_text: the library's sentence for
    it; detail: why this thread's last operation failed, when the library
    knows more; status_msg: the record's statusMsg (empty for settings).
    """

    def __init__(self, operation: str, code: int, error_text: str, detail: str = "",
                 status_msg: str = "") -> None:
        self.operation = operation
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
