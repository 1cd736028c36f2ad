#pragma once

#include <logging_manager/LoggedComponent.h>

#include <boost/optional/optional.hpp>
#include <boost/property_tree/ptree.hpp>

#include <functional>
#include <map>
#include <string>
#include <vector>

namespace settings_manager {

// Checks a JSON document, read into a tree, against a schema tree that uses a
// subset of JSON Schema: "type" (string, object, array), "$ref",
// "properties", "required", "items", "minItems", "maxItems", "minLength",
// "maxLength" and "oneOf" as a list of allowed strings. Anything else is left
// to custom callbacks attached to schema locations. Validation stops at the
// first failure.
//
// The schema is borrowed and must outlive the validator. One validator serves
// one thread at a time.
class JsonValidator : public LoggedComponent
{
public:
    using ptree = boost::property_tree::ptree;
    using Callback = std::function<bool(const ptree&, std::string&)>;

    explicit JsonValidator(const ptree& schema);
    JsonValidator(const JsonValidator& other);
    JsonValidator(JsonValidator&& other);
    ~JsonValidator() override;

    bool validate(const ptree& document, std::string& error);
    // Registers a check for the schema location written as validation builds
    // it ("#/properties/a/properties/b" or a "$ref" text as written). The first
    // callback for a location stays.
    bool addCustomValidateCallback(const std::string& schemaReference, const Callback& callback);

    static bool checkForInteger(const ptree& node, std::string& error);
    static bool checkForFloat(const ptree& node, std::string& error);
    template <typename T>
    static bool checkFor(const ptree& node, std::string& error);

private:
    bool validate(const ptree& document, const ptree& schemaNode, std::string& error);
    bool validateString(const ptree& document, const ptree& schemaNode, std::string& error);
    bool validateObject(const ptree& document, const ptree& schemaNode, std::string& error);
    bool validateArray(const ptree& document, const ptree& schemaNode, std::string& error);
    bool doCustomValidation(const ptree& document, std::string& error);
    boost::optional<const ptree&> followReference(const std::string& reference) const;

    const ptree* schema_;
    std::string dataPath_;
    std::string schemaPath_;
    std::map<std::string, Callback> callbacks_;
    // (document node, schema node) pairs whose "$ref" is being followed, to
    // stop a reference cycle instead of recursing without end.
    std::vector<std::pair<const ptree*, const ptree*>> referencesInUse_;
};

} // namespace settings_manager
