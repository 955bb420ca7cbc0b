#!/usr/bin/env bash
# The example C host queries the account, sends a template SMS and places a
# verification call on quilvo-sim over verified TLS; its log must show the
# exchanges and never the token.
# Usage: c_host_against_sim.sh WITH_SIM SIM_BINARY HOST_BINARY
set -euo pipefail
with_sim=$1 sim=$2 host=$3
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"

"$with_sim" "$sim" bash -c '"$1" > host.out && echo "$QUILVO_ACCOUNT_TOKEN" > token.txt' _ "$host"
cat host.out
grep -q '^queryAccountInfo -> 0 ' host.out
grep -q 'balance:      12.50' host.out
grep -q '^sendTemplateSMS -> 0 (成功) smsMessageSid=[0-9a-f]\{32\}$' host.out
grep -q '^voiceVerify -> 0 (成功) callSid=[0-9a-f]\{32\}$' host.out

log=QuilvoRestSDK_1.log
for line in 'TRestClient::init server' 'setAccount,mainaccount:' \
    'THttpClient::SynHttpRequestData,connect to 127.0.0.1:' \
    'THttpClient::sendHttpRequestData,m_socket=' 'THttpClient::recvHttpResponse,socket=' \
    'TRestClient::synQueryAccountInfo，rest codemsg=成功' \
    'TRestClient::synQueryAccountInfo，statusCode=0,statusMsg=成功,dateCreated=2013-12-26 10:23:45' \
    'TRestClient::synSendTemplateSMS，statusCode=0,statusMsg=成功' \
    'TRestClient::synVoiceVerifyCode，statusCode=0,statusMsg=成功'; do
  grep -qF "$line" "$log" || { echo "log lacks: $line" >&2; exit 1; }
done
if grep -qF "$(cat token.txt)" "$log"; then
  echo "the token reached the log" >&2
  exit 1
fi
