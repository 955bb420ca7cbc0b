// The C# declarations against the record table made from the C header and
// against the library on quilvo-sim (scripts/with-sim sets the variables).
// Usage: mono QuilvoTests.exe RECORD_TABLE
using System;
using System.Collections.Generic;
using System.IO;
using System.Linq;
using System.Reflection;
using System.Runtime.InteropServices;
using System.Text.RegularExpressions;
using Quilvo;

static class QuilvoTests
{
    class TableField { public string Name, Kind; public int Width, Offset; }

    static int s_passed, s_failed;
    static Dictionary<string, int> s_sizes = new Dictionary<string, int>();
    static Dictionary<string, List<TableField>> s_fields = new Dictionary<string, List<TableField>>();
    static readonly Type[] Records = {
        typeof(AccountInfoResult), typeof(SubAccountInfo), typeof(SubAccountResult),
        typeof(SubAccountListResult), typeof(BillRecordsResult), typeof(TemplateSMSResult),
        typeof(CallResult), typeof(IvrDialResult) };

    static int Main(string[] args)
    {
        ReadTable(args[0]);
        Run("records match the header's table", RecordsMatchTheTable);
        Run("every text field holds its full width", TextFieldsHoldTheirFullWidth);
        Run("functions match the header's table", FunctionsMatchTheTable);
        Run("all nine operations on the simulator", AllNineOperations);
        Run("the list fills no entry past offset (guard entries)", ListKeepsTheGuards);
        Run("failures throw with the code and errorText", FailuresThrow);
        Run("one Client at a time", OneClientAtATime);
        Run("the log goes to LogDir", LogGoesToLogDir);
        Run("the log callback outlives collections, then the file again", LogCallbackStaysAlive);
        Console.WriteLine(s_passed + " passed, " + s_failed + " failed");
        return s_failed == 0 ? 0 : 1;
    }

    static void Run(string name, Action test)
    {
        try
        {
            test();
            ++s_passed;
            Console.WriteLine("ok     " + name);
        }
        catch (Exception e)
        {
            ++s_failed;
            Console.WriteLine("FAILED " + name + ": " + e);
        }
    }

    static void Expect(bool condition, string what)
    {
        if (!condition) throw new Exception("expected: " + what);
    }

    static void Equal<T>(T expected, T actual, string what)
    {
        if (!EqualityComparer<T>.Default.Equals(expected, actual))
            throw new Exception(what + ": expected <" + expected + ">, got <" + actual + ">");
    }

    static Dictionary<string, string[]> s_functions = new Dictionary<string, string[]>();

    static void ReadTable(string path)
    {
        foreach (string line in File.ReadAllLines(path))
        {
            string[] w = line.Split(' ');
            if (w[0] == "record") { s_sizes[w[1]] = int.Parse(w[2]); continue; }
            if (w[0] == "function") { s_functions[w[1]] = w.Skip(2).ToArray(); continue; }
            if (!s_fields.ContainsKey(w[1])) s_fields[w[1]] = new List<TableField>();
            s_fields[w[1]].Add(new TableField { Name = w[2], Kind = w[3], Width = int.Parse(w[4]),
                                                Offset = int.Parse(w[5]) });
        }
    }

    static string KindOf(FieldInfo field, out int width)
    {
        width = 1;
        var marshal = field.GetCustomAttribute<MarshalAsAttribute>();
        if (field.FieldType == typeof(string) && marshal != null
            && marshal.Value == UnmanagedType.ByValTStr)
        {
            width = marshal.SizeConst;
            return "text";
        }
        if (field.FieldType == typeof(int)) return "int32";
        if (field.FieldType == typeof(double)) return "double";
        if (field.FieldType == typeof(IntPtr)) return "pointer";
        return field.FieldType.Name;
    }

    static FieldInfo[] FieldsOf(Type t)
    {
        return t.GetFields(BindingFlags.Public | BindingFlags.Instance)
                .OrderBy(f => f.MetadataToken).ToArray();
    }

    static void RecordsMatchTheTable()
    {
        Equal(string.Join(",", s_sizes.Keys.OrderBy(k => k)),
              string.Join(",", Records.Select(r => r.Name).OrderBy(k => k)), "records");
        foreach (Type t in Records)
        {
            var table = s_fields[t.Name];
            var mine = FieldsOf(t);
            Equal(table.Count, mine.Length, t.Name + " field count");
            for (int i = 0; i < mine.Length; ++i)
            {
                int width;
                string kind = KindOf(mine[i], out width);
                string where = t.Name + "." + table[i].Name;
                Equal(table[i].Name, mine[i].Name, t.Name + " field " + i);
                Equal(table[i].Kind, kind, where + " kind");
                Equal(table[i].Width, width, where + " width");
                Equal(table[i].Offset, (int)Marshal.OffsetOf(t, mine[i].Name), where + " offset");
            }
            Equal(s_sizes[t.Name], Marshal.SizeOf(t), t.Name + " size");
        }
    }

