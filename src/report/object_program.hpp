// The linked program written back as object programs that other tools load:
//  - the absolute object program: the loaded memory as one section (its header's start column the
//    load address), text records of the bytes text records stored, and an end record; no
//    modification record, since every address in it is final;
//  - the relocatable program: one section at address 0 holding every linked section back to back,
//    a define record entry for every symbol, and modification records against the section itself
//    for exactly the fields whose value moves with the load address.
// Addresses in text, modification and end records count from the section's start, as every
// section's do, so that loading the absolute program at its own address, or the relocatable one
// at any address, gives the memory the link gave.
#pragma once

#include <optional>
#include <string>

#include "link/applied_records.hpp"
#include "link/memory_image.hpp"
#include "objfile/run_state.hpp"

namespace zendrel {

struct ProgramForm {
    // The header's name: 1 to 6 characters, blanks added; none: the first section's name (six
    // blanks for a run that loaded no section).
    std::optional<std::string> name;
    bool crlf = false; // lines end in CR LF instead of LF
};

// The absolute object program of the linked run `state`, whose memory is `image`. Raises
// "Program name is not 1 to 6 characters" and "First executable instruction beyond the object
// program" (an execution address that no end record of it can give).
std::string buildObjectProgram(const RunState& state, const MemoryImage& image,
                               const ProgramForm& form);

// The relocatable program of the linked run `state`, `applied` the records its pass 2 applied.
// Besides the failures above, raises for the first record of a field that no modification record
// can relocate exactly, placed on its line: "Relocated Field Reaches Past Its Section", "Relocated
// Field Carries From A Reserved Byte" (a byte no text record stored, at a higher address, so less
// significant, than one a text record stored), "Relocated Fields Overlap"; and "Symbol Beyond A
// Define Record's Reach" and "Program Name Is A Symbol Of The Program" for a symbol that no define
// record can give.
std::string buildRelocatableProgram(const RunState& state, const MemoryImage& image,
                                    const AppliedRecords& applied, const ProgramForm& form);

} // namespace zendrel
