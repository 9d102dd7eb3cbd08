#include "driver/program_run.hpp"

#include <algorithm>
#include <array>
#include <iterator>
#include <utility>

#include "common/failure.hpp"
#include "common/format_hex.hpp"
#include "common/limits.hpp"
#include "common/messages.hpp"
#include "common/terminal_text.hpp"
#include "machine/machine_text.hpp"
#include "objfile/object_reader.hpp"

namespace zendrel {

namespace {

// What a file of the run takes in one write: the trace and a device's output are gathered into
// blocks of this size, so that memory does not grow with the steps.
constexpr std::size_t blockSize = std::size_t{64} * 1024;

std::string hex2(std::uint8_t value) {
    return formatHex(value, 2);
}

// Where a run's output goes: a file prepared before the run (its text gathered into blocks), or
// standard output, written as it comes (each control byte shown as `?` on a terminal).
class RunSink {
  public:
    // To standard output; `lastByte` is shared by every sink there, for the end line.
    RunSink(std::ostream& out, bool terminal, int& lastByte)
        : out_(&out), terminal_(terminal), lastByte_(&lastByte) {}
    // To `file`, which the run's set commits.
    explicit RunSink(ReplacementFile& file) : file_(&file) { block_.reserve(blockSize); }

    void put(std::string_view text) {
        written_ += text.size();
        if (file_ != nullptr) {
            block_ += text;
            if (block_.size() >= blockSize) {
                file_->write(block_);
                block_.clear();
            }
            return;
        }
        if (text.empty()) {
            return;
        }
        if (terminal_) {
            const std::string shown = controls_.shown(text);
            out_->write(shown.data(), static_cast<std::streamsize>(shown.size()));
        } else {
            out_->write(text.data(), static_cast<std::streamsize>(text.size()));
        }
        *lastByte_ = static_cast<unsigned char>(text.back());
    }

    // What is still gathered or held, handed over: the file's last block, or a terminal's last
    // bytes written out.
    std::string finish() {
        if (file_ == nullptr && terminal_) {
            const std::string rest = controls_.finish();
            out_->write(rest.data(), static_cast<std::streamsize>(rest.size()));
        }
        return std::exchange(block_, std::string());
    }

    [[nodiscard]] std::uint64_t written() const { return written_; }

  private:
    ReplacementFile* file_ = nullptr;
    std::ostream* out_ = nullptr;
    bool terminal_ = false;
    int* lastByte_ = nullptr;
    TerminalControls controls_;
    std::string block_;
    std::uint64_t written_ = 0;
};

// The devices of the run, as the options give them.
class RunDevices final : public Devices {
  public:
    explicit RunDevices(RunInputs& inputs) {
        for (RunInputs::Device& device : inputs.devices) {
            kinds_[device.number] = DeviceKind::input;
            inputs_[device.number] = &device.bytes;
        }
    }

    void addOutput(std::uint8_t number, RunSink& sink) {
        kinds_[number] = DeviceKind::output;
        outputs_[number] = &sink;
    }

    [[nodiscard]] DeviceKind kindOf(std::uint8_t device) const override { return kinds_[device]; }
    [[nodiscard]] bool atEnd(std::uint8_t device) override {
        return inputs_[device] == nullptr || read_[device] >= inputs_[device]->size();
    }
    std::uint8_t read(std::uint8_t device) override {
        if (atEnd(device)) {
            return 0;
        }
        return static_cast<std::uint8_t>((*inputs_[device])[read_[device]++]);
    }
    void write(std::uint8_t device, std::uint8_t byte) override {
        if (outputs_[device] != nullptr) {
            const char c = static_cast<char>(byte);
            outputs_[device]->put(std::string_view(&c, 1));
        }
    }

  private:
    std::array<DeviceKind, 256> kinds_{};
    std::array<const std::string*, 256> inputs_{};
    std::array<std::size_t, 256> read_{};
    std::array<RunSink*, 256> outputs_{};
};

// The trace: a line for each instruction executed, into its sink; the executed addresses marked
// too, for the disassembly.
class TraceLines final : public TraceSink {
  public:
    TraceLines(RunSink& sink, const AddressNames& names, ExecutedMarks& marks)
        : sink_(sink), names_(names), marks_(marks) {}
    void record(const TraceRecord& record) override {
        line_ = formatTraceLine(record, names_);
        line_ += '\n';
        sink_.put(line_);
        marks_.mark(record.address);
    }

