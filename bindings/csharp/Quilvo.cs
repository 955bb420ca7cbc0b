// C# declarations of the QuilvoRestSDK C library, and a small wrapper.
//
// One file for every host: Mono or .NET on Linux load libQuilvoRestSDK.so,
// Windows hosts QuilvoRestSDK.dll (of the process's bitness), both by the
// name "QuilvoRestSDK". The exports are cdecl on every platform.
//
// Texts are marshalled as "Ansi": UTF-8 on Linux (the Client tells the
// library so), the system's ANSI code page on Windows (the library's own
// default there). The record layouts are checked against the C header by
// tests/bindings: change a width there and here together.
using System;
using System.Runtime.InteropServices;

namespace Quilvo
{
    [StructLayout(LayoutKind.Sequential, CharSet = CharSet.Ansi)]
    public struct AccountInfoResult
    {
        public int statusCode;
        [MarshalAs(UnmanagedType.ByValTStr, SizeConst = 256)] public string statusMsg;
        [MarshalAs(UnmanagedType.ByValTStr, SizeConst = 20)] public string dateCreated;
        [MarshalAs(UnmanagedType.ByValTStr, SizeConst = 20)] public string dateUpdated;
        [MarshalAs(UnmanagedType.ByValTStr, SizeConst = 65)] public string friendlyName;
        public int type;
        public int status;
        public double balance;
        [MarshalAs(UnmanagedType.ByValTStr, SizeConst = 8)] public string reserved;
    }

    /// <summary>One entry of the array that getSubAccounts fills.</summary>
    [StructLayout(LayoutKind.Sequential, CharSet = CharSet.Ansi)]
    public struct SubAccountInfo
    {
        [MarshalAs(UnmanagedType.ByValTStr, SizeConst = 33)] public string subAccountSid;
        [MarshalAs(UnmanagedType.ByValTStr, SizeConst = 33)] public string subToken;
        [MarshalAs(UnmanagedType.ByValTStr, SizeConst = 33)] public string voipAccount;
        [MarshalAs(UnmanagedType.ByValTStr, SizeConst = 33)] public string voipPwd;
        [MarshalAs(UnmanagedType.ByValTStr, SizeConst = 20)] public string dateCreated;
        [MarshalAs(UnmanagedType.ByValTStr, SizeConst = 65)] public string friendlyName;
    }

    [StructLayout(LayoutKind.Sequential, CharSet = CharSet.Ansi)]
    public struct SubAccountResult
    {
        public int statusCode;
        [MarshalAs(UnmanagedType.ByValTStr, SizeConst = 256)] public string statusMsg;
        [MarshalAs(UnmanagedType.ByValTStr, SizeConst = 33)] public string subAccountSid;
        [MarshalAs(UnmanagedType.ByValTStr, SizeConst = 33)] public string subToken;
        [MarshalAs(UnmanagedType.ByValTStr, SizeConst = 33)] public string voipAccount;
        [MarshalAs(UnmanagedType.ByValTStr, SizeConst = 33)] public string voipPwd;
        [MarshalAs(UnmanagedType.ByValTStr, SizeConst = 20)] public string dateCreated;
        [MarshalAs(UnmanagedType.ByValTStr, SizeConst = 65)] public string friendlyName;
    }

    /// <summary>subAccounts points to the caller's array of SubAccountInfo,
    /// allocated by the caller (Marshal.AllocHGlobal) for at least `offset`
    /// entries and read back with Marshal.PtrToStructure.</summary>
    [StructLayout(LayoutKind.Sequential, CharSet = CharSet.Ansi)]
    public struct SubAccountListResult
    {
        public int statusCode;
        [MarshalAs(UnmanagedType.ByValTStr, SizeConst = 256)] public string statusMsg;
        public int count;
        public IntPtr subAccounts;
    }

