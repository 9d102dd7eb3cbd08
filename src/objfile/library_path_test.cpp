#include "objfile/library_path.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/memory_disk.hpp"
#include "objfile/loader_commands.hpp"

namespace zendrel {
namespace {

// A disk in memory that counts the lookups asked of it.
class CountingDisk final : public MemoryDisk {
  public:
    int lookups = 0;
    bool namesFile(const std::string& path) override {
        ++lookups;
        return MemoryDisk::namesFile(path);
    }
};

const LibrarySearchPath twoOptionsOneVariable{{"opt1", "opt2/"}, {"var"}};

// Where a library is found, by the order: beside the commands file, as given, each -L folder in
// order, each folder of the variable in order; the first that holds it wins, and a name found
// nowhere stays as given.
TEST(LibraryPath, TheFirstPlaceThatHoldsTheLibraryIsTaken) {
    const struct {
        const char* name;
        const char* commandsFile;
        std::vector<std::string> files;
        const char* found;
    } cases[] = {
        // Beside the commands file before the name as given, which comes before every folder.
        {"lib.obj", "sub/cmds.txt", {"sub/lib.obj", "lib.obj", "opt1/lib.obj"}, "sub/lib.obj"},
        {"lib.obj", "sub/cmds.txt", {"lib.obj", "opt1/lib.obj"}, "lib.obj"},
        {"lib.obj", "a/b/cmds.txt", {"a/b/lib.obj", "a/lib.obj"}, "a/b/lib.obj"},
        // A name of the command line is not looked for beside any commands file.
        {"lib.obj", "", {"sub/lib.obj", "opt2/lib.obj"}, "opt2/lib.obj"},
        // The -L folders in order (one that ends in '/' gets no second), then the variable's.
        {"lib.obj", "", {"opt1/lib.obj", "opt2/lib.obj", "var/lib.obj"}, "opt1/lib.obj"},
        {"lib.obj", "", {"opt2/lib.obj", "var/lib.obj"}, "opt2/lib.obj"},
        {"lib.obj", "cmds.txt", {"var/lib.obj"}, "var/lib.obj"},
        // A name with a folder part is looked for under each folder too.
        {"io/lib.obj", "sub/cmds.txt", {"opt1/io/lib.obj", "var/io/lib.obj"}, "opt1/io/lib.obj"},
        // An absolute name, and standard input's `-`, only as given.
        {"/lib.obj", "sub/cmds.txt", {"sub//lib.obj", "opt1//lib.obj", "var//lib.obj"}, "/lib.obj"},
        {"-", "sub/cmds.txt", {"sub/-", "opt1/-"}, "-"},
        // Found nowhere: as given, to be read (and fail) so.
        {"lib.obj", "sub/cmds.txt", {"other/lib.obj"}, "lib.obj"},
    };
    for (const auto& row : cases) {
        MemoryDisk disk;
        for (const std::string& file : row.files) {
            disk.files[file] = "H";
        }
        EXPECT_EQ(findLibrary(disk, row.name, row.commandsFile, twoOptionsOneVariable), row.found)
            << row.name << " named in [" << row.commandsFile << "]";
    }
}

// A name with no other place than as given is not looked up: its read tells (so a run without a
// search path asks the disk nothing more than before); with other places, each is asked once, in
// order, until one holds the library.
TEST(LibraryPath, OnlyANameWithSeveralPlacesIsLookedUp) {
    CountingDisk disk;
    EXPECT_EQ(findLibrary(disk, "lib.obj", "cmds.txt", {}), "lib.obj");
    EXPECT_EQ(findLibrary(disk, "/abs/lib.obj", "sub/cmds.txt", twoOptionsOneVariable),
              "/abs/lib.obj");
    EXPECT_EQ(disk.lookups, 0);
    disk.files["opt2/lib.obj"] = "H";
    EXPECT_EQ(findLibrary(disk, "lib.obj", "", twoOptionsOneVariable), "opt2/lib.obj");
    EXPECT_EQ(disk.lookups, 3);
}

// The failure of a library found nowhere gets a note at each place looked, in the order looked,
// each saying what put it there; a folder named twice, or an empty one, adds no place.
TEST(LibraryPath, ALibraryFoundNowhereListsEachPlaceLooked) {
    Diagnostic failure;
    const LibrarySearchPath path{{"opt", "", "opt/"}, {"var", "opt"}};
    noteLibraryPlaces(failure, "lib.obj", "sub/cmds.txt", path);
    std::string listed;
    for (const Diagnostic& note : failure.notes) {
        EXPECT_EQ(note.severity, Severity::Note);
        listed += note.file + ": " + note.message + "\n";
    }
    EXPECT_EQ(listed, "sub/lib.obj: looked for here, beside the commands file\n"
                      "lib.obj: looked for here, as given\n"
                      "opt/lib.obj: looked for here, in a folder given by -L\n"
                      "var/lib.obj: looked for here, in a folder of ZENDREL_LIBRARY_PATH\n");
    // One place only: the failure's own file says it all.
    Diagnostic alone;
    noteLibraryPlaces(alone, "lib.obj", "cmds.txt", {});
    noteLibraryPlaces(alone, "/lib.obj", "sub/cmds.txt", path);
    EXPECT_TRUE(alone.notes.empty());
}

// A long path is noted as far as its first places, then as a count of the rest.
TEST(LibraryPath, AManyFoldersPathNotesItsFirstPlacesAndCountsTheRest) {
    LibrarySearchPath path;
    for (int i = 0; i < 12; ++i) {
        path.optionFolders.push_back("f" + std::to_string(i));
    }
    Diagnostic failure;
    noteLibraryPlaces(failure, "lib.obj", "", path);
    ASSERT_EQ(failure.notes.size(), mostPlacesNoted + 1);
    EXPECT_EQ(failure.notes[0].file, "lib.obj");
    EXPECT_EQ(failure.notes[mostPlacesNoted - 1].file, "f8/lib.obj");
    EXPECT_EQ(failure.notes.back().file, "");
    EXPECT_EQ(failure.notes.back().message,
              "looked for in 3 more places, in the folders of -L and ZENDREL_LIBRARY_PATH");
}

TEST(LibraryPath, FolderPartAndAbsoluteNames) {
    EXPECT_EQ(folderPart("sub/cmds.txt"), "sub/");
    EXPECT_EQ(folderPart("/cmds.txt"), "/");
    EXPECT_EQ(folderPart("cmds.txt"), "");
    EXPECT_EQ(folderPart(""), "");
    EXPECT_TRUE(isAbsoluteFileName("/lib.obj"));
    EXPECT_FALSE(isAbsoluteFileName("lib.obj"));
    EXPECT_FALSE(isAbsoluteFileName("./lib.obj"));
    EXPECT_FALSE(isAbsoluteFileName(""));
#ifdef _WIN32
    EXPECT_EQ(folderPart("sub\\cmds.txt"), "sub\\");
    EXPECT_EQ(folderPart("C:cmds.txt"), "C:");
    EXPECT_TRUE(isAbsoluteFileName("C:\\lib.obj"));
    EXPECT_TRUE(isAbsoluteFileName("\\\\server\\lib.obj"));
    EXPECT_FALSE(isAbsoluteFileName("C:lib.obj"));
#endif
}

// The libraries of each commands file are found as it is read: each LIBRARY name beside its own
// file, a library found under a name found before kept only where it came first (with the places
// of those kept), and an INCLUDE's library under the key of its file's folder.
TEST(LibraryPath, EachCommandsFileFindsItsLibrariesBesideItself) {
    MemoryDisk disk;
    disk.files["one/lib.obj"] = "H";
    disk.files["lib.obj"] = "H";
    disk.files["opt/extra.obj"] = "H";
    RunState state;
    LinkRequests requests;
    requests.searchPath.optionFolders = {"opt"};
    requests.libraries = {"lib.obj"}; // as -l found it
    std::size_t libraries = requests.libraries.size();
    std::size_t includes = requests.includes.size();
    readLoaderCommands(state, "LIBRARY lib.obj\nLIBRARY extra.obj\nINCLUDE S(lib.obj)\n",
                       "one/cmds.txt", requests);
    findCommandLibraries(state, disk, requests, libraries, includes);
    libraries = requests.libraries.size();
    includes = requests.includes.size();
    // The second file, in the current folder: its lib.obj is -l's, its extra.obj the first file's.
    readLoaderCommands(state, "LIBRARY extra.obj\nLIBRARY lib.obj\nINCLUDE T(lib.obj)\n",
                       "cmds.txt", requests);
    findCommandLibraries(state, disk, requests, libraries, includes);
    EXPECT_EQ(requests.libraries,
              (std::vector<std::string>{"lib.obj", "one/lib.obj", "opt/extra.obj"}));
    ASSERT_EQ(requests.libraryPlaces.size(), 2U);
    EXPECT_EQ(requests.libraryPlace(0), nullptr);
    for (std::size_t i = 1; i < 3; ++i) {
        Diagnostic placed;
        placeAtCommand(placed, state, *requests.libraryPlace(i));
        EXPECT_EQ(placed.file, "one/cmds.txt");
        EXPECT_EQ(placed.line, i);
    }
    ASSERT_EQ(requests.includes.size(), 2U);
    EXPECT_EQ(includedLibraryFile(state, requests, requests.includes[0]), "one/lib.obj");
    EXPECT_EQ(includedLibraryFile(state, requests, requests.includes[1]), "lib.obj");
}

// A commands file tells its LIBRARY names apart from those before it by where they are looked
// for: beside a commands file in another folder, a name given before is another library.
TEST(LibraryPath, ALibraryNamedInAnotherFolderIsNotTakenForOneNamedBefore) {
    RunState state;
    LinkRequests requests;
    requests.libraries = {"lib.obj"};
    readLoaderCommands(state, "LIBRARY lib.obj\nLIBRARY /abs.obj\nLIBRARY lib.obj\n", "sub/cmds",
                       requests);
    readLoaderCommands(state, "LIBRARY lib.obj\nLIBRARY /abs.obj\n", "cmds", requests);
    EXPECT_EQ(requests.libraries, (std::vector<std::string>{"lib.obj", "lib.obj", "/abs.obj"}));
    EXPECT_NE(libraryKey("lib.obj", "sub/cmds"), libraryKey("lib.obj", "cmds"));
    EXPECT_EQ(libraryKey("lib.obj", "cmds"), "lib.obj");
    EXPECT_EQ(libraryKey("/abs.obj", "sub/cmds"), "/abs.obj");
}

} // namespace
} // namespace zendrel
