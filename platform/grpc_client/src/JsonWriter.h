#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace korvanta {
namespace json {

/// A compact JSON text written front to back. Every text is escaped and
/// repaired to valid UTF-8 (a byte that starts no valid sequence becomes
/// U+FFFD), so the result parses whatever the caller passes. Numbers keep
/// their type: 64-bit integers are written exactly, doubles in their shortest
/// round-trip form independent of the locale, and non-finite doubles as null.
/// Callers keep the nesting balanced; one writer per command, no locking.
class JsonWriter
{
public:
    JsonWriter();

    void beginObject();
    void endObject();
    void beginArray();
    void endArray();
    /// The name of the next member of the open object.
    void key(const std::string& name);

    void text(const std::string& value);
    void boolean(bool value);
    void integer(std::int64_t value);
    void unsignedInteger(std::uint64_t value);
    void number(double value);
    /// A float in its own shortest form (0.1f is written 0.1, not as the double it widens to).
    void number(float value);
    /// Members written by another writer (starting with or without a comma),
    /// spliced into the open object; the caller vouches for their form.
    void members(const std::string& memberText);

    const std::string& str() const { return out_; }

    /// `value` escaped and quoted as a JSON string.
    static std::string quoted(const std::string& value);
    /// Whether `value` may stand between two quotes as it is: every quote and
    /// control byte escaped, every backslash starting a valid escape.
    static bool isEscapedContent(const std::string& value);

private:
    void separate();

    std::string out_;
    // Per open object or array: whether nothing has been written into it yet.
    std::vector<bool> empty_;
    bool afterKey_ = false;
};

} // namespace json
} // namespace korvanta
