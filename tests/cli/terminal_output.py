"""What a program wrote to a pseudo-terminal, for the tests that give
quilvo one."""
import os


def read_until_closed(leader):
    """Every byte until the terminal's other side is closed."""
    shown = b""
    while True:
        try:
            chunk = os.read(leader, 4096)
        except OSError:  # the terminal's other side closed
            break
        if not chunk:
            break
        shown += chunk
    return shown