    // Texts in any other form than UTF-8 would be read in the system's code
    // page on Windows: they do not count as texts.
    static string KindOf(Type t, ParameterInfo p)
    {
        var marshal = p == null ? null : p.GetCustomAttribute<MarshalAsAttribute>();
        var record = p == null ? null : p.GetCustomAttribute<RecordAttribute>();
        if (t == typeof(int)) return "int32";
        if (t == typeof(string))
            return marshal != null && marshal.Value == UnmanagedType.LPUTF8Str ? "text" : "text not in UTF-8";
        if (t == typeof(string[]))
            return marshal != null && marshal.ArraySubType == UnmanagedType.LPUTF8Str ? "texts" : "texts not in UTF-8";
        if (t == typeof(Native.LogCallback)) return "callback";
        if (t == typeof(IntPtr) && record != null) return "record:" + record.Record.Name;
        if (t == typeof(IntPtr)) return p == null ? "text" : "pointer";  // results: static texts
        if (t == typeof(bool))
            return marshal != null && marshal.Value == UnmanagedType.I1 ? "bool" : "bool of 4 bytes";
        return t.Name;
    }

    static void FunctionsMatchTheTable()
    {
        var natives = typeof(Native).GetMethods(BindingFlags.Public | BindingFlags.Static)
                                    .Where(m => m.GetCustomAttribute<DllImportAttribute>() != null)
                                    .ToDictionary(m => m.Name);
        Equal(string.Join(",", s_functions.Keys.OrderBy(k => k)),
              string.Join(",", natives.Keys.OrderBy(k => k)), "declared functions");
        foreach (var entry in natives)
        {
            var import = entry.Value.GetCustomAttribute<DllImportAttribute>();
            Equal(CallingConvention.Cdecl, import.CallingConvention, entry.Key + " convention");
            Equal("QuilvoRestSDK", import.Value, entry.Key + " library");
            var mine = new[] { KindOf(entry.Value.ReturnType, null) }
                .Concat(entry.Value.GetParameters().Select(p => KindOf(p.ParameterType, p)));
            Equal(string.Join(" ", s_functions[entry.Key]), string.Join(" ", mine), entry.Key);
        }
    }

    static void TextFieldsHoldTheirFullWidth()
    {
        foreach (Type t in Records)
        {
            int size = Marshal.SizeOf(t);
            IntPtr raw = Marshal.AllocHGlobal(size);
            try
            {
                Marshal.Copy(new byte[size], 0, raw, size);
                var texts = s_fields[t.Name].Where(f => f.Kind == "text").ToList();
                var expected = texts.Select((f, i) => WidestText(f.Width, i)).ToList();
                for (int i = 0; i < texts.Count; ++i)
                {
                    byte[] bytes = System.Text.Encoding.UTF8.GetBytes(expected[i]);
                    Marshal.Copy(bytes, 0, new IntPtr(raw.ToInt64() + texts[i].Offset), bytes.Length);
                }
                object record = typeof(Quilvo.Records).GetMethod("Read").MakeGenericMethod(t)
                                               .Invoke(null, new object[] { raw });
                for (int i = 0; i < texts.Count; ++i)
                    Equal(expected[i], (string)t.GetField(texts[i].Name).GetValue(record),
                          t.Name + "." + texts[i].Name);
            }
            finally { Marshal.FreeHGlobal(raw); }
        }
    }

    // As many bytes as a field of width holds (its terminator aside): Chinese
    // characters of three UTF-8 bytes, then letters.
    static string WidestText(int width, int i)
    {
        int chinese = (width - 1) / 3;
        return new string("汉字短信验证码"[i % 7], chinese) + new string((char)('a' + i), width - 1 - 3 * chinese);
    }

    static Settings FromEnvironment()
    {
        return new Settings {
            Server = Environment.GetEnvironmentVariable("QUILVO_SERVER"),
            Port = int.Parse(Environment.GetEnvironmentVariable("QUILVO_PORT")),
            Account = Environment.GetEnvironmentVariable("QUILVO_ACCOUNT_SID"),
            Token = Environment.GetEnvironmentVariable("QUILVO_ACCOUNT_TOKEN"),
            AppId = Environment.GetEnvironmentVariable("QUILVO_APP_ID"),
            CaFile = Environment.GetEnvironmentVariable("QUILVO_CA_FILE") };
    }

    static readonly Regex Hex32 = new Regex("^[0-9a-f]{32}$");

