/*
 * Keeps one string per thread, so a failure on one thread never overwrites the text another is
 * reading.
 */
#include "log/ErrorDetail.h"

namespace {

thread_local std::string t_errorDetail;

}  // namespace

void clearErrorDetail() { t_errorDetail.clear(); }

void setErrorDetail(const std::string &text) { t_errorDetail = text; }

void setErrorDetailIfEmpty(const std::string &text) {
    if (t_errorDetail.empty()) t_errorDetail = text;
}

const char *errorDetailText() { return t_errorDetail.c_str(); }
