/*
 * Builds the SubAccount element for one sub-account, its subToken and voipPwd in plain text, so
 * the result is as confidential as they are.
 */
#include "SubAccountXml.h"

#include "ReplyXml.h"

namespace quilvo_sim {

std::string subAccountXml(const SubAccount &s) {
    return xmlWrap(
        "SubAccount",
        xmlElement("subAccountSid", s.subAccountSid) + xmlElement("subToken", s.subToken) +
            xmlElement("voipAccount", s.voipAccount) + xmlElement("voipPwd", s.voipPwd) +
            xmlElement("dateCreated", s.dateCreated) + xmlElement("friendlyName", s.friendlyName));
}

}  // namespace quilvo_sim
