// The reply elements of one sub-account and the fields they fill. The
// create/query record and a list entry name their fields alike.
#pragma once

#include <array>

#include "rest/ReplyXml.h"

// friendlyName comes last: create and query take only the fields before it,
// since their record reports the caller's name, not the reply's.
inline constexpr std::size_t kSubAccountFieldsBeforeName = 5;

template <class Record>
std::array<TextField, kSubAccountFieldsBeforeName + 1> subAccountFields(Record &out) {
    return {textField("subAccountSid", out.subAccountSid),
            textField("dateCreated", out.dateCreated),
            textField("subToken", out.subToken),
            textField("voipAccount", out.voipAccount),
            textField("voipPwd", out.voipPwd),
            textField("friendlyName", out.friendlyName)};
}
