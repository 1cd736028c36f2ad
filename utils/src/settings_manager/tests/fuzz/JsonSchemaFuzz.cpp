// The JSON schema validator on an outside schema and document: the input up
// to its first NUL byte is the schema, the rest the document (without a NUL
// byte the whole input is both).

#include "FuzzQuietLogging.h"
#include "FuzzSupport.h"

#include <settings_manager/JsonValidator.h>
#include <settings_manager/SettingsNestingCheck.h>

#include <boost/property_tree/json_parser.hpp>

#include <sstream>

namespace {

bool readJson(const std::string& text, boost::property_tree::ptree& tree)
{
    if (korvanta::utils::findExcessiveNesting(text, korvanta::utils::SettingsTextFormat::Json) !=
        0) {
        return false;
    }
    std::istringstream in(text);
    try {
        boost::property_tree::read_json(in, tree);
    } catch (const boost::property_tree::json_parser_error&) {
        return false;
    }
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static const bool quiet = korvanta::fuzz::quietLogging();
    (void)quiet;
    const auto [schemaText, documentText] = korvanta::fuzz::twoTexts(data, size);
    boost::property_tree::ptree schema;
    boost::property_tree::ptree document;
    if (!readJson(schemaText, schema) || !readJson(documentText, document)) {
        return 0;
    }
    settings_manager::JsonValidator validator(schema);
    validator.addCustomValidateCallback("#/properties/n",
                                        &settings_manager::JsonValidator::checkForInteger);
    std::string error;
    try {
        validator.validate(document, error);
    } catch (const boost::property_tree::ptree_error&) {
        // A schema value of the wrong type ("minItems": "x") is the tree's data error.
    }
    return 0;
}
