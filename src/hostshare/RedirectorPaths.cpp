// DOS names of the current drive as host paths, and the checks every
// operation shares.
#include "hostshare/Redirector.h"

#include "host/HostDirectories.h"
#include "host/RealPath.h"
#include "host/ShortNames.h"
#include "hostshare/DosNames.h"

#include <algorithm>

namespace vemlo {

namespace {

constexpr size_t MAX_DOS_NAME = 127; // FN1 and FN2 hold 128 bytes
constexpr std::string_view NULL_DEVICE = "/dev/null";

} // namespace

std::optional<std::string> Redirector::NameBelowRoot(const RedirectorCall& call,
                                                     uint32_t name) const {
    auto text = call.guest.String(name, MAX_DOS_NAME);
    if (!text) return std::nullopt;
    // The CDS says where the drive's root ends in its names ("X:" is 2).
    const size_t root =
        std::min<size_t>(call.guest.Word(call.cds + cds::ROOT_OFFSET), text->size());
    std::string below = text->substr(root);
    if (below.empty() || below.front() != '\\') below.insert(below.begin(), '\\');
    return below;
}

Result<std::string> Redirector::TranslateDosPath(const RedirectorCall& call, uint32_t name,
                                                 PathUse use) {
    auto below = NameBelowRoot(call, name);
    if (!below) return FileError::PATH_NOT_FOUND;
    return ResolveOnDrive(*below, use);
}

Result<std::string> Redirector::ResolveOnDrive(std::string_view below, PathUse use) {
    return ResolveBelow(currentNativeRoot_, below, use, &aliases_);
}

Result<std::string> Redirector::ResolveBelow(const std::string& nativeRoot, std::string_view below,
                                             PathUse use, AliasTable* aliases) {
    if (nativeRoot.empty()) return FileError::PATH_NOT_FOUND;
    // Matched without regard to case or by 8.3 alias, and never above the
    // drive's root: ".." past it and links out of it are refused.
    // ... and DOS's characters become the host's UTF-8.
    return ResolveUnderRoot(nativeRoot, DosNameToHost(below), use, aliases);
}

Result<std::string> Redirector::ExistingFilePath(const std::string& nativeRoot,
                                                 std::string_view below, AliasTable* aliases) {
    if (EqualsIgnoringCase(LastComponent(below), "NUL")) {
        auto directory = ResolveBelow(nativeRoot, below.substr(0, below.find_last_of('\\')),
                                      PathUse::EXISTING, aliases);
        if (!directory || !IsHostDirectory(directory.value)) return FileError::FILE_NOT_FOUND;
        return std::string(NULL_DEVICE);
    }
    auto found = ResolveBelow(nativeRoot, below, PathUse::EXISTING, aliases);
    if (found && !IsHostFile(found.value)) return FileError::FILE_NOT_FOUND;
    return found;
}

Result<std::string> Redirector::NativeRootOf(std::string_view path) const {
    if (path.size() > 3 && (path.back() == '\\' || path.back() == '/')) path.remove_suffix(1);
    auto native = paths_.GuestFolder(path);
    if (!native) {
        return native.error == FileError::ACCESS_DENIED ? FileError::ACCESS_DENIED
                                                        : FileError::PATH_NOT_FOUND;
    }
    if (!IsHostDirectory(native.value)) return FileError::PATH_NOT_FOUND;
    return native;
}

RedirectorOutcome Redirector::Fail(RedirectorCall& call, uint16_t error) {
    call.cpu.AX = error;
    return RedirectorOutcome::Failed;
}

bool Redirector::UnderReadOnlyDrive(const std::string& hostPath) const {
    return std::any_of(drives_.begin(), drives_.end(), [&](const SharedDriveSlot& drive) {
        return drive.Attached() && drive.readOnly && IsWithinRoot(drive.nativeRoot, hostPath);
    });
}

bool Redirector::Guarded(RedirectorCall& call, const std::string* hostPath) {
    // A folder shown read-only stays so through every letter that reaches
    // it (the host's C:\ at the next letter, a drive of a folder above it).
    if (!currentReadOnly_ && !(hostPath && UnderReadOnlyDrive(*hostPath))) return false;
    call.cpu.AX = dos_error::ACCESS_DENIED;
    return true;
}

} // namespace vemlo
