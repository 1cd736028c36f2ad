/*
 * Builds the exception text once, prefix first and null read as empty, so that what() can return a
 * pointer to it.
 */
#include "core/OptionsParser.h"

namespace korvanta {
namespace modules {

OptionsParser::InvalidInputError::InvalidInputError(const char* text)
    : message_(std::string("Invalid input : ") + (text != nullptr ? text : ""))
{
}

OptionsParser::InvalidInputError::~InvalidInputError() = default;

const char* OptionsParser::InvalidInputError::what() const noexcept { return message_.c_str(); }

} // namespace modules
} // namespace korvanta
