/*
 * Maps each SimStatus to the code and message sent in replies. The table is searched by status and
 * not indexed by it, so the order of its rows need not follow the enum.
 */
#include "StatusCodes.h"

#include <iterator>

namespace quilvo_sim {
namespace {

// Keep in step with the table in sim/README.md. Codes are only ever added.
constexpr StatusInfo kStatusTable[] = {
    {SimStatus::kOk, "000000", "成功"},
    {SimStatus::kWrongMethod, "111100", "请求方法不正确"},
    {SimStatus::kUnknownAccount, "111101", "主账户不存在"},
    {SimStatus::kMissingSig, "111102", "缺少签名参数sig"},
    {SimStatus::kBadAuthorization, "111103", "Authorization鉴权信息无效"},
    {SimStatus::kSigMismatch, "111104", "签名验证失败"},
    {SimStatus::kBadTimestamp, "111105", "时间戳格式不正确"},
    {SimStatus::kStaleTimestamp, "111106", "时间戳已过期"},
    {SimStatus::kMalformedBody, "111110", "请求包体不是合法的XML"},
    {SimStatus::kWrongBodyRoot, "111111", "请求包体根元素不正确"},
    {SimStatus::kMissingElement, "111112", "缺少必选参数"},
    {SimStatus::kUnknownAppId, "111113", "应用ID不存在"},
    {SimStatus::kBadPaging, "111114", "分页参数不正确"},
    {SimStatus::kNotUtf8, "111115", "参数不是合法的UTF-8编码"},
    {SimStatus::kUnknownTemplate, "111120", "短信模板不存在"},
    {SimStatus::kDuplicateFriendlyName, "111121", "子账户名称已存在"},
    {SimStatus::kSubAccountNotFound, "111122", "子账户不存在"},
    {SimStatus::kBadBillDate, "111123", "账单日期格式不正确"},
    {SimStatus::kBadRecordFlag, "111124", "record参数只能为true或false"},
    {SimStatus::kInternalError, "111130", "服务器内部错误"},
};

}  // namespace

// The reference points into a table with static lifetime, so callers may keep it. A status without
// a row gets the first one, kOk, so a new enumerator needs its row added along with it.
const StatusInfo &statusInfo(SimStatus status) {
    for (const auto &info : kStatusTable) {
        if (info.status == status) return info;
    }
    return kStatusTable[0];
}

}  // namespace quilvo_sim
