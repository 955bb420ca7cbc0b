#include "Records.h"

namespace quilvo_cli {

Record accountRecord(const AccountInfoResult &result) {
    return {
        {"statusCode", result.statusCode},
        {"statusMsg", fieldText(result.statusMsg)},
        {"friendlyName", fieldText(result.friendlyName)},
        {"dateCreated", fieldText(result.dateCreated)},
        {"dateUpdated", fieldText(result.dateUpdated)},
        {"type", result.type},
        {"status", result.status},
        {"balance", result.balance},
    };
}

}  // namespace quilvo_cli
