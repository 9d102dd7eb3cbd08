#include "driver/response_files.hpp"

#include "common/limits.hpp"

namespace zendrel {

namespace {

bool isSeparator(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

Diagnostic failure(std::string message) {
    Diagnostic made;
    made.message = std::move(message);
    return made;
}

class Expander {
  public:
    explicit Expander(DiskInterface& disk) : disk_(disk) {}

    // Appends `arguments` to `out`, each response file among them expanded; false, the failure
    // noted, at the first that cannot be.
    bool expand(const std::vector<std::string>& arguments, std::vector<std::string>& out) {
        for (const std::string& argument : arguments) {
            if (argument.size() < 2 || argument[0] != '@') {
                if (out.size() >= responseArgumentLimit) {
                    failure_ = failure("the response files give more than " +
                                       std::to_string(responseArgumentLimit) + " arguments");
                    return false;
                }
                out.push_back(argument);
                continue;
            }
            if (!expandFile(argument.substr(1), out)) {
                return false;
            }
        }
        return true;
    }

    std::optional<Diagnostic> takeFailure() { return std::move(failure_); }

  private:
    bool expandFile(const std::string& name, std::vector<std::string>& out) {
        const FileIdentity identity = disk_.identityOf(name);
        for (std::size_t i = 0; i < open_.size(); ++i) {
            if (isSameIdentity(open_[i].second, identity)) {
                std::string chain;
                for (std::size_t j = i; j < open_.size(); ++j) {
                    chain += quotedArgument(open_[j].first) + " -> ";
                }
                failure_ = failure("the response file " + quotedArgument(name) +
                                   " names itself: " + chain + quotedArgument(name));
                return false;
            }
        }
        if (++filesRead_ > responseFileLimit) {
            failure_ = failure("more than " + std::to_string(responseFileLimit) +
                               " response files to read: the last " + quotedArgument(name));
            return false;
        }
        const ReadResult read = disk_.readFile(name, maximumInputText);
        if (read.status != ReadStatus::Read) {
            std::string why =
                read.status == ReadStatus::TooLarge ? "it is larger than 256 MiB" : read.reason;
            failure_ = failure("could not read the response file " + quotedArgument(name) +
                               (why.empty() ? std::string() : ": " + why));
            return false;
        }
        open_.emplace_back(name, identity);
        // One more than may still come, so that a file with too many is refused, not cut.
        const bool expanded =
            expand(splitResponseText(read.contents, responseArgumentLimit - out.size() + 1), out);
        open_.pop_back();
        return expanded;
    }

    DiskInterface& disk_;
    // The response files being read, outermost first: a file among them named again is a loop.
    std::vector<std::pair<std::string, FileIdentity>> open_;
    std::size_t filesRead_ = 0;
    std::optional<Diagnostic> failure_;
};

} // namespace

std::vector<std::string> splitResponseText(std::string_view text, std::size_t limit) {
    std::vector<std::string> arguments;
    std::size_t at = 0;
    while (arguments.size() < limit) {
        while (at < text.size() && isSeparator(text[at])) {
            ++at;
        }
        if (at == text.size()) {
            return arguments;
        }
        std::string argument;
        char quote = '\0';
        for (; at < text.size() && (quote != '\0' || !isSeparator(text[at])); ++at) {
            const char c = text[at];
            if (c == '\\' && at + 1 < text.size()) {
                argument.push_back(text[++at]);
            } else if (c == '\\') {
                // a backslash that ends the text stands for nothing
            } else if (quote != '\0') {
                if (c == quote) {
                    quote = '\0';
                } else {
                    argument.push_back(c);
                }
            } else if (c == '\'' || c == '"') {
                quote = c;
            } else {
                argument.push_back(c);
            }
        }
        arguments.push_back(std::move(argument));
    }
    return arguments;
}

ExpandedArguments expandResponseFiles(const std::vector<std::string>& arguments,
                                      DiskInterface& disk) {
    ExpandedArguments result;
    Expander expander(disk);
    expander.expand(arguments, result.arguments);
    result.failure = expander.takeFailure();
    return result;
}

} // namespace zendrel
