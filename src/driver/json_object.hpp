// Writing JSON a member at a time: the run's document (--json) and the page's result share it.
// Every string is bytes, each byte one character; see appendJsonString.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace zendrel {

// Appends `text` to `json` as a JSON string, quotes included: `"` and `\` escaped, every byte
// below 0x20 or above 0x7E written as \u00XX.
void appendJsonString(std::string& json, std::string_view text);

// Writes the members of one object: `"name":` before each value, a comma between them; the
// closing brace when it goes out of scope.
class JsonObject {
  public:
    explicit JsonObject(std::string& json) : json_(json) { json_ += '{'; }
    JsonObject(const JsonObject&) = delete;
    JsonObject& operator=(const JsonObject&) = delete;
    JsonObject(JsonObject&&) = delete;
    JsonObject& operator=(JsonObject&&) = delete;
    ~JsonObject() { json_ += '}'; }

    // Starts the member `name`; its value is then appended to the string returned.
    std::string& key(std::string_view name) {
        if (!first_) {
            json_ += ',';
        }
        first_ = false;
        appendJsonString(json_, name);
        json_ += ':';
        return json_;
    }
    void text(std::string_view name, std::string_view value) { appendJsonString(key(name), value); }
    void number(std::string_view name, std::int64_t value) { key(name) += std::to_string(value); }

  private:
    std::string& json_;
    bool first_ = true;
};

// Appends `[item, item, ...]`, each written by `write`.
template <class Items, class Write>
void appendJsonArray(std::string& json, const Items& items, Write write) {
    json += '[';
    bool first = true;
    for (const auto& item : items) {
        if (!first) {
            json += ',';
        }
        first = false;
        write(item);
    }
    json += ']';
}

} // namespace zendrel
