#!/usr/bin/env python3
"""Writes a C program that prints the table of every result record in the
public header: each record's size, and each field's kind, width, offset.

    record_table.py QuilvoRestSDK.h > record_layout.c

The bindings' tests compare their own declarations with what the compiled
program prints, so a field changed in the header fails each of them. The
program itself fails when the parse missed a field (a gap in the layout).

Output lines of the program:
    record NAME SIZE
    field NAME FIELD KIND WIDTH OFFSET
KIND is int32, double, text (WIDTH bytes) or pointer (to WIDTH records).
"""
import re
import sys

STRUCT = re.compile(r"typedef struct (\w+) \{(.*?)\} \1;", re.S)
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


def program(table):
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
    out += ["    return failures == 0 ? 0 : 1;", "}", ""]
    return "\n".join(out)


def main():
    if len(sys.argv) != 2:
        sys.exit("usage: record_table.py HEADER")
    with open(sys.argv[1], encoding="utf-8") as header:
        sys.stdout.write(program(records(header.read())))


if __name__ == "__main__":
    main()
