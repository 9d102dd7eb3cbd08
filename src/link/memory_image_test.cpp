/*
 * Checks buildMemoryImage on sections read from object text, mostly by probing addresses on both
 * sides of a boundary. Loaded runs pass 1 over the text, and the test then builds an image from
 * its section list, from the same start or, for the refusals, another. No text here has
 * modification records, so the bytes expected are those of the text records.
 */
#include "link/memory_image.hpp"

#include <gtest/gtest.h>

#include <string>

#include "objfile/object_reader.hpp"
#include "test_helpers.hpp"

namespace zendrel {
namespace {

using testing::failureOf;

// The sections that pass 1 builds from `text`, started at `start`.
struct Loaded {
    Loaded(const std::string& text, std::int32_t start) {
        state.startAddress = state.nextSectionAddress = start;
        loadObjectText(state, text);
    }
    RunState state;
};

TEST(MemoryImage, PacksSectionsBackToBackFromTheStartAddress) {
    Loaded loaded("HONE   000000000014\nT0000000111\nT0000130122\n" // no end record
                  "HZERO  000000000000\nE\nHTWO   00000000000A\nT0000000133\nT0000200144\nE\n",
                  0x4005);
    const auto image = buildMemoryImage(loaded.state.SectionList, 0x4005);
    // The sum is 0x4023: ONE fills 4005-4018 and TWO fills 4019-4022.
    EXPECT_EQ(image->endAddress, 0x4005 + 0x14 + 0xA);
    EXPECT_EQ(image->stateAt(0x4004), ByteState::Outside);
    EXPECT_EQ(image->byteAt(0x4005), 0x11);
    EXPECT_EQ(image->stateAt(0x4005), ByteState::Loaded);
    EXPECT_EQ(image->stateAt(0x4006), ByteState::Reserved);
    EXPECT_EQ(image->byteAt(0x4018), 0x22);
    EXPECT_EQ(image->byteAt(0x4019), 0x33); // TWO follows ONE directly; ZERO takes no address
    EXPECT_EQ(image->stateAt(0x4022), ByteState::Reserved);
    // Bytes a section holds past its length are not copied.
    EXPECT_EQ(image->stateAt(0x4023), ByteState::Outside);
    // TWO's record at position 20 would land here (4019 + 20) if the copy went past its length.
    EXPECT_EQ(image->stateAt(0x4039), ByteState::Outside);
    EXPECT_EQ(image->byteAt(0x4039), 0);
    EXPECT_EQ(image->stateAt(-1), ByteState::Outside);
    EXPECT_EQ(image->stateAt(0x100000), ByteState::Outside);
}

TEST(MemoryImage, WithoutSectionsEverythingIsOutside) {
    RunState state;
    const auto image = buildMemoryImage(state.SectionList, 0x300);
    // With no section to add its length, the end stays at the start address.
    EXPECT_EQ(image->endAddress, 0x300);
    EXPECT_EQ(image->stateAt(0x300), ByteState::Outside);
    EXPECT_EQ(image->bytes.size(), static_cast<std::size_t>(memorySize));
}

TEST(MemoryImage, FillsMemoryToItsLastAddress) {
    // FFFF0 + 10 is exactly memorySize, which the bound still accepts; position F is address
    // FFFFF.
    Loaded loaded("HTOP   000000000010\nT00000F01EE\n", 0xFFFF0);
    const auto image = buildMemoryImage(loaded.state.SectionList, 0xFFFF0);
    EXPECT_EQ(image->endAddress, 0x100000);
    EXPECT_EQ(image->byteAt(0xFFFFF), 0xEE);
    EXPECT_EQ(image->stateAt(0xFFFFF), ByteState::Loaded);
}

// Lists that pass 1 would have refused: the copy must fail, not leave the image.
TEST(MemoryImage, RefusesSectionsThatWouldLeaveTheImage) {
    Loaded loaded("HPROG  000000000800\nT0007FF0177\nE\n", 0);
    // The first start puts the end one past memorySize. The negative ones would end at 7FC and 0,
    // inside the image, so only the test for a negative start catches them.
    for (const std::int32_t start :
         {static_cast<std::int32_t>(memorySize - 0x7FF), std::int32_t{-4}, std::int32_t{-0x800}}) {
        EXPECT_EQ(failureOf([&] { (void)buildMemoryImage(loaded.state.SectionList, start); }),
                  "Control Section Exceeds Memory PROG  ")
            << start;
    }
    EXPECT_NO_THROW((void)buildMemoryImage(loaded.state.SectionList,
                                           static_cast<std::int32_t>(memorySize - 0x800)));
}

} // namespace
} // namespace zendrel
