#include "objfile/name_suggestion.hpp"

#include <algorithm>
#include <array>
#include <span>
#include <string>

namespace zendrel {

namespace {

char upper(char c) {
    return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

std::string withoutBlanks(std::string_view name) {
    std::string kept;
    for (const char c : name) {
        if (c != ' ') {
            kept += c;
        }
    }
    return kept;
}

// The edits (optimal string alignment: change, add, drop, swap of neighbours) between two names
// of at most SymbolName::capacity characters, or `limit + 1` when there are more than `limit`.
std::size_t editsBetween(std::string_view a, std::string_view b, std::size_t limit) {
    const std::size_t longer = std::max(a.size(), b.size());
    const std::size_t shorter = std::min(a.size(), b.size());
    // Each edit changes the length by at most one, so the difference in length is a lower bound on
    // the edits.
    if (longer - shorter > limit) {
        return limit + 1;
    }
    constexpr std::size_t width = SymbolName::capacity + 1;
    std::array<std::array<std::size_t, width>, width> d{};
    for (std::size_t i = 0; i <= a.size(); ++i) {
        d[i][0] = i;
    }
    for (std::size_t j = 0; j <= b.size(); ++j) {
        d[0][j] = j;
    }
    for (std::size_t i = 1; i <= a.size(); ++i) {
        for (std::size_t j = 1; j <= b.size(); ++j) {
            const std::size_t change = a[i - 1] == b[j - 1] ? 0 : 1;
            d[i][j] = std::min({d[i - 1][j] + 1, d[i][j - 1] + 1, d[i - 1][j - 1] + change});
            // For "CUONT" and "COUNT" at i = j = 3, the swap gives d[1][1] + 1 = 1, where two
            // changes would cost 2.
            if (i > 1 && j > 1 && a[i - 1] == b[j - 2] && a[i - 2] == b[j - 1]) {
                d[i][j] = std::min(d[i][j], d[i - 2][j - 2] + 1);
            }
        }
    }
    return std::min(d[a.size()][b.size()], limit + 1);
}

// How far `candidate` is from `name`: 0 for case alone, 1 for blanks alone, 1 + edits for one or
// two edits; `none` when it is not close.
constexpr std::size_t none = 100;

// The characters of a name, in either case, and the blank: a candidate with more than two
// characters outside them is more than two edits away (each edit brings in at most one), which
// is found without the full count.
struct CharacterSet {
    explicit CharacterSet(std::string_view name) {
        in[static_cast<unsigned char>(' ')] = true;
        for (const char c : name) {
            in[static_cast<unsigned char>(c)] = true;
            in[static_cast<unsigned char>(upper(c))] = true;
            if (c >= 'A' && c <= 'Z') {
                in[static_cast<unsigned char>(c - 'A' + 'a')] = true;
            }
        }
    }
    [[nodiscard]] bool surelyFar(std::string_view candidate) const {
        std::size_t outside = 0;
        for (const char c : candidate) {
            outside += in[static_cast<unsigned char>(c)] ? 0 : 1;
        }
        return outside > 2;
    }
    std::array<bool, 256> in{};
};

std::size_t distance(std::string_view name, std::string_view candidate,
                     const std::string& nameBare) {
    if (name.size() == candidate.size() &&
        std::equal(name.begin(), name.end(), candidate.begin(),
                   [](char x, char y) { return upper(x) == upper(y); })) {
        return 0;
    }
    // Tested before the edits, by which " TABLE" for "TABLE " would take a drop and an add and
    // score 3 instead of 1.
    if (withoutBlanks(candidate) == nameBare) {
        return 1;
    }
    const std::size_t edits = editsBetween(name, candidate, 2);
    // With "A     " the bare name has one character, so even one edit, to "AB    ", is too many.
    return edits <= 2 && edits < nameBare.size() ? 1 + edits : none;
}

} // namespace

CloseName closestNameAmong(std::size_t count,
                           const std::function<std::string_view(std::size_t)>& nameAt,
                           std::string_view name) {
    CloseName best{count, none};
    if (name.size() > SymbolName::capacity) {
        return best;
    }
    const std::string bare = withoutBlanks(name);
    const CharacterSet characters(name);
    const std::size_t scanned = std::min(count, suggestionScanLimit);
    for (std::size_t i = 0; i < scanned && best.distance > 0; ++i) {
        const std::string_view candidate = nameAt(i);
        if (candidate == name || characters.surelyFar(candidate)) {
            continue;
        }
        const std::size_t d = distance(name, candidate, bare);
        if (d < best.distance) {
            best = {i, d};
        }
    }
    return best;
}

const SymbolEntry* closestName(const SymbolTable& table, std::string_view name) {
    const std::span<const SymbolEntry> entries = table.entries();
    const CloseName close = closestNameAmong(
        entries.size(), [&](std::size_t i) { return entries[i].name.view(); }, name);
    return close.position < entries.size() ? &entries[close.position] : nullptr;
}

} // namespace zendrel