    [StructLayout(LayoutKind.Sequential, CharSet = CharSet.Ansi)]
    public struct BillRecordsResult
    {
        public int statusCode;
        [MarshalAs(UnmanagedType.ByValTStr, SizeConst = 256)] public string statusMsg;
        [MarshalAs(UnmanagedType.ByValTStr, SizeConst = 512)] public string downurl;
        [MarshalAs(UnmanagedType.ByValTStr, SizeConst = 128)] public string token;
    }

    [StructLayout(LayoutKind.Sequential, CharSet = CharSet.Ansi)]
    public struct TemplateSMSResult
    {
        public int statusCode;
        [MarshalAs(UnmanagedType.ByValTStr, SizeConst = 256)] public string statusMsg;
        [MarshalAs(UnmanagedType.ByValTStr, SizeConst = 20)] public string dateCreated;
        [MarshalAs(UnmanagedType.ByValTStr, SizeConst = 33)] public string smsMessageSid;
    }

    /// <summary>landingCall and voiceVerify.</summary>
    [StructLayout(LayoutKind.Sequential, CharSet = CharSet.Ansi)]
    public struct CallResult
    {
        public int statusCode;
        [MarshalAs(UnmanagedType.ByValTStr, SizeConst = 256)] public string statusMsg;
        [MarshalAs(UnmanagedType.ByValTStr, SizeConst = 20)] public string dateCreated;
        [MarshalAs(UnmanagedType.ByValTStr, SizeConst = 33)] public string callSid;
    }

    [StructLayout(LayoutKind.Sequential, CharSet = CharSet.Ansi)]
    public struct IvrDialResult
    {
        public int statusCode;
        [MarshalAs(UnmanagedType.ByValTStr, SizeConst = 256)] public string statusMsg;
        [MarshalAs(UnmanagedType.ByValTStr, SizeConst = 33)] public string callSid;
    }

    /// <summary>The exports, one for one. A null string passes a null pointer.</summary>
    public static class Native
    {
        public const string Library = "QuilvoRestSDK";
        private const CallingConvention Cdecl = CallingConvention.Cdecl;
        private const CharSet Ansi = CharSet.Ansi;

        [DllImport(Library, CallingConvention = Cdecl, CharSet = Ansi)]
        public static extern int init(string rest_addr, int rest_port);
        [DllImport(Library, CallingConvention = Cdecl)]
        public static extern int unInit();
        [DllImport(Library, CallingConvention = Cdecl, CharSet = Ansi)]
        public static extern int setAccount(string AccountSid, string AccountToken);
        [DllImport(Library, CallingConvention = Cdecl, CharSet = Ansi)]
        public static extern int setSubAccount(string SubAccountSid, string SubAccountToken,
                                               string VoIPAccount, string VoIPPassword);
        [DllImport(Library, CallingConvention = Cdecl, CharSet = Ansi)]
        public static extern int setAppId(string appId);
        [DllImport(Library, CallingConvention = Cdecl)]
        public static extern int setLogLevel(int level);
        [DllImport(Library, CallingConvention = Cdecl, CharSet = Ansi)]
        public static extern int setCaFile(string path);
        [DllImport(Library, CallingConvention = Cdecl, CharSet = Ansi)]
        public static extern int setCodePage(string name);
        [DllImport(Library, CallingConvention = Cdecl)]
        public static extern int setTimeout(int ms);
        [DllImport(Library, CallingConvention = Cdecl)]
        public static extern int setKeepAlive(int seconds);
        [DllImport(Library, CallingConvention = Cdecl, CharSet = Ansi)]
        public static extern int setProxy(string url);
        [DllImport(Library, CallingConvention = Cdecl, CharSet = Ansi)]
        public static extern int setLogDir(string path);
        [DllImport(Library, CallingConvention = Cdecl)]
        public static extern int setRetry(int attempts, int firstDelayMs, int maxDelayMs);
        [DllImport(Library, CallingConvention = Cdecl)]
        public static extern int lastRequestState();
        [DllImport(Library, CallingConvention = Cdecl)]
        public static extern int lastRequestRefused();
        // A static text the library owns: returned as IntPtr so that the
        // marshaller never frees it.
        [DllImport(Library, CallingConvention = Cdecl)]
        public static extern IntPtr errorText(int code);
        // The calling thread's text, the library's as well.
        [DllImport(Library, CallingConvention = Cdecl)]
        public static extern IntPtr errorDetail();
        // A static text the library owns.
        [DllImport(Library, CallingConvention = Cdecl)]
        public static extern IntPtr libraryVersion();

