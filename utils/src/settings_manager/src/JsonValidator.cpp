/*
 * Checks a property tree against a schema held in a second property tree and stops at the first
 * failure. The two-argument validate resets the state of a run, then the three-argument one
 * follows "$ref", picks a checker by "type" and ends with the custom callback; the object and
 * array checkers call it again for what they contain. dataPath_ and schemaPath_ follow that
 * descent: the first names the place in messages, the second also selects the callback. Callbacks
 * have to be added before the run that needs them. A run changes these members, so one object
 * cannot serve two runs at once.
 */
#include "settings_manager/JsonValidator.h"

#include "settings_manager/PtreeAsVector.h"

#include <boost/lexical_cast.hpp>

#include <algorithm>
#include <cstdint>
#include <utility>

namespace settings_manager {

namespace pt = boost::property_tree;

namespace {

// A dot inside a key separates levels here: "a.b" looks up child b of child a, not a child called
// "a.b".
pt::ptree::path_type dotted(const std::string& path) { return pt::ptree::path_type(path, '.'); }

// Bounds are compared after sign extension to 64 bits, as stored schemas expect.
std::uint64_t widened(int bound)
{
    // A negative bound turns into a huge one: -1 becomes 18446744073709551615, so as minLength it
    // refuses every string and as maxLength it refuses none.
    return static_cast<std::uint64_t>(static_cast<std::int64_t>(bound));
}

} // namespace

// Only the address of the schema is kept, so the caller's tree must outlive this object and its
// copies, and must stay unchanged while a validation runs.
JsonValidator::JsonValidator(const ptree& schema)
    : LoggedComponent("JsonValidator"), schema_(&schema)
{
}

// The copy shares the schema tree. referencesInUse_ is left out because it has meaning only during
// a run, and each run starts by clearing it.
JsonValidator::JsonValidator(const JsonValidator& other)
    : LoggedComponent(other)
    , schema_(other.schema_)
    , dataPath_(other.dataPath_)
    , schemaPath_(other.schemaPath_)
    , callbacks_(other.callbacks_)
{
}

JsonValidator::JsonValidator(JsonValidator&& other)
    : LoggedComponent(other)
    , schema_(other.schema_)
    , dataPath_(std::move(other.dataPath_))
    , schemaPath_(std::move(other.schemaPath_))
    , callbacks_(std::move(other.callbacks_))
{
}

JsonValidator::~JsonValidator() = default;

bool JsonValidator::validate(const ptree& document, std::string& error)
{
    // A failed run returns early and leaves dataPath_ at the failing node, and an exception can
    // leave any of this state half unwound, so all of it is reset here. The schema path starts as
    // "#", the same spelling that references and callback keys use for the root.
    error.clear();
    dataPath_.clear();
    schemaPath_ = "#";
    referencesInUse_.clear();
    return validate(document, *schema_, error);
}

bool JsonValidator::validate(const ptree& document, const ptree& schemaNode, std::string& error)
{
    if (!dataPath_.empty()) {
        getLogger().debug("Checking \"" + dataPath_ + "\"");
    }
    if (!schemaPath_.empty()) {
        getLogger().debug("Validating against schema at \"" + schemaPath_ + "\"");
    }

    // A node with "$ref" is replaced by its target: other keys beside it, "type" included, are not
    // looked at. The callback that runs is the one registered under the target's text, not under
    // the path of the referring node.
    const auto reference = schemaNode.find("$ref");
    if (reference != schemaNode.not_found()) {
        const std::string& target = reference->second.data();
        getLogger().debug("Following $ref to \"" + target + "\"");
        const auto referenced = followReference(target);
        if (!referenced) {
            // The pair compares addresses, which works because followReference returns a node
            // inside the schema, not a copy. If #/a refers to #/b and #/b back to #/a, the third
            // step meets (document, #/a) again and fails. A schema that refers to itself for child
            // nodes is still fine, since each child has another address.
            return false;
        }
        // Following a reference never descends into the document, so meeting
        // the same pair again means the references go round in a circle.
        const std::pair<const ptree*, const ptree*> use(&document, &*referenced);
        if (std::find(referencesInUse_.begin(), referencesInUse_.end(), use) !=
            referencesInUse_.end()) {
            error =
                "Schema at \"" + schemaPath_ + "\" has a \"$ref\" cycle through \"" + target + "\"";
            getLogger().error(error);
            return false;
        }
        const std::string savedSchemaPath = schemaPath_;
        schemaPath_ = target;
        referencesInUse_.push_back(use);
        const bool valid = validate(document, *referenced, error);
        referencesInUse_.pop_back();
        schemaPath_ = savedSchemaPath;
        return valid;
    }

    const auto type = schemaNode.find("type");
    if (type == schemaNode.not_found()) {
        error = "Schema at \"" + schemaPath_ + "\" is missing \"type\" key";
        getLogger().error(error);
        return false;
    }
    // Numbers have no type of their own here; "integer", for example, is refused. A number is
    // described as "string", and a custom callback can test its text with checkForInteger or
    // checkForFloat.
    const std::string& typeName = type->second.data();
    bool valid = false;
    if (typeName == "string") {
        valid = validateString(document, schemaNode, error);
    } else if (typeName == "object") {
        valid = validateObject(document, schemaNode, error);
    } else if (typeName == "array") {
        valid = validateArray(document, schemaNode, error);
    } else {
        error = "Schema at \"" + schemaPath_ + "\" specifies an unsupported \"type\": \"" +
                typeName + "\"";
        getLogger().error(error);
        return false;
    }
    // The first failure ends the validation: custom checks run on nodes that
    // passed the schema's own checks.
    return valid && doCustomValidation(document, error);
}

bool JsonValidator::validateString(const ptree& document, const ptree& schemaNode,
                                   std::string& error)
{
    auto fail = [&](const std::string& text) {
        error = text;
        getLogger().debug(error);
        return false;
    };
    // The tree holds values as text, so a JSON number 5 passes as the string "5". Only a node with
    // children is refused.
    if (!document.empty()) {
        return fail(dataPath_ + " : Wrong data type. Expecting a string.");
    }
    const std::string& value = document.data();
    // get_optional gives nothing both when the key is absent and when its value is not an int, so
    // the limit is skipped in either case. Lengths are counted in bytes: "é" in UTF-8 counts as 2.
    if (const auto bound = schemaNode.get_optional<int>("minLength")) {
        getLogger().debug("Verifying string has a minimum length of " + std::to_string(*bound) +
                          " characters");
        if (value.size() < widened(*bound)) {
            return fail(dataPath_ + " : String has length of " + std::to_string(value.size()) +
                        " but a minimum  of " + std::to_string(*bound) + " is required.");
        }
    }
    if (const auto bound = schemaNode.get_optional<int>("maxLength")) {
        getLogger().debug("Verifying string has a maximum length of " + std::to_string(*bound) +
                          " characters");
        if (value.size() > widened(*bound)) {
            return fail(dataPath_ + " : String has length of " + std::to_string(value.size()) +
                        " but a maximum  of " + std::to_string(*bound) + " is allowed.");
        }
    }
    // An empty or absent list allows every value. The comparison is exact, including case.
    const std::vector<std::string> allowed = asVector<std::string>(schemaNode, "oneOf");
    if (!allowed.empty() && std::find(allowed.begin(), allowed.end(), value) == allowed.end()) {
        std::string list;
        for (const std::string& option : allowed) {
            list += (list.empty() ? "\"" : ", \"") + option + "\"";
        }
        return fail(dataPath_ + " : \"" + value + "\" is not valid. Must be one of: " + list);
    }
    return true;
}

bool JsonValidator::validateObject(const ptree& document, const ptree& schemaNode,
                                   std::string& error)
{
    // An empty string has neither data nor children, so it passes as an object without keys and
    // fails only if something is required.
    if (!document.data().empty()) {
        error =
            dataPath_ + " : Encountered value \"" + document.data() + "\". Expecting an object.";
        getLogger().debug(error);
        return false;
    }
    // Unknown keys only cause a warning. An object schema must have "properties": get_child throws
    // ptree_bad_path without it.
    for (const auto& child : document) {
        if (!schemaNode.get_child("properties").get_child_optional(dotted(child.first))) {
            getLogger().warn("Input key \"" + child.first +
                             "\" is not described in the JSON schema. Ignoring.");
        }
    }
    for (const std::string& name : asVector<std::string>(schemaNode, "required")) {
        if (!document.get_child_optional(dotted(name))) {
            error = dataPath_ + " : Object is missing \"" + name + "\" key which is required.";
            getLogger().debug(error);
            return false;
        }
    }
    // The walk follows the schema, not the document, so failures are reported in schema order.
    // Properties the document lacks are skipped, since the required ones were checked above. For
    // "name" below the root the paths become "/name" and "#/properties/name", and both are put
    // back before the next property.
    for (const auto& property : schemaNode.get_child("properties")) {
        const std::string savedSchemaPath = schemaPath_;
        schemaPath_ += "/properties/" + property.first;
        if (const auto child = document.get_child_optional(dotted(property.first))) {
            const std::string savedDataPath = dataPath_;
            dataPath_ += "/" + property.first;
            if (!validate(*child, property.second, error)) {
                return false;
            }
            dataPath_ = savedDataPath;
        }
        schemaPath_ = savedSchemaPath;
    }
    return true;
}

bool JsonValidator::validateArray(const ptree& document, const ptree& schemaNode,
                                  std::string& error)
{
    if (!document.data().empty()) {
        error = dataPath_ + " : Encountered value \"" + document.data() + "\". Expecting an array.";
        getLogger().debug(error);
        return false;
    }
    // The count is signed, so negative bounds compare as plain numbers, unlike string lengths:
    // minItems -1 is always met, while maxItems -1 refuses even an empty array.
    const long long count = static_cast<long long>(document.size());
    getLogger().debug("Array contains " + std::to_string(count) + " items");
    if (const auto bound = schemaNode.get_optional<int>("minItems")) {
        getLogger().debug("Verifying array has a minimum of " + std::to_string(*bound) + " items");
        if (count < *bound) {
            error = dataPath_ + " : Array contains " + std::to_string(count) +
                    " items but a minimum of " + std::to_string(*bound) + " items is required.";
            getLogger().debug(error);
            return false;
        }
    }
    if (const auto bound = schemaNode.get_optional<int>("maxItems")) {
        getLogger().debug("Verifying array has a maximum of " + std::to_string(*bound) + " items");
        if (count > *bound) {
            error = dataPath_ + " : Array contains " + std::to_string(count) +
                    " items but a maximum of " + std::to_string(*bound) + " items is allowed.";
            getLogger().debug(error);
            return false;
        }
    }
    const auto items = schemaNode.get_child_optional("items");
    if (!items) {
        getLogger().error("Definition of array in schema is missing array of \"items\" .");
        return false;
    }
    if (items->size() != 1) {
        getLogger().error(
            "Definition of array in schema currently only handles one type of \"items\" in array .");
        return false;
    }
    // The single entry of "items" is the schema for every element. Neither path is extended, so
    // messages name the array and not the element. Unless the entry is a "$ref", a callback
    // registered for the array's path therefore runs on each element that passes, and then on the
    // array itself.
    const ptree& itemSchema = items->front().second;
    for (const auto& element : document) {
        if (!validate(element.second, itemSchema, error)) {
            return false;
        }
    }
    return true;
}

bool JsonValidator::doCustomValidation(const ptree& document, std::string& error)
{
    // The lookup is by exact text. The callback sees only nodes that passed the schema's checks,
    // and what it leaves in error is prefixed with the data path.
    const auto callback = callbacks_.find(schemaPath_);
    if (callback == callbacks_.end()) {
        return true;
    }
    if (!callback->second(document, error)) {
        error = dataPath_ + " : " + error;
        getLogger().debug(error);
        return false;
    }
    return true;
}

boost::optional<const JsonValidator::ptree&>
JsonValidator::followReference(const std::string& reference) const
{
    const ptree* node = schema_;
    std::size_t start = 0;
    // Walks the pieces between slashes, skipping "#" and empty ones, so "#/a", "/a" and "a" reach
    // the same node, and "#" or "" gives the root. For "#/a" start goes 0, 2, 4 and the loop ends
    // as 4 exceeds the size 3.
    while (start <= reference.size()) {
        std::size_t end = reference.find('/', start);
        if (end == std::string::npos) {
            end = reference.size();
        }
        const std::string piece = reference.substr(start, end - start);
        if (!piece.empty() && piece != "#") {
            const auto child = node->get_child_optional(dotted(piece));
            if (!child) {
                getLogger().error("Reference '" + reference +
                                  "' could not be located in the schema");
                return boost::none;
            }
            node = &*child;
        }
        start = end + 1;
    }
    getLogger().debug("Reference '" + reference + "' found");
    return *node;
}

// The reference must exist in the schema and be spelled as schemaPath_ will be, such as
// "#/properties/name", or as the "$ref" text when reached that way. "properties/name" is accepted
// here but does not match the former.
bool JsonValidator::addCustomValidateCallback(const std::string& schemaReference,
                                              const Callback& callback)
{
    if (!followReference(schemaReference)) {
        getLogger().error("Reference '" + schemaReference + "' does not exist in the schema.");
        return false;
    }
    getLogger().debug("Adding custom validation function for '" + schemaReference + "'");
    callbacks_.emplace(schemaReference, callback);
    return true;
}

// The whole text must convert: "12x", "12 " and "" fail as int, and so does a number out of range.
// The reason is appended to error, which stays untouched on success.
template <typename T>
bool JsonValidator::checkFor(const ptree& node, std::string& error)
{
    try {
        (void)boost::lexical_cast<T>(node.data());
        return true;
    } catch (const boost::bad_lexical_cast& e) {
        error += e.what();
        return false;
    }
}

// The template is defined only in this source file, so a type used from elsewhere needs its own
// instantiation here.
template bool JsonValidator::checkFor<int>(const ptree&, std::string&);
template bool JsonValidator::checkFor<float>(const ptree&, std::string&);

bool JsonValidator::checkForInteger(const ptree& node, std::string& error)
{
    if (checkFor<int>(node, error)) {
        return true;
    }
    // The reason from checkFor goes last, along with any text the caller already had in error.
    error = "\"" + node.data() + "\" is not a valid integer value. " + error;
    return false;
}

bool JsonValidator::checkForFloat(const ptree& node, std::string& error)
{
    if (checkFor<float>(node, error)) {
        return true;
    }
    error = "\"" + node.data() + "\" is not a valid floating point value. " + error;
    return false;
}

} // namespace settings_manager
