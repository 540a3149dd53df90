/*
 * Reads the runner's command line into a RunnerConfig by way of one table. ParseRunnerOptions
 * splits each option into a name and a value, finds the name in OPTIONS and calls that row's
 * handler, which checks the value and stores it in the config. The first failure ends parsing with
 * a message in error, and what earlier options stored stays in the config. RunnerUsage prints the
 * same table, so a new row is both accepted and listed. ParseClockTime is the date parser behind
 * the --clock handler.
 */
#include "vemlo-run/RunnerOptions.h"

#include "machine/SpeedLimit.h"
#include "vemlo-run/BoundedFile.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <chrono>
#include <filesystem>

namespace vemlo {

namespace {

// A key script file of this size is far longer than any command line.
constexpr size_t TYPE_FILE_LIMIT = 1 << 20;

// The whole text must be one number that fits the type of value: 12x, a leading space or plus
// sign, and 70000 for a 16-bit value are all refused. In base 16, F4, 0xF4 and F4h give the same
// number, but only one of the two marks is taken off, so 0xF4h fails. After false, value may still
// have changed: 12x stores 12 before the leftover x is noticed.
template <class Number> bool ParseNumber(std::string_view text, Number& value, int base = 10) {
    if (base == 16) {
        if (text.starts_with("0x") || text.starts_with("0X"))
            text.remove_prefix(2);
        else if (text.ends_with('h') || text.ends_with('H'))
            text.remove_suffix(1);
    }
    auto [end, failure] = std::from_chars(text.data(), text.data() + text.size(), value, base);
    return !text.empty() && failure == std::errc() && end == text.data() + text.size();
}

// The handlers share one signature so that a table row can hold any of them; those that cannot
// fail leave the error parameter unnamed. A second --settings replaces the first, while --set adds
// to a list.
bool ApplySettings(RunnerConfig& config, std::string_view value, std::string&) {
    config.SettingsFile = std::string(value);
    return true;
}

bool ApplySet(RunnerConfig& config, std::string_view value, std::string&) {
    // The text is kept as given, in command-line order, and is not split into section, entry and
    // value here.
    config.SettingOverrides.emplace_back(value);
    return true;
}

// FILE@SEGMENT:OFFSET, both numbers hexadecimal.
bool ApplyLoad(RunnerConfig& config, std::string_view value, std::string& error) {
    size_t at = value.rfind('@');
    size_t colon = value.rfind(':');
    LoadRequest load;
    // The position tests must stay ahead of the parsing, because colon - at - 1 is unsigned and
    // would wrap if the colon came first, as in c:x@1000. An @ at position 0 means that there is
    // no file name.
    if (at == std::string_view::npos || colon == std::string_view::npos || colon < at || at == 0 ||
        !ParseNumber(value.substr(at + 1, colon - at - 1), load.Segment, 16) ||
        !ParseNumber(value.substr(colon + 1), load.Offset, 16)) {
        error = "--load expects FILE@SEGMENT:OFFSET (hexadecimal), not " + std::string(value);
        return false;
    }
    load.Path = std::string(value.substr(0, at));
    config.Loads.push_back(std::move(load));
    return true;
}

bool ApplyExitPort(RunnerConfig& config, std::string_view value, std::string& error) {
    uint16_t port = 0;
    // The highest port accepted is 3FFh. A number too large for 16 bits, such as 10000h, already
    // fails in ParseNumber and does not wrap round to a low port.
    if (!ParseNumber(value, port, 16) || port >= 0x400) {
        error = "--exit-port expects a hexadecimal port below 400h, not " + std::string(value);
        return false;
    }
    config.ExitPort = port;
    return true;
}

// About 30 years: far below what the steady clock's nanoseconds can hold.
constexpr double MAX_SECONDS = 1e9;

bool ApplySeconds(RunnerConfig& config, std::string_view value, std::string& error) {
    double seconds = 0;
    // from_chars also reads "nan" and "inf". Writing the test below as !(seconds > 0) refuses nan,
    // which seconds <= 0 would let through; inf falls to the upper limit.
    auto [end, failure] = std::from_chars(value.data(), value.data() + value.size(), seconds);
    // Beyond about 30 years the deadline would overflow the clock and end the
    // run at once instead of never.
    if (failure != std::errc() || end != value.data() + value.size() || !(seconds > 0) ||
        seconds > MAX_SECONDS) {
        error = "--seconds expects a positive number up to 1e9, not " + std::string(value);
        return false;
    }
    config.Seconds = seconds;
    return true;
}

bool ApplyMaxInstructions(RunnerConfig& config, std::string_view value, std::string& error) {
    // The count is parsed straight into the config, so a refused value can still leave its mark
    // there; the config is not meant for use once this returns false.
    if (!ParseNumber(value, config.MaxInstructions) || config.MaxInstructions == 0) {
        error = "--max-instructions expects a positive count, not " + std::string(value);
        return false;
    }
    return true;
}

// The same as --set Hardware/TranslateCode=0, in its place among the overrides.
bool ApplyInterpretOnly(RunnerConfig& config, std::string_view, std::string&) {
    config.SettingOverrides.emplace_back("Hardware/TranslateCode=0");
    return true;
}

// --record and --replay set the same flag and no option clears it, so the order in which the three
// are given does not matter.
bool ApplyDeterministic(RunnerConfig& config, std::string_view, std::string&) {
    config.Deterministic = true;
    return true;
}

bool ApplyRecord(RunnerConfig& config, std::string_view value, std::string& error) {
    if (value.empty()) {
        error = "--record needs a file name";
        return false;
    }
    config.RecordFile = std::string(value);
    config.Deterministic = true;
    return true;
}

bool ApplyReplay(RunnerConfig& config, std::string_view value, std::string& error) {
    const std::string path(value);
    std::vector<uint8_t> bytes;
    // Asking for one byte more than the limit tells a file of exactly the allowed size from a
    // longer one, which would otherwise be cut short and parsed as if it were whole.
    if (!ReadFileUpTo(path, INPUT_RECORD_LIMIT + 1, bytes)) {
        error = "--replay cannot read " + path;
        return false;
    }
    if (bytes.size() > INPUT_RECORD_LIMIT) {
        error =
            "--replay " + path + " is longer than " + std::to_string(INPUT_RECORD_LIMIT) + " bytes";
        return false;
    }
    // Parsed into a local first, so config.Replay is set only from a recording that was read in
    // full.
    InputRecording recording;
    if (!ParseInputRecording({reinterpret_cast<const char*>(bytes.data()), bytes.size()}, recording,
                             error)) {
        error = "--replay " + path + ": " + error;
        return false;
    }
    config.Replay = std::move(recording);
    config.Deterministic = true;
    return true;
}

bool ApplyStats(RunnerConfig& config, std::string_view, std::string&) {
    config.Stats = true;
    return true;
}

bool ApplyCom1Stdout(RunnerConfig& config, std::string_view, std::string&) {
    config.Com1Stdout = true;
    return true;
}

template <size_t Port>
bool ApplyComDevice(RunnerConfig& config, std::string_view value, std::string& error) {
    // Port counts from 0 and the option names from 1, so ApplyComDevice<0> reports --com1 and
    // fills ComDevices[0].
    if (value.empty()) {
        error = "--com" + std::to_string(Port + 1) + " needs a device";
        return false;
    }
    config.ComDevices[Port] = std::string(value);
    return true;
}

bool ApplyScreenText(RunnerConfig& config, std::string_view, std::string&) {
    config.ScreenText = true;
    return true;
}

bool ApplyPortMap(RunnerConfig& config, std::string_view, std::string&) {
    config.PortMap = true;
    return true;
}

// An option whose value must not be empty; Missing says what it needs.
template <std::optional<std::string> RunnerConfig::*Field, const char* Missing>
bool ApplyNonEmpty(RunnerConfig& config, std::string_view value, std::string& error) {
    // An empty value can arrive as --screenshot= or as an empty quoted argument; either is refused
    // here, before the run starts.
    if (value.empty()) {
        error = Missing;
        return false;
    }
    config.*Field = std::string(value);
    return true;
}

// These are named arrays because a string literal cannot be a template argument, while an array
// with static storage can. Each one is paired with its field in the OPTIONS rows.
constexpr char SCREENSHOT_NEEDS[] = "--screenshot needs a file name";
constexpr char UNTIL_TEXT_NEEDS[] = "--until-text needs a text";
constexpr char SAVE_STATE_NEEDS[] = "--save-state needs a file name";
constexpr char LOAD_STATE_NEEDS[] = "--load-state needs a file name";
constexpr char AUDIO_NEEDS[] = "--audio needs a file name";

// WxH, as a display window could be: at least 240x200, at most 4096x4096.
bool ApplyWindow(RunnerConfig& config, std::string_view value, std::string& error) {
    const size_t x = value.find('x');
    int w = 0, h = 0;
    // The missing x must be tested first: npos + 1 wraps to 0, and the height would then be read
    // from the start of the text. For 640x400 the x is at 3, giving 640 and 400. Negative sizes do
    // parse as int and are refused by the lower bounds.
    if (x == std::string_view::npos || !ParseNumber(value.substr(0, x), w) ||
        !ParseNumber(value.substr(x + 1), h) || w < 240 || h < 200 || w > 4096 || h > 4096) {
        error =
            "--window expects WIDTHxHEIGHT from 240x200 to 4096x4096, not " + std::string(value);
        return false;
    }
    config.WindowWidth = w;
    config.WindowHeight = h;
    return true;
}

bool ApplyDepth(RunnerConfig& config, std::string_view value, std::string& error) {
    int depth = 0;
    if (!ParseNumber(value, depth) || (depth != 2 && depth != 4 && depth != 8)) {
        error = "--depth expects 2, 4 or 8, not " + std::string(value);
        return false;
    }
    config.Depth = depth;
    return true;
}

template <size_t Drive>
bool ApplyDrive(RunnerConfig& config, std::string_view value, std::string&) {
    // A relative path is resolved against the working directory at the time of parsing, so a later
    // change of directory does not affect it. An empty value stays empty and skips that step,
    // which lets --drive-a= stand for a drive without a disk.
    config.Drives[Drive] =
        value.empty() ? std::string() : std::filesystem::absolute(std::string(value)).string();
    return true;
}

bool ApplyBootOrder(RunnerConfig& config, std::string_view value, std::string& error) {
    int32_t order = 0;
    if (!ParseNumber(value, order) || (order != 0 && order != 1)) {
        error = "--boot-order expects 0 (A: first) or 1 (C: first), not " + std::string(value);
        return false;
    }
    config.BootOrder = order;
    return true;
}

// A preset's name or a rate in thousands of instructions per second.
bool ApplySpeed(RunnerConfig& config, std::string_view value, std::string& error) {
    // Preset names are tried before numbers. Each branch resets the other's field, so the last
    // --speed wins outright: a preset followed by --speed 500 leaves an empty preset and 500.
    if (const SpeedPreset* preset = FindSpeedPreset(value)) {
        config.SpeedPreset = std::string(preset->Name);
        config.SpeedKips = 0;
        return true;
    }
    uint32_t kips = 0;
    if (!ParseNumber(value, kips) || kips > uint32_t(INT32_MAX)) {
        error = "--speed expects";
        // The names are taken from the preset table, each followed by a comma, so the message
        // reads on into "or thousands" and stays right when a preset is added.
        for (const SpeedPreset& preset : SPEED_PRESETS) {
            error += ' ';
            error.append(preset.Name);
            error += ',';
        }
        error.append(" or thousands of instructions per second, not ").append(value);
        return false;
    }
    config.SpeedKips = kips;
    config.SpeedPreset = "";
    return true;
}

bool ApplyClock(RunnerConfig& config, std::string_view value, std::string& error) {
    // A failed parse leaves StartClock empty, even if an earlier --clock had set it, and that
    // emptiness is also the result returned.
    config.StartClock = ParseClockTime(value);
    if (!config.StartClock)
        error = "--clock expects a date and time YYYY-MM-DDTHH:MM:SS from 1980 to 2099, not " +
                std::string(value);
    return config.StartClock.has_value();
}

constexpr char REPORT_NEEDS[] = "--report needs a file name";

bool ApplyType(RunnerConfig& config, std::string_view value, std::string& error) {
    return ParseKeyScript(value, config.Typing, error);
}

// A script longer than a command line can hold, in a file of the same syntax
// whose line ends are left out (a key script types Enter as {Enter}).
bool ApplyTypeFile(RunnerConfig& config, std::string_view value, std::string& error) {
    const std::string path(value);
    std::vector<uint8_t> bytes;
    if (!ReadFileUpTo(path, TYPE_FILE_LIMIT + 1, bytes)) {
        error = "--type-file cannot read " + path;
        return false;
    }
    if (bytes.size() > TYPE_FILE_LIMIT) {
        error =
            "--type-file " + path + " is longer than " + std::to_string(TYPE_FILE_LIMIT) + " bytes";
        return false;
    }
    std::string script;
    for (uint8_t byte : bytes) {
        // Line ends vanish without leaving a space, so "ab" and "cd" on two lines are typed as
        // abcd, and a long {wait-text:...} may be broken across lines. The size limit above counts
        // the line ends too.
        if (byte != '\r' && byte != '\n') script += char(byte);
    }
    if (!ParseKeyScript(script, config.Typing, error)) {
        error = path + ": " + error;
        return false;
    }
    return true;
}

bool ApplyExitAfterType(RunnerConfig& config, std::string_view, std::string&) {
    config.ExitAfterType = true;
    return true;
}

bool ApplyHelp(RunnerConfig& config, std::string_view, std::string&) {
    // Only notes the request. Parsing goes on, so a wrong option after --help is still reported as
    // an error.
    config.Help = true;
    return true;
}

// Each row holds the name without its dashes, the argument as the usage text shows it, the help
// and the handler. An empty argument is more than a label: it tells the parser that the option
// takes no value. Names must be unique, and rows are printed in this order.
constexpr auto OPTIONS = std::to_array<RunnerOption>({
    {"settings", "FILE", "read settings from FILE ([Section] lines, Entry=value lines)",
     ApplySettings},
    {"set", "Section/Entry=value", "set one setting (after --settings; repeatable)", ApplySet},
    {"load", "FILE@SEG:OFF", "load a flat binary at SEG:OFF (hex) and start it there", ApplyLoad},
    {"exit-port", "PORT", "a guest byte written to PORT (hex) ends the run with that status",
     ApplyExitPort},
    {"seconds", "N", "stop after N host seconds (status 2; N at most 1e9)", ApplySeconds},
    {"max-instructions", "N", "stop after N guest instructions (status 2)", ApplyMaxInstructions},
    {"interpret-only", "", "run guest code in the interpreter alone, without translated blocks",
     ApplyInterpretOnly},
    {"deterministic", "",
     "guest time follows the instruction count (a microsecond per instruction) from "
     "2000-01-01T00:00:00, so the same image, settings and typing give the same run; --seconds "
     "counts guest seconds",
     ApplyDeterministic},
    {"record", "FILE",
     "write every key, mouse and serial input with the instruction count it took effect at "
     "(implies --deterministic)",
     ApplyRecord},
    {"replay", "FILE",
     "feed the inputs of a --record file back at their instruction counts, ending where the "
     "recording ended; a run that departs from it fails, naming the instruction count",
     ApplyReplay},
    {"stats", "",
     "print instructions, host seconds, guest MIPS, host CPU time, idle share and the "
     "translation tier's translations, check epochs, code comparisons and stores into code "
     "pages to standard error",
     ApplyStats},
    {"speed", "xt|at|fast|N",
     "speed limit: the clocks of a 4.77 MHz 8088 (PC/XT) or an 8 MHz 80286 (AT), none, or N "
     "thousand instructions per second",
     ApplySpeed},
    {"com1-stdout", "", "COM1 sends to standard output (always ready; nothing arrives)",
     ApplyCom1Stdout},
    {"com1", "DEVICE", "connect COM1 to the host terminal DEVICE (a serial port, a pty)",
     ApplyComDevice<0>},
    {"com2", "DEVICE", "connect COM2 to the host terminal DEVICE", ApplyComDevice<1>},
    {"drive-a", "IMAGE", "floppy image of A: (empty: no disk)", ApplyDrive<0>},
    {"drive-b", "IMAGE", "floppy image of B:", ApplyDrive<1>},
    {"drive-c", "IMAGE", "hard-disk image of C:", ApplyDrive<2>},
    {"drive-d", "IMAGE", "hard-disk image of D:", ApplyDrive<3>},
    {"boot-order", "N", "0: boot A: and then C:, 1: C: and then A:", ApplyBootOrder},
    {"type", "TEXT",
     "type TEXT: characters, {Enter} {Esc} {F1}.. {Up}.. {Ctrl+C} {Alt}, {down:KEY} {up:KEY}, "
     "{wait:MS}, {wait-text:TEXT}, {wait-new-text:TEXT}, {shot:FILE.png}, {text:FILE}, "
     "{save:FILE}, {load:FILE}, {disk-a:IMAGE} {disk-b:IMAGE} ({disk-a:} ejects), "
     "{click:X,Y} {mouse-down:X,Y} {mouse-move:X,Y} {mouse-up:X,Y}, {{ for a {",
     ApplyType},
    {"type-file", "FILE", "type the --type text in FILE (line ends left out; at most 1 MiB)",
     ApplyTypeFile},
    {"exit-after-type", "", "stop (status 0) once the --type text has been typed",
     ApplyExitAfterType},
    {"screen-text", "", "print the displayed text page (UTF-8) when the run ends", ApplyScreenText},
    {"port-map", "",
     "print the I/O ports and the device that registered each when the run ends (after the "
     "screen text)",
     ApplyPortMap},
    {"screenshot", "FILE.png", "write the display surface as PNG when the run ends",
     ApplyNonEmpty<&RunnerConfig::Screenshot, SCREENSHOT_NEEDS>},
    {"save-state", "FILE", "write the machine state to FILE when the run ends",
     ApplyNonEmpty<&RunnerConfig::SaveState, SAVE_STATE_NEEDS>},
    {"load-state", "FILE",
     "start from the machine state in FILE (its drives, or the --drive-x images when they are "
     "the same)",
     ApplyNonEmpty<&RunnerConfig::LoadState, LOAD_STATE_NEEDS>},
    {"audio", "FILE.wav",
     "record the speaker into FILE.wav (16-bit PCM, 48 kHz, mono), kept valid as the run goes",
     ApplyNonEmpty<&RunnerConfig::AudioFile, AUDIO_NEEDS>},
    {"window", "WxH", "client size of the display window (default 640x400)", ApplyWindow},
    {"depth", "2|4|8", "bits per pixel of the display surface (default 8)", ApplyDepth},
    {"until-text", "TEXT", "stop (status 0) once TEXT is on the screen, after any --type",
     ApplyNonEmpty<&RunnerConfig::UntilText, UNTIL_TEXT_NEEDS>},
    {"clock", "YYYY-MM-DDTHH:MM:SS",
     "start the guest's clock at this date and time (the host's clock is left alone)", ApplyClock},
    {"report", "FILE.json",
     "write the run's result as JSON: status, end, instructions, guest and host seconds, "
     "screen text, screen hash, screenshot",
     ApplyNonEmpty<&RunnerConfig::Report, REPORT_NEEDS>},
    {"help", "", "show this text", ApplyHelp},
});

} // namespace

std::optional<CalendarTime> ParseClockTime(std::string_view text) {
    // Digits at fixed places, separators between.
    constexpr std::string_view SHAPE = "dddd-dd-ddTdd:dd:dd";
    if (text.size() != SHAPE.size()) return std::nullopt;
    // A d in SHAPE asks for a digit and any other character for itself. The length was compared
    // first, so text[i] stays in range.
    for (size_t i = 0; i < SHAPE.size(); ++i) {
        const bool digit = text[i] >= '0' && text[i] <= '9';
        if (SHAPE[i] == 'd' ? !digit : text[i] != SHAPE[i]) return std::nullopt;
    }
    // The result of ParseNumber can be ignored because the loop above has proved that these places
    // hold digits. Base 10 is fixed, so 08 is eight and not a bad octal number.
    auto field = [&](size_t at, size_t length) {
        int value = 0;
        ParseNumber(text.substr(at, length), value);
        return value;
    };
    CalendarTime time;
    time.year = field(0, 4);
    time.month = field(5, 2);
    time.day = field(8, 2);
    time.hour = field(11, 2);
    time.minute = field(14, 2);
    time.second = field(17, 2);
    using namespace std::chrono;
    const year_month_day date{year{time.year}, month{unsigned(time.month)},
                              day{unsigned(time.day)}};
    // date.ok() knows the length of each month and leap years, so 2023-02-29 is refused while
    // 2024-02-29 passes. It must come before the weekday is worked out, which needs a real date.
    if (time.year < 1980 || time.year > 2099 || !date.ok() || time.hour > 23 || time.minute > 59 ||
        time.second > 59)
        return std::nullopt;
    // c_encoding counts from Sunday as 0, so 2000-01-01, a Saturday, gives 6.
    time.dayOfWeek = int(weekday{sys_days{date}}.c_encoding());
    return time;
}

// The span points at the constant table, which lives as long as the program, so callers may keep
// it.
std::span<const RunnerOption> RunnerOptions() {
    return OPTIONS;
}

bool ParseRunnerOptions(std::span<char* const> args, RunnerConfig& config, std::string& error) {
    // The program name is included here, although the parsing loop below skips it. Arguments are
    // joined by single spaces without quoting, so one that contains spaces cannot be told from
    // several, and the text should not be split again.
    for (size_t i = 0; i < args.size(); ++i) {
        if (!config.CommandLine.empty()) config.CommandLine += ' ';
        config.CommandLine += args[i];
    }
    for (size_t i = 1; i < args.size(); ++i) {
        std::string_view arg = args[i];
        if (!arg.starts_with("--")) {
            error = "unexpected argument " + std::string(arg);
            return false;
        }
        arg.remove_prefix(2);
        // Kept optional so that --drive-a=, an empty value, differs from --drive-a, which takes
        // its value from the next argument.
        std::optional<std::string_view> inlineValue;
        // Only the first equals sign splits, so --set=Hardware/TranslateCode=0 gives the name set
        // and the value Hardware/TranslateCode=0.
        if (size_t equals = arg.find('='); equals != std::string_view::npos) {
            inlineValue = arg.substr(equals + 1);
            arg = arg.substr(0, equals);
        }
        const RunnerOption* option = nullptr;
        for (const RunnerOption& candidate : OPTIONS) {
            // The whole name must match; abbreviations such as --sec are unknown options.
            if (candidate.Name == arg) option = &candidate;
        }
        if (!option) {
            error = "unknown option --" + std::string(arg);
            return false;
        }
        std::string_view value;
        if (!option->Argument.empty()) {
            if (inlineValue) {
                value = *inlineValue;
            } else if (i + 1 < args.size()) {
                // The next argument is taken whatever it looks like, so --type --help types the
                // text --help. Advancing i keeps it from being read again as an option.
                value = args[++i];
            } else {
                error = "--" + std::string(arg) + " needs " + std::string(option->Argument);
                return false;
            }
        } else if (inlineValue) {
            // Refusing a value here keeps --stats=0 from switching the statistics on.
            error = "--" + std::string(arg) + " takes no value";
            return false;
        }
        // Handlers run in command-line order, which gives repeated options their meaning: --set
        // and --load add up, while single fields keep the last value.
        if (!option->Apply(config, value, error)) return false;
    }
    return true;
}

std::string RunnerUsage() {
    std::string text = "usage: vemlo-run [options]\n"
                       "Runs the machine without windows. Exit status: 0 when the guest shuts\n"
                       "the machine down, the byte written to --exit-port, 2 when --seconds or\n"
                       "--max-instructions run out, 0 when the --until-text text appears, 125\n"
                       "when the run could not be set up (a drive image it cannot use), no\n"
                       "drive could be booted and nothing is left to type, or its screenshot\n"
                       "could not be written.\n\n";
    for (const RunnerOption& option : OPTIONS) {
        std::string left = "  --";
        left += option.Name;
        if (!option.Argument.empty()) {
            left += ' ';
            left += option.Argument;
        }
        // Help starts at column 34, or two spaces after a longer left part. "  --set
        // Section/Entry=value" is 27 characters and gets 7 spaces; one of 33 would get 2 and push
        // its help out to 35.
        left.resize(std::max<size_t>(left.size() + 2, 34), ' ');
        text += left + std::string(option.Help) + "\n";
    }
    return text;
}

} // namespace vemlo
