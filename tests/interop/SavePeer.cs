// A .NET program that speaks the save file format through BinaryFormatter, so our encoder and
// decoder are checked against the real thing. Compiled and run by the interop tests and the
// benchmarks; the PlayerData class below is declared exactly like the game's record.
//
//   SavePeer write FILE CASE   writes the sample record (CASE: full, nullid, nulllist, emptylist)
//   SavePeer read FILE         reads a save and prints its 25 members, one "name=value" a line
//   SavePeer bench N           times N encodes and N decodes of the sample record in memory
using System;
using System.Diagnostics;
using System.IO;
using System.Reflection;
using System.Runtime.Serialization;
using System.Runtime.Serialization.Formatters.Binary;
using System.Text;

[Serializable]
public class PlayerData
{
    public int playerDataVersion;
    public long lastCloudSyncTimeBinary;
    public long lastLocalSaveTimeBinary;
    public string saveID;
    public long premiumCurrency;
    public long commonCurrency;
    public long highscore;
    public long performance;
    public int damageReduction;
    public int sideThrusters;
    public int baseSpeed;
    public int boosterFrequency;
    public int coinMult;
    public int spacing;
    public int checkpointSpacing;
    public int checkpointHeal;
    public int betterArmor;
    public int shieldCap;
    public int shipID;
    public bool[] shipList;
    public bool music;
    public bool sound;
    public int graphics;
    public int fps;
    public long lastSharedTimeBinary;
}

// Binds the record by its class name alone, whatever library name the file carries.
sealed class ByNameBinder : SerializationBinder
{
    public override Type BindToType(string assemblyName, string typeName)
    {
        if (typeName == "PlayerData")
            return typeof(PlayerData);
        throw new SerializationException("unexpected type " + typeName);
    }
}

static class SavePeer
{
    static PlayerData Sample(string which)
    {
        var d = new PlayerData();
        d.playerDataVersion = 4;
        d.lastCloudSyncTimeBinary = 0;
        d.lastLocalSaveTimeBinary = new DateTime(2024, 5, 6, 7, 8, 9, DateTimeKind.Utc).ToBinary();
        d.saveID = "0f8fad5b-d9cb-469f-a165-70867728950e";
        d.premiumCurrency = 12345;
        d.commonCurrency = 67890;
        d.highscore = 900;
        d.performance = 42;
        d.damageReduction = 1;
        d.sideThrusters = 2;
        d.baseSpeed = 3;
        d.boosterFrequency = 4;
        d.coinMult = 5;
        d.spacing = 6;
        d.checkpointSpacing = 7;
        d.checkpointHeal = 8;
        d.betterArmor = 9;
        d.shieldCap = 10;
        d.shipID = 1;
        d.shipList = new bool[] { true, true, false, true };
        d.music = false;
        d.sound = true;
        d.graphics = 1;
        d.fps = 2;
        d.lastSharedTimeBinary = -5000;
        switch (which)
        {
            case "full": break;
            case "nullid": d.saveID = null; break;
            case "nulllist": d.shipList = null; break;
            case "emptylist": d.shipList = new bool[0]; break;
            default: throw new ArgumentException("unknown case " + which);
        }
        return d;
    }

    static BinaryFormatter Formatter()
    {
        var f = new BinaryFormatter();
        f.Binder = new ByNameBinder();
        return f;
    }

    static string Show(object v)
    {
        if (v == null)
            return "null";
        if (v is bool)
            return (bool)v ? "true" : "false";
        var list = v as bool[];
        if (list != null)
        {
            var s = new StringBuilder("[");
            for (int i = 0; i < list.Length; ++i)
                s.Append(i == 0 ? "" : ",").Append(list[i] ? "true" : "false");
            return s.Append("]").ToString();
        }
        return Convert.ToString(v, System.Globalization.CultureInfo.InvariantCulture);
    }

    static int Main(string[] args)
    {
        try
        {
            if (args.Length == 3 && args[0] == "write")
            {
                using (var file = File.Create(args[1]))
                    Formatter().Serialize(file, Sample(args[2]));
                return 0;
            }
            if (args.Length == 2 && args[0] == "read")
            {
                object o;
                using (var file = File.OpenRead(args[1]))
                    o = Formatter().Deserialize(file);
                var d = (PlayerData)o;
                foreach (var field in typeof(PlayerData).GetFields(BindingFlags.Public | BindingFlags.Instance))
                    Console.WriteLine(field.Name + "=" + Show(field.GetValue(d)));
                return 0;
            }
            if (args.Length == 2 && args[0] == "bench")
                return Bench(int.Parse(args[1]));
        }
        catch (Exception e)
        {
            Console.Error.WriteLine("SavePeer: " + e.GetType().Name + ": " + e.Message);
            return 2;
        }
        Console.Error.WriteLine("usage: SavePeer write FILE CASE | read FILE | bench N");
        return 1;
    }

    static int Bench(int n)
    {
        var sample = Sample("full");
        var f = Formatter();
        var buffer = new MemoryStream();
        for (int i = 0; i < 1000; ++i) // warm the JIT
        {
            buffer.SetLength(0);
            f.Serialize(buffer, sample);
            buffer.Position = 0;
            f.Deserialize(buffer);
        }
        var watch = Stopwatch.StartNew();
        for (int i = 0; i < n; ++i)
        {
            buffer.SetLength(0);
            f.Serialize(buffer, sample);
        }
        double encode = watch.Elapsed.TotalMilliseconds * 1e6 / n;
        byte[] bytes = buffer.ToArray();
        var input = new MemoryStream(bytes);
        watch.Restart();
        for (int i = 0; i < n; ++i)
        {
            input.Position = 0;
            f.Deserialize(input);
        }
        double decode = watch.Elapsed.TotalMilliseconds * 1e6 / n;
        Console.WriteLine(string.Format(System.Globalization.CultureInfo.InvariantCulture,
            "encode_ns={0:F1} decode_ns={1:F1} bytes={2}", encode, decode, bytes.Length));
        return 0;
    }
}