    static void AllNineOperations()
    {
        using (var client = new Client(FromEnvironment()))
        {
            var account = client.QueryAccountInfo();
            Equal("成功", account.statusMsg, "statusMsg");
            Equal(12.5, account.balance, "balance");
            Equal(1, account.type, "type");

            string name = "C#子账户-" + Guid.NewGuid().ToString("N").Substring(0, 8);
            var created = client.CreateSubAccount(name);
            Expect(Hex32.IsMatch(created.subAccountSid), "a sub-account sid");
            Equal(name, created.friendlyName, "friendlyName");
            var found = client.QuerySubAccount(name);
            Equal(created.subToken, found.subToken, "the token found by name");
            var page = client.GetSubAccounts(0, 100);
            Expect(page.Entries.Any(e => e.subAccountSid == created.subAccountSid && e.friendlyName == name),
                   "the list holds the new sub-account");

            var bills = client.BillRecords("20240229", "月账单");
            Expect(bills.downurl.EndsWith("/20240229/bills-20240229.zip"), "a bill address: " + bills.downurl);
            Expect(bills.token.Length > 0, "a bill token");

            var sms = client.SendTemplateSMS("13800000000", "1", "验证码", "5分钟");
            Expect(Hex32.IsMatch(sms.smsMessageSid), "an SMS sid");
            Equal(19, sms.dateCreated.Length, "dateCreated");
            Expect(Hex32.IsMatch(client.SendTemplateSMS("13800000000", "1", null).smsMessageSid),
                   "an SMS without data");

            var landing = client.LandingCall("13800000001", null, "您好", 2, userData: "订单42");
            Expect(Hex32.IsMatch(landing.callSid), "a landing call sid");
            var verify = client.VoiceVerify("13800000002", "246810", 2, lang: "zh");
            Expect(Hex32.IsMatch(verify.callSid), "a verification call sid");
            var dial = client.IvrDial("13800000003", "ivr", true);
            Expect(Hex32.IsMatch(dial.callSid), "an IVR dial sid");
        }
    }

    static void ListKeepsTheGuards()
    {
        using (var client = new Client(FromEnvironment()))
        {
            for (int i = 0; i < 3; ++i) client.CreateSubAccount("guard-" + Guid.NewGuid().ToString("N"));
            int stride = Marshal.SizeOf(typeof(SubAccountInfo));
            const int offset = 2, guards = 2;
            byte[] pattern = Enumerable.Repeat((byte)0x5A, stride * (offset + guards)).ToArray();
            IntPtr array = Marshal.AllocHGlobal(pattern.Length);
            try
            {
                Marshal.Copy(pattern, 0, array, pattern.Length);
                SubAccountListResult rec;
                using (var buffer = new Quilvo.Records.Buffer<SubAccountListResult>())
                {
                    Marshal.WriteIntPtr(buffer.Pointer,
                                        (int)Marshal.OffsetOf(typeof(SubAccountListResult), "subAccounts"), array);
                    Equal(0, Native.getSubAccounts(buffer.Pointer, 0, offset), "getSubAccounts");
                    rec = buffer.Read();
                }
                Equal(offset, rec.count, "count");
                byte[] after = new byte[pattern.Length];
                Marshal.Copy(array, after, 0, after.Length);
                for (int i = 0; i < offset; ++i)
                {
                    var entry = Quilvo.Records.Read<SubAccountInfo>(new IntPtr(array.ToInt64() + i * stride));
                    Expect(Hex32.IsMatch(entry.subAccountSid), "entry " + i + " filled: " + entry.subAccountSid);
                    Equal(19, entry.dateCreated.Length, "entry " + i + " dateCreated");
                }
                Expect(after.Skip(offset * stride).All(b => b == 0x5A), "the guard entries untouched");
            }
            finally { Marshal.FreeHGlobal(array); }
        }
    }

    // The exception the call throws; a call that returns fails the test.
    static QuilvoException Thrown(Action call, string what)
    {
        try { call(); }
        catch (QuilvoException e) { return e; }
        throw new Exception("no exception for " + what);
    }

