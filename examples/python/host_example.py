#!/usr/bin/env python3
"""A Python host: the account query, a template SMS and a verification call.

Install the package first (pip install --no-build-isolation ./python).
Environment: QUILVO_SERVER, QUILVO_PORT, QUILVO_ACCOUNT_SID,
QUILVO_ACCOUNT_TOKEN, QUILVO_APP_ID, optionally QUILVO_CA_FILE, QUILVO_TO (the
number to send to) and QUILVO_LIBRARY (the library's path). scripts/with-sim
sets them for a simulator.
"""
import os
import secrets
import sys

try:
    import quilvo
except ImportError:
    sys.exit("host_example: the quilvo package is not installed: "
             "pip install --no-build-isolation ./python")


def main() -> int:
    to = os.environ.get("QUILVO_TO", "13800138000")
    code = f"{secrets.randbelow(1000000):06d}"
    try:
        with quilvo.Client.from_environment() as client:
            account = client.query_account_info()
            print(f"account: {account.friendly_name} ({account.status_msg})")
            print(f"balance: {account.balance:.2f}")
            sms = client.send_template_sms(to, "1", [code, "5分钟"])
            print(f"send_template_sms: smsMessageSid {sms.sms_message_sid}")
            call = client.voice_verify(to, code, play_times=2, lang="zh")
            print(f"voice_verify: callSid {call.call_sid}")
    except (quilvo.QuilvoError, quilvo.LibraryNotFoundError, ValueError) as error:
        print(f"host_example: {error}", file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
