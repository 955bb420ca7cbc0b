// The README's example, type-checked by `tsc -p examples` (tsconfig.json beside it).
import { Client, QuilvoError, RequestState } from 'quilvo';

async function main(): Promise<void> {
  await using client = new Client({
    server: process.env.QUILVO_SERVER ?? 'https://api.example.com',
    port: Number(process.env.QUILVO_PORT ?? 8883),
    account: process.env.QUILVO_ACCOUNT_SID ?? 'my-account-id',
    token: process.env.QUILVO_ACCOUNT_TOKEN ?? '',
    appId: process.env.QUILVO_APP_ID ?? 'my-app-id',
    caFile: process.env.QUILVO_CA_FILE,
    retry: { attempts: 3, firstMs: 200, maxMs: 2000 },
  });
  try {
    const sms = await client.sendTemplateSMS('13800138000', '1', ['428913', '5分钟']);
    console.log(sms.smsMessageSid);
    for await (const sub of client.listSubAccounts({ pageSize: 50 })) {
      console.log(sub.friendlyName, sub.subAccountSid);
    }
  } catch (error) {
    if (error instanceof QuilvoError && error.requestState === RequestState.MAYBE_SENT) {
      console.error('the platform may have sent it:', error.detail);
    }
    throw error;
  }
}

main().catch((error: unknown) => {
  console.error(String(error));
  process.exitCode = 1;
});
