/*
 * Builds, checks and loads the image of a state file, and moves it to and from disk.
 * WalkStateImage does the layout and CRC checks and passes each section to a visitor;
 * StageStateImage and FindStateSection are two such visitors with different aims. A load runs in a
 * fixed order: ReadStateFile, then StageStateImage, and ApplyStagedSections only if staging
 * returned true. Errors are phrases about the file, meant to be completed by the caller's own
 * message.
 */
#include "machine/StateFile.h"

#include "host/FileError.h"
#include "host/HostFile.h"

#include <algorithm>
#include <zlib.h>

namespace vemlo {

namespace {

constexpr size_t MAX_PROGRAM_VERSION = 64;
constexpr size_t SECTION_HEAD_SIZE = 12; // tag, length, CRC

uint32_t Crc32(std::span<const uint8_t> bytes) {
    uLong crc = crc32(0L, Z_NULL, 0);
    // zlib takes at most a uInt at a time.
    for (size_t at = 0; at < bytes.size();) {
        const size_t piece = std::min<size_t>(bytes.size() - at, 1u << 30);
        crc = crc32(crc, bytes.data() + at, uInt(piece));
        at += piece;
    }
    return uint32_t(crc);
}

// Least significant byte first, so the file does not depend on the host's byte order: 0x1234 in 2
// bytes is written as 34 12.
void PutWord(std::vector<uint8_t>& out, uint32_t value, size_t bytes) {
    for (size_t i = 0; i < bytes; ++i)
        out.push_back(uint8_t(value >> (8 * i)));
}

// Does no bounds check: the caller must have made sure that at + bytes lies inside the span, and
// bytes is at most 4.
uint32_t GetWord(std::span<const uint8_t> in, size_t at, size_t bytes) {
    uint32_t value = 0;
    for (size_t i = 0; i < bytes; ++i)
        value |= uint32_t(in[at + i]) << (8 * i);
    return value;
}

std::string VersionText(uint32_t major, uint32_t minor) {
    return std::to_string(major) + "." + std::to_string(minor);
}

struct Header {
    uint16_t Minor = 0;
    size_t End = 0; // where the first section starts
};

// Each size check comes before the reads it covers, and header.End is set only on success.
bool ReadHeader(std::span<const uint8_t> image, Header& header, std::string& error) {
    if (image.empty()) {
        error = "the file is empty";
        return false;
    }
    if (image.size() < STATE_MAGIC.size() ||
        !std::equal(STATE_MAGIC.begin(), STATE_MAGIC.end(), image.begin())) {
        error = "it is not a Vemlo-PC state file";
        return false;
    }
    size_t at = STATE_MAGIC.size();
    // Five fixed bytes follow the magic: major and minor version, two bytes each, and the length
    // of the program text.
    if (image.size() < at + 5) {
        error = "the file ends inside its header";
        return false;
    }
    const uint32_t major = GetWord(image, at, 2);
    header.Minor = uint16_t(GetWord(image, at + 2, 2));
    const size_t versionLength = image[at + 4];
    at += 5;
    if (image.size() < at + versionLength + 4) {
        error = "the file ends inside its header";
        return false;
    }
    // Only the text shown in an error is cut to MAX_PROGRAM_VERSION; the position below still
    // advances by the full stored length, or the CRC would be looked for in the wrong place.
    const std::string program(reinterpret_cast<const char*>(image.data() + at),
                              std::min(versionLength, MAX_PROGRAM_VERSION));
    at += versionLength;
    // Covers everything from the magic to the end of the program text. It is tested before the
    // major version, so a damaged version number is reported as damage and not as another format.
    if (GetWord(image, at, 4) != Crc32(image.first(at))) {
        error = "its header is damaged (CRC mismatch)";
        return false;
    }
    if (major != STATE_FORMAT_MAJOR) {
        error = "it has format version " + VersionText(major, header.Minor) + " (written by " +
                program + "); this program reads format version " +
                VersionText(STATE_FORMAT_MAJOR, STATE_FORMAT_MINOR);
        return false;
    }
    header.End = at + 4;
    return true;
}

} // namespace

// Drops the padding of short tags for messages, so the end tag reads "END"; a tag of four spaces
// gives an empty text.
std::string TagText(const SectionTag& tag) {
    std::string text(tag.begin(), tag.end());
    while (!text.empty() && text.back() == ' ')
        text.pop_back();
    return text;
}

std::vector<uint8_t> WriteStateImage(const StateSections& sections) {
    std::vector<uint8_t> image(STATE_MAGIC.begin(), STATE_MAGIC.end());
    PutWord(image, STATE_FORMAT_MAJOR, 2);
    PutWord(image, STATE_FORMAT_MINOR, 2);
    image.push_back(uint8_t(STATE_PROGRAM_VERSION.size()));
    image.insert(image.end(), STATE_PROGRAM_VERSION.begin(), STATE_PROGRAM_VERSION.end());
    // The CRC is computed over the image as it stands before its own four bytes are appended,
    // which is the same range ReadHeader checks.
    PutWord(image, Crc32(image), 4);

    auto append = [&image](const SectionTag& tag, std::span<const uint8_t> body) {
        image.insert(image.end(), tag.begin(), tag.end());
        PutWord(image, uint32_t(body.size()), 4);
        PutWord(image, Crc32(body), 4);
        image.insert(image.end(), body.begin(), body.end());
    };
    for (const StateSectionEntry& entry : sections.Entries()) {
        StateWriter body;
        entry.Section->Save(body);
        append(entry.Tag, body.Buffer());
    }
    // The end section has the same head as the others with an empty body: its tag, length 0 and
    // CRC 0, 12 bytes in all.
    append(STATE_END_TAG, {});
    return image;
}

bool WalkStateImage(std::span<const uint8_t> image, const SectionVisitor& visit,
                    std::string& error) {
    Header header;
    if (!ReadHeader(image, header, error)) return false;
    size_t at = header.End;
    for (;;) {
        // Here at never exceeds image.size(), so the unsigned subtraction cannot wrap; the length
        // check below keeps this true for the next round.
        if (image.size() - at < SECTION_HEAD_SIZE) {
            error = at == image.size() ? "the file ends before its end section"
                                       : "the file ends inside a section header";
            return false;
        }
        SectionTag tag;
        std::copy_n(image.begin() + ptrdiff_t(at), tag.size(), tag.begin());
        const std::string name = TagText(tag);
        const uint64_t length = GetWord(image, at + 4, 4);
        const uint32_t crc = GetWord(image, at + 8, 4);
        at += SECTION_HEAD_SIZE;
        // Compared with what remains, not by adding length to at, so a huge length cannot wrap
        // past the check.
        if (length > image.size() - at) {
            error = "section " + name + " claims " + std::to_string(length) + " bytes, but only " +
                    std::to_string(image.size() - at) + " follow";
            return false;
        }
        const std::span<const uint8_t> body = image.subspan(at, size_t(length));
        at += size_t(length);
        if (Crc32(body) != crc) {
            error = "section " + name + " is damaged (CRC mismatch)";
            return false;
        }
        // Tested after the CRC, so the end section is verified too, but the visitor never sees it.
        if (tag == STATE_END_TAG) break;
        if (!visit(tag, body, header.Minor, error)) return false;
    }
    if (at != image.size()) {
        error = "there are bytes after its end section";
        return false;
    }
    return true;
}

// Staging touches only the sections' staged copies. The visitor refuses unknown, repeated,
// unreadable and overlong sections, and the loop after the walk then looks for absent ones.
bool StageStateImage(const StateSections& sections, std::span<const uint8_t> image,
                     std::string& error) {
    std::vector<const StateSection*> staged;
    auto stage = [&](const SectionTag& tag, std::span<const uint8_t> body, uint16_t minor,
                     std::string& reason) {
        const std::string name = TagText(tag);
        StateSection* section = sections.Find(tag);
        if (!section) {
            // A newer minor version's addition; anything else is not ours.
            if (minor > STATE_FORMAT_MINOR) return true;
            reason = "it has a section " + name + " that this format version does not have";
            return false;
        }
        // A second body under the same tag would replace the copy already staged, so it is refused
        // before Stage runs.
        if (std::find(staged.begin(), staged.end(), section) != staged.end()) {
            reason = "section " + name + " appears twice";
            return false;
        }
        StateReader reader(body);
        staged.push_back(section);
        if (!section->Stage(reader)) {
            reason = "section " + name + ": " + reader.Error();
            return false;
        }
        // A newer minor version may have appended fields.
        if (!reader.AtEnd() && minor <= STATE_FORMAT_MINOR) {
            reason = "section " + name + " is longer than its fields";
            return false;
        }
        return true;
    };
    bool complete = WalkStateImage(image, stage, error);
    // Each registered section must have been staged; otherwise ApplyStagedSections would reach one
    // with no copy to apply.
    for (const StateSectionEntry& entry : sections.Entries()) {
        if (!complete) break;
        if (std::find(staged.begin(), staged.end(), entry.Section.get()) == staged.end()) {
            error = "it has no " + TagText(entry.Tag) + " section";
            complete = false;
        }
    }
    // Reaches every section, including those not staged yet, so a Discard must accept having
    // nothing to drop, as RecordSection's does.
    if (!complete) DiscardStagedSections(sections);
    return complete;
}

bool FindStateSection(std::span<const uint8_t> image, const SectionTag& tag,
                      std::vector<uint8_t>& body, std::string& error) {
    bool found = false;
    // Returns true after a match as well, so the walk goes on and the rest of the image is still
    // checked. When a later section fails, the result is false although body has already been
    // filled.
    auto take = [&](const SectionTag& seen, std::span<const uint8_t> bytes, uint16_t,
                    std::string&) {
        if (seen == tag && !found) {
            body.assign(bytes.begin(), bytes.end());
            found = true;
        }
        return true;
    };
    if (!WalkStateImage(image, take, error)) return false;
    if (!found) error = "it has no " + TagText(tag) + " section";
    return found;
}

// Call only after StageStateImage returned true: RecordSection::Apply dereferences its staged copy
// without a test, and resets it, so a second call needs a new staging.
void ApplyStagedSections(const StateSections& sections) {
    for (const StateSectionEntry& entry : sections.Entries())
        entry.Section->Apply();
}

void DiscardStagedSections(const StateSections& sections) {
    for (const StateSectionEntry& entry : sections.Entries())
        entry.Section->Discard();
}

bool ReadStateFile(const std::string& path, std::vector<uint8_t>& image, std::string& error) {
    auto file = HostFile::Open(path, OpenAccess::READ_ONLY);
    if (!file) {
        error = std::string(FileErrorText(file.error));
        return false;
    }
    auto size = file.value.Size();
    if (!size) {
        error = std::string(FileErrorText(size.error));
        return false;
    }
    // Checked before the resize, so an oversized file costs no allocation.
    if (size.value > MAX_STATE_FILE_SIZE) {
        error = "the file is " + std::to_string(size.value) + " bytes, more than any state";
        return false;
    }
    image.resize(size_t(size.value));
    auto got = file.value.ReadAt(0, image.data(), image.size());
    // The size was taken earlier, so a read that succeeds with fewer bytes means the file has
    // become shorter since.
    if (!got || got.value != image.size()) {
        error = got ? "the file shrank while it was read" : std::string(FileErrorText(got.error));
        return false;
    }
    return true;
}

bool WriteStateFile(const std::string& path, std::span<const uint8_t> image, std::string& error) {
    const std::string partial = path + ".partial";
    auto file = HostFile::Create(partial, 0, true);
    if (!file) {
        error = std::string(FileErrorText(file.error));
        return false;
    }
    auto written = file.value.Write(image.data(), image.size());
    // Carries the first failure of write, flush and move; each later step is skipped once one has
    // failed.
    FileError flushed = written ? file.value.Flush() : written.error;
    file.value.Close();
    // The target is replaced only after the partial file has been written, flushed and closed.
    if (flushed == FileError::NONE) flushed = MoveHostFile(partial, path, true);
    if (flushed != FileError::NONE) {
        DeleteHostFile(partial);
        error = std::string(FileErrorText(flushed));
        return false;
    }
    return true;
}

} // namespace vemlo
