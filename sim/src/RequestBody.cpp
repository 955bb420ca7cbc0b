#include "RequestBody.h"

namespace quilvo_sim {
namespace {

const char *childText(const tinyxml2::XMLElement &parent, const std::string &name) {
    const tinyxml2::XMLElement *child = parent.FirstChildElement(name.c_str());
    return child != nullptr ? child->GetText() : nullptr;
}

}  // namespace

BodyCheck checkRequestBody(const Operation &op, const std::string &body, const SimState &state,
                           tinyxml2::XMLDocument &doc) {
    if (doc.Parse(body.data(), body.size()) != tinyxml2::XML_SUCCESS) {
        return {SimStatus::kMalformedBody, ""};
    }
    const tinyxml2::XMLElement *root = doc.RootElement();
    if (root == nullptr || op.bodyRoot != root->Name()) return {SimStatus::kWrongBodyRoot, ""};
    for (const auto &name : op.requiredElements) {
        const char *text = childText(*root, name);
        if (text == nullptr || *text == '\0') return {SimStatus::kMissingElement, name};
    }
    if (op.needsAppId) {
        const char *appId = childText(*root, "appId");
        if (appId == nullptr || *appId == '\0') return {SimStatus::kMissingElement, "appId"};
        if (!state.knowsAppId(appId)) return {SimStatus::kUnknownAppId, ""};
    }
    return {};
}

}  // namespace quilvo_sim