        [DllImport(Library, CallingConvention = Cdecl)]
        public static extern int queryAccountInfo(ref AccountInfoResult outData);
        [DllImport(Library, CallingConvention = Cdecl, CharSet = Ansi)]
        public static extern int createSubAccount(ref SubAccountResult outData, string friendlyName);
        [DllImport(Library, CallingConvention = Cdecl)]
        public static extern int getSubAccounts(ref SubAccountListResult outData, int startNo,
                                                int offset);
        [DllImport(Library, CallingConvention = Cdecl, CharSet = Ansi)]
        public static extern int querySubAccount(ref SubAccountResult outData, string friendlyName);
        [DllImport(Library, CallingConvention = Cdecl, CharSet = Ansi)]
        public static extern int billRecords(ref BillRecordsResult outData, string date,
                                             string keywords);
        [DllImport(Library, CallingConvention = Cdecl, CharSet = Ansi)]
        public static extern int sendTemplateSMS(ref TemplateSMSResult outData, string to,
                                                 string templateId, string[] dataArr,
                                                 int dataCount);
        [DllImport(Library, CallingConvention = Cdecl, CharSet = Ansi)]
        public static extern int landingCall(ref CallResult outData, string to, string mediaName,
                                             string mediaTxt, int playTimes, string displayNum,
                                             string respUrl, string userData, string txtSpeed,
                                             string txtVolume, string txtPitch,
                                             string txtBgsound, string playMode);
        [DllImport(Library, CallingConvention = Cdecl, CharSet = Ansi)]
        public static extern int voiceVerify(ref CallResult outData, string to, string verifyCode,
                                             int playTimes, string displayNum, string respUrl,
                                             string lang, string welcomePrompt,
                                             string playVerifyCode, string maxCallTime);
        // C's bool is one byte.
        [DllImport(Library, CallingConvention = Cdecl, CharSet = Ansi)]
        public static extern int ivrDial(ref IvrDialResult outData, string number, string userdata,
                                         [MarshalAs(UnmanagedType.I1)] bool record,
                                         string disnumber);

        /// <summary>errorText as a managed string.</summary>
        public static string ErrorText(int code)
        {
            return Marshal.PtrToStringAnsi(errorText(code));
        }

        /// <summary>errorDetail as a managed string: why this thread's last
        /// call failed.</summary>
        public static string ErrorDetail()
        {
            return Marshal.PtrToStringAnsi(errorDetail());
        }
    }

    /// <summary>How far a failed operation's request got (lastRequestState).</summary>
    public enum RequestState
    {
        None = 0,
        NotSent = 1,
        MaybeSent = 2,
        Answered = 3,
    }

    /// <summary>A call returned a code other than 0.</summary>
    public class QuilvoException : Exception
    {
        public string Operation { get; private set; }
        public int Code { get; private set; }
        public string ErrorText { get; private set; }
        public string StatusMsg { get; private set; }
        public string Detail { get; private set; }
        /// <summary>How far the request got; None for a configuration call.</summary>
        public RequestState RequestState { get; private set; }
        /// <summary>The reply refused the request without acting on it
        /// (lastRequestRefused): safe to send again, like NotSent.</summary>
        public bool Refused { get; private set; }

        /// <summary>Made on the thread of the failed call, right after it, so
        /// that Detail and RequestState are that call's.</summary>
        public QuilvoException(string operation, int code, string statusMsg)
            : this(operation, code, statusMsg ?? "", Native.ErrorDetail(), statusMsg != null)
        {
        }

