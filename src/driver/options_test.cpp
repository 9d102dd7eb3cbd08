#include "driver/options.hpp"

#include "common/messages.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace zendrel {
namespace {

// The arguments each in brackets, for a failure's message (an empty argument shows as "[]").
std::string bracketed(const std::vector<std::string>& arguments) {
    std::string shown;
    for (const std::string& argument : arguments) {
        // The brackets show where each argument ends: {"a b"} gives "[a b]" but {"a", "b"} gives
        // "[a][b]".
        shown += "[" + argument + "]";
    }
    return shown;
}

TEST(ParseOptions, ArgumentListsToOptions) {
    using Arguments = std::vector<std::string>;
    // In the row "-a 10 -a zz" the second value does not parse, so takeStartAddress leaves the
    // 0x10 of the first in place. "-a zz" alone leaves the default 0 and still sets addressGiven,
    // which is how a bad value is told from no value.
    const struct {
        Arguments arguments;
        Arguments files;
        bool addressGiven;
        std::int32_t startAddress;
    } cases[] = {
        {{}, {}, false, 0},
        {{"a.obj", "b.obj", "a.obj"}, {"a.obj", "b.obj", "a.obj"}, false, 0},
        {{"a.obj", "-a", "4000", "b.obj"}, {"a.obj", "b.obj"}, true, 0x4000},
        {{"-A", "0x1f"}, {}, true, 0x1F},
        {{"a.obj", "-a"}, {"a.obj"}, false, 0}, // an option as the last argument is ignored
        {{"-a", "10", "-a", "20"}, {}, true, 0x20},
        {{"-a", "10", "-a", "zz"}, {}, true, 0x10}, // the last value that holds a number
        {{"-a", "zz"}, {}, true, 0},
        {{"-a", "-10"}, {}, true, -16},
        {{"-a", "-a", "x.obj"}, {"x.obj"}, true, -10}, // "-a" is the value: minus A
        {{"-a4000", "--a", "a", "-b", "4000"}, {"-a4000", "--a", "a", "-b", "4000"}, false, 0},
        {{"", "-a", ""}, {""}, true, 0},
    };
    for (const auto& c : cases) {
        const std::string shown = bracketed(c.arguments);
        const Options options = parseOptions(c.arguments);
        EXPECT_EQ(options.inputFiles, c.files) << shown;
        EXPECT_EQ(options.addressGiven, c.addressGiven) << shown;
        EXPECT_EQ(options.startAddress, c.startAddress) << shown;
        // No row holds "--relocations", so address handling must leave this flag at its default.
        EXPECT_FALSE(options.listRelocations) << shown;
    }
}

TEST(ParseOptions, RelocationsIsTheWholeArgumentAnywhereButAsAnAddress) {
    // The second "--relocations" sets the same true again, and the "10" between the two is read as
    // hexadecimal, 16.
    Options options = parseOptions({"a.obj", "--relocations", "-a", "10", "--relocations"});
    EXPECT_TRUE(options.listRelocations);
    EXPECT_EQ(options.inputFiles, std::vector<std::string>{"a.obj"});
    EXPECT_EQ(options.startAddress, 0x10);

    // takeStartAddress keeps the text as an address that holds no number, so findOption never sees
    // it.
    options = parseOptions({"-a", "--relocations"}); // a value is never an option
    EXPECT_FALSE(options.listRelocations);
    EXPECT_TRUE(options.addressGiven);

    // One letter short, one dash short and in capitals: findOption compares whole strings and
    // respects case, so all three fall through to the input files.
    options = parseOptions({"--relocation", "-relocations", "--RELOCATIONS"});
    EXPECT_FALSE(options.listRelocations);
    EXPECT_EQ(options.inputFiles.size(), 3U);
}

TEST(ParseOptions, OutputWarningsHelpVersionAndTheEndOfOptions) {
    using Arguments = std::vector<std::string>;
    const struct {
        Arguments arguments;
        Arguments files;
        std::string output;
        bool valueMissing, warnings, help, version, relocations;
    } cases[] = {
        {{"a.obj"}, {"a.obj"}, "outfile", false, true, false, false, false},
        {{"-o", "r.txt", "a.obj"}, {"a.obj"}, "r.txt", false, true, false, false, false},
        {{"a.obj", "--output", "-a"}, {"a.obj"}, "-a", false, true, false, false, false},
        {{"a.obj", "-o"}, {"a.obj"}, "outfile", true, true, false, false, false},
        {{"-o", "--", "a.obj"}, {"a.obj"}, "--", false, true, false, false, false},
        {{"-w", "a.obj", "--no-warnings"}, {"a.obj"}, "outfile", false, false, false, false, false},
        {{"a.obj", "-h"}, {"a.obj"}, "outfile", false, true, true, false, false},
        {{"--help"}, {}, "outfile", false, true, true, false, false},
        {{"--version", "a.obj"}, {"a.obj"}, "outfile", false, true, false, true, false},
        // After "--" everything is a file name, "--" itself included.
        {{"--", "-a", "--help", "-o", "--", "-w"},
         {"-a", "--help", "-o", "--", "-w"},
         "outfile",
         false,
         true,
         false,
         false,
         false},
        {{"--relocations", "--", "--relocations"},
         {"--relocations"},
         "outfile",
         false,
         true,
         false,
         false,
         true},
        // Unknown options and near misses stay file names.
        {{"--halp", "-v", "-help", "-W"},
         {"--halp", "-v", "-help", "-W"},
         "outfile",
         false,
         true,
         false,
         false,
         false},
    };
    for (const auto& c : cases) {
        const std::string shown = bracketed(c.arguments);
        const Options options = parseOptions(c.arguments);
        EXPECT_EQ(options.inputFiles, c.files) << shown;
        EXPECT_EQ(options.outputFile, c.output) << shown;
        EXPECT_EQ(options.valueMissing, c.valueMissing ? "-o" : "") << shown;
        EXPECT_EQ(options.warnings, c.warnings) << shown;
        EXPECT_EQ(options.help, c.help) << shown;
        EXPECT_EQ(options.version, c.version) << shown;
        EXPECT_EQ(options.listRelocations, c.relocations) << shown;
    }
}

TEST(ParseOptions, LibrariesInOrderEachTakingTheNextArgument) {
    const Options options =
        parseOptions({"-l", "a.lib", "main.obj", "--library", "-w", "-l", "a.lib", "--", "-l"});
    EXPECT_EQ(options.libraries, (std::vector<std::string>{"a.lib", "-w", "a.lib"}));
    EXPECT_EQ(options.inputFiles, (std::vector<std::string>{"main.obj", "-l"}));
    EXPECT_TRUE(options.warnings);
    const Options last = parseOptions({"main.obj", "-l"});
    EXPECT_EQ(last.inputFiles, (std::vector<std::string>{"main.obj"}));
    EXPECT_EQ(last.valueMissing, "-l");
    const Options commands =
        parseOptions({"-c", "a.cmd", "--commands=b.cmd", "--library=x.obj", "-c"});
    EXPECT_EQ(commands.commandFiles, (std::vector<std::string>{"a.cmd", "b.cmd"}));
    EXPECT_EQ(commands.libraries, (std::vector<std::string>{"x.obj"}));
    EXPECT_TRUE(commands.inputFiles.empty());
    EXPECT_EQ(commands.valueMissing, "-c");
}

// -L and --library-path add a folder each, in order, whatever the next argument is; standing
// last without one, the option is missing its value (it is no input file).
TEST(ParseOptions, LibraryFoldersInOrderEachTakingTheNextArgument) {
    const Options options =
        parseOptions({"-L", "libs", "a.obj", "--library-path", "-l", "-L", "", "-L", "libs"});
    EXPECT_EQ(options.libraryFolders, (std::vector<std::string>{"libs", "-l", "", "libs"}));
    EXPECT_TRUE(options.libraries.empty());
    EXPECT_EQ(options.inputFiles, (std::vector<std::string>{"a.obj"}));
    for (const std::string last : {"-L", "--library-path"}) {
        const Options cut = parseOptions({"a.obj", last});
        EXPECT_EQ(cut.valueMissing, last);
        EXPECT_EQ(cut.inputFiles, (std::vector<std::string>{"a.obj"})) << last;
        EXPECT_TRUE(cut.libraryFolders.empty());
    }
}

TEST(ParseOptions, WhyLoadedAndTracedSymbols) {
    const Options options = parseOptions({"--trace-symbol", "SQRT", "m.obj", "--why-loaded",
                                          "--trace-symbol", "-a", "--trace-symbol"});
    EXPECT_TRUE(options.whyLoaded);
    EXPECT_EQ(options.traceSymbols, (std::vector<std::string>{"SQRT", "-a"}));
    EXPECT_EQ(options.inputFiles, (std::vector<std::string>{"m.obj"}));
    EXPECT_EQ(options.valueMissing, "--trace-symbol");
    EXPECT_EQ(parseOptions({"--trace-symbol=X", "--trace-symbol=", "--trace-symbol"}).traceSymbols,
              std::vector<std::string>{"X"});
    EXPECT_EQ(parseOptions({"--trace-symbol=", "--trace-symbol"}).valueMissing, "--trace-symbol");
    EXPECT_FALSE(options.addressGiven);
    EXPECT_FALSE(parseOptions({"m.obj"}).whyLoaded);
}

TEST(ParseOptions, OtherOutputsTakeTheirValuesAndFlagsStandAnywhere) {
    using Arguments = std::vector<std::string>;
    // "--emit-relocatable" takes the first "--json" as its file, so the "--cref" after it is read
    // as a flag. The second "--json" then takes the empty argument, and the last "--cref", after
    // "--", is a file name.
    const Options options =
        parseOptions({"--emit-object", "p.obj", "a.obj", "--emit-relocatable", "--json", "--cref",
                      "--json", "", "--program-name", "PROG", "--crlf", "--", "--cref"});
    EXPECT_EQ(options.inputFiles, (Arguments{"a.obj", "--cref"}));
    EXPECT_EQ(options.objectFile, "p.obj");
    EXPECT_EQ(options.relocatableFile, "--json"); // a value is never an option
    // An optional without a value is unequal to any string, so this also shows that the empty name
    // was stored.
    EXPECT_EQ(options.jsonFile, "");              // given, though empty
    EXPECT_EQ(options.programName, "PROG");
    EXPECT_TRUE(options.crlf);
    EXPECT_TRUE(options.crossReference);
    EXPECT_TRUE(options.valueMissing.empty());

    const Options plain = parseOptions({"a.obj"});
    // An optional counts as true when it holds a value, even an empty string, so this fails if one
    // of the four was set.
    EXPECT_FALSE(plain.objectFile || plain.relocatableFile || plain.jsonFile || plain.programName);
    EXPECT_FALSE(plain.crlf || plain.crossReference);
    for (const std::string last :
         {"--emit-object", "--emit-relocatable", "--json", "--program-name"}) {
        // takeNamed stores the option's own name in valueMissing and, unlike takeListed, adds
        // nothing to the input files.
        const Options cut = parseOptions({"a.obj", last});
        EXPECT_EQ(cut.valueMissing, last);
        EXPECT_EQ(cut.inputFiles, Arguments{"a.obj"}) << last;
    }
}

TEST(ParseOptions, FatalWarnings) {
    EXPECT_FALSE(parseOptions({"a.obj"}).fatalWarnings);
    const Options options = parseOptions({"a.obj", "--fatal-warnings"});
    EXPECT_TRUE(options.fatalWarnings);
    EXPECT_EQ(options.inputFiles, std::vector<std::string>{"a.obj"});
    // After "--" the same text is a file name and leaves the flag at false.
    EXPECT_FALSE(parseOptions({"--", "--fatal-warnings"}).fatalWarnings);
}

TEST(ParseOptions, OutputInTheSameArgument) {
    Options options = parseOptions({"a.obj", "--output=r.txt"});
    EXPECT_EQ(options.outputFile, "r.txt");
    EXPECT_EQ(options.inputFiles, std::vector<std::string>{"a.obj"});
    EXPECT_TRUE(options.valueMissing.empty());
    options = parseOptions({"--output=a=b", "-o", "c"});
    EXPECT_EQ(options.outputFile, "c"); // the last one wins
    EXPECT_EQ(parseOptions({"--output=a=b"}).outputFile, "a=b");
    options = parseOptions({"a.obj", "--output="});
    EXPECT_EQ(options.valueMissing, "--output");
    EXPECT_EQ(parseOptions({"--", "--output=r.txt"}).inputFiles,
              std::vector<std::string>{"--output=r.txt"});
    EXPECT_EQ(parseOptions({"--output"}).valueMissing, "--output");
    EXPECT_EQ(parseOptions({"-o=x"}).inputFiles, std::vector<std::string>{"-o=x"}); // short: glued
    EXPECT_EQ(parseOptions({"--outputs=x"}).inputFiles, std::vector<std::string>{"--outputs=x"});
}

TEST(ParseOptions, ColorTakesItsWhenInTheSameArgument) {
    EXPECT_EQ(parseOptions({"a.obj"}).color, "auto");
    EXPECT_EQ(parseOptions({"--color=always", "a.obj"}).color, "always");
    EXPECT_EQ(parseOptions({"--color=always", "--color=never"}).color, "never");
    EXPECT_EQ(parseOptions({"--color=", "a.obj"}).color, ""); // refused by the run
    // Alone it is "always", and never takes the next argument.
    const Options options = parseOptions({"--color", "never"});
    EXPECT_EQ(options.color, "always");
    EXPECT_EQ(options.inputFiles, (std::vector<std::string>{"never"}));
    EXPECT_EQ(parseOptions({"--color", "--color=never"}).color, "never");
}

// Where each input file stands among the arguments, as the notes that name arguments read it: an
// option's value is never an input, an option that takes a value but stands last is, and after
// "--" every argument is.
TEST(ParseOptions, InputPositionsCountOnlyTheArgumentsReadAsInputs) {
    using Arguments = std::vector<std::string>;
    using Positions = std::vector<std::size_t>;
    const struct {
        Arguments arguments;
        Positions positions;
    } cases[] = {
        {{"m.obj", "m.obj", "-l", "m.obj"}, {1, 2}},
        {{"-a", "m.obj", "m.obj", "-o", "m.obj", "m.obj"}, {3, 6}},
        {{"--json", "m.obj", "--trace-symbol", "m.obj", "-c", "m.obj", "m.obj"}, {7}},
        {{"--output=m.obj", "--cref", "m.obj", "--color=m.obj", "m.obj"}, {3, 5}},
        {{"m.obj", "--", "-l", "m.obj"}, {1, 3, 4}},
        {{"m.obj", "-l"}, {1}}, // the last -l misses its value
        {{"m.obj", "-a"}, {1}}, // the last -a is ignored
        {{"m.obj", "--json"}, {1}},
    };
    for (const auto& c : cases) {
        const Options options = parseOptions(c.arguments);
        EXPECT_EQ(options.inputPositions, c.positions) << bracketed(c.arguments);
        ASSERT_EQ(options.inputFiles.size(), options.inputPositions.size());
        for (std::size_t i = 0; i < options.inputFiles.size(); ++i) {
            EXPECT_EQ(options.inputFiles[i], c.arguments[options.inputPositions[i] - 1]);
        }
    }
}

// Every option of the table read as the table says, under each of its names: a flag alone, an
// option of the Next form with the argument after it (which is then no input), a Joined one with
// its value after '='; and each shown in the help under every name with its value's name.
TEST(OptionTable, EveryNameReadAsItsFormSaysAndShownInTheHelp) {
    const std::string help = helpText();
    for (const OptionRule& rule : optionTable()) {
        for (const std::string_view nameView : rule.names) {
            if (nameView.empty()) {
                continue;
            }
            const std::string name(nameView);
            Options options;
            switch (rule.form) {
            case OptionForm::Flag:
                options = parseOptions({name, "x.obj"});
                EXPECT_EQ(options.inputPositions, std::vector<std::size_t>{2}) << name;
                EXPECT_TRUE(help.find(" " + name + ",") != std::string::npos ||
                            help.find(" " + name + " ") != std::string::npos)
                    << name;
                break;
            case OptionForm::Next: {
                options = parseOptions({name, "v.obj", "x.obj"});
                EXPECT_EQ(options.inputPositions, std::vector<std::size_t>{3}) << name;
                EXPECT_TRUE(options.valueMissing.empty()) << name;
                const bool isLong = name.size() > 2;
                EXPECT_NE(help.find(name + (isLong ? "=" : " ") + std::string(rule.valueName)),
                          std::string::npos)
                    << name;
                if (isLong) {
                    const Options joined = parseOptions({name + "=v.obj", "x.obj"});
                    EXPECT_EQ(joined.inputPositions, std::vector<std::size_t>{2}) << name;
                    EXPECT_TRUE(joined.valueMissing.empty()) << name;
                }
                // Standing last it misses its value, but for the address, whose lone last form
                // is ignored.
                const Options last = parseOptions({"x.obj", name});
                EXPECT_EQ(last.inputFiles, std::vector<std::string>{"x.obj"}) << name;
                EXPECT_EQ(last.valueMissing,
                          rule.takeValue == optionTable()[0].takeValue ? std::string() : name)
                    << name;
                break;
            }
            case OptionForm::Joined:
                options = parseOptions({name + "=v.obj", "x.obj"});
                EXPECT_EQ(options.inputPositions, std::vector<std::size_t>{2}) << name;
                EXPECT_EQ(parseOptions({name + "v.obj"}).inputPositions,
                          std::vector<std::size_t>{1})
                    << name;
                EXPECT_NE(help.find(name + "[=" + std::string(rule.valueName) + "]"),
                          std::string::npos)
                    << name;
                break;
            case OptionForm::EndOfOptions:
                options = parseOptions({name, "-w"});
                EXPECT_EQ(options.inputPositions, std::vector<std::size_t>{2}) << name;
                EXPECT_TRUE(options.warnings);
                continue;
            }
            EXPECT_EQ(options.inputFiles.back(), "x.obj") << name;
        }
    }
}

// The help's rows: under their groups' headings, in the table's order within each; the names
// in a column as wide as the widest label, so that no description starts elsewhere; a
// description's later lines under its first; each option once.
TEST(OptionTable, HelpRowsGroupedAndAligned) {
    const std::string help = helpText();
    EXPECT_EQ(help.rfind("Usage: zendrel [options] inputfile [inputfile [...]]\n", 0), 0U);
    const std::size_t input = help.find("\nInput:\n");
    const std::size_t output = help.find("\nOutput:\n");
    const std::size_t listings = help.find("\nListings:\n");
    const std::size_t diagnostics = help.find("\nDiagnostics:\n");
    const std::size_t general = help.find("\nGeneral:\n");
    ASSERT_NE(general, std::string::npos);
    EXPECT_LT(input, output);
    EXPECT_LT(output, listings);
    EXPECT_LT(listings, diagnostics);
    EXPECT_LT(diagnostics, general);
    const auto at = [&](const std::string& row) { return help.find("\n  " + row); };
    EXPECT_GT(at("-l FILE, --library=FILE"), input);
    EXPECT_LT(at("-l FILE, --library=FILE"), output);
    EXPECT_GT(at("-o FILE, --output=FILE"), output);
    EXPECT_GT(at("--cref"), listings);
    EXPECT_GT(at("-q, --quiet"), diagnostics);
    EXPECT_GT(at("--version"), general);
    EXPECT_EQ(help.find("--output=FILE", help.find("--output=FILE") + 1), std::string::npos);
    // Every row's description in one column: where the first row's begins, two blanks past the
    // widest label.
    const std::size_t firstRow = help.find("\n  -a ADDRESS, -A ADDRESS") + 1;
    const std::size_t column = help.find("load the first section", firstRow) - firstRow;
    std::size_t widest = 0;
    std::size_t rows = 0;
    for (std::size_t begin = 0; begin < help.size();) {
        const std::size_t end = help.find('\n', begin);
        const std::string line = help.substr(begin, end - begin);
        begin = end + 1;
        if (line.rfind("  ", 0) != 0) {
            continue;
        }
        ++rows;
        ASSERT_GT(line.size(), column) << line;
        EXPECT_EQ(line.substr(column - 2, 2), "  ") << line;
        EXPECT_LE(line.size(), 100U) << line;
        const std::size_t labelEnd = line.find_last_not_of(' ', column - 1);
        if (line[2] != ' ') {
            EXPECT_NE(line[column], ' ') << line;
            widest = std::max(widest, labelEnd + 1);
        } else { // a description's next line
            EXPECT_EQ(labelEnd, std::string::npos) << line;
        }
    }
    EXPECT_EQ(widest + 2, column);
    EXPECT_GE(rows, optionTable().size());
    EXPECT_NE(help.find("\n  -a ADDRESS, -A ADDRESS" + std::string(column - 24, ' ') +
                        "load the first section at ADDRESS (hexadecimal); without it the\n" +
                        std::string(column, ' ') + "address is asked for on the console\n"),
              std::string::npos);
    EXPECT_NE(help.find("\n  --color[=WHEN]"), std::string::npos);
    EXPECT_EQ(help.back(), '\n');
}

// A name that begins with '-' is noted as looking like an option, unless it is a short option
// glued to its value (a file name, as it always was), "-" (standard input), or after "--".
TEST(ParseOptions, NamesThatLookLikeOptions) {
    const Options options = parseOptions(
        {"--halp", "-a4000", "-", "-x", "a.obj", "-ofile", "--cref=1", "--", "--also"});
    EXPECT_EQ(options.inputFiles,
              (std::vector<std::string>{"--halp", "-a4000", standardInputName, "-x", "a.obj",
                                        "-ofile", "--cref=1", "--also"}));
    EXPECT_EQ(options.optionLikeInputs, (std::vector<std::size_t>{0, 3, 6}));
}

TEST(ParseOptions, DashIsStandardInputReadAndStandardOutputWritten) {
    const Options options =
        parseOptions({"-", "-l", "-", "-c", "-", "-o", "-", "--json=-", "--emit-object", "-",
                      "--program-name", "-", "--trace-symbol", "-"});
    EXPECT_EQ(options.inputFiles, std::vector<std::string>{standardInputName});
    EXPECT_EQ(options.libraries, std::vector<std::string>{standardInputName});
    EXPECT_EQ(options.commandFiles, std::vector<std::string>{standardInputName});
    EXPECT_EQ(options.outputFile, standardOutputName);
    EXPECT_EQ(options.jsonFile, standardOutputName);
    EXPECT_EQ(options.objectFile, standardOutputName);
    EXPECT_EQ(options.programName, "-"); // names, not files
    EXPECT_EQ(options.traceSymbols, std::vector<std::string>{"-"});
    EXPECT_TRUE(parseOptions({"-q"}).quiet);
    EXPECT_TRUE(parseOptions({"--quiet"}).quiet);
}

TEST(ClosestOptionName, SuggestsOnlyAClosename) {
    const struct {
        const char* argument;
        const char* suggested;
    } cases[] = {
        {"--halp", "--help"},
        {"--HELP", "--help"},
        {"--jsn=x.json", "--json"},
        {"--quite", "--quiet"},
        {"-help", "--help"},
        {"--librar", "--library"},
        {"--trace-symbols", "--trace-symbol"},
        {"--zzzzzz", ""},
        {"-x", ""},
        {"--frobnicate", ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(closestOptionName(c.argument), c.suggested) << c.argument;
    }
}

} // namespace
} // namespace zendrel

