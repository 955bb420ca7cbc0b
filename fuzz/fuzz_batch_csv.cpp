// Batch files as users save them: whatever the bytes, the reader ends with
// rows or a reason; every row's identity is unique, and the same rows saved
// again with every field quoted and CRLF line ends keep their identities.
#include <cstdlib>
#include <string>

#include "batch/BatchFile.h"

namespace {

std::string quoted(const std::string &field) {
    std::string text = "\"";
    for (char c : field) text += c == '"' ? std::string("\"\"") : std::string(1, c);
    return text + "\"";
}

std::string savedQuoted(const quilvo_cli::BatchFile &file) {
    std::string text = "\"to\",\"templateId\"\r\n";
    for (const quilvo_cli::BatchRow &row : file.rows) {
        text += quoted(row.to) + "," + quoted(row.templateId);
        for (const std::string &data : row.data) text += "," + quoted(data);
        text += "\r\n";
    }
    return text;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    const std::string text(reinterpret_cast<const char *>(data), size);
    std::string why;
    std::optional<quilvo_cli::BatchFile> file = quilvo_cli::parseBatchText(text, why);
    if (!file) {
        if (why.rfind("line ", 0) != 0) std::abort();
        return 0;
    }
    std::optional<quilvo_cli::BatchFile> again =
        quilvo_cli::parseBatchText(savedQuoted(*file), why);
    if (!again || again->rows.size() != file->rows.size() || !again->malformed.empty()) {
        std::abort();
    }
    for (size_t i = 0; i < file->rows.size(); ++i) {
        if (file->rows[i].line < 2 || again->rows[i].key != file->rows[i].key) std::abort();
        for (size_t j = 0; j < i; ++j) {
            if (file->rows[j].key == file->rows[i].key) std::abort();
        }
    }
    return 0;
}