        private QuilvoException(string operation, int code, string statusMsg, string detail,
                                bool operationFailed)
            : base(Describe(operation, code, statusMsg, detail))
        {
            Operation = operation;
            Code = code;
            ErrorText = Native.ErrorText(code);
            StatusMsg = statusMsg;
            Detail = detail;
            // Only an operation (which has a record, so a statusMsg) sets the state.
            if (operationFailed)
            {
                RequestState = (RequestState)Native.lastRequestState();
                Refused = Native.lastRequestRefused() != 0;
            }
        }

        private static string Describe(string operation, int code, string statusMsg,
                                       string detail)
        {
            string text = operation + " failed with " + code + ": " + Native.ErrorText(code);
            if (statusMsg.Length > 0) text += " (" + statusMsg + ")";
            return detail.Length > 0 ? text + " [" + detail + "]" : text;
        }
    }

    /// <summary>The settings of a Client; null leaves the library's default.</summary>
    public class Settings
    {
        public string Server;
        public int Port;
        public string Account;
        public string Token;
        public string AppId;
        public string CaFile;
        public int TimeoutMs = 30000;
        public int KeepAliveSeconds = 0;
        /// <summary>"http://[user:password@]host:port"; null: no proxy.</summary>
        public string Proxy;
        /// <summary>The folder of the library's log; null: the working directory.</summary>
        public string LogDir;
        /// <summary>Tries per operation (1: no retry) and the backoff's first
        /// and longest delay, as setRetry takes them.</summary>
        public int RetryAttempts = 1;
        public int RetryFirstDelayMs = 100;
        public int RetryMaxDelayMs = 2000;
    }

    /// <summary>One page of sub-accounts: Count as the reply reports it,
    /// Entries as many as fitted the page.</summary>
    public class SubAccountPage
    {
        public int Count;
        public SubAccountInfo[] Entries;
    }

    /// <summary>The library's client: init in the constructor, unInit in
    /// Dispose. The library keeps one client per process, so only one Client
    /// may exist at a time; a second throws InvalidOperationException.</summary>
    public sealed class Client : IDisposable
    {
        private static readonly object s_lock = new object();
        private static bool s_open;
        private bool m_disposed;

        public Client(Settings settings)
        {
            lock (s_lock)
            {
                if (s_open)
                    throw new InvalidOperationException(
                        "a Quilvo.Client exists already: the library keeps one client per process");
                s_open = true;
            }
            try
            {
                // The log folder first: every later setting may write a line.
                Check("setLogDir", Native.setLogDir(settings.LogDir));
                if (Environment.OSVersion.Platform == PlatformID.Unix)
                    Check("setCodePage", Native.setCodePage("UTF-8"));
                Check("init", Native.init(settings.Server, settings.Port));
                Check("setCaFile", Native.setCaFile(settings.CaFile));
                Check("setTimeout", Native.setTimeout(settings.TimeoutMs));
                Check("setKeepAlive", Native.setKeepAlive(settings.KeepAliveSeconds));
                Check("setProxy", Native.setProxy(settings.Proxy));
                Check("setRetry", Native.setRetry(settings.RetryAttempts,
                                                  settings.RetryFirstDelayMs,
                                                  settings.RetryMaxDelayMs));
                Check("setAccount", Native.setAccount(settings.Account, settings.Token));
                if (settings.AppId != null) Check("setAppId", Native.setAppId(settings.AppId));
            }
            catch
            {
                Dispose();
                throw;
            }
        }

        public void Dispose()
        {
            if (m_disposed) return;
            m_disposed = true;
            Native.unInit();
            lock (s_lock) s_open = false;
        }

        public AccountInfoResult QueryAccountInfo()
        {
            ThrowIfDisposed();
            var rec = new AccountInfoResult();
            Check("queryAccountInfo", Native.queryAccountInfo(ref rec), rec.statusMsg);
            return rec;
        }

        public SubAccountResult CreateSubAccount(string friendlyName)
        {
            ThrowIfDisposed();
            var rec = new SubAccountResult();
            Check("createSubAccount", Native.createSubAccount(ref rec, friendlyName), rec.statusMsg);
            return rec;
        }

