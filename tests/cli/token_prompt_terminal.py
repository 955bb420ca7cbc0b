#!/usr/bin/env python3
"""quilvo config set --token-stdin on a terminal (a pseudo-terminal here)
does not echo the token typed, as getpass does, and keeps it."""
import os
import pty
import subprocess
import sys
import tempfile
import time

from terminal_output import read_until_closed

QUILVO = sys.argv[1]
TOKEN = "typed-token-7c1e"


def main():
    with tempfile.TemporaryDirectory() as folder:
        env = {k: v for k, v in os.environ.items() if not k.startswith("QUILVO_")}
        env["XDG_STATE_HOME"] = os.path.join(folder, "state")
        env["XDG_CONFIG_HOME"] = os.path.join(folder, "config")
        leader, follower = pty.openpty()
        process = subprocess.Popen([QUILVO, "config", "set", "work", "--token-stdin"], env=env,
                                   stdin=follower, stdout=follower, stderr=follower)
        os.close(follower)
        shown = b""
        deadline = time.monotonic() + 60
        while b"not shown" not in shown and time.monotonic() < deadline:
            shown += os.read(leader, 4096)
        os.write(leader, (TOKEN + "\n").encode())
        shown += read_until_closed(leader)
        code = process.wait(timeout=60)
        os.close(leader)
        text = shown.decode(errors="replace")
        assert code == 0, (code, text)
        assert TOKEN not in text, "the token was echoed: " + repr(text)
        with open(os.path.join(folder, "config", "quilvo", "work.token")) as saved:
            assert saved.read() == TOKEN + "\n"
    print("ok")


if __name__ == "__main__":
    main()
