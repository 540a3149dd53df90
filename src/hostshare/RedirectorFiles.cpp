// Directories, attributes, renames, deletions and the disk space of a
// shared drive.
#include "hostshare/Redirector.h"

#include "hostshare/DosNames.h"

#include "host/HostDirectories.h"
#include "host/RealPath.h"
#include "host/ShortNames.h"

namespace vemlo {

namespace {

// A new name on a shared drive must be one DOS could list again.
bool IsNewDosName(std::string_view below) {
    // Only the last component is new; the folders before it must already be there.
    return FitsShortName(LastComponent(below));
}

constexpr uint16_t BYTES_PER_SECTOR = 512;
// DiskSpace returns its cluster counts in 16-bit registers.
constexpr uint32_t MAX_CLUSTERS = 0xFFFF;
// 128 sectors of 512 bytes make a cluster of 64 KB.
constexpr uint16_t MAX_SECTORS_PER_CLUSTER = 0x80;

} // namespace

RedirectorOutcome Redirector::RemoveDirectory(RedirectorCall& call) {
    // Asked twice: without a path for the current drive, and below with the resolved path, because
    // the same host folder may also lie under another drive that is read-only.
    if (Guarded(call)) return RedirectorOutcome::Failed;
    auto path = TranslateDosPath(call, call.fileName1, PathUse::EXISTING);
    if (!path || !IsHostDirectory(path.value)) return Fail(call, dos_error::PATH_NOT_FOUND);
    if (Guarded(call, &path.value)) return RedirectorOutcome::Failed;
    // The drive's root is not the guest's to remove.
    if (path.value == RealPath(currentNativeRoot_)) return Fail(call, dos_error::ACCESS_DENIED);
    // The guest gets the same error whatever the host's reason was.
    if (RemoveHostDirectory(path.value) != FileError::NONE) {
        return Fail(call, dos_error::ACCESS_DENIED);
    }
    return RedirectorOutcome::Done;
}

RedirectorOutcome Redirector::MakeDirectory(RedirectorCall& call) {
    if (Guarded(call)) return RedirectorOutcome::Failed;
    auto below = NameBelowRoot(call, call.fileName1);
    auto path = TranslateDosPath(call, call.fileName1, PathUse::CREATE);
    // An unresolved path has nothing to test and falls through to the error below.
    if (path && Guarded(call, &path.value)) return RedirectorOutcome::Failed;
    // The host call stands last, so nothing is created unless the name and path have passed.
    if (!below || !path || !IsNewDosName(*below) ||
        CreateHostDirectory(path.value) != FileError::NONE) {
        return Fail(call, dos_error::ACCESS_DENIED);
    }
    return RedirectorOutcome::Done;
}

// Nothing changes on the host. The new directory exists only as text in the drive's CDS entry,
// which MarkNetworkDrive leaves alone while the entry stays marked.
RedirectorOutcome Redirector::ChangeDirectory(RedirectorCall& call) {
    auto below = NameBelowRoot(call, call.fileName1);
    auto path = TranslateDosPath(call, call.fileName1, PathUse::EXISTING);
    if (!below || !path || !IsHostDirectory(path.value)) {
        return Fail(call, dos_error::PATH_NOT_FOUND);
    }
    // The CDS keeps the DOS form: "X:\" and the path below the root, with
    // single backslashes and none at the end.
    std::string current = {char('A' + current_), ':', '\\'};
    for (char c : *below) {
        // The text already ends in a backslash at the start, so a leading one in the name is
        // dropped as well. On slot 3, "\A\\B\" becomes "D:\A\B\", and the step after the loop
        // makes it "D:\A\B".
        if (c == '\\' && (current.back() == '\\')) continue;
        current += c;
    }
    // The length test keeps the backslash of a bare root such as "D:\".
    if (current.size() > 3 && current.back() == '\\') current.pop_back();
    constexpr size_t CDS_PATH_SIZE = 67;
    // At most 66 characters pass, which leaves a byte of the field for the terminator. The check
    // precedes the write, so a refused change keeps the old directory.
    if (current.size() >= CDS_PATH_SIZE) return Fail(call, dos_error::PATH_NOT_FOUND);
    call.guest.SetString(call.cds + cds::CURRENT_PATH, current);
    return RedirectorOutcome::Done;
}

RedirectorOutcome Redirector::DiskSpace(RedirectorCall& call) {
    // The host root is empty when the shared folder is not there.
    if (currentNativeRoot_.empty()) return Fail(call, dos_error::INVALID_FUNCTION);
    auto space = HostVolumeSpace(currentNativeRoot_);
    if (!space) return Fail(call, dos_error::INVALID_FUNCTION);
    // Nothing can be written to a read-only drive.
    if (currentReadOnly_ || UnderReadOnlyDrive(currentNativeRoot_)) space.value.freeBytes = 0;
    // Clusters grow until the volume fits 16 bits; beyond the largest
    // cluster the counts are cut, so a huge volume shows as about 4 GB.
    uint16_t sectorsPerCluster = 1;
    const uint64_t totalSectors = space.value.totalBytes / BYTES_PER_SECTOR;
    // A volume of 1 GB has 2097152 sectors. At 32 sectors per cluster that is 65536 clusters, one
    // too many, so it ends at 64 sectors and 32768 clusters.
    while (totalSectors / sectorsPerCluster > MAX_CLUSTERS &&
           sectorsPerCluster < MAX_SECTORS_PER_CLUSTER)
        sectorsPerCluster *= 2;
    const uint64_t clusterBytes = uint64_t(sectorsPerCluster) * BYTES_PER_SECTOR;
    CpuState& cpu = call.cpu;
    cpu.AX = sectorsPerCluster;
    // Total and free space are divided by the same cluster size, so BX and DX can be compared;
    // both are capped for volumes the largest cluster cannot cover.
    cpu.BX = uint16_t(std::min<uint64_t>(space.value.totalBytes / clusterBytes, MAX_CLUSTERS));
    cpu.CX = BYTES_PER_SECTOR;
    cpu.DX = uint16_t(std::min<uint64_t>(space.value.freeBytes / clusterBytes, MAX_CLUSTERS));
    return RedirectorOutcome::Done;
}

RedirectorOutcome Redirector::SetAttributes(RedirectorCall& call) {
    if (Guarded(call)) return RedirectorOutcome::Failed;
    auto path = TranslateDosPath(call, call.fileName1, PathUse::EXISTING);
    if (!path) return Fail(call, dos_error::FILE_NOT_FOUND);
    if (Guarded(call, &path.value)) return RedirectorOutcome::Failed;
    // Read-only is the one DOS attribute the host keeps; hidden, system and
    // archive have nothing to be stored in.
    const bool readOnly = (call.stackParameter & dos_attribute::READ_ONLY) != 0;
    if (SetHostReadOnly(path.value, readOnly) != FileError::NONE) {
        return Fail(call, dos_error::ACCESS_DENIED);
    }
    return RedirectorOutcome::Done;
}

RedirectorOutcome Redirector::GetAttributes(RedirectorCall& call) {
    auto path = TranslateDosPath(call, call.fileName1, PathUse::EXISTING);
    std::optional<DirectoryEntry> entry;
    if (path) entry = DescribeHostEntry(path.value);
    if (!entry) return Fail(call, dos_error::FILE_NOT_FOUND);
    CpuState& cpu = call.cpu;
    // A size beyond 32 bits is reported as the largest value instead of being cut to its low bits.
    const uint32_t size = uint32_t(std::min<uint64_t>(entry->size, UINT32_MAX));
    cpu.AX = entry->attributes;
    // The size is returned in BX:DI, high word first: 70000 bytes give BX = 1 and DI = 4464.
    cpu.BX = uint16_t(size >> 16);
    cpu.DI = uint16_t(size);
    return RedirectorOutcome::Done;
}

RedirectorOutcome Redirector::Rename(RedirectorCall& call) {
    if (Guarded(call)) return RedirectorOutcome::Failed;
    auto source = TranslateDosPath(call, call.fileName1, PathUse::EXISTING);
    if (!source) return Fail(call, dos_error::PATH_NOT_FOUND);
    auto targetName = NameBelowRoot(call, call.fileName2);
    auto target = TranslateDosPath(call, call.fileName2, PathUse::CREATE);
    // Both ends are tested because a rename takes a name out of one folder and puts one into
    // another. An unresolved target is left to the next check.
    if (Guarded(call, &source.value) || (target && Guarded(call, &target.value))) {
        return RedirectorOutcome::Failed;
    }
    if (!targetName || !target || !IsNewDosName(*targetName) ||
        MoveHostFile(source.value, target.value, false) != FileError::NONE) {
        return Fail(call, dos_error::PATH_NOT_FOUND);
    }
    return RedirectorOutcome::Done;
}

RedirectorOutcome Redirector::Delete(RedirectorCall& call) {
    if (Guarded(call)) return RedirectorOutcome::Failed;
    auto below = NameBelowRoot(call, call.fileName1);
    if (!below) return Fail(call, dos_error::FILE_NOT_FOUND);
    // Only the folder is resolved to a host path. The last component may hold wildcards and goes
    // to the search as a pattern.
    auto directory = ResolveOnDrive(DirectoryPart(*below), PathUse::EXISTING);
    if (!directory) return Fail(call, dos_error::PATH_NOT_FOUND);
    if (Guarded(call, &directory.value)) return RedirectorOutcome::Failed;
    SearchOptions options;
    options.confineTo = currentNativeRoot_;
    options.aliases = &aliases_;
    auto search = DirectorySearch::Start(directory.value, LastComponent(*below), options);
    if (!search) return Fail(call, dos_error::PATH_NOT_FOUND);
    int deleted = 0;
    while (std::optional<DirectoryEntry> entry = search.value.Next()) {
        // Subdirectories stay; read-only files are refused, as DOS refuses them.
        if (entry->attributes & dos_attribute::DIRECTORY) continue;
        // The first refusal ends the call, and files deleted before it stay deleted. The host path
        // is built from the long name because the DOS name may be only an alias of it.
        if ((entry->attributes & dos_attribute::READ_ONLY) ||
            DeleteHostFile(directory.value + "/" + entry->longName) != FileError::NONE) {
            return Fail(call, dos_error::ACCESS_DENIED);
        }
        ++deleted;
    }
    // A pattern that matched nothing but subdirectories ends here too.
    if (deleted == 0) return Fail(call, dos_error::FILE_NOT_FOUND);
    return RedirectorOutcome::Done;
}

} // namespace vemlo
