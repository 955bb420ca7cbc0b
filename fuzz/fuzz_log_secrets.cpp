// The log's copies of replies: whatever the reply looks like, no text that
// the parser reads as a secret element's content survives the blanking.
// Each \x02 byte of the input becomes a marker of its own ("MK<n>Z"), so a
// marker found in the log copy can only have come from where it was put.
#include <strings.h>
#include <tinyxml2.h>

#include <cstdlib>
#include <string>

#include "text/SecretBlanking.h"

namespace {

constexpr const char *kSecretNames[] = {"verifyCode", "subToken", "voipPwd", "token"};

bool isSecret(const char *name) {
    for (const char *secret : kSecretNames) {
        if (name != nullptr && strcasecmp(name, secret) == 0) return true;
    }
    return false;
}

std::string withMarkers(const std::uint8_t *data, std::size_t size) {
    std::string text;
    int next = 0;
    for (std::size_t i = 0; i < size; ++i) {
        if (data[i] == '\x02') {
            text += "MK" + std::to_string(next++) + "Z";
        } else {
            text.push_back(static_cast<char>(data[i]));
        }
    }
    return text;
}

// Each marker inside a secret element's text must be gone from the copy.
void requireBlanked(const tinyxml2::XMLElement &element, const std::string &copy) {
    const char *text = element.GetText();
    if (text != nullptr && isSecret(element.Name())) {
        const std::string content = text;
        for (std::size_t at = content.find("MK"); at != std::string::npos;
             at = content.find("MK", at + 2)) {
            const std::size_t end = content.find('Z', at);
            if (end == std::string::npos) break;
            if (copy.find(content.substr(at, end - at + 1)) != std::string::npos) std::abort();
        }
    }
    for (const tinyxml2::XMLElement *child = element.FirstChildElement(); child != nullptr;
         child = child->NextSiblingElement()) {
        requireBlanked(*child, copy);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    // Markers are unique only when the input holds no "MK" of its own.
    if (std::string(reinterpret_cast<const char *>(data), size).find("MK") != std::string::npos) {
        return 0;
    }
    const std::string reply = withMarkers(data, size);
    tinyxml2::XMLDocument doc;
    if (doc.Parse(reply.c_str(), reply.size()) != tinyxml2::XML_SUCCESS) return 0;
    const std::string copy = loggedReply(reply.data(), reply.size());
    for (const tinyxml2::XMLElement *top = doc.FirstChildElement(); top != nullptr;
         top = top->NextSiblingElement()) {
        requireBlanked(*top, copy);
    }
    return 0;
}
