#include "vemlo-run/InputRecord.h"

#include <charconv>
#include <sstream>

namespace vemlo {

namespace {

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

} // namespace

bool ParseInputRecording(std::string_view text, InputRecording& recording, std::string& error) {
    recording = {};
    const auto fail = [&](size_t line, const std::string& why) {
        error = "line " + std::to_string(line) + ": " + why;
        recording = {};
        return false;
    };
    size_t lineNumber = 0;
    uint64_t previous = 0;
    bool ended = false;
    while (!text.empty()) {
        ++lineNumber;
        const size_t end = text.find('\n');
        if (end == std::string_view::npos)
            return fail(lineNumber, "the file ends inside a line (truncated)");
        const std::string_view line = text.substr(0, end);
        text.remove_prefix(end + 1);
        if (lineNumber == 1) {
            if (line != INPUT_RECORD_HEADER)
                return fail(1, "not an input record of this version (expected \"" +
                                   std::string(INPUT_RECORD_HEADER) + "\")");
            continue;
        }
        if (ended) return fail(lineNumber, "a record after the end line");
        const std::vector<std::string_view> fields = Fields(line);
        uint64_t count = 0;
        if (fields.size() < 2 || !Parse(fields[1], count))
            return fail(lineNumber, "malformed record \"" + std::string(line.substr(0, 40)) + "\"");
        if (count < previous)
            return fail(lineNumber, "instruction count " + std::to_string(count) +
                                        " is before the line above's " + std::to_string(previous) +
                                        " (out of order)");
        previous = count;
        if (fields[0] == "end" && fields.size() == 2) {
            recording.EndCount = count;
            ended = true;
            continue;
        }
        RecordedInput input{count, {}, lineNumber};
        if (!ParseStep(fields, input.Step))
            return fail(lineNumber, "malformed record \"" + std::string(line.substr(0, 40)) + "\"");
        recording.Inputs.push_back(std::move(input));
    }
    if (lineNumber == 0) return fail(1, "the file is empty");
    if (!ended) return fail(lineNumber, "no end line (truncated)");
    return true;
}

std::string InputRecordLine(uint64_t count, const KeyScriptStep& step) {
    std::ostringstream line;
    if (step.kind == KeyScriptStep::MOUSE)
        line << "mouse " << count << ' ' << step.message << ' ' << step.code << ' ' << step.x << ' '
             << step.y;
    else
        line << "key " << count << ' ' << step.message << ' ' << step.code << ' ' << step.sideKey;
    return line.str();
}

} // namespace vemlo
