/*
 * Reads and writes the text lines of an input recording. ParseInputRecording cuts the text into
 * lines, checks the header and splits each later line into fields; the helper for its kind then
 * turns them into a KeyScriptStep or a SerialEvent. InputRecordLine and SerialRecordLine go the
 * other way, one line per call, and leave the header, the com lines and the end line to their
 * caller. A change to the fields of a record therefore has to be made on both sides.
 */
#include "vemlo-run/InputRecord.h"

#include "bios/SerialPort.h"

#include <array>
#include <charconv>
#include <iomanip>
#include <sstream>

namespace vemlo {

namespace {

// Splits at each space without merging runs, so two spaces give an empty field, which Parse
// refuses, and an empty line gives one empty field. The views point into the characters of line;
// ParseDisk depends on that to find where the path starts.
std::vector<std::string_view> Fields(std::string_view line) {
    std::vector<std::string_view> fields;
    size_t start = 0;
    for (;;) {
        const size_t space = line.find(' ', start);
        fields.push_back(line.substr(start, space - start));
        if (space == std::string_view::npos) return fields;
        start = space + 1;
    }
}

// The whole field must be a number in the range of Number: from_chars skips no blanks, "12x" stops
// short of end, and 256 fails for an 8-bit value.
template <class Number> bool Parse(std::string_view text, Number& value) {
    const char* end = text.data() + text.size();
    const auto [at, failure] = std::from_chars(text.data(), end, value);
    return failure == std::errc{} && at == end && !text.empty();
}

// The fields after the count, as the step of its kind; false for a wrong
// number of fields or one that is not a number.
bool ParseStep(const std::vector<std::string_view>& fields, KeyScriptStep& step) {
    if (fields[0] == "key" && fields.size() == 5) {
        step.kind = KeyScriptStep::MESSAGE;
        return Parse(fields[2], step.message) && Parse(fields[3], step.code) &&
               Parse(fields[4], step.sideKey);
    }
    if (fields[0] == "mouse" && fields.size() == 6) {
        step.kind = KeyScriptStep::MOUSE;
        return Parse(fields[2], step.message) && Parse(fields[3], step.code) &&
               Parse(fields[4], step.x) && Parse(fields[5], step.y);
    }
    return false;
}

// disk COUNT DRIVE IMAGE PATH and eject COUNT DRIVE; false when malformed.
bool ParseDisk(std::string_view line, const std::vector<std::string_view>& fields,
               KeyScriptStep& step) {
    const bool eject = fields[0] == "eject";
    // A path with spaces is split into further fields, so disk needs at least five while eject
    // needs exactly three. The size tests come first because a shorter line has no fields[2].
    if (fields.size() < (eject ? 3 : 5) || (eject && fields.size() != 3) || fields[2].size() != 1 ||
        (fields[2][0] != 'A' && fields[2][0] != 'B'))
        return false;
    step.kind = KeyScriptStep::DISK;
    step.code = uint32_t(fields[2][0] - 'A');
    // text stays empty here, and an empty text is what makes a DISK step an eject.
    if (eject) return true;
    const std::string_view image = fields[3];
    const auto [end, failure] =
        std::from_chars(image.data(), image.data() + image.size(), step.image, 16);
    if (image.size() != 16 || failure != std::errc{} || end != image.data() + image.size())
        return false;
    // The path is the rest of the line, spaces and all.
    step.text = std::string(line.substr(size_t(fields[4].data() - line.data())));
    // For "disk 12 A 0123456789abcdef my disk.img" fields[4] is "my" at offset 27, and the path
    // becomes "my disk.img". An empty path is refused, since it would turn the record into an
    // eject.
    return !step.text.empty();
}

// A guest serial port numbered from 1 in the file.
bool ParsePort(std::string_view text, int& port) {
    // The comma expression lowers port only after the range test has passed: "1" gives 0, and "0"
    // fails.
    return Parse(text, port) && port >= 1 && port <= SERIAL_PORT_COUNT && (--port, true);
}

// Two digits make a byte, so "0d41" gives 0x0d and 0x41. An odd length, no digits or more than
// RECEIVE_BUFFER_SIZE bytes is refused before anything is added.
bool ParseHex(std::string_view text, std::vector<uint8_t>& bytes) {
    if (text.empty() || text.size() % 2 != 0 || text.size() / 2 > size_t(RECEIVE_BUFFER_SIZE))
        return false;
    for (size_t at = 0; at < text.size(); at += 2) {
        uint8_t value = 0;
        const auto [end, failure] =
            std::from_chars(text.data() + at, text.data() + at + 2, value, 16);
        // A pair such as "4g" parses as 4 but ends one character early, so the end is compared as
        // well.
        if (failure != std::errc{} || end != text.data() + at + 2) return false;
        bytes.push_back(value);
    }
    return true;
}

// A serial record's fields after the count; false when malformed.
bool ParseSerial(const std::vector<std::string_view>& fields, SerialEvent& event) {
    const std::string_view kind = fields[0];
    const size_t size = kind == "serial" || kind == "lines" ? 5 : kind == "refused" ? 4 : 0;
    if (size == 0 || fields.size() != size || !ParsePort(fields[2], event.Port) ||
        !Parse(fields[3], event.Call))
        return false;
    if (kind == "refused") {
        event.What = SerialEvent::REFUSED;
        return true;
    }
    if (kind == "lines") {
        event.What = SerialEvent::LINES;
        return Parse(fields[4], event.Lines);
    }
    event.What = SerialEvent::BYTES;
    return ParseHex(fields[4], event.Bytes);
}

} // namespace

bool ParseInputRecording(std::string_view text, InputRecording& recording, std::string& error) {
    recording = {};
    // Clears what was read so far, so that a failed parse does not leave the caller with part of a
    // recording.
    const auto fail = [&](size_t line, const std::string& why) {
        error = "line " + std::to_string(line) + ": " + why;
        recording = {};
        return false;
    };
    size_t lineNumber = 0;
    uint64_t previous = 0;
    bool ended = false;
    bool serialKnown = false;
    while (!text.empty()) {
        ++lineNumber;
        const size_t end = text.find('\n');
        // The last line needs its LF too, so a file cut off within a line is noticed even when the
        // piece left would parse.
        if (end == std::string_view::npos)
            return fail(lineNumber, "the file ends inside a line (truncated)");
        const std::string_view line = text.substr(0, end);
        text.remove_prefix(end + 1);
        if (lineNumber == 1) {
            if (!line.starts_with(INPUT_RECORD_FORMAT))
                return fail(1, "not an input record (expected \"" +
                                   std::string(INPUT_RECORD_HEADER) + "\")");
            const std::string_view version = line.substr(INPUT_RECORD_FORMAT.size());
            if (version != "1" && version != "2")
                return fail(1, "input record version " + std::string(version.substr(0, 20)) +
                                   " is not known (this runner reads versions 1 and 2)");
            // In a version 1 file the com, serial and disk kinds stay unknown and end up as
            // malformed records.
            serialKnown = version == "2";
            continue;
        }
        if (ended) return fail(lineNumber, "a record after the end line");
        const std::vector<std::string_view> fields = Fields(line);
        uint64_t count = 0;
        if (fields.size() < 2 || !Parse(fields[1], count))
            return fail(lineNumber, "malformed record \"" + std::string(line.substr(0, 40)) + "\"");
        // Equal counts are allowed: several inputs can take effect at one instruction count, and
        // they keep their order in the file.
        if (count < previous)
            return fail(lineNumber, "instruction count " + std::to_string(count) +
                                        " is before the line above's " + std::to_string(previous) +
                                        " (out of order)");
        previous = count;
        // An end line with extra fields is not taken here and falls through to the malformed case.
        if (fields[0] == "end" && fields.size() == 2) {
            recording.EndCount = count;
            ended = true;
            continue;
        }
        const auto malformed = [&] {
            return fail(lineNumber, "malformed record \"" + std::string(line.substr(0, 40)) + "\"");
        };
        if (serialKnown && fields[0] == "com" && fields.size() == 3) {
            int port = 0;
            if (!ParsePort(fields[2], port)) return malformed();
            // "com 0 2" gives port 1 and sets the bit of value 2; the serial records below are
            // tested against this mask.
            recording.SerialPorts |= 1u << port;
            continue;
        }
        SerialEvent event{SerialEvent::BYTES, count, 0, 0, {}, 0, lineNumber};
        // A malformed serial record also gives false here; ParseStep does not know its kind
        // either, so it is still reported as malformed.
        if (serialKnown && ParseSerial(fields, event)) {
            if (!(recording.SerialPorts & (1u << event.Port)))
                return fail(lineNumber, "COM" + std::to_string(event.Port + 1) +
                                            " has no host device (no com line before)");
            recording.Serial.push_back(std::move(event));
            continue;
        }
        RecordedInput input{count, {}, lineNumber};
        const bool disk = serialKnown && (fields[0] == "disk" || fields[0] == "eject");
        if (!(disk ? ParseDisk(line, fields, input.Step) : ParseStep(fields, input.Step)))
            return malformed();
        recording.Inputs.push_back(std::move(input));
    }
    if (lineNumber == 0) return fail(1, "the file is empty");
    if (!ended) return fail(lineNumber, "no end line (truncated)");
    return true;
}

// Kinds other than DISK and MOUSE are written as a key line, so a wait or save step must not be
// passed in.
std::string InputRecordLine(uint64_t count, const KeyScriptStep& step) {
    std::ostringstream line;
    const char drive = char('A' + step.code);
    if (step.kind == KeyScriptStep::DISK && step.text.empty())
        line << "eject " << count << ' ' << drive;
    else if (step.kind == KeyScriptStep::DISK)
        line << "disk " << count << ' ' << drive << ' ' << std::hex << std::setfill('0')
             << std::setw(16) << step.image << ' ' << step.text;
    else if (step.kind == KeyScriptStep::MOUSE)
        line << "mouse " << count << ' ' << step.message << ' ' << step.code << ' ' << step.x << ' '
             << step.y;
    else
        line << "key " << count << ' ' << step.message << ' ' << step.code << ' ' << step.sideKey;
    return line.str();
}

// Bytes 0x0d and 0x41 as call 2 at count 100 on port 0 give "serial 100 1 2 0d41"; ParsePort takes
// the 1 off the port again.
std::string SerialRecordLine(const SerialEvent& event) {
    // Indexed by SerialEvent::Kind, so the names must stand in the order of that enum.
    static constexpr std::array<std::string_view, 3> KINDS = {"serial", "refused", "lines"};
    std::ostringstream line;
    line << KINDS[event.What] << ' ' << event.Count << ' ' << event.Port + 1 << ' ' << event.Call;
    if (event.What == SerialEvent::LINES) line << ' ' << int(event.Lines);
    if (event.What == SerialEvent::BYTES) {
        // Hex and the fill character last for the loop, but setw is used up by each byte and set
        // again; without it 0x0d would come out as one digit.
        line << ' ' << std::hex << std::setfill('0');
        for (const uint8_t byte : event.Bytes)
            line << std::setw(2) << int(byte);
    }
    return line.str();
}

} // namespace vemlo