        public SubAccountResult QuerySubAccount(string friendlyName)
        {
            ThrowIfDisposed();
            var rec = new SubAccountResult();
            Check("querySubAccount", Native.querySubAccount(ref rec, friendlyName), rec.statusMsg);
            return rec;
        }

        public SubAccountPage GetSubAccounts(int startNo, int offset)
        {
            ThrowIfDisposed();
            int stride = Marshal.SizeOf(typeof(SubAccountInfo));
            IntPtr array = offset > 0 ? Marshal.AllocHGlobal(stride * offset) : IntPtr.Zero;
            try
            {
                var rec = new SubAccountListResult { subAccounts = array };
                Check("getSubAccounts", Native.getSubAccounts(ref rec, startNo, offset),
                      rec.statusMsg);
                int filled = Math.Max(0, Math.Min(rec.count, offset));
                var entries = new SubAccountInfo[filled];
                for (int i = 0; i < filled; ++i)
                    entries[i] = (SubAccountInfo)Marshal.PtrToStructure(
                        new IntPtr(array.ToInt64() + (long)i * stride), typeof(SubAccountInfo));
                return new SubAccountPage { Count = rec.count, Entries = entries };
            }
            finally
            {
                if (array != IntPtr.Zero) Marshal.FreeHGlobal(array);
            }
        }

        public BillRecordsResult BillRecords(string date, string keywords = null)
        {
            ThrowIfDisposed();
            var rec = new BillRecordsResult();
            Check("billRecords", Native.billRecords(ref rec, date, keywords), rec.statusMsg);
            return rec;
        }

        public TemplateSMSResult SendTemplateSMS(string to, string templateId, params string[] datas)
        {
            ThrowIfDisposed();
            var rec = new TemplateSMSResult();
            Check("sendTemplateSMS",
                  Native.sendTemplateSMS(ref rec, to, templateId, datas,
                                         datas == null ? 0 : datas.Length), rec.statusMsg);
            return rec;
        }

        public CallResult LandingCall(string to, string mediaName, string mediaTxt,
                                      int playTimes = 1, string displayNum = null,
                                      string respUrl = null, string userData = null,
                                      string txtSpeed = null, string txtVolume = null,
                                      string txtPitch = null, string txtBgsound = null,
                                      string playMode = null)
        {
            ThrowIfDisposed();
            var rec = new CallResult();
            Check("landingCall",
                  Native.landingCall(ref rec, to, mediaName, mediaTxt, playTimes, displayNum,
                                     respUrl, userData, txtSpeed, txtVolume, txtPitch,
                                     txtBgsound, playMode), rec.statusMsg);
            return rec;
        }

        public CallResult VoiceVerify(string to, string verifyCode, int playTimes = 1,
                                      string displayNum = null, string respUrl = null,
                                      string lang = null, string welcomePrompt = null,
                                      string playVerifyCode = null, string maxCallTime = null)
        {
            ThrowIfDisposed();
            var rec = new CallResult();
            Check("voiceVerify",
                  Native.voiceVerify(ref rec, to, verifyCode, playTimes, displayNum, respUrl, lang,
                                     welcomePrompt, playVerifyCode, maxCallTime), rec.statusMsg);
            return rec;
        }

        public IvrDialResult IvrDial(string number, string userdata = null, bool record = false,
                                     string disnumber = null)
        {
            ThrowIfDisposed();
            var rec = new IvrDialResult();
            Check("ivrDial", Native.ivrDial(ref rec, number, userdata, record, disnumber),
                  rec.statusMsg);
            return rec;
        }

        private void ThrowIfDisposed()
        {
            // The library's client may belong to a newer Client by now.
            if (m_disposed) throw new ObjectDisposedException("Quilvo.Client");
        }

        private void Check(string operation, int code, string statusMsg = null)
        {
            if (code != 0) throw new QuilvoException(operation, code, statusMsg);
        }
    }
}
