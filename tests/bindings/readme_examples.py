#!/usr/bin/env python3
"""Runs the README's Python and Node examples as written, against the
simulator scripts/with-sim started: only the example's server, port,
account and application (placeholders) become the simulator's, and the
simulator's CA is trusted through SSL_CERT_FILE, as a host's system store
would trust a real platform's.

    readme_examples.py README PYTHON NODE NODE_PACKAGE
"""
import os
import re
import subprocess
import sys
import tempfile
from pathlib import Path

SID = re.compile(r"^[0-9a-f]{32}$", re.M)


def block(readme: str, language: str) -> str:
    found = re.findall(rf"^```{language}\n(.*?)^```$", readme, re.S | re.M)
    if not found:
        sys.exit(f"readme_examples: no {language} block")
    return found[0]


def with_simulator(code: str) -> str:
    env = os.environ
    for placeholder, value in (("https://api.example.com", env["QUILVO_SERVER"]),
                               ("8883", env["QUILVO_PORT"]),
                               ("my-account-id", env["QUILVO_ACCOUNT_SID"]),
                               ("my-app-id", env["QUILVO_APP_ID"])):
        if placeholder not in code:
            sys.exit(f"readme_examples: {placeholder!r} is not in the example")
        code = code.replace(placeholder, value)
    return code


def run(name: str, command, folder: Path) -> None:
    env = dict(os.environ, SSL_CERT_FILE=os.environ["QUILVO_CA_FILE"])
    done = subprocess.run(command, cwd=folder, env=env, capture_output=True, text=True,
                          timeout=60)
    if done.returncode != 0 or not SID.search(done.stdout):
        sys.exit(f"readme_examples: the {name} example failed ({done.returncode}):\n"
                 f"{done.stdout}{done.stderr}")
    if list(folder.glob("QuilvoRestSDK_*.log")) and name == "Python":
        sys.exit("readme_examples: the Python example left a log file in its folder")
    print(f"{name}: {done.stdout.strip()}")


def main() -> None:
    readme_path, python, node, node_package = sys.argv[1:5]
    readme = Path(readme_path).read_text(encoding="utf-8")
    with tempfile.TemporaryDirectory() as work:
        folder = Path(work)
        (folder / "example.py").write_text(with_simulator(block(readme, "python")), encoding="utf-8")
        run("Python", [python, "example.py"], folder)
        modules = folder / "node_modules"
        modules.mkdir()
        (modules / "quilvo").symlink_to(node_package)
        (folder / "example.js").write_text(with_simulator(block(readme, "js")), encoding="utf-8")
        run("Node", [node, "example.js"], folder)


if __name__ == "__main__":
    main()
