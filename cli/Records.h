// Each result record as ordered fields, the one form both outputs print.
#pragma once

#include "Output.h"
#include "QuilvoRestSDK.h"

namespace quilvo_cli {

Record accountRecord(const AccountInfoResult &result);

}  // namespace quilvo_cli
