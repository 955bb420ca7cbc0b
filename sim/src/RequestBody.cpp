/*
 * Checks a request body against an operation's description and stops at the first failure, in the
 * order syntax, root, required elements, application. childText does the lookups and gives
 * pointers into the parsed document, so they last only as long as the caller's doc; childString
 * and BodyCheck hold copies.
 */
#include "RequestBody.h"

namespace quilvo_sim {
namespace {

BodyCheck failed(SimStatus status, const std::string &missingElement = "") {
    return {status, missingElement, ""};
}

}  // namespace

const char *childText(const tinyxml2::XMLElement &parent, const std::string &name) {
    const tinyxml2::XMLElement *child = parent.FirstChildElement(name.c_str());
    return child != nullptr ? child->GetText() : nullptr;
}

std::string childString(const tinyxml2::XMLElement &parent, const std::string &name) {
    const char *text = childText(parent, name);
    return text != nullptr ? text : "";
}

BodyCheck checkRequestBody(const Operation &op, const std::string &body, const SimState &state,
                           tinyxml2::XMLDocument &doc) {
    if (doc.Parse(body.data(), body.size()) != tinyxml2::XML_SUCCESS) {
        return failed(SimStatus::kMalformedBody);
    }
    const tinyxml2::XMLElement *root = doc.RootElement();
    // A body with only a comment parses but has no root, hence the null check.
    if (root == nullptr || op.bodyRoot != root->Name()) return failed(SimStatus::kWrongBodyRoot);
    for (const auto &name : op.requiredElements) {
        const char *text = childText(*root, name);
        // An empty element counts as missing, just like an absent one.
        if (text == nullptr || *text == '\0') return failed(SimStatus::kMissingElement, name);
    }
    if (op.appIdElement.empty()) return {};
    const char *appId = childText(*root, op.appIdElement);
    if (appId == nullptr || *appId == '\0')
        return failed(SimStatus::kMissingElement, op.appIdElement);
    if (!state.knowsAppId(appId)) return failed(SimStatus::kUnknownAppId);
    return {SimStatus::kOk, "", appId};
}

}  // namespace quilvo_sim
