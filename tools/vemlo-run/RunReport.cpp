/*
 * Turns a finished run's result into an indented JSON object in a file, and computes the hashes
 * that stand for a screen picture and a disk image. Both hashes use the same start value and
 * prime, one fed through Mix and one byte by byte. File errors come back as false with a message
 * in error.
 */
#include "vemlo-run/RunReport.h"

#include "video/DisplaySurface.h"

#include <nlohmann/json.hpp>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>

namespace vemlo {

namespace {

constexpr uint64_t FNV_OFFSET = 0xCBF29CE484222325ull;
constexpr uint64_t FNV_PRIME = 0x100000001B3ull;

// Takes the low byte first by shifting, so hosts of either byte order get the same hash: 0x0102
// goes in as 02, 01, 00, 00.
void Mix(uint64_t& hash, uint32_t value) {
    for (int byte = 0; byte < 4; ++byte) {
        hash ^= (value >> (8 * byte)) & 0xFF;
        hash *= FNV_PRIME;
    }
}

std::string Hex(uint64_t value) {
    char text[17];
    std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(value));
    return text;
}

} // namespace

uint64_t ScreenPictureHash(const DisplaySurface& surface) {
    uint64_t hash = FNV_OFFSET;
    // Without the size, a 320x200 and a 200x320 picture of one colour would hash alike.
    Mix(hash, uint32_t(surface.Width));
    Mix(hash, uint32_t(surface.Height));
    for (int y = 0; y < surface.Height; ++y) {
        for (int x = 0; x < surface.Width; ++x) {
            const uint16_t pixel = surface.Pixel(x, y);
            // A pixel value beyond the colour table is hashed as the number itself.
            Mix(hash, pixel < surface.ColourTable.size() ? surface.ColourTable[pixel] : pixel);
        }
    }
    return hash;
}

uint64_t ImageHash(const std::vector<uint8_t>& bytes) {
    uint64_t hash = FNV_OFFSET;
    for (const uint8_t byte : bytes) {
        hash ^= byte;
        hash *= FNV_PRIME;
    }
    return hash;
}

std::string_view OutcomeName(RunOutcome outcome) {
    switch (outcome) {
    case RunOutcome::Shutdown:
        return "shutdown";
    case RunOutcome::ExitPort:
        return "exit-port";
    case RunOutcome::TextShown:
        return "until-text";
    case RunOutcome::Typed:
        return "typed";
    case RunOutcome::Replayed:
        return "replayed";
    case RunOutcome::Exhausted:
        return "limit";
    case RunOutcome::Interrupted:
        return "signal";
    case RunOutcome::Failed:
        break;
    }
    return "failed";
}

bool ReportWritable(const std::string& path, std::string& error) {
    // Append mode creates a missing file but, unlike "w", does not empty an existing one.
    std::FILE* file = std::fopen(path.c_str(), "a");
    if (!file) {
        error = "cannot write the report " + path + ": " + std::strerror(errno);
        return false;
    }
    std::fclose(file);
    return true;
}

bool WriteRunReport(const std::string& path, const RunResult& result,
                    const std::optional<std::string>& screenshot, std::string& error) {
    // The hash is written as text because many JSON readers hold numbers as doubles, which are
    // exact only up to 2^53. An absent hash or screenshot becomes null, so the keys are present in
    // every record.
    nlohmann::json record = {
        {"status", result.ExitStatus},
        {"end", OutcomeName(result.Outcome)},
        {"error", result.Error},
        {"instructions", result.Instructions},
        {"guest_seconds", result.GuestSeconds},
        {"host_seconds", result.HostSeconds},
        {"restarts", result.Restarts},
        {"screen_text", result.ScreenText},
        {"screen_hash", result.ScreenHash ? nlohmann::json(Hex(*result.ScreenHash)) : nullptr},
        {"screenshot", screenshot ? nlohmann::json(*screenshot) : nullptr},
    };
    std::ofstream file(path, std::ios::trunc);
    // Invalid UTF-8 in guest text is replaced rather than refused.
    file << record.dump(2, ' ', false, nlohmann::json::error_handler_t::replace) << '\n';
    // Closing flushes the buffer, so a full disk may show only here; the stream is tested
    // afterwards for that reason.
    file.close();
    if (!file) {
        error = "cannot write the report " + path;
        return false;
    }
    return true;
}

} // namespace vemlo
