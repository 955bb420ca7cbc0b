// Node.js binding of the QuilvoRestSDK C library.

export interface RetrySettings {
  /** Tries in all, 1 (no retry) to 10. */
  attempts: number;
  /** The first wait, in ms (default 100); later waits double, with full jitter. */
  firstMs?: number;
  /** The longest wait, in ms (default 2000). */
  maxMs?: number;
}

export interface ClientSettings {
  /** "https://host", "http://host" or a bare host (https). */
  server: string;
  port: number;
  account: string;
  token: string;
  appId?: string | null;
  /** PEM file of the authorities trusted for TLS; null: the system's. */
  caFile?: string | null;
  /** Only "UTF-8": JavaScript strings reach the library as UTF-8. */
  codePage?: 'UTF-8' | 'utf-8' | 'utf8';
  /** The longest one exchange may take; 0: no limit. Default 30000. */
  timeoutMs?: number;
  /** Seconds an idle connection is kept; 0 (default): one per call. */
  keepAlive?: number;
  /** "http://[user:password@]host:port". */
  proxy?: string | null;
  /** The folder of the library's log; null: the working directory. */
  logDir?: string | null;
  /** Retries of what cannot have reached the platform; off by default. */
  retry?: RetrySettings;
  /** Worker threads that run the calls; default the smaller of 4 and the cores. */
  threads?: number;
}

/** How far a failed call's request got. */
export declare const RequestState: {
  readonly NONE: 0;
  readonly NOT_SENT: 1;
  readonly MAYBE_SENT: 2;
  readonly ANSWERED: 3;
};
export type RequestStateValue = 0 | 1 | 2 | 3;

export interface Status {
  statusCode: number;
  statusMsg: string;
}

export interface AccountInfo extends Status {
  dateCreated: string;
  dateUpdated: string;
  friendlyName: string;
  type: number;
  status: number;
  balance: number;
}

export interface SubAccountInfo {
  subAccountSid: string;
  subToken: string;
  voipAccount: string;
  voipPwd: string;
  dateCreated: string;
  friendlyName: string;
}

export interface SubAccount extends Status, SubAccountInfo {}

export interface SubAccountList extends Status {
  /** What the reply reports; subAccounts holds what fitted the page. */
  count: number;
  subAccounts: SubAccountInfo[];
}

export interface BillRecords extends Status {
  downurl: string;
  token: string;
}

export interface TemplateSms extends Status {
  dateCreated: string;
  smsMessageSid: string;
}

export interface Call extends Status {
  dateCreated: string;
  callSid: string;
}

export interface IvrDial extends Status {
  callSid: string;
}

type Optional = string | null | undefined;

export interface LandingCallOptions {
  mediaName?: Optional;
  mediaTxt?: Optional;
  playTimes?: number;
  displayNum?: Optional;
  respUrl?: Optional;
  userData?: Optional;
  txtSpeed?: Optional;
  txtVolume?: Optional;
  txtPitch?: Optional;
  txtBgsound?: Optional;
  playMode?: Optional;
}

export interface VoiceVerifyOptions {
  playTimes?: number;
  displayNum?: Optional;
  respUrl?: Optional;
  lang?: Optional;
  welcomePrompt?: Optional;
  playVerifyCode?: Optional;
  maxCallTime?: Optional;
}

export interface IvrDialOptions {
  userdata?: Optional;
  record?: boolean;
  disnumber?: Optional;
}

/** The library's client; one may be open per process. */
export declare class Client implements AsyncDisposable {
  constructor(settings: ClientSettings);
  queryAccountInfo(): Promise<AccountInfo>;
  createSubAccount(friendlyName: string): Promise<SubAccount>;
  querySubAccount(friendlyName: string): Promise<SubAccount>;
  getSubAccounts(startNo?: number, offset?: number): Promise<SubAccountList>;
  listSubAccounts(options?: { pageSize?: number }): AsyncIterableIterator<SubAccountInfo>;
  billRecords(date: string, keywords?: Optional): Promise<BillRecords>;
  sendTemplateSMS(to: string, templateId: string, datas?: readonly string[] | null): Promise<TemplateSms>;
  landingCall(to: string, options?: LandingCallOptions): Promise<Call>;
  voiceVerify(to: string, verifyCode: string, options?: VoiceVerifyOptions): Promise<Call>;
  ivrDial(number: string, options?: IvrDialOptions): Promise<IvrDial>;
  /** Lets the calls in flight finish, then destroys the library's client. */
  close(): Promise<void>;
  [Symbol.asyncDispose](): Promise<void>;
}

/** A call to the library returned a code other than 0. */
export declare class QuilvoError extends Error {
  readonly operation: string;
  readonly code: number;
  readonly errorText: string;
  readonly detail: string;
  readonly statusMsg: string;
  /** How far the request got; NONE for a setting the constructor refused. */
  readonly requestState: RequestStateValue;
  /** The reply refused it without acting: the platform's code, 429, or 503 with Retry-After. */
  readonly refused: boolean;
}

/** No copy of the library could be loaded from any place tried. */
export declare class LibraryNotFoundError extends Error {
  readonly attempts: Array<[place: string, why: string]>;
}

export declare function libraryVersion(): string;
export declare function errorText(code: number): string;
