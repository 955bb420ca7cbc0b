#include "log/ErrorDetail.h"

#include "text/FixedText.h"

namespace {

// A plain array, not a string: a thread-local object with a destructor is not
// safe in the Windows DLL while threads come and go. The longest detail (the
// platform's code and a whole statusMsg) fits with room to spare.
constexpr std::size_t kDetailSize = 1024;
thread_local char t_errorDetail[kDetailSize];

}  // namespace

void clearErrorDetail() { t_errorDetail[0] = '\0'; }

void setErrorDetail(const std::string &text) {
    copyField(t_errorDetail, kDetailSize, text.c_str());
}

void setErrorDetailIfEmpty(const std::string &text) {
    if (t_errorDetail[0] == '\0') setErrorDetail(text);
}

const char *errorDetailText() { return t_errorDetail; }
