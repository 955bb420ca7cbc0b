// C# declarations of the QuilvoRestSDK C library, and a small wrapper.
//
// One file for every host: Mono or .NET on Linux load libQuilvoRestSDK.so,
// Windows hosts QuilvoRestSDK.dll (of the process's bitness), both by the
// name "QuilvoRestSDK". The exports are cdecl on every platform.
//
// Texts cross as UTF-8 on every platform: the Client tells the library so
// with setCodePage("UTF-8") (a host using Native directly calls it first),
// parameters are marshalled as LPUTF8Str and a record's texts are decoded as
// UTF-8 by Records.Read, so Chinese texts survive any Windows code page.
// The record layouts (CharSet.Ansi: one byte per ByValTStr unit, as in C)
// are checked against the C header by tests/bindings: change a width there
// and here together.
using System;
using System.Reflection;
using System.Runtime.InteropServices;
using System.Text;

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

    /// <summary>The exports, one for one. A null string passes a null pointer;
    /// outData points to a record in unmanaged memory (Records.Buffer).</summary>
    public static class Native
    {
        public const string Library = "QuilvoRestSDK";
        private const CallingConvention Cdecl = CallingConvention.Cdecl;
        private const UnmanagedType Utf8 = UnmanagedType.LPUTF8Str;
        private const UnmanagedType Array = UnmanagedType.LPArray;

        [DllImport(Library, CallingConvention = Cdecl)]
        public static extern int init([MarshalAs(Utf8)] string rest_addr, int rest_port);
        [DllImport(Library, CallingConvention = Cdecl)]
        public static extern int unInit();
        [DllImport(Library, CallingConvention = Cdecl)]
        public static extern int setAccount([MarshalAs(Utf8)] string AccountSid,
                                            [MarshalAs(Utf8)] string AccountToken);
        [DllImport(Library, CallingConvention = Cdecl)]
        public static extern int setSubAccount([MarshalAs(Utf8)] string SubAccountSid,
                                               [MarshalAs(Utf8)] string SubAccountToken,
                                               [MarshalAs(Utf8)] string VoIPAccount,
                                               [MarshalAs(Utf8)] string VoIPPassword);
        [DllImport(Library, CallingConvention = Cdecl)]
        public static extern int setAppId([MarshalAs(Utf8)] string appId);
        [DllImport(Library, CallingConvention = Cdecl)]
        public static extern int setLogLevel(int level);
        [DllImport(Library, CallingConvention = Cdecl)]
        public static extern int setCaFile([MarshalAs(Utf8)] string path);
        [DllImport(Library, CallingConvention = Cdecl)]
        public static extern int setCodePage([MarshalAs(Utf8)] string name);
        [DllImport(Library, CallingConvention = Cdecl)]
        public static extern int setTimeout(int ms);
        [DllImport(Library, CallingConvention = Cdecl)]
        public static extern int setKeepAlive(int seconds);
        [DllImport(Library, CallingConvention = Cdecl)]
        public static extern int setProxy([MarshalAs(Utf8)] string url);
        [DllImport(Library, CallingConvention = Cdecl)]
        public static extern int setLogDir([MarshalAs(Utf8)] string path);

        /// <summary>The C callback; tag and line are UTF-8 texts the library
        /// owns for the length of the call.</summary>
        [UnmanagedFunctionPointer(CallingConvention.Cdecl)]
        public delegate void LogCallback(int threshold, IntPtr tag, IntPtr line, IntPtr user);
        /// <summary>The library keeps only the function pointer: the delegate
        /// must stay alive while it is set (Log.SetCallback keeps it).</summary>
        [DllImport(Library, CallingConvention = Cdecl)]
        public static extern int setLogCallback(LogCallback callback, IntPtr user);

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
        public static extern int queryAccountInfo(
            [Record(typeof(AccountInfoResult))] IntPtr outData);
        [DllImport(Library, CallingConvention = Cdecl)]
        public static extern int createSubAccount(
            [Record(typeof(SubAccountResult))] IntPtr outData,
            [MarshalAs(Utf8)] string friendlyName);
        [DllImport(Library, CallingConvention = Cdecl)]
        public static extern int getSubAccounts(
            [Record(typeof(SubAccountListResult))] IntPtr outData, int startNo, int offset);
        [DllImport(Library, CallingConvention = Cdecl)]
        public static extern int querySubAccount(
            [Record(typeof(SubAccountResult))] IntPtr outData,
            [MarshalAs(Utf8)] string friendlyName);
        [DllImport(Library, CallingConvention = Cdecl)]
        public static extern int billRecords(
            [Record(typeof(BillRecordsResult))] IntPtr outData, [MarshalAs(Utf8)] string date,
            [MarshalAs(Utf8)] string keywords);
        [DllImport(Library, CallingConvention = Cdecl)]
        public static extern int sendTemplateSMS(
            [Record(typeof(TemplateSMSResult))] IntPtr outData, [MarshalAs(Utf8)] string to,
            [MarshalAs(Utf8)] string templateId,
            [MarshalAs(Array, ArraySubType = Utf8)] string[] dataArr, int dataCount);
        [DllImport(Library, CallingConvention = Cdecl)]
        public static extern int landingCall(
            [Record(typeof(CallResult))] IntPtr outData, [MarshalAs(Utf8)] string to,
            [MarshalAs(Utf8)] string mediaName, [MarshalAs(Utf8)] string mediaTxt, int playTimes,
            [MarshalAs(Utf8)] string displayNum, [MarshalAs(Utf8)] string respUrl,
            [MarshalAs(Utf8)] string userData, [MarshalAs(Utf8)] string txtSpeed,
            [MarshalAs(Utf8)] string txtVolume, [MarshalAs(Utf8)] string txtPitch,
            [MarshalAs(Utf8)] string txtBgsound, [MarshalAs(Utf8)] string playMode);
        [DllImport(Library, CallingConvention = Cdecl)]
        public static extern int voiceVerify(
            [Record(typeof(CallResult))] IntPtr outData, [MarshalAs(Utf8)] string to,
            [MarshalAs(Utf8)] string verifyCode, int playTimes,
            [MarshalAs(Utf8)] string displayNum, [MarshalAs(Utf8)] string respUrl,
            [MarshalAs(Utf8)] string lang, [MarshalAs(Utf8)] string welcomePrompt,
            [MarshalAs(Utf8)] string playVerifyCode, [MarshalAs(Utf8)] string maxCallTime);
        // C's bool is one byte.
        [DllImport(Library, CallingConvention = Cdecl)]
        public static extern int ivrDial(
            [Record(typeof(IvrDialResult))] IntPtr outData, [MarshalAs(Utf8)] string number,
            [MarshalAs(Utf8)] string userdata, [MarshalAs(UnmanagedType.I1)] bool record,
            [MarshalAs(Utf8)] string disnumber);

        /// <summary>errorText as a managed string.</summary>
        public static string ErrorText(int code)
        {
            return Records.Text(errorText(code));
        }

        /// <summary>errorDetail as a managed string: why this thread's last
        /// call failed.</summary>
        public static string ErrorDetail()
        {
            return Records.Text(errorDetail());
        }
    }

    /// <summary>Names the record an outData pointer holds.</summary>
    [AttributeUsage(AttributeTargets.Parameter)]
    public sealed class RecordAttribute : Attribute
    {
        public Type Record { get; private set; }
        public RecordAttribute(Type record) { Record = record; }
    }

    /// <summary>Records in unmanaged memory, their texts read as UTF-8: the
    /// marshaller's own ByValTStr would read them in the system's ANSI code
    /// page on Windows.</summary>
    public static class Records
    {
        /// <summary>A zeroed record of type T for one call; Read decodes it.</summary>
        public sealed class Buffer<T> : IDisposable where T : struct
        {
            public IntPtr Pointer { get; private set; }

            public Buffer()
            {
                int size = Marshal.SizeOf(typeof(T));
                Pointer = Marshal.AllocHGlobal(size);
                Marshal.Copy(new byte[size], 0, Pointer, size);
            }

            public T Read() { return Read<T>(Pointer); }

            public void Dispose()
            {
                if (Pointer == IntPtr.Zero) return;
                Marshal.FreeHGlobal(Pointer);
                Pointer = IntPtr.Zero;
            }
        }

        /// <summary>The record of type T at at, every text field decoded as UTF-8
        /// up to its first zero byte within its width.</summary>
        public static T Read<T>(IntPtr at) where T : struct
        {
            object record = Marshal.PtrToStructure(at, typeof(T));
            foreach (FieldInfo field in typeof(T).GetFields(BindingFlags.Public | BindingFlags.Instance))
            {
                var marshal = field.GetCustomAttribute<MarshalAsAttribute>();
                if (field.FieldType != typeof(string) || marshal == null
                    || marshal.Value != UnmanagedType.ByValTStr)
                    continue;
                IntPtr text = new IntPtr(at.ToInt64() + Marshal.OffsetOf(typeof(T), field.Name).ToInt64());
                field.SetValue(record, Decode(text, marshal.SizeConst));
            }
            return (T)record;
        }

        /// <summary>A zero-terminated UTF-8 text the library owns; null stays null.</summary>
        public static string Text(IntPtr text)
        {
            return text == IntPtr.Zero ? null : Decode(text, int.MaxValue);
        }

        private static string Decode(IntPtr text, int width)
        {
            int length = 0;
            while (length < width && Marshal.ReadByte(text, length) != 0) ++length;
            var bytes = new byte[length];
            Marshal.Copy(text, bytes, 0, length);
            return Encoding.UTF8.GetString(bytes);
        }
    }

    /// <summary>Every log line to a managed function instead of the file.</summary>
    public static class Log
    {
        private static readonly object s_lock = new object();
        // The delegate the library holds a pointer to: held, never read, so
        // the collector cannot take it while it is set.
#pragma warning disable 414
        private static Native.LogCallback s_kept;
#pragma warning restore 414

        /// <summary>callback(threshold, tag, line) on the thread that logs;
        /// null: the file again. An exception it throws is dropped, never
        /// carried into the library. Returns setLogCallback's code.</summary>
        public static int SetCallback(Action<int, string, string> callback)
        {
            lock (s_lock)
            {
                Native.LogCallback next = null;
                if (callback != null)
                    next = (threshold, tag, line, user) =>
                    {
                        try { callback(threshold, Records.Text(tag), Records.Text(line)); }
                        catch (Exception) { }
                    };
                int code = Native.setLogCallback(next, IntPtr.Zero);
                // Once setLogCallback returned, the library no longer runs or
                // calls the one before; a refused call left that one set.
                if (code == 0) s_kept = next;
                GC.KeepAlive(next);
                return code;
            }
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
                // The texts cross as UTF-8 whatever the system's code page.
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
            return Call<AccountInfoResult>("queryAccountInfo", Native.queryAccountInfo);
        }

        public SubAccountResult CreateSubAccount(string friendlyName)
        {
            return Call<SubAccountResult>("createSubAccount",
                                          rec => Native.createSubAccount(rec, friendlyName));
        }

        public SubAccountResult QuerySubAccount(string friendlyName)
        {
            return Call<SubAccountResult>("querySubAccount",
                                          rec => Native.querySubAccount(rec, friendlyName));
        }

        public SubAccountPage GetSubAccounts(int startNo, int offset)
        {
            ThrowIfDisposed();
            int stride = Marshal.SizeOf(typeof(SubAccountInfo));
            IntPtr array = offset > 0 ? Marshal.AllocHGlobal(stride * offset) : IntPtr.Zero;
            try
            {
                int at = (int)Marshal.OffsetOf(typeof(SubAccountListResult), "subAccounts");
                var rec = Call<SubAccountListResult>("getSubAccounts", raw =>
                {
                    Marshal.WriteIntPtr(raw, at, array);
                    return Native.getSubAccounts(raw, startNo, offset);
                });
                int filled = Math.Max(0, Math.Min(rec.count, offset));
                var entries = new SubAccountInfo[filled];
                for (int i = 0; i < filled; ++i)
                    entries[i] = Records.Read<SubAccountInfo>(
                        new IntPtr(array.ToInt64() + (long)i * stride));
                return new SubAccountPage { Count = rec.count, Entries = entries };
            }
            finally
            {
                if (array != IntPtr.Zero) Marshal.FreeHGlobal(array);
            }
        }

        public BillRecordsResult BillRecords(string date, string keywords = null)
        {
            return Call<BillRecordsResult>("billRecords",
                                           rec => Native.billRecords(rec, date, keywords));
        }

        public TemplateSMSResult SendTemplateSMS(string to, string templateId, params string[] datas)
        {
            return Call<TemplateSMSResult>("sendTemplateSMS", rec => Native.sendTemplateSMS(
                rec, to, templateId, datas, datas == null ? 0 : datas.Length));
        }

        public CallResult LandingCall(string to, string mediaName, string mediaTxt,
                                      int playTimes = 1, string displayNum = null,
                                      string respUrl = null, string userData = null,
                                      string txtSpeed = null, string txtVolume = null,
                                      string txtPitch = null, string txtBgsound = null,
                                      string playMode = null)
        {
            return Call<CallResult>("landingCall", rec => Native.landingCall(
                rec, to, mediaName, mediaTxt, playTimes, displayNum, respUrl, userData, txtSpeed,
                txtVolume, txtPitch, txtBgsound, playMode));
        }

        public CallResult VoiceVerify(string to, string verifyCode, int playTimes = 1,
                                      string displayNum = null, string respUrl = null,
                                      string lang = null, string welcomePrompt = null,
                                      string playVerifyCode = null, string maxCallTime = null)
        {
            return Call<CallResult>("voiceVerify", rec => Native.voiceVerify(
                rec, to, verifyCode, playTimes, displayNum, respUrl, lang, welcomePrompt,
                playVerifyCode, maxCallTime));
        }

        public IvrDialResult IvrDial(string number, string userdata = null, bool record = false,
                                     string disnumber = null)
        {
            return Call<IvrDialResult>("ivrDial",
                                       rec => Native.ivrDial(rec, number, userdata, record, disnumber));
        }

        // One operation on a zeroed record, read back whatever the code.
        private T Call<T>(string operation, Func<IntPtr, int> call) where T : struct
        {
            ThrowIfDisposed();
            using (var buffer = new Records.Buffer<T>())
            {
                int code = call(buffer.Pointer);
                T rec = buffer.Read();
                Check(operation, code, (string)typeof(T).GetField("statusMsg").GetValue(rec));
                return rec;
            }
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
