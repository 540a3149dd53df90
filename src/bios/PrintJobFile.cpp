/*
 * Turns the bytes of one finished print job into a new file and returns its path. A single test,
 * whether the bytes are plain text, decides both the contents (UTF-8 or the raw bytes) and the
 * extension, so the two agree. Names are tried in order until one is free. A failure comes back as
 * an empty path with a message in error.
 */
#include "bios/PrintJobFile.h"

#include "host/Cp437.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>

namespace vemlo {

namespace {

constexpr uint8_t BACKSPACE = 0x08, TAB = 0x09, LINE_FEED = 0x0A, FORM_FEED = 0x0C,
                  CARRIAGE_RETURN = 0x0D, END_OF_FILE = 0x1A;
// Enough for every job of one second; beyond it something is wrong.
constexpr int MAX_NAME_ATTEMPTS = 1000;

// Escape (1Bh) is not among these, so a single printer command makes the whole job raw.
bool IsTextControl(uint8_t byte) {
    return byte == BACKSPACE || byte == TAB || byte == LINE_FEED || byte == FORM_FEED ||
           byte == CARRIAGE_RETURN;
}

// Drops every 1Ah at the end, not just one. A 1Ah with other bytes after it stays and makes the
// job raw; a job of nothing but 1Ah has length 0 and counts as plain text.
size_t TextLength(const std::vector<uint8_t>& bytes) {
    size_t length = bytes.size();
    while (length > 0 && bytes[length - 1] == END_OF_FILE)
        --length;
    return length;
}

// The time of the job, and a number from the second job of that second on.
std::string FileName(const CalendarTime& t, int number, const char* extension) {
    char name[64];
    if (number == 1)
        std::snprintf(name, sizeof name, "print-%04d%02d%02d-%02d%02d%02d%s", t.year, t.month,
                      t.day, t.hour, t.minute, t.second, extension);
    else
        std::snprintf(name, sizeof name, "print-%04d%02d%02d-%02d%02d%02d-%d%s", t.year, t.month,
                      t.day, t.hour, t.minute, t.second, number, extension);
    return name;
}

} // namespace

bool IsPlainText(const std::vector<uint8_t>& bytes) {
    const size_t length = TextLength(bytes);
    for (size_t i = 0; i < length; ++i)
        if (bytes[i] < 0x20 && !IsTextControl(bytes[i])) return false;
    return true;
}

std::string PrintJobContents(const std::vector<uint8_t>& bytes) {
    if (!IsPlainText(bytes)) return std::string(bytes.begin(), bytes.end());
    std::string text;
    const size_t length = TextLength(bytes);
    // A lower bound only: CP437 characters from 80h up take two or three bytes each in UTF-8.
    text.reserve(length);
    for (size_t i = 0; i < length; ++i) {
        // The control characters keep their meaning; CP437 shows pictures for them.
        if (bytes[i] < 0x20)
            text += char(bytes[i]);
        else
            AppendCp437AsUtf8(text, bytes[i]);
    }
    return text;
}

std::string SavePrintJob(const std::string& folder, const std::vector<uint8_t>& bytes,
                         const CalendarTime& time, std::string& error) {
    std::error_code made;
    std::filesystem::create_directories(folder, made);
    if (made) {
        error = "cannot create the folder " + folder + ": " + made.message();
        return {};
    }
    const std::string contents = PrintJobContents(bytes);
    const char* extension = IsPlainText(bytes) ? ".txt" : ".prn";
    for (int attempt = 1; attempt <= MAX_NAME_ATTEMPTS; ++attempt) {
        const std::string path =
            (std::filesystem::path(folder) / FileName(time, attempt, extension)).string();
        // "x": never over a file that is there, also one made meanwhile.
        std::unique_ptr<FILE, int (*)(FILE*)> file(std::fopen(path.c_str(), "wbx"), std::fclose);
        // Only a name already taken leads to the next number; any other failure ends the call.
        if (!file && errno == EEXIST) continue;
        if (!file) {
            error = "cannot create " + path + ": " + std::strerror(errno);
            return {};
        }
        // fwrite may do no more than fill the stdio buffer, so the flush brings a full disk to
        // light while the file can still be removed.
        const bool written =
            std::fwrite(contents.data(), 1, contents.size(), file.get()) == contents.size() &&
            std::fflush(file.get()) == 0;
        if (!written) {
            // The message is built first, since closing and removing the file may change errno.
            error = "cannot write " + path + ": " + std::strerror(errno);
            file.reset();
            std::remove(path.c_str());
            return {};
        }
        return path;
    }
    error = "too many print jobs in " + folder + " at one time";
    return {};
}

} // namespace vemlo
