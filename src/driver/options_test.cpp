#include "driver/options.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace zendrel {
namespace {

TEST(ParseOptions, ArgumentListsToOptions) {
    using Arguments = std::vector<std::string>;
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
        std::string shown;
        for (const std::string& argument : c.arguments) {
            shown += "[" + argument + "]";
        }
        const Options options = parseOptions(c.arguments);
        EXPECT_EQ(options.inputFiles, c.files) << shown;
        EXPECT_EQ(options.addressGiven, c.addressGiven) << shown;
        EXPECT_EQ(options.startAddress, c.startAddress) << shown;
        EXPECT_FALSE(options.listRelocations) << shown;
    }
}

TEST(ParseOptions, RelocationsIsTheWholeArgumentAnywhereButAsAnAddress) {
    Options options = parseOptions({"a.obj", "--relocations", "-a", "10", "--relocations"});
    EXPECT_TRUE(options.listRelocations);
    EXPECT_EQ(options.inputFiles, std::vector<std::string>{"a.obj"});
    EXPECT_EQ(options.startAddress, 0x10);

    options = parseOptions({"-a", "--relocations"}); // a value is never an option
    EXPECT_FALSE(options.listRelocations);
    EXPECT_TRUE(options.addressGiven);

    options = parseOptions({"--relocation", "-relocations", "--RELOCATIONS"});
    EXPECT_FALSE(options.listRelocations);
    EXPECT_EQ(options.inputFiles.size(), 3U);
}

} // namespace
} // namespace zendrel
