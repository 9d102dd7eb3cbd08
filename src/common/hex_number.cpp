/*
 * Converts typed text to a 32-bit number. The string and the stream form each skip white space,
 * then offer characters to a HexScanner until it refuses one, and take its result. The scanner
 * keeps all the state of a number, so each conversion starts with a fresh one.
 */
#include "common/hex_number.hpp"

#include <string>

#include "common/hex_field.hpp"

namespace zendrel {

namespace {

// Takes an int so that what peek returns can be passed as it is; the fixed list does not depend on
// the locale.
bool isSpace(int c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

// Feeds characters one at a time, and says whether each still belongs to the number: the
// state machine that both the string and the stream form of the conversion share.
class HexScanner {
  public:
    bool accept(char c) {
        switch (stage_) {
        case Stage::Sign:
            stage_ = Stage::Prefix;
            if (c == '+' || c == '-') {
                negative_ = c == '-';
                return true;
            }
            // Without a sign the same character is judged again as a possible prefix.
            return accept(c);
        case Stage::Prefix:
            if (c == '0') {
                stage_ = Stage::PrefixX;
                // This 0 already counts as a digit, so "0xg" gives 0 and leaves the g.
                return takeDigit(0);
            }
            stage_ = Stage::Digits;
            return accept(c);
        case Stage::PrefixX:
            stage_ = Stage::Digits;
            if (c == 'x' || c == 'X') {
                return true; // "0x" alone reads as the number 0
            }
            return accept(c);
        case Stage::Digits:
            if (const int digit = hexDigitValue(c); digit >= 0) {
                return takeDigit(digit);
            }
            return false;
        }
        return false;
    }

    [[nodiscard]] std::optional<std::int32_t> result() const {
        if (!anyDigit_) {
            return std::nullopt;
        }
        if (overflow_) {
            // The sign is ignored here: -123456789 gives FFFFFFFF too, which is -1.
            return static_cast<std::int32_t>(0xFFFFFFFFU);
        }
        const auto magnitude = static_cast<std::uint32_t>(value_);
        // Unsigned subtraction wraps, so -10 has magnitude 16 and becomes FFFFFFF0, which is -16.
        return static_cast<std::int32_t>(negative_ ? 0U - magnitude : magnitude);
    }

  private:
    enum class Stage { Sign, Prefix, PrefixX, Digits };

    bool takeDigit(int digit) {
        anyDigit_ = true;
        value_ = value_ * 16 + static_cast<std::uint64_t>(digit);
        // Capping after each digit keeps the next multiplication within 64 bits however long the
        // number is. The flag is needed because ffffffff itself fits and can still be negated, to
        // 1.
        if (value_ > 0xFFFFFFFFU) {
            overflow_ = true;
            value_ = 0xFFFFFFFFU;
        }
        return true;
    }

    Stage stage_ = Stage::Sign;
    bool negative_ = false;
    bool anyDigit_ = false;
    bool overflow_ = false;
    std::uint64_t value_ = 0;
};

} // namespace

std::optional<std::int32_t> parseHexNumber(std::string_view text) {
    std::size_t i = 0;
    while (i < text.size() && isSpace(static_cast<unsigned char>(text[i]))) {
        ++i;
    }
    HexScanner scanner;
    while (i < text.size() && scanner.accept(text[i])) {
        ++i;
    }
    return scanner.result();
}

std::optional<std::int32_t> readHexNumber(std::istream& in) {
    int c = in.peek();
    while (c != std::char_traits<char>::eof() && isSpace(c)) {
        in.get();
        c = in.peek();
    }
    HexScanner scanner;
    // A character is taken from the stream only after the scanner accepts it, so the one that ends
    // the number stays unread.
    while (c != std::char_traits<char>::eof() && scanner.accept(static_cast<char>(c))) {
        in.get();
        c = in.peek();
    }
    return scanner.result();
}

} // namespace zendrel