  private:
    RunSink& sink_;
    const AddressNames& names_;
    ExecutedMarks& marks_;
    std::string line_;
};

// Of a device instruction's bytes: whether it is RD (D8), which reads.
bool isRead(const RunOutcome& outcome) {
    return outcome.length > 0 && (outcome.bytes[0] & 0xFCU) == 0xD8U;
}

// A name as the diagnostic shows it: its trailing blanks dropped, escaped for a terminal.
std::string shownName(const SymbolName& name) {
    std::string_view text = name.view();
    while (!text.empty() && text.back() == ' ') {
        text.remove_suffix(1);
    }
    return terminalText(text);
}

std::string withDevice(const char* message, const RunOutcome& outcome) {
    return std::string(message) + hex2(outcome.device);
}

} // namespace

RunInputs readRunInputs(const Options& options, DiskInterface& disk, std::istream& keyboard,
                        RunState& state) {
    RunInputs inputs;
    for (const DeviceFile& device : options.inputDevices) {
        state.currentPass = 1;
        const std::size_t limit =
            maximumInputText - std::min(maximumInputText, inputTextRead(state));
        ReadResult read;
        if (device.file == "-") {
            std::string bytes;
            char block[4096];
            while (keyboard.read(block, sizeof block) || keyboard.gcount() > 0) {
                if (static_cast<std::size_t>(keyboard.gcount()) > limit - bytes.size()) {
                    read.status = ReadStatus::TooLarge;
                    break;
                }
                bytes.append(block, static_cast<std::size_t>(keyboard.gcount()));
            }
            if (read.status != ReadStatus::TooLarge) {
                read.status = keyboard.bad() ? ReadStatus::CouldNotRead : ReadStatus::Read;
                read.contents = std::move(bytes);
            }
        } else {
            read = disk.readBytes(device.file, limit);
        }
        if (read.status != ReadStatus::Read) {
            Failure failure =
                read.status == ReadStatus::TooLarge
                    ? Failure(message::inputTooLarge, 0,
                              "with this input device's file the input files hold "
                              "more than 256 MiB together")
                    : Failure(message::couldNotRead, 0,
                              read.reason.empty() ? "it cannot be read" : read.reason);
            failure.diagnostic.file = device.file;
            throw failure;
        }
        state.deviceBytes += read.contents.size();
        inputs.devices.push_back({device.number, std::move(read.contents)});
    }
    return inputs;
}

namespace {

// Calls `write(start, length, names)` for each loaded section that holds bytes in memory.
template <typename Write>
void eachSectionInMemory(const RunState& state, const MemoryImage& image, const Write& write) {
    const AddressNames names = AddressNames::fromTable(state.ExternalSymbolTable);
    for (std::size_t i = 0; i < state.SectionList.size() && i < image.sectionStarts.size(); ++i) {
        const ControlSection& section = *state.SectionList[i];
        const std::int64_t start = image.sectionStarts[i];
        if (start < 0 || start >= memorySize || section.length <= 0) {
            continue;
        }
        const auto length =
            static_cast<std::uint32_t>(std::min<std::int64_t>(section.length, memorySize - start));
        write(static_cast<std::uint32_t>(start), length, names);
    }
}

} // namespace

void writeSectionsDisassembled(std::ostream& out, const RunState& state, const MemoryImage& image) {
    eachSectionInMemory(state, image,
                        [&](std::uint32_t start, std::uint32_t length, const AddressNames& names) {
                            writeDisassembly(out, image, start, length, names);
                        });
}

void writeSectionsDisassembled(std::ostream& out, const RunState& state, const MemoryImage& image,
                               const ExecutedMarks& marks) {
    eachSectionInMemory(state, image,
                        [&](std::uint32_t start, std::uint32_t length, const AddressNames& names) {
                            writeDisassembly(out, image, start, length, names, marks);
                        });
}

std::string runEndLine(const RunOutcome& outcome, std::uint64_t maximumSteps) {
    std::string line = "Run ended at step " + std::to_string(outcome.step) + ", address ";
    appendHex(line, outcome.address, 6);
    if (outcome.length > 0) {
        line += " (";
        for (std::uint8_t i = 0; i < outcome.length && i < outcome.bytes.size(); ++i) {
            appendHex(line, outcome.bytes[i], 2);
        }
        line += ")";
    }
    line += ": ";
    switch (outcome.end) {
    case RunEnd::returned:
        return line + message::runReturned;
    case RunEnd::halted:
        return line + message::runHalted;
    case RunEnd::stepLimit:
        return line + message::runStepLimitBefore + std::to_string(maximumSteps) +
               message::runStepLimitAfter;
    case RunEnd::invalidInstruction:
        return line + message::runInvalidLine;
    case RunEnd::outsideMemory:
        return line + message::runOutsideLine + formatHex(outcome.faultAddress, 6);
    case RunEnd::privilegedInstruction:
        return line + message::runPrivilegedLine;
    case RunEnd::divisionByZero:
        return line + message::runDivisionLine;
    case RunEnd::floatOverflow:
        return line + message::runOverflowLine;
    case RunEnd::fixOutOfRange:
        return line + message::runFixLine;
    case RunEnd::inputAtEnd:
        return line + message::runInputAtEndLine + hex2(outcome.device);
    case RunEnd::deviceNotGiven:
        return line + message::runDeviceLine + hex2(outcome.device) + message::runNotGivenLine;
    case RunEnd::deviceMisused:
        return line +
               (isRead(outcome) ? message::runReadOfOutputLine : message::runWriteToInputLine) +
               hex2(outcome.device);
    }
    return line;
}

std::string runFailureMessage(const RunOutcome& outcome) {
    switch (outcome.end) {
    case RunEnd::returned:
    case RunEnd::halted:
        return {};
    case RunEnd::stepLimit:
        return message::runStepLimit;
    case RunEnd::invalidInstruction:
        return message::runInvalid;
    case RunEnd::outsideMemory:
        return message::runOutside;
    case RunEnd::privilegedInstruction:
        return message::runPrivileged;
    case RunEnd::divisionByZero:
        return message::runDivision;
    case RunEnd::floatOverflow:
        return message::runOverflow;
    case RunEnd::fixOutOfRange:
        return message::runFix;
    case RunEnd::inputAtEnd:
        return withDevice(message::runInputAtEnd, outcome);
    case RunEnd::deviceNotGiven:
        return withDevice(message::runNotGiven, outcome);
    case RunEnd::deviceMisused:
        return withDevice(message::runMisused, outcome);
    }
    return {};
}

std::string runLocation(std::uint32_t address, const RunState& state, const MemoryImage& image) {
    std::string text = "at " + formatHex(address, 6);
    std::size_t found = state.SectionList.size();
    for (std::size_t i = 0; i < state.SectionList.size() && i < image.sectionStarts.size(); ++i) {
        const std::int64_t start = image.sectionStarts[i];
        if (start <= address && address < start + state.SectionList[i]->length) {
            found = i;
        }
    }
    if (found == state.SectionList.size()) {
        return text + ", in no section";
    }
    const ControlSection& section = *state.SectionList[found];
    const std::int64_t start = image.sectionStarts[found];
    text += ", in section " + shownName(section.name);
    // The nearest symbol of the section at or before the address; a symbol over the section's
    // own name at the same address.
    const SymbolEntry* nearest = nullptr;
    bool nearestIsHeader = true;
    for (const SymbolEntry& entry : state.ExternalSymbolTable.entries()) {
        const SymbolOrigin origin = state.ExternalSymbolTable.originOf(entry);
        if (origin.fromRecord() && origin.section != found) {
            continue;
        }
        if (entry.value < start || entry.value > static_cast<std::int64_t>(address)) {
            continue;
        }
        if (nearest == nullptr || entry.value > nearest->value ||
            (entry.value == nearest->value && nearestIsHeader && !origin.header)) {
            nearest = &entry;
            nearestIsHeader = origin.header;
        }
    }
    const auto after = [](std::int64_t offset, const std::string& what) {
        if (offset == 0) {
            return "at " + what;
        }
        return std::to_string(offset) + (offset == 1 ? " byte after " : " bytes after ") + what;
    };
    if (nearest == nullptr || nearestIsHeader) {
        return text + ", " + after(static_cast<std::int64_t>(address) - start, "its start");
    }
    return text + ", " +
           after(static_cast<std::int64_t>(address) - nearest->value, shownName(nearest->name));
}

ProgramRun runProgram(const Options& options, const RunState& state, const MemoryImage& image,
                      RunInputs& inputs, DiskInterface& disk, const RunStreams& streams,
                      std::vector<PendingOutput>& alsoCommitted) {
    // The files first: one that cannot be made fails the run before it starts.
    std::vector<std::unique_ptr<RunSink>> sinks;
    std::vector<std::pair<RunSink*, std::size_t>> fileSinks; // and its place in alsoCommitted
    int lastByte = '\n';
    const auto sinkFor = [&](const std::string& file) -> RunSink& {
        if (file == "-") {
            sinks.push_back(std::make_unique<RunSink>(streams.standardOutput,
                                                      streams.outputIsTerminal, lastByte));
        } else {
            alsoCommitted.push_back({file, prepareOutputFile(disk, file), {}});
            sinks.push_back(std::make_unique<RunSink>(*alsoCommitted.back().file));
            fileSinks.emplace_back(sinks.back().get(), alsoCommitted.size() - 1);
        }
        return *sinks.back();
    };
    RunDevices devices(inputs);
    std::vector<std::pair<const DeviceFile*, RunSink*>> outputs;
    for (const DeviceFile& device : options.outputDevices) {
        RunSink& sink = sinkFor(device.file);
        devices.addOutput(device.number, sink);
        outputs.emplace_back(&device, &sink);
    }
    RunSink* trace = options.traceFile ? &sinkFor(*options.traceFile) : nullptr;

    const AddressNames names = AddressNames::fromTable(state.ExternalSymbolTable);
    auto machine = std::make_unique<Machine>(
        image, static_cast<std::uint32_t>(state.executionAddress) & wordMask);
    // The executed addresses, for the disassembly (a bit an address of memory).
    const auto marks = std::make_unique<ExecutedMarks>();
    streams.console << std::flush;
    ProgramRun ran;
    if (trace != nullptr) {
        const std::string heading = traceHeading();
        if (!heading.empty()) {
            trace->put(heading + "\n");
        }
        TraceLines lines(*trace, names, *marks);
        ran.outcome = runTraced(*machine, devices, options.maxSteps, lines);
    } else if (options.disassemble) {
        ran.outcome = runMarking(*machine, devices, options.maxSteps, *marks);
    } else {
        ran.outcome = run(*machine, devices, options.maxSteps);
    }
    // What each file still gathers is its last write, made as the set is committed.
    for (const auto& [sink, at] : fileSinks) {
        alsoCommitted[at].writeText = [rest = sink->finish()](ReplacementFile& out) {
            if (!rest.empty()) {
                out.write(rest);
            }
        };
    }
    for (std::unique_ptr<RunSink>& sink : sinks) {
        static_cast<void>(sink->finish()); // a terminal's held bytes; a file's rest is taken
    }
    for (const auto& [device, sink] : outputs) {
        ran.outputs.push_back({device->number, device->file, sink->written()});
    }
    // What follows on a line of its own, after whatever the program wrote to standard output.
    if (lastByte != '\n') {
        streams.standardOutput << '\n';
    }
    streams.standardOutput << std::flush;
    if (options.disassemble) {
        writeSectionsDisassembled(streams.console, state, image, *marks);
    }
    streams.console << runEndLine(ran.outcome, options.maxSteps) << '\n'
                    << formatRegisters(ran.outcome.registers) << '\n';
    return ran;
}

} // namespace zendrel
