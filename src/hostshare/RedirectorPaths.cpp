// DOS names of the current drive as host paths, and the checks every
// operation shares.
#include "hostshare/Redirector.h"

namespace vemlo {

namespace {

constexpr size_t MAX_DOS_NAME = 127; // FN1 and FN2 hold 128 bytes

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
