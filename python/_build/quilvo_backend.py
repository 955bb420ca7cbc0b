"""Builds the package's wheel with the standard library alone.

The package is pure Python (ctypes over the shared library), so a wheel is
a zip of its folder and its metadata. Without this, pip in a plain venv
needs the wheel package, which such a venv does not have and cannot fetch
without an index.
"""
import base64
import hashlib
import os
import re
import zipfile

_ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
_PACKAGE = "quilvo"
# What the package folder ships besides its sources
# (see quilvo/_library.py and quilvo/testing.py).
_DATA = re.compile(r"(py\.typed|.*\.so(\..*)?|.*\.dll|quilvo-sim(\.exe)?)$")


def _project():
    """The [project] table's texts of pyproject.toml."""
    with open(os.path.join(_ROOT, "pyproject.toml"), encoding="utf-8") as source:
        text = source.read()
    try:
        import tomllib
    except ImportError:  # before Python 3.11: the simple "key = text" lines
        table = text.split("[project]", 1)[1].split("\n[", 1)[0]
        return dict(re.findall(r'^([\w-]+)\s*=\s*"([^"]*)"', table, re.M))
    return tomllib.loads(text)["project"]


def _metadata(project):
    with open(os.path.join(_ROOT, project.get("readme", "README.md")), encoding="utf-8") as f:
        readme = f.read()
    licence = project.get("license", {})
    lines = [
        "Metadata-Version: 2.1",
        f"Name: {project['name']}",
        f"Version: {project['version']}",
        f"Summary: {project['description']}",
        f"Requires-Python: {project['requires-python']}",
        f"License: {licence.get('text', '') if isinstance(licence, dict) else ''}",
        *(f"Classifier: {c}" for c in project.get("classifiers", [])),
        "Description-Content-Type: text/markdown",
    ]
    return "\n".join(lines) + "\n\n" + readme


def _entry_points():
    """entry_points.txt from the [project.entry-points.GROUP] tables (the
    pytest plugin)."""
    with open(os.path.join(_ROOT, "pyproject.toml"), encoding="utf-8") as source:
        text = source.read()
    sections = []
    for group, body in re.findall(r'^\[project\.entry-points\.([\w.-]+)\]\n((?:[^\[].*\n?)*)',
                                  text, re.M):
        lines = [f"{name} = {target}"
                 for name, target in re.findall(r'^([\w.-]+)\s*=\s*"([^"]*)"', body, re.M)]
        sections.append(f"[{group}]\n" + "\n".join(lines) + "\n")
    return "\n".join(sections)


def _files():
    folder = os.path.join(_ROOT, _PACKAGE)
    for name in sorted(os.listdir(folder)):
        path = os.path.join(folder, name)
        if os.path.isfile(path) and (name.endswith(".py") or _DATA.match(name)):
            yield f"{_PACKAGE}/{name}", path


def _record_line(name, data):
    digest = base64.urlsafe_b64encode(hashlib.sha256(data).digest()).rstrip(b"=").decode()
    return f"{name},sha256={digest},{len(data)}"


def build_wheel(wheel_directory, config_settings=None, metadata_directory=None):
    project = _project()
    info = f"{project['name']}-{project['version']}.dist-info"
    wheel_name = f"{project['name']}-{project['version']}-py3-none-any.whl"
    entries = [(name, open(path, "rb").read()) for name, path in _files()]
    entries.append((f"{info}/METADATA", _metadata(project).encode()))
    entry_points = _entry_points()
    if entry_points:
        entries.append((f"{info}/entry_points.txt", entry_points.encode()))
    entries.append((f"{info}/WHEEL", b"Wheel-Version: 1.0\nGenerator: quilvo_backend\n"
                    b"Root-Is-Purelib: true\nTag: py3-none-any\n"))
    record = [_record_line(name, data) for name, data in entries] + [f"{info}/RECORD,,"]
    entries.append((f"{info}/RECORD", ("\n".join(record) + "\n").encode()))
    with zipfile.ZipFile(os.path.join(wheel_directory, wheel_name), "w",
                         zipfile.ZIP_DEFLATED) as wheel:
        for name, data in entries:
            wheel.writestr(name, data)
    return wheel_name


def get_requires_for_build_wheel(config_settings=None):
    return []
