// Conversions between the host code page ("ANSI") and UTF-8.
#pragma once

// Both return the bytes written to dst (terminator not counted), or -1 when
// src needs more than 5119 UTF-16 code units. When dst is too small,
// ansiToUtf8 returns minus the size it would need, utf8ToAnsi returns -1;
// dst is then untouched.
int ansiToUtf8(const char *src, char *dst, int dstSize);
int utf8ToAnsi(const char *src, char *dst, int dstSize);

// The same results, for the log's lines and copies and the reply's status
// text: one conversion straight between the two code pages instead of two
// through UTF-16, its converter opened once per thread. The 5119-unit limit is kept, so the log holds the
// same bytes either way; only a failure may leave dst partly written.
int ansiToUtf8Direct(const char *src, char *dst, int dstSize);
int utf8ToAnsiDirect(const char *src, char *dst, int dstSize);
