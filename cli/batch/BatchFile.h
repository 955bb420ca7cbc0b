// The rows of a batch file: CSV (RFC 4180: commas, double quotes, CRLF or
// LF), UTF-8, a header row first; each row is to, templateId, then the
// template's data texts.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace quilvo_cli {

struct BatchRow {
    int line = 0;  // where the row starts in the file, from 1
    // The row's identity: its parsed fields and their occurrence, so the
    // same rows saved with other quoting or line ends stay the same rows.
    std::string key;
    // The identity journals of earlier versions used: the raw text.
    std::string rawKey;
    std::string to;
    std::string templateId;
    std::vector<std::string> data;
};

struct MalformedRow {
    int line = 0;
    std::string why;
};

struct BatchFile {
    std::vector<BatchRow> rows;
    std::vector<MalformedRow> malformed;  // reported and skipped
};

// nullopt, with why, when the file cannot be read or is not a batch at all
// (empty, a folder, lines ended by CR alone, a header that does not close).
std::optional<BatchFile> readBatchFile(const std::string &path, std::string &why);
// The same from text already read.
std::optional<BatchFile> parseBatchText(const std::string &text, std::string &why);

}  // namespace quilvo_cli
