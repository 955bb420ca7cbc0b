// Decimal numbers written without printf, which costs more per number than
// the rest of a request's formatting together.
#pragma once

#include <string>

// Appends value as printf's "%0*d" with that width writes it.
void appendPadded(std::string &text, int value, int width);
