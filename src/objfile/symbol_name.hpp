// Names of sections and symbols, and the name-value pairs the loader keeps of them. A name is
// held in place in eight bytes, so that the symbol table's 100,000 entries of a large program are
// small and compare in one step.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <ostream>
#include <string>
#include <string_view>

namespace zendrel {

// A name of at most seven characters, held in eight bytes: the characters, then NULs to the end.
// Names taken from records are the six characters of their field, trailing blanks included.
class SymbolName {
  public:
    static constexpr std::size_t capacity = 7;

    SymbolName() = default;
    // The characters of `text` up to its first NUL, at most seven of them.
    SymbolName(std::string_view text) { // NOLINT(google-explicit-constructor): names are text
        for (std::size_t i = 0; i < text.size() && i < capacity && text[i] != '\0'; ++i) {
            bytes_[i] = text[i];
        }
    }
    SymbolName(const char* text) // NOLINT(google-explicit-constructor)
        : SymbolName(std::string_view(text)) {}
    SymbolName(const std::string& text) // NOLINT(google-explicit-constructor)
        : SymbolName(std::string_view(text)) {}

    [[nodiscard]] std::size_t size() const {
        return static_cast<std::size_t>(std::find(bytes_.begin(), bytes_.end(), '\0') -
                                        bytes_.begin());
    }
    [[nodiscard]] std::string_view view() const { return {bytes_.data(), size()}; }
    operator std::string_view() const { return view(); } // NOLINT(google-explicit-constructor)
    // The eight bytes as one number: equal names give equal words, and only they do.
    [[nodiscard]] std::uint64_t word() const {
        std::uint64_t word = 0;
        std::memcpy(&word, bytes_.data(), sizeof word);
        return word;
    }

    friend bool operator==(const SymbolName& a, const SymbolName& b) {
        return a.word() == b.word();
    }
    friend bool operator==(const SymbolName& a, std::string_view b) { return a.view() == b; }
    friend bool operator==(const SymbolName& a, const char* b) { return a.view() == b; }
    // A name joins text as its characters do, as in a message that ends in a name.
    friend std::string operator+(std::string_view text, const SymbolName& name) {
        std::string joined(text);
        return joined.append(name.view());
    }
    friend std::string operator+(const SymbolName& name, std::string_view text) {
        std::string joined(name.view());
        return joined.append(text);
    }
    friend std::ostream& operator<<(std::ostream& out, const SymbolName& name) {
        return out << name.view();
    }

  private:
    std::array<char, capacity + 1> bytes_{};
};

// A name with a value: an absolute address in the external symbol table, a reference number in a
// section's reference list.
struct SymbolEntry {
    SymbolName name;
    std::int32_t value = 0;
};

} // namespace zendrel