namespace zendrel {
namespace {

TEST(ParseOptions, RunOptionsTakeTheirValues) {
    const Options options = parseOptions({"a.obj", "--run", "--max-steps", "250", "--input-device",
                                          "f1=in.txt", "--output-device", "05=-", "--trace", "-",
                                          "--disassemble", "--output-device", "FF=x=y"});
    EXPECT_TRUE(options.run);
    EXPECT_TRUE(options.disassemble);
    EXPECT_EQ(options.maxSteps, 250U);
    ASSERT_EQ(options.inputDevices.size(), 1U);
    EXPECT_EQ(options.inputDevices[0].number, 0xF1);
    EXPECT_EQ(options.inputDevices[0].file, "in.txt");
    ASSERT_EQ(options.outputDevices.size(), 2U);
    EXPECT_EQ(options.outputDevices[0].number, 0x05);
    EXPECT_EQ(options.outputDevices[0].file, "-");
    EXPECT_EQ(options.outputDevices[1].number, 0xFF);
    EXPECT_EQ(options.outputDevices[1].file, "x=y"); // the file is all after the first '='
    EXPECT_EQ(options.traceFile, "-");
    EXPECT_EQ(options.inputFiles, std::vector<std::string>{"a.obj"});
    EXPECT_EQ(options.runOptionsGiven,
              (std::vector<std::string>{"--max-steps", "--input-device", "--output-device",
                                        "--trace", "--output-device"}));
    EXPECT_TRUE(options.runOptionError.empty());
    const Options plain = parseOptions({"a.obj"});
    EXPECT_FALSE(plain.run);
    EXPECT_EQ(plain.maxSteps, 10000000U);
    EXPECT_TRUE(plain.runOptionsGiven.empty());
}

TEST(ParseOptions, RunOptionValuesRefused) {
    const struct {
        std::vector<std::string> arguments;
        std::string error;
    } cases[] = {
        {{"--max-steps", "0"}, "--max-steps " + std::string(message::maxStepsInvalid)},
        {{"--max-steps", "00"}, "--max-steps " + std::string(message::maxStepsInvalid)},
        {{"--max-steps", ""}, "--max-steps " + std::string(message::maxStepsInvalid)},
        {{"--max-steps", "+5"}, "--max-steps " + std::string(message::maxStepsInvalid)},
        {{"--max-steps", "5 "}, "--max-steps " + std::string(message::maxStepsInvalid)},
        {{"--max-steps", "99999999999999999999"},
         "--max-steps " + std::string(message::maxStepsInvalid)},
        {{"--input-device", "5=a"}, "--input-device " + std::string(message::deviceInvalid)},
        {{"--input-device", "05a"}, "--input-device " + std::string(message::deviceInvalid)},
        {{"--input-device", "05="}, "--input-device " + std::string(message::deviceInvalid)},
        {{"--output-device", "0G=a"}, "--output-device " + std::string(message::deviceInvalid)},
        {{"--output-device", "105=a"}, "--output-device " + std::string(message::deviceInvalid)},
        {{"--input-device", "0a=a", "--output-device", "0A=b"},
         "device 0A is given twice; each device takes one file"},
        {{"--output-device", "05=a", "--output-device", "05=a"},
         "device 05 is given twice; each device takes one file"},
        // the first fault is the one told
        {{"--max-steps", "x", "--input-device", "zz=a"},
         "--max-steps " + std::string(message::maxStepsInvalid)},
    };
    for (const auto& row : cases) {
        EXPECT_EQ(parseOptions(row.arguments).runOptionError, row.error) << row.arguments[1];
    }
    EXPECT_EQ(parseOptions({"--max-steps", "18446744073"}).maxSteps, 18446744073U);
    EXPECT_EQ(parseOptions({"--max-steps", "1"}).maxSteps, 1U);
    EXPECT_EQ(parseOptions({"a.obj", "--trace"}).valueMissing, "--trace");
}

} // namespace
} // namespace zendrel
