#pragma once

#include <array>
#include <string>

namespace tavrix_pipeline {

using UuidBytes = std::array<char, 16>;

// The 16 bytes of a UUID text in the order its hexadecimal digits are written.
// Strict: 32 digits of either case with a dash after the 8th, 12th, 16th and
// 20th digit and nothing else (no braces, no spaces); any other text throws
// std::invalid_argument naming the text.
UuidBytes uuidBytesFromText(const std::string& text);

} // namespace tavrix_pipeline
