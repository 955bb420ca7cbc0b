// Conversions between the host code page ("ANSI") and UTF-8.
#pragma once

// Both return the bytes written to dst (terminator not counted), or -1 when
// src needs more than 5119 UTF-16 code units. When dst is too small,
// ansiToUtf8 returns minus the size it would need, utf8ToAnsi returns -1;
// dst is then untouched.
int ansiToUtf8(const char *src, char *dst, int dstSize);
int utf8ToAnsi(const char *src, char *dst, int dstSize);
