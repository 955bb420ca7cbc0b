#!/usr/bin/env python3
"""quilvo sms --batch on a terminal draws one bar in place, within the
terminal's width, and on a pipe writes plain lines; a rerun with nothing to
send draws nothing. All against the sandbox, in a folder of their own."""
import fcntl
import os
import pty
import struct
import termios

from terminal_output import read_until_closed
import subprocess
import sys
import tempfile

QUILVO = sys.argv[1]
ROWS = 30


def run(folder, stderr_is_terminal, extra=(), columns=120):
    env = {k: v for k, v in os.environ.items() if not k.startswith("QUILVO_")}
    env["XDG_STATE_HOME"] = os.path.join(folder, "state")
    env["XDG_CONFIG_HOME"] = os.path.join(folder, "config")
    args = [QUILVO, "sms", "--batch", os.path.join(folder, "rows.csv"), "--rate", "100", "--json",
            *extra]
    if not stderr_is_terminal:
        done = subprocess.run(args, env=env, capture_output=True, timeout=120)
        return done.returncode, done.stdout.decode(), done.stderr.decode()
    leader, follower = pty.openpty()
    fcntl.ioctl(follower, termios.TIOCSWINSZ, struct.pack("HHHH", 24, columns, 0, 0))
    process = subprocess.Popen(args, env=env, stdout=subprocess.PIPE, stderr=follower,
                               stdin=subprocess.DEVNULL)
    os.close(follower)
    err = read_until_closed(leader)
    out = process.communicate(timeout=120)[0]
    os.close(leader)
    return process.returncode, out.decode(), err.decode(errors="replace")


def main():
    with tempfile.TemporaryDirectory() as folder:
        with open(os.path.join(folder, "rows.csv"), "w") as rows:
            rows.write("to,templateId,code\n")
            for i in range(ROWS):
                rows.write(f"1390000{i:04d},1,{i}\n")
        code, out, err = run(folder, True)
        assert code == 0, (code, out, err)
        assert f'"accepted":{ROWS}' in out, out
        assert "\r\x1b[K[" in err, repr(err)
        assert f"] {ROWS}/{ROWS} sent, 0 failed" in err, repr(err)
        assert "quilvo: 0/" not in err, "no plain lines on a terminal: " + repr(err)

        with open(os.path.join(folder, "rows.csv"), "a") as rows:
            rows.write("1391111111,1,again\n")
        code, out, err = run(folder, False)
        assert code == 0, (code, out, err)
        assert "\x1b[" not in err and "[#" not in err, "no bar on a pipe: " + repr(err)
        assert f"quilvo: {ROWS + 1}/{ROWS + 1} sent, 0 failed" in err, repr(err)

        for columns in (40, 24):
            journal = ["--journal", os.path.join(folder, f"journal-{columns}.jsonl")]
            code, out, err = run(folder, True, journal, columns)
            assert code == 0, (code, out, err)
            pieces = err.replace("\n", "\r\x1b[K").split("\r\x1b[K")
            drawn = [line.rstrip("\r") for line in pieces if " sent, " in line]
            assert drawn, (out, repr(err))
            for line in drawn:
                assert len(line) < columns, f"wider than {columns} columns: {line!r}"
        code, out, err = run(folder, True, journal)
        assert code == 0, (code, out, err)
        assert f'"alreadyAccepted":{ROWS + 1}' in out, out
        assert err.strip() == "" or "sent," not in err, "a bar with nothing to send: " + repr(err)
    print("ok")


if __name__ == "__main__":
    main()
