/*
 * Resolves the link functions by name and publishes them together or not at all.
 */
#include "shell/disktools/LinkLibrary.h"

namespace vemlo {

namespace {

template <typename Fn> bool Find(SharedLibrary& library, const char* name, Fn& entry) {
    entry = reinterpret_cast<Fn>(library.Symbol(name));
    return entry != nullptr;
}

} // namespace

bool LinkLibrary::Load(const std::string& directory) {
    // Dropped first, so that a failed reload leaves Loaded() false and no pointers into a library
    // that Open may replace.
    entries_.reset();
    // An absolute path, so the loader never searches for the file.
    if (directory.empty() || directory.front() != '/' ||
        !library_.Open(directory + "/" + LINK_LIBRARY_FILE))
        return false;
    LinkLibraryEntries e{};
    // The chain stops at the first missing name; e is local, so a half-filled table never reaches
    // entries_.
    const bool all = Find(library_, "VemloRapiInit", e.RapiInit) &&
                     Find(library_, "VemloRapiUninit", e.RapiUninit) &&
                     Find(library_, "VemloRegOpenKeyEx", e.RegOpenKeyEx) &&
                     Find(library_, "VemloRegEnumValue", e.RegEnumValue) &&
                     Find(library_, "VemloRegCloseKey", e.RegCloseKey) &&
                     Find(library_, "VemloCreateFile", e.CreateFile) &&
                     Find(library_, "VemloWriteFile", e.WriteFile) &&
                     Find(library_, "VemloDeleteFile", e.DeleteFile) &&
                     Find(library_, "VemloCloseHandle", e.CloseHandle);
    if (!all) {
        library_.Close();
        return false;
    }
    entries_ = e;
    return true;
}

} // namespace vemlo
