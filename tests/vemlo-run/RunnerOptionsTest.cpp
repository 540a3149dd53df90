// The runner's command line and settings file: option forms, number formats,
// and how values are typed.
#include "vemlo-run/RunnerOptions.h"
#include "host/MemorySettingsBackend.h"
#include "vemlo-run/SettingsFile.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>

namespace vemlo::test {
namespace {

// Takes the words by value because the parser wants writable strings, which these copies provide
// for as long as the call lasts.
bool Parse(std::vector<std::string> words, RunnerConfig& config, std::string& error) {
    // The program's name goes in first, as in a real argument list. It must be added before the
    // pointers are collected, since inserting moves the strings and would leave earlier pointers
    // dangling.
    words.insert(words.begin(), "vemlo-run");
    std::vector<char*> argv;
    for (std::string& w : words)
        argv.push_back(w.data());
    return ParseRunnerOptions(argv, config, error);
}

TEST(RunnerOptionsTest, AcceptedForms) {
    RunnerConfig config;
    std::string error;
    // Both forms, a value as the next word and a value after an equals sign, are mixed on one
    // line. In "--set=Disks/DriveA=x@y" only the first equals sign ends the option's name; the
    // second belongs to the value.
    ASSERT_TRUE(
        Parse({"--load", "a.bin@1000:0100", "--load=b.bin@F000:E000", "--exit-port", "0xF4",
               "--seconds=2.5", "--max-instructions", "1000", "--stats", "--set",
               "Hardware/BaseMemorySize=512", "--set=Disks/DriveA=x@y", "--com2", "/dev/pts/7"},
              config, error))
        << error;
    ASSERT_EQ(config.Loads.size(), 2u);
    EXPECT_EQ(config.Loads[0].Path, "a.bin");
    // Segment and offset are hexadecimal without a prefix: 1000 is 0x1000, not one thousand.
    EXPECT_EQ(config.Loads[0].Segment, 0x1000);
    EXPECT_EQ(config.Loads[0].Offset, 0x0100);
    EXPECT_EQ(config.Loads[1].Segment, 0xF000);
    EXPECT_EQ(config.ExitPort, 0xF4);
    EXPECT_DOUBLE_EQ(config.Seconds, 2.5);
    EXPECT_EQ(config.MaxInstructions, 1000u);
    EXPECT_TRUE(config.Stats);
    EXPECT_EQ(config.SettingOverrides,
              (std::vector<std::string>{"Hardware/BaseMemorySize=512", "Disks/DriveA=x@y"}));
    EXPECT_NE(config.CommandLine.find("--exit-port 0xF4"), std::string::npos);
    // The devices are indexed from 0, so --com2 fills entry 1 and leaves entry 0 unset.
    EXPECT_FALSE(config.ComDevices[0]);
    EXPECT_EQ(config.ComDevices[1], "/dev/pts/7");
}

TEST(RunnerOptionsTest, SpeedTakesAPresetOrARate) {
    // A preset paces by its processor's clocks; a number stays a rate of
    // instructions, even the one a preset lists.
    struct Case {
        const char* value;
        uint32_t kips;
        const char* preset;
    };
    for (const Case c : {Case{"xt", 0, "xt"}, Case{"at", 0, "at"}, Case{"fast", 0, "fast"},
                         Case{"2000", 2000, ""}, Case{"330", 330, ""}}) {
        RunnerConfig config;
        std::string error;
        ASSERT_TRUE(Parse({"--speed", c.value}, config, error)) << error;
        // Only one of the two is ever set: a preset leaves the rate at 0, and a number leaves the
        // preset's name empty.
        EXPECT_EQ(config.SpeedKips, c.kips) << c.value;
        EXPECT_EQ(config.SpeedPreset, c.preset) << c.value;
    }
}

TEST(RunnerOptionsTest, ClockTakesARealDateAndTime) {
    // 2000 is a leap year because it divides by 400; 1999 is not one, so its 29 February is
    // refused below.
    const std::optional<CalendarTime> leap = ParseClockTime("2000-02-29T23:59:59");
    ASSERT_TRUE(leap);
    EXPECT_EQ(leap->year, 2000);
    EXPECT_EQ(leap->month, 2);
    EXPECT_EQ(leap->day, 29);
    EXPECT_EQ(leap->hour, 23);
    EXPECT_EQ(leap->second, 59);
    // The text holds no weekday, so the parser has to work it out. Sunday is 0.
    EXPECT_EQ(leap->dayOfWeek, 2) << "a Tuesday";
    // The first and the last second that are accepted; the neighbours of both are in the list of
    // refused times.
    EXPECT_TRUE(ParseClockTime("1980-01-01T00:00:00"));
    EXPECT_TRUE(ParseClockTime("2099-12-31T23:59:59"));
    // Besides dates that do not exist, the list has texts of the wrong shape: a blank for the T, a
    // month of one digit, a trailing Z. "+026" has the right length but a sign, which a lenient
    // number reader would take.
    for (const char* impossible :
         {"1999-02-29T00:00:00", "2100-02-29T00:00:00", "2026-04-31T12:00:00",
          "2026-13-01T00:00:00", "2026-00-10T00:00:00", "2026-01-01T24:00:00",
          "2026-01-01T23:60:00", "2026-01-01T23:59:60", "1979-12-31T23:59:59",
          "2100-01-01T00:00:00", "2026-01-01", "2026-01-01 10:00:00", "2026-1-01T10:00:00",
          "2026-01-01T10:00:00Z", "+026-01-01T10:00:00", ""})
        EXPECT_FALSE(ParseClockTime(impossible)) << impossible;
}

TEST(RunnerOptionsTest, InterpretOnlyIsAnOverrideInItsPlace) {
    RunnerConfig config;
    std::string error;
    ASSERT_TRUE(Parse({"--set", "Hardware/TranslateCode=1", "--interpret-only"}, config, error))
        << error;
    // The short option becomes an ordinary override and keeps its position after the --set. As a
    // later override replaces an earlier value, the order on the command line decides.
    EXPECT_EQ(config.SettingOverrides,
              (std::vector<std::string>{"Hardware/TranslateCode=1", "Hardware/TranslateCode=0"}));
}

TEST(RunnerOptionsTest, Rejected) {
    // Near misses of the accepted forms: a segment of five hexadecimal digits does not fit 16
    // bits, "F4x" has a tail after a good number, and --stats takes no value. 3000000000 would fit
    // an unsigned 32-bit number and is refused all the same. The lone --load has no word after it.
    const std::vector<std::vector<std::string>> cases = {
        {"--load", "a.bin"},
        {"--load", "a.bin@10000:0"},
        {"--load", "@1000:0"},
        {"--exit-port", "400"},
        {"--exit-port", "F4x"},
        {"--seconds", "0"},
        {"--seconds", "-1"},
        {"--seconds", "1e20"},
        {"--seconds", "inf"},
        {"--seconds", "nan"},
        {"--max-instructions", "0"},
        {"--speed", "turbo"},
        {"--speed", "-5"},
        {"--speed", "3000000000"},
        {"--stats=yes"},
        {"--com1="},
        {"--load"},
        {"--bogus"},
        {"plain"},
    };
    for (const auto& words : cases) {
        RunnerConfig config;
        std::string error;
        EXPECT_FALSE(Parse(words, config, error)) << words[0];
        // A refusal must come with a message, whatever its cause.
        EXPECT_FALSE(error.empty());
    }
}

// --type-file: the --type syntax from a file, in its place among the --type
// texts, line ends left out; a file that cannot be read, an endless device,
// one over the size limit or with a malformed step is refused with its name.
TEST(RunnerOptionsTest, TypeFileIsTheTypeSyntaxFromAFile) {
    const char* script = "type_file_script.txt";
    {
        std::ofstream file(script, std::ios::binary);
        // Written in binary so that both kinds of line end reach the parser as they stand. With
        // them left out, the file reads dir{Enter}{wait-text:A:\>}ver.
        file << "dir{Enter}\r\n{wait-text:A:\\>}ver\n";
    }
    RunnerConfig fromFile, fromLine;
    std::string error;
    ASSERT_TRUE(Parse({"--type", "cls{Enter}", "--type-file", script}, fromFile, error)) << error;
    // The same steps on one line. Comparing the two results also checks that the file's steps come
    // after those of the --type before it.
    ASSERT_TRUE(Parse({"--type", "cls{Enter}dir{Enter}{wait-text:A:\\>}ver"}, fromLine, error));
    EXPECT_EQ(fromFile.Typing, fromLine.Typing);

    const char* bad = "type_file_bad.txt";
    const char* large = "type_file_large.txt";
    {
        std::ofstream(bad) << "dir{Bogus}";
        // 1 << 20 is 1048576, so this file is one byte over the limit. The stream is a temporary
        // and closes at the end of the statement, which puts the text in the file before it is
        // read.
        std::ofstream(large) << std::string((1 << 20) + 1, 'x');
    }
    for (const char* path : {"/nonexistent/script.txt", "/tmp", "/dev/zero", large, bad}) {
        RunnerConfig config;
        EXPECT_FALSE(Parse({"--type-file", path}, config, error)) << path;
        EXPECT_NE(error.find(path), std::string::npos) << error;
        // Nothing of a refused file is kept, not even the good "dir" in front of the unknown step.
        EXPECT_TRUE(config.Typing.empty()) << path;
    }
    for (const char* path : {script, bad, large})
        std::remove(path);
}

TEST(SettingsFileTest, ValuesAreTypedAsWritten) {
    MemorySettingsBackend backend;
    std::string error;
    const char* path = "settings_file_test.ini";
    std::ofstream(path) << "; comment\n[Hardware]\nBaseMemorySize = 640\n# another\n"
                           "[Disks]\nDriveA=\\DriveA.dsk\nDriveC=\"C:\\\\hd \\\"1\\\".img\"\n"
                           "BootOrder=-1\nCurrentDir=12abc\n";
    // Blanks round the equals sign are dropped. A quoted value has its escapes resolved, while
    // DriveA, without quotes, keeps its backslash as an ordinary character.
    ASSERT_TRUE(LoadSettingsFile(path, backend, error)) << error;
    std::remove(path);
    EXPECT_EQ(backend.ReadInt("Hardware", "BaseMemorySize"), 640);
    EXPECT_EQ(backend.ReadString("Disks", "DriveA"), "\\DriveA.dsk");
    EXPECT_EQ(backend.ReadString("Disks", "DriveC"), "C:\\hd \"1\".img");
    EXPECT_EQ(backend.ReadInt("Disks", "BootOrder"), -1);
    // A value counts as a number only if all of it is one, so 12abc stays text.
    EXPECT_EQ(backend.ReadString("Disks", "CurrentDir"), "12abc");
    // Asking for a number where text is stored gives no value, not 0.
    EXPECT_FALSE(backend.ReadInt("Disks", "DriveA"));

    ASSERT_TRUE(ApplySettingOverride("Hardware/BaseMemorySize=512", backend, error));
    // An override replaces the value from the file: 640 becomes 512.
    EXPECT_EQ(backend.ReadInt("Hardware", "BaseMemorySize"), 512);
    // The three malformed forms lack the slash, the section's name and the entry's name.
    EXPECT_FALSE(ApplySettingOverride("Hardware=512", backend, error));
    EXPECT_FALSE(ApplySettingOverride("/Entry=1", backend, error));
    EXPECT_FALSE(ApplySettingOverride("Hardware/=1", backend, error));
}

TEST(SettingsFileTest, MalformedLinesNameTheirPlace) {
    struct Case {
        const char* text;
        const char* where;
    };
    // Lines count from 1. The cases are an entry before any section, a line without an equals
    // sign, a section name that is not closed, and an escape that is not known.
    for (Case c : {Case{"Entry=1\n", ":1:"}, Case{"[Hardware]\nno equals\n", ":2:"},
                   Case{"[Hardware\n", ":1:"}, Case{"[A]\nX=\"bad \\q\"\n", ":2:"}}) {
        MemorySettingsBackend backend;
        std::string error;
        const char* path = "settings_file_bad.ini";
        std::ofstream(path) << c.text;
        EXPECT_FALSE(LoadSettingsFile(path, backend, error)) << c.text;
        std::remove(path);
        EXPECT_NE(error.find(c.where), std::string::npos) << error;
    }
}

// A device or an oversized file is refused before it is read: reading
// /dev/zero line by line would fill memory without end.
TEST(SettingsFileTest, OnlySmallFilesAreRead) {
    const char* large = "settings_file_large.ini";
    {
        std::ofstream file(large);
        file << "[Hardware]\nBaseMemorySize=640\n";
        const std::string comment = "; " + std::string(1000, 'x') + "\n";
        // Each comment line is 2 + 1000 + 1 = 1003 bytes, so 1100 of them make over 1.1 million
        // bytes.
        for (int i = 0; i < 1100; ++i)
            file << comment;
    }
    for (const char* path : {"/dev/zero", large}) {
        MemorySettingsBackend backend;
        std::string error;
        EXPECT_FALSE(LoadSettingsFile(path, backend, error)) << path;
        EXPECT_NE(error.find(path), std::string::npos) << error;
        // The large file has a good setting at its very top, so a loader that read line by line
        // and gave up later would leave it behind.
        EXPECT_FALSE(backend.ReadInt("Hardware", "BaseMemorySize")) << path;
    }
    std::remove(large);
}

} // namespace
} // namespace vemlo::test
