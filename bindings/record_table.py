#!/usr/bin/env python3
"""Writes a C program that prints the table of the public header: every
result record's size, each field's kind, width and offset, and each exported
function's result and parameters.

    record_table.py QuilvoRestSDK.h > record_layout.c

The bindings' tests compare their own declarations with what the compiled
program prints, so a field or a parameter changed in the header fails each
of them. The program itself fails when the parse missed a field (a gap in
the layout).

Output lines of the program:
    record NAME SIZE
    field NAME FIELD KIND WIDTH OFFSET
    function NAME RESULT PARAMETER...
KIND is int32, double, text (WIDTH bytes) or pointer (to WIDTH records).
RESULT and PARAMETER are int32, bool, text (const char *), texts (const
char *const *), record:NAME (NAME *), callback or pointer (void *).
"""
import re
import sys

STRUCT = re.compile(r"typedef struct (\w+) \{(.*?)\} \1;", re.S)
FUNCTION = re.compile(r"QUILVO_API\s+([\w\s*]+?)\s*\b(\w+)\(([^)]*)\);", re.S)
PARAMETER_KINDS = [
    (re.compile(r"^const char \*const \*\w+$"), "texts"),
    (re.compile(r"^const char \*\w*$"), "text"),
    (re.compile(r"^int \w+$|^int$"), "int32"),
    (re.compile(r"^bool \w+$"), "bool"),
    (re.compile(r"^void \*\w+$"), "pointer"),
    (re.compile(r"^QuilvoLogCallback \w+$"), "callback"),
]
RECORD_PARAMETER = re.compile(r"^(\w+) \*\w+$")
MEMBER = re.compile(r"^\s*(int|double|char|\w+ \*)\s*(\w+)(?:\[(\d+)\])?;", re.M)


def records(header_text):
    """[(record, [(field, c_type, kind, width)])] in declaration order."""
    table = []
    for name, body in STRUCT.findall(header_text):
        body = re.sub(r"/\*.*?\*/", "", body, flags=re.S)
        fields = []
        for c_type, field, width in MEMBER.findall(body):
            if c_type == "char":
                fields.append((field, "char", "text", int(width)))
            elif c_type.endswith("*"):
                fields.append((field, c_type, "pointer", 1))
            elif c_type == "int":
                fields.append((field, "int", "int32", 1))
            else:
                fields.append((field, c_type, c_type, 1))
        declared = len([ln for ln in body.split(";") if ln.strip()])
        if declared != len(fields):
            sys.exit(f"record_table: {name}: {declared} members, {len(fields)} understood")
        table.append((name, fields))
    if not table:
        sys.exit("record_table: no record found")
    return table


def _kind(declaration, record_names):
    text = " ".join(declaration.split())
    for pattern, kind in PARAMETER_KINDS:
        if pattern.match(text):
            return kind
    record = RECORD_PARAMETER.match(text)
    if record and record.group(1) in record_names:
        return "record:" + record.group(1)
    sys.exit(f"record_table: no kind for {declaration!r}")


def functions(header_text, record_names):
    """[(name, result kind, [parameter kinds])] in declaration order."""
    found = []
    for result, name, parameters in FUNCTION.findall(header_text):
        parts = [p for p in parameters.split(",") if p.strip() and p.strip() != "void"]
        found.append((name, _kind(result.strip(), record_names),
                      [_kind(p.strip(), record_names) for p in parts]))
    if not found:
        sys.exit("record_table: no exported function found")
    return found


def program(table, exported):
    out = ['#include <stddef.h>', '#include <stdio.h>', '#include "QuilvoRestSDK.h"', "",
           "static int failures;", "",
           "/* The field must start where the previous one ended, save padding. */",
           "static void field(const char *rec, const char *name, const char *kind, int width,",
           "                  size_t offset, size_t size, size_t align, size_t *end) {",
           "    if (offset < *end || offset - *end >= align) {",
           '        fprintf(stderr, "%s.%s: at %zu, previous field ends at %zu\\n", rec, name,',
           "                offset, *end);",
           "        ++failures;",
           "    }",
           '    printf("field %s %s %s %d %zu\\n", rec, name, kind, width, offset);',
           "    *end = offset + size;",
           "}", "",
           "static void close_record(const char *rec, size_t size, size_t end, size_t align) {",
           "    if (size < end || size - end >= align) {",
           '        fprintf(stderr, "%s: %zu bytes, its fields end at %zu\\n", rec, size, end);',
           "        ++failures;",
           "    }",
           '    printf("record %s %zu\\n", rec, size);',
           "}", "",
           "int main(void) {",
           "    size_t end;"]
    for name, fields in table:
        out.append("    end = 0;")
        for field, c_type, kind, width in fields:
            out.append(f'    field("{name}", "{field}", "{kind}", {width}, offsetof({name}, {field}),'
                       f" sizeof(((const {name} *)0)->{field}),"
                       f" _Alignof({c_type}), &end);")
        out.append(f'    close_record("{name}", sizeof({name}), end, _Alignof({name}));')
    for name, result, parameters in exported:
        out.append(f'    puts("function {" ".join([name, result] + parameters)}");')
    out += ["    return failures == 0 ? 0 : 1;", "}", ""]
    return "\n".join(out)


def main():
    if len(sys.argv) != 2:
        sys.exit("usage: record_table.py HEADER")
    with open(sys.argv[1], encoding="utf-8") as header:
        text = header.read()
    table = records(text)
    sys.stdout.write(program(table, functions(text, {name for name, _ in table})))


if __name__ == "__main__":
    main()
