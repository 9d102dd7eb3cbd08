#include "link/unresolved_symbols.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/diagnostic.hpp"
#include "link/modification.hpp"
#include "objfile/library_search.hpp"
#include "objfile/loader_commands.hpp"
#include "objfile/object_reader.hpp"

namespace zendrel {
namespace {

// The failure pass 2 raises over `text` (a file "m.obj" read at address 0), with `libraries`.
Failure linkFailure(RunState& state, const std::string& text, const LibraryLoad& libraries = {}) {
    loadObjectText(state, text, "m.obj");
    // Every section is loaded: a NOCALL name none defines is entered as left unresolved, as the
    // library step leaves it.
    state.nameCommands.forEachNocall(
        [&](const SymbolName& name) { state.ExternalSymbolTable.appendUnresolved(name); });
    try {
        linkSections(state, libraries);
    } catch (Failure& failure) {
        return failure;
    }
    ADD_FAILURE() << "pass 2 did not fail";
    return Failure("");
}

// A library "lib.obj" of `text` in the run, as the library step leaves one that was searched.
LibraryLoad libraryOf(RunState& state, const std::string& text) {
    LibraryLoad load;
    state.files.push_back({"lib.obj", text});
    load.names.emplace_back("lib.obj");
    load.files.push_back(static_cast<std::uint32_t>(state.files.size() - 1));
    load.indexes.push_back(indexSections(objectText(state.files.back().bytes)));
    return load;
}

std::string shown(const Failure& failure) {
    std::string text = formatDiagnostic(failure.diagnostic);
    for (const Diagnostic& further : failure.further) {
        text += formatDiagnostic(further);
    }
    return text;
}

// Every name that does not resolve is told in one run, in the order pass 2 meets them: each
// placed on its first use, the suggestion its own, further uses as notes up to five places in
// all and then counted; a name named by reference number keeps its refer note. Names a NOCALL
// leaves unresolved are none of them.
TEST(DescribeUnresolved, TellsEveryNameOnItsFirstUseWithItsOtherUses) {
    RunState state;
    LinkRequests nocall;
    readLoaderCommands(state, "NOCALL SKIP\n", "cmds", nocall);
    state.nameCommands = NameCommands(state, nocall);
    const std::string text = "HMAIN  000000000003\n" // 1
                             "DTABLE 000000COUNT 000001\n"
                             "R02TABEL\n"
                             "T00000003000000\n"
                             "M00000105+02\n" // 5: TABEL, by number
                             "M00000105+CONT\n"
                             "M00000105+SKIP\n"
                             "M00000105+02\n"
                             "M00000105+02\n"
                             "M00000105+CONT\n" // 10
                             "M00000105+02\n"
                             "M00000105+02\n"
                             "M00000105+02\n"
                             "M00000105+02\n"
                             "E000000\n";
    const Failure failure = linkFailure(state, text);
    EXPECT_STREQ(failure.what(), "Unresolved External Symbol TABEL ");
    EXPECT_EQ(failure.diagnostic.kind, DiagnosticKind::UnresolvedSymbol);
    EXPECT_EQ(shown(failure),
              "m.obj:5:11: error: Unresolved External Symbol 'TABEL ': reference 02 names a symbol "
              "that no section name or define record gives; did you mean 'TABLE '?\n"
              "    5 | M00000105+02\n"
              "      |           ^\n"
              "m.obj:3:4: note: 'TABEL ' is named here, as reference 02\n"
              "    3 | R02TABEL\n"
              "      |    ^\n"
              "m.obj:1:2: note: in control section 'MAIN  ', which begins here\n"
              "    1 | HMAIN  000000000003\n"
              "      |  ^\n"
              "m.obj:2:2: note: 'TABLE ' is defined here\n"
              "    2 | DTABLE 000000COUNT 000001\n"
              "      |  ^\n"
              "m.obj:8:11: note: 'TABEL ' is used here too\n"
              "    8 | M00000105+02\n"
              "      |           ^\n"
              "m.obj:9:11: note: 'TABEL ' is used here too\n"
              "    9 | M00000105+02\n"
              "      |           ^\n"
              "m.obj:11:11: note: 'TABEL ' is used here too\n"
              "   11 | M00000105+02\n"
              "      |           ^\n"
              "m.obj:12:11: note: 'TABEL ' is used here too\n"
              "   12 | M00000105+02\n"
              "      |           ^\n"
              "zendrel: note: 'TABEL ' is used by 2 more records\n"
              "m.obj:6:11: error: Unresolved External Symbol 'CONT  ': no section name or define "
              "record gives it; did you mean 'COUNT '?\n"
              "    6 | M00000105+CONT\n"
              "      |           ^\n"
              "m.obj:1:2: note: in control section 'MAIN  ', which begins here\n"
              "    1 | HMAIN  000000000003\n"
              "      |  ^\n"
              "m.obj:2:14: note: 'COUNT ' is defined here\n"
              "    2 | DTABLE 000000COUNT 000001\n"
              "      |              ^\n"
              "m.obj:10:11: note: 'CONT  ' is used here too\n"
              "   10 | M00000105+CONT\n"
              "      |           ^\n");
    ASSERT_EQ(failure.further.size(), 1U);
    EXPECT_EQ(failure.further[0].kind, DiagnosticKind::UnresolvedSymbol);
}

// Library sections are loaded in the order the search needs them, not in their file's: a name
// used in a section that stands earlier in the file than one loaded before it is still placed on
// its own line.
TEST(DescribeUnresolved, PlacesUsesInLibrarySectionsLoadedOutOfTheirOrder) {
    RunState state;
    const std::string library = "HA     000000000003\n"
                                "T00000003000000\n"
                                "M00000105+XONE\n"
                                "E\n"
                                "HB     000000000003\n"
                                "T00000003000000\n"
                                "M00000105+XTWO\n"
                                "E\n";
    loadObjectText(state, "HMAIN  000000000003\nT00000003000000\nM00000105+XZERO\nE000000\n",
                   "m.obj");
    state.files.push_back({"lib.obj", library});
    const auto file = static_cast<std::uint32_t>(state.files.size() - 1);
    const std::vector<IndexedSection> sections = indexSections(library);
    ASSERT_EQ(sections.size(), 2U);
    for (const IndexedSection& section : {sections[1], sections[0]}) {
        loadObjectSection(state, file, section.begin, section.end, section.headerLine);
    }
    Failure failure("");
    try {
        linkSections(state);
    } catch (Failure& raised) {
        failure = raised;
    }
    EXPECT_EQ(failure.diagnostic.file, "m.obj");
    ASSERT_EQ(failure.further.size(), 2U);
    EXPECT_EQ(failure.further[0].message.substr(0, 34), "Unresolved External Symbol 'XTWO  ");
    EXPECT_EQ(failure.further[0].file, "lib.obj");
    EXPECT_EQ(failure.further[0].line, 7U);
    EXPECT_EQ(failure.further[0].source, "M00000105+XTWO");
    EXPECT_EQ(failure.further[1].message.substr(0, 34), "Unresolved External Symbol 'XONE  ");
    EXPECT_EQ(failure.further[1].line, 3U);
    EXPECT_EQ(failure.further[1].source, "M00000105+XONE");
}

// Past the names told, the rest are only counted; a name with exactly as many uses as places told
// gets no count.
TEST(DescribeUnresolved, TellsAtMostItsNamesAndCountsTheRest) {
    for (const std::size_t names : {unresolvedNamesShown, unresolvedNamesShown + 2}) {
        std::string text = "HMAIN  000000000003\nT00000003000000\n";
        for (std::size_t n = 0; n < names; ++n) {
            std::string name = std::to_string(100 + n);
            name.insert(name.begin(), 'N');
            const std::size_t uses = n == 0 ? unresolvedPlacesShown : 1;
            for (std::size_t u = 0; u < uses; ++u) {
                text += "M00000105+" + name + "\n";
            }
        }
        text += "E000000\n";
        RunState state;
        const Failure failure = linkFailure(state, text);
        EXPECT_EQ(failure.diagnostic.notes.size(), 1 + (unresolvedPlacesShown - 1)) << names;
        for (const Diagnostic& note : failure.diagnostic.notes) {
            EXPECT_EQ(note.message.find("more record"), std::string::npos) << note.message;
        }
        if (names == unresolvedNamesShown) {
            EXPECT_EQ(failure.further.size(), unresolvedNamesShown - 1);
        } else {
            ASSERT_EQ(failure.further.size(), unresolvedNamesShown);
            EXPECT_EQ(failure.further.back().severity, Severity::Note);
            EXPECT_EQ(failure.further.back().message,
                      "2 more names do not resolve; only the first 20 are told");
            EXPECT_EQ(failure.further[unresolvedNamesShown - 2].message.substr(0, 35),
                      "Unresolved External Symbol 'N119  '");
        }
    }
}

// The closest name is looked for in the libraries searched too: a library's name is suggested
// and placed at its define record when it is closer than the table's, or when the table has none
// close; the table's wins when they are as close. The libraries searched are named.
TEST(DescribeUnresolved, SuggestsANameALibraryDefines) {
    const std::string program = "HMAIN  000000000003\n"
                                "DPRINTX000000\n"
                                "T00000003000000\n"
                                "M00000105+PRINTZ\n" // PRINTX and PRINTY one edit away: the table's
                                "M00000105+PRINTy\n" // PRINTY differs in case only: the library's
                                "M00000105+SQRTT\n"  // the library's SQRT alone is close
                                "E000000\n";
    const std::string library = "HMATH  000000000003\n"
                                "DSQRT  000000PRINTY000001\n"
                                "E\n";
    RunState state;
    const LibraryLoad load = libraryOf(state, library);
    const Failure failure = linkFailure(state, program, load);
    const std::string& message = failure.diagnostic.message;
    EXPECT_EQ(message.substr(message.find(';')), "; did you mean 'PRINTX'?");
    ASSERT_EQ(failure.further.size(), 2U);
    const std::string& second = failure.further[0].message;
    EXPECT_EQ(second.substr(second.find(';')), "; did you mean 'PRINTY'?");
    EXPECT_EQ(formatDiagnostic(failure.further[1]),
              "m.obj:6:11: error: Unresolved External Symbol 'SQRTT ': no section name or define "
              "record gives it; did you mean 'SQRT  '?\n"
              "    6 | M00000105+SQRTT\n"
              "      |           ^\n"
              "m.obj:1:2: note: in control section 'MAIN  ', which begins here\n"
              "    1 | HMAIN  000000000003\n"
              "      |  ^\n"
              "lib.obj:2:2: note: 'SQRT  ' is defined here, in a library section; the section is "
              "loaded once a record names it\n"
              "    2 | DSQRT  000000PRINTY000001\n"
              "      |  ^\n"
              "zendrel: note: no library defines it; searched: lib.obj\n");
}

// A refer record of bare names whose first begins with two hex digits reads as numbered
// entries; the failure then says so and how to write the record, but only when the record read
// as bare names gives a name the program defines: a numbered record of a misspelt name is told
// without it.
TEST(DescribeUnresolved, ExplainsARecordOfBareNamesReadAsNumbers) {
    const std::string defined = "HLIB   000000000003\nDCALC  000000ABS   000001\nE\n";
    RunState state;
    std::string bare = "HMAIN  000000000003\nRCALC  ABS   \nT00000003000000\nM00000105+CALC\n"
                       "E000000\n";
    bare += defined;
    const Failure failure = linkFailure(state, bare);
    EXPECT_STREQ(failure.what(), "Unresolved External Symbol LC  AB");
    ASSERT_EQ(failure.diagnostic.notes.size(), 3U);
    EXPECT_EQ(formatDiagnostic(failure.diagnostic.notes[2]),
              "m.obj:2:2: note: this refer record was read as numbered entries, since its "
              "columns 2-3 ('CA') are hex digits, so reference CA names 'LC  AB'; to refer to "
              "'CALC' and 'ABS' by name, write it as R02CALC  03ABS (01 is the section's own "
              "name), or leave it out: a modification record that names its symbol needs no "
              "refer entry\n"
              "    2 | RCALC  ABS   \n"
              "      |  ^\n");
    // A long record: its first four names told, and then "...".
    RunState longer;
    std::string many = "HMAIN  000000000003\nRCALC  ABS   X1    X2    X3    \nT00000003000000\n"
                       "M00000105+CALC\nE000000\n";
    many += defined;
    const Failure manyFailure = linkFailure(longer, many);
    const std::string& note = manyFailure.diagnostic.notes.at(2).message;
    EXPECT_NE(note.find("to refer to 'CALC', 'ABS', 'X1', 'X2', ... by name, write it as "
                        "R02CALC  03ABS   04X1    05X2    ... (01"),
              std::string::npos)
        << note;
    RunState numbered;
    std::string text = "HMAIN  000000000003\nR02CALX\nT00000003000000\nM00000105+02\nE000000\n";
    text += defined;
    const Failure misspelt = linkFailure(numbered, text);
    ASSERT_EQ(misspelt.diagnostic.notes.size(), 3U); // the refer entry, the section, CALC
    EXPECT_EQ(misspelt.diagnostic.notes[2].message, "'CALC  ' is defined here");
}

} // namespace
} // namespace zendrel
