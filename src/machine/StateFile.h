// The machine state file: a header, then one tagged section per component,
// each with its length and CRC-32, then an end section. The layout is
// described in machine/StateFile.md; this is its one reader and writer.
#pragma once

#include "machine/StateSections.h"

#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace vemlo {

inline constexpr std::array<uint8_t, 8> STATE_MAGIC = {'V', 'E', 'M', 'L', 'O', 'S', 'T', 0x1A};
// A new minor version only adds: sections this program does not know, and
// fields at the end of a section, both of which an older reader skips. Any
// other change is a new major version, which older readers refuse.
inline constexpr uint16_t STATE_FORMAT_MAJOR = 1;
inline constexpr uint16_t STATE_FORMAT_MINOR = 0;
inline constexpr std::string_view STATE_PROGRAM_VERSION = "Vemlo-PC 2.50";
inline constexpr SectionTag STATE_END_TAG = {'E', 'N', 'D', ' '};
// Larger than any state this machine can produce (16 MB of expanded memory,
// compressed or not, and 1 MB of guest memory), and read before anything is
// allocated for it.
inline constexpr uint64_t MAX_STATE_FILE_SIZE = 48ull << 20;

// Every section saved, in table order, as one file image.
std::vector<uint8_t> WriteStateImage(const StateSections& sections);

// Reads a file image: the header, every section's length and CRC, and each
// known section staged. False with the reason; then nothing stays staged.
bool StageStateImage(const StateSections& sections, std::span<const uint8_t> image,
                     std::string& error);
// Each section of a file image after its header, up to the end section, with
// the file's minor version; the layout and every CRC checked. False with the
// reason, which the visitor may set itself when it returns false.
using SectionVisitor = std::function<bool(const SectionTag& tag, std::span<const uint8_t> body,
                                          uint16_t minor, std::string& error)>;
bool WalkStateImage(std::span<const uint8_t> image, const SectionVisitor& visit,
                    std::string& error);
// One section's body, for a look into a state before it is loaded.
bool FindStateSection(std::span<const uint8_t> image, const SectionTag& tag,
                      std::vector<uint8_t>& body, std::string& error);

void ApplyStagedSections(const StateSections& sections);
void DiscardStagedSections(const StateSections& sections);

// The whole file, at most MAX_STATE_FILE_SIZE bytes; false with the reason.
bool ReadStateFile(const std::string& path, std::vector<uint8_t>& image, std::string& error);
// Written beside the target and moved over it, so a failure keeps the old file.
bool WriteStateFile(const std::string& path, std::span<const uint8_t> image, std::string& error);

std::string TagText(const SectionTag& tag);

} // namespace vemlo
