#include "handheld/LoadScriptRunner.h"

#include "handheld/DeviceRegistry.h"
#include "handheld/FoldedPath.h"
#include "handheld/LoadCodes.h"
#include "handheld/LoaderWords.h"

#include <array>
#include <fstream>
#include <optional>
#include <vector>

namespace vemlo {

namespace fs = std::filesystem;

namespace {

// Device and request are references to the caller's objects, so a context must not outlive the
// RunLoadScript call. One registry object serves all lines of a run.
struct LoadContext {
    const DeviceFolder& device;
    const LoadRequest& request;
    DeviceRegistry registry;
};

using Words = std::vector<std::string>;
// A command's result, or nullopt to go on with the next line.
using CommandResult = std::optional<DWORD>;

std::string DeviceFolderOf(const LoadContext& context, const std::string& destination) {
    return destination == "." ? context.request.installFolder : destination;
}

// The host folder of a handheld folder, made when missing.
std::optional<fs::path> MadeFolder(const LoadContext& context, std::string_view devicePath) {
    const std::optional<fs::path> place = PlaceUnder(context.device.Storage(), devicePath);
    if (!place) return std::nullopt;
    std::error_code error;
    fs::create_directories(*place, error);
    // This check decides rather than the result of create_directories: a folder that was already
    // there counts as made, a file of that name does not.
    if (!fs::is_directory(*place, error)) return std::nullopt;
    return place;
}

std::optional<fs::path> DesktopSource(const LoadContext& context, const std::string& folder,
                                      const std::string& file) {
    std::error_code error;
    // The processor's own file wins over the general one: for processor "arm" and file "a.dll" the
    // order is "a.dll.arm", then "a.dll".
    for (const std::string& name : {file + '.' + context.request.processor, file}) {
        const std::optional<fs::path> place =
            PlaceUnder(context.request.desktop, folder + '\\' + name);
        if (place && fs::is_regular_file(*place, error)) return place;
    }
    return std::nullopt;
}

// copy and copyshared: SRC DEST FILE.
CommandResult CopyCommand(LoadContext& context, const Words& words) {
    const std::optional<fs::path> source = DesktopSource(context, words[1], words[3]);
    if (!source) return LOAD_INTERNAL_ERROR;
    const std::string folder = DeviceFolderOf(context, words[2]);
    if (!MadeFolder(context, folder)) return LOAD_NO_DIRECTORY;
    const std::optional<fs::path> target =
        PlaceUnder(context.device.Storage(), folder + '\\' + words[3]);
    std::error_code error;
    // copy_file would follow a link and overwrite whatever it points to, possibly outside the
    // storage folder, so a link as target ends the command.
    if (!target || fs::is_symlink(*target, error)) return LOAD_INTERNAL_ERROR;
    fs::copy_file(*source, *target, fs::copy_options::overwrite_existing, error);
    return error ? CommandResult(LOAD_INTERNAL_ERROR) : std::nullopt;
}

std::optional<std::string> ScriptKeyPath(const Words& words) {
    if (!RootKeyFromName(words[1])) return std::nullopt;
    return JoinKeyPath(words[1], words[2]);
}

// regKeyCreate ROOT KEY FLAG.
CommandResult RegKeyCreateCommand(LoadContext& context, const Words& words) {
    // The flag in words[3] must be present to make up the word count, but its value has no effect.
    const std::optional<std::string> key = ScriptKeyPath(words);
    if (!key || !context.registry.CreateKey(*key)) return LOAD_NO_REGISTRY_ENTRY;
    return std::nullopt;
}

// regString ROOT KEY FLAG NAME DATA.
CommandResult RegStringCommand(LoadContext& context, const Words& words) {
    const std::optional<std::string> key = ScriptKeyPath(words);
    if (!key || !context.registry.SetString(*key, words[4], words[5]))
        return LOAD_NO_REGISTRY_ENTRY;
    return std::nullopt;
}

// createShortcut FOLDER NAME DEST FILE: the shortcut holds the quoted target
// path after its length and '#'.
CommandResult CreateShortcutCommand(LoadContext& context, const Words& words) {
    if (!MadeFolder(context, words[1])) return LOAD_NO_DIRECTORY;
    const std::optional<fs::path> shortcut =
        PlaceUnder(context.device.Storage(), words[1] + '\\' + words[2]);
    std::error_code error;
    if (!shortcut || fs::is_symlink(*shortcut, error)) return LOAD_INTERNAL_ERROR;
    // The quotes count towards the length: for DEST "." with install folder \Programs\App and FILE
    // app.exe, the shortcut holds 23#"\Programs\App\app.exe".
    const std::string target = '"' + DeviceFolderOf(context, words[3]) + '\\' + words[4] + '"';
    std::ofstream out(*shortcut, std::ios::binary | std::ios::trunc);
    out << target.size() << '#' << target;
    // Flushing first makes the test below cover the write to disk as well as the formatting.
    out.flush();
    return out ? std::nullopt : CommandResult(LOAD_INTERNAL_ERROR);
}

CommandResult ExitCommand(LoadContext&, const Words&) {
    return LOAD_SUCCESS;
}

struct ScriptCommand {
    std::string_view name;
    size_t words; // including the command itself
    CommandResult (*run)(LoadContext&, const Words&);
};

constexpr std::array<ScriptCommand, 6> SCRIPT_COMMANDS{{
    {"copy", 4, CopyCommand},
    {"copyshared", 4, CopyCommand},
    {"regKeyCreate", 4, RegKeyCreateCommand},
    {"regString", 6, RegStringCommand},
    {"createShortcut", 5, CreateShortcutCommand},
    {"exit", 1, ExitCommand},
}};

std::string WithInstallFolder(std::string word, const std::string& folder) {
    for (size_t at = word.find("%P"); at != std::string::npos;
         at = word.find("%P", at + folder.size())) {
        word.replace(at, 2, folder);
    }
    return word;
}

CommandResult RunLine(LoadContext& context, std::string_view line) {
    Words words = SplitLoaderWords(line);
    if (words.empty() || words.front().starts_with("//")) return std::nullopt;
    // Filling in the folder after the split keeps an install folder with blanks inside one word.
    for (std::string& word : words)
        word = WithInstallFolder(std::move(word), context.request.installFolder);
    for (const ScriptCommand& command : SCRIPT_COMMANDS) {
        if (EqualFolded(command.name, words.front())) {
            // The count must match exactly, so a surplus word ends the script just as a lacking
            // one does.
            return words.size() == command.words ? command.run(context, words)
                                                 : CommandResult(LOAD_INTERNAL_ERROR);
        }
    }
    // An unknown command is an error, not a line to skip.
    return LOAD_INTERNAL_ERROR;
}

} // namespace

DWORD RunLoadScript(const DeviceFolder& device, const LoadRequest& request,
                    std::string_view script) {
    LoadContext context{device, request, DeviceRegistry(device.RegistryFile())};
    // This comes before the first line, so even an empty script leaves the install folder behind.
    if (!MadeFolder(context, request.installFolder)) return LOAD_NO_DIRECTORY;
    while (!script.empty()) {
        const size_t end = script.find('\n');
        // The condition asks whether there is a code, not whether it is non-zero; that is how exit
        // stops the script with LOAD_SUCCESS. A '\r' left at the end of the line is dropped as a
        // blank by the word splitter.
        if (const CommandResult result = RunLine(context, script.substr(0, end))) return *result;
        script = end == std::string_view::npos ? std::string_view{} : script.substr(end + 1);
    }
    return LOAD_SUCCESS;
}

} // namespace vemlo
