"""Where the package finds the library, and the records' layout against the
table the build makes from the C header (QUILVO_RECORD_TABLE)."""
import ctypes
import os
import shutil
import subprocess
import sys
from pathlib import Path

import pytest

import quilvo
import quilvo._library
from quilvo import _records

LOAD = "import quilvo._library as l; print(l.library()._name)"


def _run(package_parent: Path, env_library=None):
    env = {k: v for k, v in os.environ.items()
           if k not in ("QUILVO_LIBRARY", "LD_LIBRARY_PATH", "PYTHONPATH")}
    env["PYTHONPATH"] = str(package_parent)
    if env_library is not None:
        env["QUILVO_LIBRARY"] = env_library
    return subprocess.run([sys.executable, "-c", LOAD], env=env, capture_output=True,
                          text=True, timeout=60, cwd=package_parent)


@pytest.fixture
def package_copy(tmp_path):
    """The installed package copied alone, without a library beside it."""
    shutil.copytree(Path(quilvo.__file__).parent, tmp_path / "quilvo",
                    ignore=shutil.ignore_patterns("*.so*", "__pycache__"))
    return tmp_path


def test_missing_library_names_the_three_places(package_copy):
    done = _run(package_copy, env_library=str(package_copy / "nowhere.so"))
    assert done.returncode != 0
    assert "LibraryNotFoundError" in done.stderr
    for place in ("QUILVO_LIBRARY", "nowhere.so", f"package folder {package_copy / 'quilvo'}",
                  "system loader"):
        assert place in done.stderr, place


def test_unset_variable_is_reported_as_such(package_copy):
    done = _run(package_copy)
    assert done.returncode != 0
    assert "QUILVO_LIBRARY: not set" in done.stderr


def test_library_in_the_package_folder(package_copy):
    shutil.copy(os.environ["QUILVO_LIBRARY"], package_copy / "quilvo" / "libQuilvoRestSDK.so")
    done = _run(package_copy)
    assert done.returncode == 0, done.stderr
    assert done.stdout.strip() == str(package_copy / "quilvo" / "libQuilvoRestSDK.so")


def test_variable_comes_first(package_copy):
    shutil.copy(os.environ["QUILVO_LIBRARY"], package_copy / "quilvo" / "libQuilvoRestSDK.so")
    done = _run(package_copy, env_library=os.environ["QUILVO_LIBRARY"])
    assert done.stdout.strip() == os.environ["QUILVO_LIBRARY"]


# ---- the records against the header's table --------------------------------

def _lines(kind):
    for line in Path(os.environ["QUILVO_RECORD_TABLE"]).read_text().splitlines():
        words = line.split()
        if words[0] == kind:
            yield words[1:]


def _table():
    records = {rec: int(size) for rec, size in _lines("record")}
    fields = {}
    for rec, name, kind, width, offset in _lines("field"):
        fields.setdefault(rec, []).append((name, kind, int(width), int(offset)))
    return records, fields


KINDS = {"int32": ctypes.c_int32, "double": ctypes.c_double}


def _kind(ctype):
    if isinstance(ctype, type) and issubclass(ctype, ctypes.Array) \
            and ctype._type_ is ctypes.c_char:
        return "text", ctype._length_
    if isinstance(ctype, type) and issubclass(ctype, ctypes._Pointer):
        return "pointer", 1
    return next(k for k, t in KINDS.items() if t == ctype), 1


def test_records_match_the_header():
    sizes, table = _table()
    declared = {rec.__name__: rec for rec in _records.ALL_RECORDS}
    assert sorted(declared) == sorted(sizes)
    for name, rec in declared.items():
        mine = [(field, *_kind(ctype), getattr(rec, field).offset)
                for field, ctype in rec._fields_]
        assert mine == table[name], name
        assert ctypes.sizeof(rec) == sizes[name], name


def test_every_text_field_holds_its_full_width():
    _, table = _table()
    for rec in _records.ALL_RECORDS:
        raw = bytearray(ctypes.sizeof(rec))
        texts = [(f, w, o) for f, kind, w, o in table[rec.__name__] if kind == "text"]
        for i, (_, width, offset) in enumerate(texts):
            raw[offset:offset + width - 1] = bytes([ord("a") + i]) * (width - 1)
        filled = rec.from_buffer_copy(bytes(raw))
        for i, (field, width, _) in enumerate(texts):
            assert getattr(filled, field) == bytes([ord("a") + i]) * (width - 1), field


def _parameter_kind(ctype):
    simple = {ctypes.c_int: "int32", ctypes.c_char_p: "text", ctypes.c_bool: "bool",
              ctypes.c_void_p: "pointer", ctypes.POINTER(ctypes.c_char_p): "texts"}
    if ctype in simple:
        return simple[ctype]
    if issubclass(ctype, ctypes._CFuncPtr):
        return "callback"
    if issubclass(ctype, ctypes._Pointer) and issubclass(ctype._type_, ctypes.Structure):
        return "record:" + ctype._type_.__name__
    return repr(ctype)


def test_functions_match_the_header():
    lib = quilvo._library.library()
    for name, result, *parameters in _lines("function"):
        function = getattr(lib, name)
        assert _parameter_kind(function.restype) == result, name
        assert [_parameter_kind(t) for t in function.argtypes] == parameters, name
