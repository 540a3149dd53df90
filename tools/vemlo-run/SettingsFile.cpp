/*
 * Reads settings as text and stores them in a SettingsBackend, either from a whole file or from
 * one Section/Entry=value override. Both ways end in WriteSettingValue, which picks integer or
 * string from the look of the value. The file is read line by line, with the current section
 * carried from one line to the next. Settings are stored as they are read, so a failure further
 * down leaves the earlier ones in the backend.
 */
#include "vemlo-run/SettingsFile.h"

#include <sys/stat.h>

#include <charconv>
#include <fstream>

namespace vemlo {

namespace {

constexpr size_t MAX_LINE_LENGTH = 4096;
constexpr std::string_view UTF8_BOM = "\xEF\xBB\xBF";

// One line; reading stops one character past the longest allowed, so that a
// file without line ends is refused at once instead of filling memory.
bool ReadLine(std::istream& in, std::string& line) {
    // An empty line gives true with line empty; false means the input ended with nothing more
    // read. A line over the limit comes back with 4097 characters, which is how the caller
    // recognises it.
    line.clear();
    for (int c; (c = in.get()) != std::char_traits<char>::eof();) {
        if (c == '\n') return true;
        line.push_back(char(c));
        if (line.size() > MAX_LINE_LENGTH) return true;
    }
    // The last line counts even without a newline at its end.
    return !line.empty();
}
constexpr off_t MAX_SETTINGS_FILE_BYTES = 1 << 20;

// Dropping '\r' as well lets files with CRLF line ends read like the others.
std::string_view Trim(std::string_view text) {
    size_t first = text.find_first_not_of(" \t\r");
    if (first == std::string_view::npos) return {};
    size_t last = text.find_last_not_of(" \t\r");
    return text.substr(first, last - first + 1);
}

// The caller has checked that quoted starts and ends with a quote and has at least two characters;
// the loop covers what lies between them.
bool Unquote(std::string_view quoted, std::string& out) {
    out.clear();
    for (size_t i = 1; i + 1 < quoted.size(); ++i) {
        char c = quoted[i];
        if (c == '\\') {
            // A backslash just before the closing quote has nothing left to escape: in "a\" it
            // sits at index 2 of 4 characters, and 2 + 2 >= 4 refuses it.
            if (i + 2 >= quoted.size()) return false;
            c = quoted[++i];
            if (c != '\\' && c != '"') return false;
        }
        out.push_back(c);
    }
    return true;
}

} // namespace

bool WriteSettingValue(SettingsBackend& backend, std::string_view section, std::string_view entry,
                       std::string_view value) {
    value = Trim(value);
    int32_t number = 0;
    auto [end, failure] = std::from_chars(value.data(), value.data() + value.size(), number);
    // The number must use up the whole value and fit an int32_t. 640 is stored as an integer,
    // while 640K, which stops at the K, and 3000000000, which is out of range, go on to be stored
    // as strings.
    if (!value.empty() && failure == std::errc() && end == value.data() + value.size())
        return backend.WriteInt(section, entry, number);
    // A lone quote has size 1 and is stored as written; the size check keeps one character from
    // serving as both quotes.
    if (value.size() >= 2 && value.front() == '"' && value.back() == '"') {
        std::string text;
        return Unquote(value, text) && backend.WriteString(section, entry, text);
    }
    return backend.WriteString(section, entry, value);
}

bool LoadSettingsFile(const std::string& path, SettingsBackend& backend, std::string& error) {
    // A device or a huge file would be read line by line without end; a
    // settings file is a small text file.
    struct stat info {};
    // A path that stat cannot look up, or a directory, passes on to the open and read checks
    // below, which have their own messages.
    if (stat(path.c_str(), &info) == 0 && !S_ISDIR(info.st_mode) &&
        (!S_ISREG(info.st_mode) || info.st_size > MAX_SETTINGS_FILE_BYTES)) {
        error = "settings file " + path + " is not a text file of at most 1 MiB";
        return false;
    }
    std::ifstream file(path);
    if (!file) {
        error = "cannot open settings file " + path;
        return false;
    }
    std::string line, section;
    for (int number = 1; ReadLine(file, line); ++number) {
        if (line.size() > MAX_LINE_LENGTH) {
            error = path + ":" + std::to_string(number) + ": line longer than " +
                    std::to_string(MAX_LINE_LENGTH) + " characters";
            return false;
        }
        std::string_view text = Trim(line);
        // An editor's UTF-8 byte-order mark before the first line.
        if (number == 1 && text.starts_with(UTF8_BOM)) text = Trim(text.substr(UTF8_BOM.size()));
        if (text.empty() || text.front() == ';' || text.front() == '#') continue;
        auto where = [&] { return path + ":" + std::to_string(number) + ": "; };
        if (text.front() == '[') {
            // The size check refuses "[]". "[ ]" gets through but leaves section empty, so the
            // next entry line is refused.
            if (text.back() != ']' || text.size() < 3) {
                error = where() + "malformed section line";
                return false;
            }
            section = std::string(Trim(text.substr(1, text.size() - 2)));
            continue;
        }
        // The first '=' splits the line, so a value may contain more of them. text is trimmed, so
        // an '=' at index 0 means there is no entry name.
        size_t equals = text.find('=');
        if (equals == std::string_view::npos || section.empty() || equals == 0) {
            error = where() + "expected Entry=value inside a [Section]";
            return false;
        }
        if (!WriteSettingValue(backend, section, Trim(text.substr(0, equals)),
                               text.substr(equals + 1))) {
            error = where() + "malformed value";
            return false;
        }
    }
    // ReadLine ends the same way at the end of the file and on a read error; bad() tells them
    // apart.
    if (file.bad()) {
        error = "cannot read settings file " + path;
        return false;
    }
    return true;
}

bool ApplySettingOverride(std::string_view text, SettingsBackend& backend, std::string& error) {
    size_t slash = text.find('/');
    size_t equals = text.find('=');
    // The entry needs at least one character between '/' and '='. "A/B=1" has them at 1 and 3 and
    // passes; "A/=1" has them at 1 and 2, and 2 < 3 refuses it. An '=' ahead of the first slash is
    // refused too, while slashes inside the value do no harm.
    if (slash == std::string_view::npos || equals == std::string_view::npos || slash == 0 ||
        equals < slash + 2) {
        error = "--set expects Section/Entry=value, not " + std::string(text);
        return false;
    }
    if (!WriteSettingValue(backend, Trim(text.substr(0, slash)),
                           Trim(text.substr(slash + 1, equals - slash - 1)),
                           text.substr(equals + 1))) {
        error = "malformed value in --set " + std::string(text);
        return false;
    }
    return true;
}

} // namespace vemlo
