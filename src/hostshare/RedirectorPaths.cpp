// DOS names of the current drive as host paths, and the checks every
// operation shares.
#include "hostshare/Redirector.h"

#include "host/HostDirectories.h"
#include "host/ShortNames.h"
#include "hostshare/DosNames.h"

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
                                                 PathUse use) const {
    if (currentNativeRoot_.empty()) return FileError::PATH_NOT_FOUND;
    auto below = NameBelowRoot(call, name);
    if (!below) return FileError::PATH_NOT_FOUND;
    // Matched without regard to case or by 8.3 alias, and never above the
    // drive's root: ".." past it and links out of it are refused.
    return ResolveUnderRoot(currentNativeRoot_, *below, use);
}

std::optional<std::string> Redirector::NativeRootOf(std::string_view path) const {
    if (path.size() > 3 && (path.back() == '\\' || path.back() == '/')) path.remove_suffix(1);
    auto native = paths_.ToNative(path, PathUse::EXISTING);
    if (!native || !IsHostDirectory(native.value)) return std::nullopt;
    return std::move(native.value);
}

Result<std::string> Redirector::ExistingFilePath(const std::string& nativeRoot,
                                                 const std::string& below) {
    if (nativeRoot.empty()) return FileError::PATH_NOT_FOUND;
    if (EqualsIgnoringCase(LastComponent(below), "NUL")) {
        auto directory = ResolveUnderRoot(nativeRoot, below.substr(0, below.find_last_of('\\')),
                                          PathUse::EXISTING);
        if (!directory || !IsHostDirectory(directory.value)) return FileError::FILE_NOT_FOUND;
        return std::string(NULL_DEVICE);
    }
    auto found = ResolveUnderRoot(nativeRoot, below, PathUse::EXISTING);
    if (found && !IsHostFile(found.value)) return FileError::FILE_NOT_FOUND;
    return found;
}

RedirectorOutcome Redirector::Fail(RedirectorCall& call, uint16_t error) {
    call.cpu.AX = error;
    return RedirectorOutcome::Failed;
}

bool Redirector::Guarded(RedirectorCall& call) {
    if (!currentReadOnly_) return false;
    call.cpu.AX = dos_error::ACCESS_DENIED;
    return true;
}

} // namespace vemlo
