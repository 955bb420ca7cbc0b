// The wait a reply's Retry-After header asks for.
#pragma once

#include <string_view>

namespace http_text {

// value is delta-seconds ("120") or an HTTP date in any of its three forms
// ("Sun, 06 Nov 1994 08:49:37 GMT", "Sunday, 06-Nov-94 08:49:37 GMT",
// "Sun Nov  6 08:49:37 1994"); nowSeconds is the time since 1970 in UTC.
// The wait in milliseconds, 0 for a date already past; -1 when the value is
// neither form.
long long retryAfterMs(std::string_view value, long long nowSeconds);

}  // namespace http_text
