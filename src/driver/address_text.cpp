#include "driver/address_text.hpp"

#include <string>

#include "common/format_hex.hpp"
#include "common/hex_field.hpp"
#include "common/hex_number.hpp"
#include "common/messages.hpp"

namespace zendrel {

namespace {

bool isBlank(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

} // namespace

std::optional<Diagnostic> checkAddressText(std::string_view text, AddressSource source) {
    std::size_t at = 0;
    while (at < text.size() && isBlank(text[at])) {
        ++at;
    }
    if (at < text.size() && (text[at] == '+' || text[at] == '-')) {
        ++at;
    }
    if (at + 1 < text.size() && text[at] == '0' && (text[at + 1] == 'x' || text[at + 1] == 'X') &&
        at + 2 < text.size() && hexDigitValue(text[at + 2]) >= 0) {
        at += 2;
    }
    const std::size_t digits = at;
    while (at < text.size() && hexDigitValue(text[at]) >= 0) {
        ++at;
    }
    const bool anyDigit = at > digits;
    if (anyDigit && at < text.size() && (text[at] == 'h' || text[at] == 'H')) {
        ++at;
    }
    const std::size_t stop = at;
    while (at < text.size() && isBlank(text[at])) {
        ++at;
    }
    if (anyDigit && at == text.size()) {
        return std::nullopt;
    }
    Diagnostic warning;
    warning.severity = Severity::Warning;
    std::string quoted(1, '\'');
    quoted.append(argumentWindow(text)).push_back('\'');
    const std::optional<std::int32_t> value = parseHexNumber(text);
    const char* const given =
        source == AddressSource::Option ? " given by -a" : " typed at the prompt";
    if (!value) {
        warning.message =
            message::addressNotHex + quoted + given +
            (source == AddressSource::Option ? " holds no hex digit, and is not used"
                                             : " holds no hex digit: the address is 0");
    } else {
        warning.message = message::addressNotHex + quoted + given + " is read up to its column " +
                          std::to_string(stop + 1) + ", which is no hex digit: the address is " +
                          formatHex(static_cast<std::uint32_t>(*value), 4);
    }
    return warning;
}

} // namespace zendrel
