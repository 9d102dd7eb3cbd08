#include "objfile/library_path.hpp"

#include <algorithm>
#include <unordered_set>
#include <utility>

#include "objfile/loader_commands.hpp"

namespace zendrel {

namespace {

bool isSeparator(char c) {
#ifdef _WIN32
    return c == '/' || c == '\\';
#else
    return c == '/';
#endif
}

// A name looked for only as given: an absolute one, and `-` (standard input).
bool onlyAsGiven(std::string_view name) {
    return name == "-" || isAbsoluteFileName(name);
}

// Whether a name may follow `folder` (not empty) as it stands: it ends in a separator (or, on
// Windows, is a drive alone: "C:" is drive C's current folder).
bool endsInSeparator(std::string_view folder) {
#ifdef _WIN32
    if (folder.size() == 2 && folder[1] == ':') {
        return true;
    }
#endif
    return isSeparator(folder.back());
}

// `name` in the folder `folder`: apart by a '/' unless the folder ends in a separator.
std::string inFolder(std::string_view folder, std::string_view name) {
    std::string file(folder);
    if (!endsInSeparator(folder)) {
        file += '/';
    }
    file += name;
    return file;
}

const char* placeNote(LibraryPlaceKind kind) {
    switch (kind) {
    case LibraryPlaceKind::BesideCommandsFile:
        return "looked for here, beside the commands file";
    case LibraryPlaceKind::AsGiven:
        return "looked for here, as given";
    case LibraryPlaceKind::OptionFolder:
        return "looked for here, in a folder given by -L";
    case LibraryPlaceKind::VariableFolder:
        break;
    }
    return "looked for here, in a folder of ZENDREL_LIBRARY_PATH";
}

} // namespace

bool isAbsoluteFileName(std::string_view name) {
    const bool fromRoot = !name.empty() && isSeparator(name.front());
#ifdef _WIN32
    // "C:\lib.obj" and "C:/lib.obj" (but not "C:lib.obj", in drive C's current folder).
    const auto letter = static_cast<unsigned char>(name.empty() ? ' ' : name.front()) | 0x20U;
    return fromRoot || (name.size() >= 3 && letter >= 'a' && letter <= 'z' && name[1] == ':' &&
                        isSeparator(name[2]));
#else
    return fromRoot;
#endif
}

std::string_view folderPart(std::string_view name) {
    std::size_t end = name.size();
    while (end > 0 && !isSeparator(name[end - 1])) {
        --end;
    }
#ifdef _WIN32
    if (end == 0 && name.size() >= 2 && name[1] == ':') {
        end = 2; // "C:cmds.txt"
    }
#endif
    return name.substr(0, end);
}

std::vector<LibraryPlace> libraryPlaces(std::string_view name, std::string_view commandsFile,
                                        const LibrarySearchPath& path) {
    std::vector<LibraryPlace> places;
    if (name.empty() || onlyAsGiven(name)) {
        places.push_back({std::string(name), LibraryPlaceKind::AsGiven});
        return places;
    }
    // (A set, so that a path of many folders costs time in proportion to their number.)
    std::unordered_set<std::string> named;
    const auto add = [&](std::string file, LibraryPlaceKind kind) {
        if (named.insert(file).second) {
            places.push_back({std::move(file), kind});
        }
    };
    const std::string_view beside = folderPart(commandsFile);
    if (!beside.empty()) {
        add(inFolder(beside, name), LibraryPlaceKind::BesideCommandsFile);
    }
    add(std::string(name), LibraryPlaceKind::AsGiven);
    const auto addEach = [&](const std::vector<std::string>& folders, LibraryPlaceKind kind) {
        for (const std::string& folder : folders) {
            if (!folder.empty()) { // an empty entry of a list names no folder
                add(inFolder(folder, name), kind);
            }
        }
    };
    addEach(path.optionFolders, LibraryPlaceKind::OptionFolder);
    addEach(path.variableFolders, LibraryPlaceKind::VariableFolder);
    return places;
}

std::string findLibrary(DiskInterface& disk, std::string_view name, std::string_view commandsFile,
                        const LibrarySearchPath& path) {
    std::vector<LibraryPlace> places = libraryPlaces(name, commandsFile, path);
    if (places.size() > 1) {
        for (LibraryPlace& place : places) {
            if (disk.namesFile(place.file)) {
                return std::move(place.file);
            }
        }
    }
    return std::string(name);
}

void noteLibraryPlaces(Diagnostic& diagnostic, std::string_view name, std::string_view commandsFile,
                       const LibrarySearchPath& path) {
    const std::vector<LibraryPlace> places = libraryPlaces(name, commandsFile, path);
    if (places.size() < 2) {
        return;
    }
    const std::size_t shown = std::min(places.size(), mostPlacesNoted);
    for (std::size_t i = 0; i < shown; ++i) {
        Diagnostic note;
        note.severity = Severity::Note;
        note.file = places[i].file;
        note.message = placeNote(places[i].kind);
        diagnostic.notes.push_back(std::move(note));
    }
    if (shown < places.size()) {
        Diagnostic note;
        note.severity = Severity::Note;
        note.message = "looked for in " + std::to_string(places.size() - shown) +
                       " more places, in the folders of -L and ZENDREL_LIBRARY_PATH";
        diagnostic.notes.push_back(std::move(note));
    }
}

std::string libraryKey(std::string_view name, std::string_view commandsFile) {
    const std::string_view folder = folderPart(commandsFile);
    std::string key;
    if (!folder.empty() && !onlyAsGiven(name)) {
        key.append(folder).push_back('\0');
    }
    key.append(name);
    return key;
}

void findCommandLibraries(const RunState& state, DiskInterface& disk, LinkRequests& requests,
                          std::size_t fromLibrary, std::size_t fromInclude) {
    if (fromLibrary < requests.libraries.size()) {
        const auto from = static_cast<std::ptrdiff_t>(fromLibrary);
        std::vector<std::string> libraries(requests.libraries.begin(),
                                           requests.libraries.begin() + from);
        std::vector<CommandPlace> places;
        for (std::size_t i = 0; i < fromLibrary; ++i) {
            if (const CommandPlace* place = requests.libraryPlace(i)) {
                places.push_back(*place);
            }
        }
        std::unordered_set<std::string> found(libraries.begin(), libraries.end());
        for (std::size_t i = fromLibrary; i < requests.libraries.size(); ++i) {
            const CommandPlace* place = requests.libraryPlace(i);
            std::string file =
                findLibrary(disk, requests.libraries[i],
                            place != nullptr ? commandFileName(state, *place) : std::string(),
                            requests.searchPath);
            if (found.insert(file).second) {
                libraries.push_back(std::move(file));
                if (place != nullptr) {
                    places.push_back(*place);
                }
            }
        }
        requests.libraries = std::move(libraries);
        requests.libraryPlaces = std::move(places);
    }
    for (std::size_t i = fromInclude; i < requests.includes.size(); ++i) {
        const CommandPlace include = requests.includes[i];
        const std::string& commandsFile = commandFileName(state, include);
        const std::string_view name = includedLibrary(state, include);
        std::string key = libraryKey(name, commandsFile);
        if (!requests.includedFiles.contains(key)) {
            std::string file = findLibrary(disk, name, commandsFile, requests.searchPath);
            requests.includedFiles.emplace(std::move(key), std::move(file));
        }
    }
}

std::string includedLibraryFile(const RunState& state, const LinkRequests& requests,
                                const CommandPlace& include) {
    const std::string_view name = includedLibrary(state, include);
    if (!requests.includedFiles.empty()) {
        const auto found =
            requests.includedFiles.find(libraryKey(name, commandFileName(state, include)));
        if (found != requests.includedFiles.end()) {
            return found->second;
        }
    }
    return std::string(name);
}

} // namespace zendrel