    static void FailuresThrow()
    {
        using (var client = new Client(FromEnvironment()))
        {
            {
                var e = Thrown(() => client.SendTemplateSMS("13800000000", "99"), "an unknown template");
                Equal(111120, e.Code, "code");
                Equal("短信模板不存在", e.StatusMsg, "statusMsg");
                Equal(Native.ErrorText(111120), e.ErrorText, "errorText");
                Expect(e.ErrorText.Length > 0, "an errorText");
                Expect(e.Detail.Contains("111120"), "the detail names the code: " + e.Detail);
                Equal(RequestState.Answered, e.RequestState, "requestState");
                Expect(e.Refused, "the platform's own code refused the request");
            }
            {
                var e = Thrown(() => client.SendTemplateSMS("", "1"), "an empty number");
                Equal(171300, e.Code, "code");
                Equal(RequestState.None, e.RequestState, "requestState");
            }
        }
        var down = FromEnvironment();
        down.Port = 1;
        down.RetryAttempts = 2;
        down.RetryFirstDelayMs = 0;
        down.RetryMaxDelayMs = 10;
        using (var client = new Client(down))
        {
            {
                var e = Thrown(() => client.SendTemplateSMS("13800000000", "1"), "a closed port");
                Equal(171302, e.Code, "code");
                Equal(RequestState.NotSent, e.RequestState, "requestState");
                Expect(e.Detail.EndsWith("(2 attempts)"), "two tries: " + e.Detail);
            }
        }
        var retry = FromEnvironment();
        retry.RetryAttempts = 11;
        {
            var e = Thrown(() => new Client(retry), "11 attempts");
            Equal("setRetry", e.Operation, "operation");
            Equal(172020, e.Code, "code");
            Equal(RequestState.None, e.RequestState, "a setting has no request state");
        }
        var bad = FromEnvironment();
        bad.Port = 0;
        {
            var e = Thrown(() => new Client(bad), "port 0");
            Equal("init", e.Operation, "operation"); Equal(172005, e.Code, "code");
        }
        var proxy = FromEnvironment();
        proxy.Proxy = "socks5://127.0.0.1:1080";
        {
            var e = Thrown(() => new Client(proxy), "a socks proxy");
            Equal("setProxy", e.Operation, "operation"); Equal(172019, e.Code, "code");
        }
    }

    static void LogGoesToLogDir()
    {
        string dir = Path.Combine(Directory.GetCurrentDirectory(), "log-dir-" + Guid.NewGuid().ToString("N"));
        Directory.CreateDirectory(dir);
        try
        {
            var settings = FromEnvironment();
            settings.LogDir = dir;
            using (var client = new Client(settings)) client.QueryAccountInfo();
            Expect(File.ReadAllText(Path.Combine(dir, "QuilvoRestSDK_1.log")).Contains("synQueryAccountInfo"),
                   "the log in LogDir");
        }
        finally { Directory.Delete(dir, true); }
    }

    static List<string> s_lines = new List<string>();

    // The delegate is made in a frame of its own, so nothing but the binding
    // holds it when the collector runs.
    static void SetCollectingCallback()
    {
        Equal(0, Log.SetCallback((threshold, tag, line) => { lock (s_lines) s_lines.Add(tag + " " + line); }),
              "SetCallback");
    }

    static void LogCallbackStaysAlive()
    {
        string dir = Path.Combine(Directory.GetCurrentDirectory(), "log-cb-" + Guid.NewGuid().ToString("N"));
        Directory.CreateDirectory(dir);
        try
        {
            var settings = FromEnvironment();
            settings.LogDir = dir;
            SetCollectingCallback();
            using (var client = new Client(settings))
            {
                for (int round = 0; round < 3; ++round)
                {
                    GC.Collect();
                    GC.WaitForPendingFinalizers();
                    client.CreateSubAccount("日志-" + round + "-" + Guid.NewGuid().ToString("N").Substring(0, 6));
                }
                lock (s_lines)
                    Expect(s_lines.Any(l => l.Contains("<friendlyName>日志-2-")),
                           "a line with the Chinese name, decoded as UTF-8: " + string.Join(" | ", s_lines.Where(x => x.Contains("日志"))));
                Expect(!File.Exists(Path.Combine(dir, "QuilvoRestSDK_1.log")), "no file while the callback is set");
                Equal(0, Log.SetCallback(null), "SetCallback(null)");
                int before;
                lock (s_lines) before = s_lines.Count;
                GC.Collect();
                GC.WaitForPendingFinalizers();
                client.QueryAccountInfo();
                lock (s_lines) Equal(before, s_lines.Count, "lines after the callback was cleared");
            }
            Expect(File.ReadAllText(Path.Combine(dir, "QuilvoRestSDK_1.log")).Contains("synQueryAccountInfo"),
                   "the file again");
        }
        finally
        {
            Log.SetCallback(null);
            Directory.Delete(dir, true);
        }
    }

    static void OneClientAtATime()
    {
        var client = new Client(FromEnvironment());
        try
        {
            new Client(FromEnvironment());
            throw new Exception("a second Client was made");
        }
        catch (InvalidOperationException) { }
        client.Dispose();
        try
        {
            client.QueryAccountInfo();
            throw new Exception("a disposed Client answered");
        }
        catch (ObjectDisposedException) { }
        using (var again = new Client(FromEnvironment())) Equal(0, again.QueryAccountInfo().statusCode, "again");
    }
}
