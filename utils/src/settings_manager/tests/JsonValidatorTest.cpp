/*
 * Runs JsonValidator over small schemas and documents and pins down its result, its exact error
 * text and what it logs. Schemas and documents are property trees: a test builds a validator from
 * a schema tree, may register callbacks at schema paths, then validates documents and compares the
 * error string. Errors in the data start with the path in the document and " : ", while several
 * schema errors name the place in the schema instead. Tests of logged messages create a
 * ScopedLogCapture before the validator is used.
 */
#include <test_support/RecordingSink.h>

#include <settings_manager/JsonValidator.h>
#include <settings_manager/PtreeAsVector.h>

#include <gtest/gtest.h>

#include <boost/property_tree/exceptions.hpp>
#include <boost/property_tree/json_parser.hpp>

#include <sstream>
#include <string>
#include <vector>

using korvanta::test_support::ScopedLogCapture;
using settings_manager::JsonValidator;
namespace pt = boost::property_tree;

namespace {

// Boost's reader throws on malformed text, so a mistyped case ends its test instead of being
// validated. The tree keeps only text: the JSON number 5 arrives as "5", which is why numbers pass
// as strings below.
pt::ptree json(const std::string& text)
{
    std::istringstream in(text);
    pt::ptree tree;
    pt::read_json(in, tree);
    return tree;
}

// A document that is a single value, as a tree holds it.
pt::ptree scalar(const std::string& value) { return pt::ptree(value); }

// Describes an object with one required string of at most three bytes. Properties other than
// "name" are left undescribed, which the warning test relies on.
const char* const NAME_SCHEMA =
    R"({"type": "object", "properties": {"name": {"type": "string", "maxLength": 3}}, "required": ["name"]})";

// Boost's own wording for a failed lexical cast. The number checks end their messages with it, so
// these expectations follow the library's text.
const std::string BAD_CAST =
    "bad lexical cast: source type value could not be interpreted as target";

} // namespace

TEST(JsonValidator, DocumentsPassOrFailWithTheExactText)
{
    struct Case
    {
        const char* name;
        std::string schema;
        // Held as a tree because a root that is a plain value or an array is obtained in another
        // way: scalar() builds the value, and get_child() takes the array out of an enclosing
        // object.
        pt::ptree document;
        bool valid;
        // Compared in full, and empty for a document that passes.
        std::string error;
    };
    // Texts must match to the character, including the double space in the length messages. A
    // failure at the root has an empty path before " : ". Array elements add nothing to the path,
    // so "yy" is reported as if it were the root, while nested object keys build "/a/b". Lengths
    // are bytes: the single letter "\xC3\xA9" counts as 2 and fails a maxLength of 1.
    const std::vector<Case> cases = {
        {"valid object", NAME_SCHEMA, json(R"({"name": "ab"})"), true, ""},
        {"too long", NAME_SCHEMA, json(R"({"name": "abcd"})"), false,
         "/name : String has length of 4 but a maximum  of 3 is allowed."},
        {"missing required", NAME_SCHEMA, json("{}"), false,
         " : Object is missing \"name\" key which is required."},
        {"object given a value", NAME_SCHEMA, scalar("v"), false,
         " : Encountered value \"v\". Expecting an object."},
        {"string given an object", NAME_SCHEMA, json(R"({"name": {"x": "1"}})"), false,
         "/name : Wrong data type. Expecting a string."},
        {"too short", R"({"type": "string", "minLength": 2})", scalar("a"), false,
         " : String has length of 1 but a minimum  of 2 is required."},
        {"length counts bytes", R"({"type": "string", "maxLength": 1})", scalar("\xC3\xA9"), false,
         " : String has length of 2 but a maximum  of 1 is allowed."},
        {"bounds that are not integers are ignored",
         R"({"type": "string", "maxLength": "1.5", "minLength": "x"})", scalar("abc"), true, ""},
        {"oneOf", R"({"type": "string", "oneOf": ["a", "b"]})", scalar("c"), false,
         " : \"c\" is not valid. Must be one of: \"a\", \"b\""},
        {"oneOf match", R"({"type": "string", "oneOf": ["a", "b"]})", scalar("b"), true, ""},
        {"empty oneOf allows all", R"({"type": "string", "oneOf": []})", scalar("z"), true, ""},
        {"numbers pass as strings", R"({"type": "string"})", json(R"({"v": 5})").get_child("v"),
         true, ""},
        {"unsupported type", R"({"type": "integer"})", scalar("1"), false,
         "Schema at \"#\" specifies an unsupported \"type\": \"integer\""},
        {"missing type", R"({"properties": {}})", scalar("1"), false,
         "Schema at \"#\" is missing \"type\" key"},
        {"too few items", R"({"type": "array", "items": [{"type": "string"}], "minItems": 2})",
         json(R"({"a": ["x"]})").get_child("a"), false,
         " : Array contains 1 items but a minimum of 2 items is required."},
        {"too many items", R"({"type": "array", "items": [{"type": "string"}], "maxItems": 1})",
         json(R"({"a": ["x", "y"]})").get_child("a"), false,
         " : Array contains 2 items but a maximum of 1 items is allowed."},
        {"array given a value", R"({"type": "array", "items": [{"type": "string"}]})", scalar("v"),
         false, " : Encountered value \"v\". Expecting an array."},
        {"bad element", R"({"type": "array", "items": [{"type": "string", "maxLength": 1}]})",
         json(R"({"a": ["x", "yy"]})").get_child("a"), false,
         " : String has length of 2 but a maximum  of 1 is allowed."},
        {"items as an object", R"({"type": "array", "items": {"type": "string"}})",
         json(R"({"a": ["x"]})").get_child("a"), false, "Schema at \"#\" is missing \"type\" key"},
        {"nested paths",
         R"({"type": "object", "properties": {"a": {"type": "object", "properties": {"b": {"type": "string", "oneOf": ["x"]}}}}})",
         json(R"({"a": {"b": "y"}})"), false, "/a/b : \"y\" is not valid. Must be one of: \"x\""},
        {"ref",
         R"({"definitions": {"s": {"type": "string", "maxLength": 1}}, "type": "object", "properties": {"p": {"$ref": "#/definitions/s"}}})",
         json(R"({"p": "xy"})"), false,
         "/p : String has length of 2 but a maximum  of 1 is allowed."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const pt::ptree schema = json(c.schema);
        JsonValidator validator(schema);
        // Starts out filled so that the passing cases also prove that validate empties the text
        // and does not just leave it alone.
        std::string error = "stale";
        EXPECT_EQ(c.valid, validator.validate(c.document, error));
        EXPECT_EQ(c.error, error);
    }
}

// A key the schema does not describe leaves the result true and the error empty; the single
// warning in the log is the only sign of it.
TEST(JsonValidator, UndescribedKeysAreOnlyWarnedAbout)
{
    // Has to exist before validate runs, because the warning can only be observed through the log.
    ScopedLogCapture log;
    const pt::ptree schema = json(NAME_SCHEMA);
    JsonValidator validator(schema);
    std::string error;
    EXPECT_TRUE(validator.validate(json(R"({"name": "ab", "extra": "1"})"), error));
    EXPECT_EQ("", error);
    EXPECT_EQ(
        1U,
        log.count(
            "warn",
            "JsonValidator: Input key \"extra\" is not described in the JSON schema. Ignoring."));
}

// A broken array definition gives a false result with an empty error text, so a caller cannot tell
// from the text alone whether validation succeeded. The reason goes to the log.
TEST(JsonValidator, ArraySchemaErrorsAreLoggedNotWritten)
{
    ScopedLogCapture log;
    // The first schema has no "items" at all, the second lists two element types where one is
    // supported.
    for (const char* schemaText :
         {R"({"type": "array"})",
          R"({"type": "array", "items": [{"type": "string"}, {"type": "string"}]})"}) {
        const pt::ptree schema = json(schemaText);
        JsonValidator validator(schema);
        std::string error;
        EXPECT_FALSE(validator.validate(json(R"({"a": ["x"]})").get_child("a"), error));
        EXPECT_EQ("", error);
    }
    // Both schemas ran under the same capture, so a count of one for each message shows that each
    // schema caused its own message and not the other one.
    EXPECT_EQ(
        1U,
        log.count("error",
                  "JsonValidator: Definition of array in schema is missing array of \"items\" ."));
    EXPECT_EQ(
        1U,
        log.count("error",
                  "JsonValidator: Definition of array in schema currently only handles one type of "
                  "\"items\" in array ."));
}

TEST(JsonValidator, ObjectSchemaWithoutPropertiesThrows)
{
    const pt::ptree schema = json(R"({"type": "object"})");
    JsonValidator validator(schema);
    std::string error;
    // Caught by hand, not with EXPECT_THROW, so that the message can be checked along with the
    // type. FAIL leaves the test if validate returns normally.
    try {
        validator.validate(json(R"({"a": "1"})"), error);
        FAIL() << "no exception";
    } catch (const pt::ptree_bad_path& e) {
        // The exception comes from the property tree lookup and names the key that the schema
        // lacks.
        EXPECT_STREQ("No such node (properties)", e.what());
    }
}

// Callbacks belong to a place in the schema, not to a place in the document. A value reached
// through a "$ref" is therefore checked by the callback at the target of the reference, and the
// one registered at the referring property stays silent.
TEST(JsonValidator, CallbacksRunAtTheirExactSchemaPath)
{
    const pt::ptree schema = json(R"({
        "definitions": {"pos": {"type": "string"}},
        "type": "object",
        "properties": {
            "age": {"type": "string"},
            "ratio": {"type": "string"},
            "p": {"$ref": "#/definitions/pos"}
        }
    })");
    JsonValidator validator(schema);
    std::vector<std::string> seen;
    EXPECT_TRUE(
        validator.addCustomValidateCallback("#/properties/age", &JsonValidator::checkForInteger));
    EXPECT_TRUE(
        validator.addCustomValidateCallback("#/properties/ratio", &JsonValidator::checkForFloat));
    // Registration succeeds because the path exists, but the callback must not run: the string is
    // validated at "#/definitions/pos". Any call would leave "properties/p" in seen and break the
    // comparison below.
    EXPECT_TRUE(
        validator.addCustomValidateCallback("#/properties/p", [&](const pt::ptree&, std::string&) {
            seen.push_back("properties/p");
            return true;
        }));
    // Runs when "p" is validated, as that property refers here. It records the text so that the
    // test can tell which value it was given.
    EXPECT_TRUE(validator.addCustomValidateCallback(
        "#/definitions/pos", [&](const pt::ptree& node, std::string&) {
            seen.push_back("definitions/pos " + node.data());
            return true;
        }));
    // The first callback of a location stays.
    EXPECT_TRUE(validator.addCustomValidateCallback("#/definitions/pos",
                                                    [](const pt::ptree&, std::string& e) {
                                                        // If this callback replaced the first one, the
                                                        // document with "p" would fail. Registering it still
                                                        // returns true, so the return value does not tell
                                                        // whether a callback was taken.
                                                        e = "second";
                                                        return false;
                                                    }));

    struct Case
    {
        const char* document;
        bool valid;
        std::string error;
    };
    // No key is required, so a case can give just the one it is about. 99999999999 is made of
    // digits only but does not fit a 32-bit int, and "1e" lacks the digits of its exponent. "-INF"
    // and "nan" count as floating point values.
    const Case cases[] = {
        {R"({"age": 5, "ratio": "1e-3", "p": "q"})", true, ""},
        {R"({"age": 5.5})", false, "/age : \"5.5\" is not a valid integer value. " + BAD_CAST},
        {R"({"age": "+12"})", true, ""},
        {R"({"age": "99999999999"})", false,
         "/age : \"99999999999\" is not a valid integer value. " + BAD_CAST},
        {R"({"ratio": "1e"})", false,
         "/ratio : \"1e\" is not a valid floating point value. " + BAD_CAST},
        {R"({"ratio": "-INF"})", true, ""},
        {R"({"ratio": "nan"})", true, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.document);
        std::string error;
        EXPECT_EQ(c.valid, validator.validate(json(c.document), error));
        EXPECT_EQ(c.error, error);
    }
    // Only the first document contains "p", so over all cases there is exactly one call, with the
    // value "q".
    EXPECT_EQ(std::vector<std::string>{"definitions/pos q"}, seen);

    // A copy carries the callbacks.
    JsonValidator copy(validator);
    std::string error;
    // The schema alone would accept "x" as a string, so this failure can only come from the copied
    // integer check.
    EXPECT_FALSE(copy.validate(json(R"({"age": "x"})"), error));
    EXPECT_EQ("/age : \"x\" is not a valid integer value. " + BAD_CAST, error);
    // Moving has to carry the callbacks along just as copying does.
    JsonValidator moved(std::move(copy));
    EXPECT_FALSE(moved.validate(json(R"({"age": "x"})"), error));
}

TEST(JsonValidator, ACallbackFailureIsPrefixedWithTheDataPath)
{
    const pt::ptree schema = json(R"({"type": "array", "items": [{"type": "string"}]})");
    JsonValidator validator(schema);
    // Elements are validated at the array's own schema path, so its callback
    // sees them too.
    std::vector<std::string> seen;
    // With one element in the document the callback runs twice, once for "x" and once for the
    // array that holds it.
    EXPECT_TRUE(
        validator.addCustomValidateCallback("#", [&](const pt::ptree& node, std::string& error) {
            seen.push_back(node.empty() ? "element " + node.data() : "array");
            // Tells the two kinds of node apart: an element here has text and no children, while
            // the array has children. Elements are let through so that only the size check on the
            // array can fail.
            if (node.empty()) {
                return true;
            }
            // The text is set whatever the result. For ["x"] the size is 1, so the callback
            // returns false and validate puts the root's empty path and " : " in front of "needs
            // 2, has 1".
            error = "needs 2, has " + std::to_string(node.size());
            return node.size() == 2;
        }));
    std::string error;
    EXPECT_FALSE(validator.validate(json(R"({"a": ["x"]})").get_child("a"), error));
    EXPECT_EQ(" : needs 2, has 1", error);
    // The order matters: elements are validated before the callback of the array that contains
    // them is run.
    EXPECT_EQ((std::vector<std::string>{"element x", "array"}), seen);
}

// Covers both moments at which an unknown path can show up: when a callback is registered, and
// when a "$ref" inside the schema is followed during validation.
TEST(JsonValidator, UnknownReferencesAreRefused)
{
    ScopedLogCapture log;
    const pt::ptree schema =
        json(R"({"definitions": {"point": {"type": "string"}}, "type": "object",
                                      "properties": {"a": {"$ref": "#/definitions/nothing"}}})");
    JsonValidator validator(schema);
    // Refused at once with a false result. Two error records are expected for it, one from
    // locating the reference and one from the registration itself.
    EXPECT_FALSE(validator.addCustomValidateCallback(
        "#/properties/missing", [](const pt::ptree&, std::string&) { return true; }));
    EXPECT_EQ(
        1U,
        log.count(
            "error",
            "JsonValidator: Reference '#/properties/missing' could not be located in the schema"));
    EXPECT_EQ(
        1U,
        log.count("error",
                  "JsonValidator: Reference '#/properties/missing' does not exist in the schema."));

    // The leading "#", the leading slash and doubled slashes make no difference: the four
    // spellings name the same node. From the second on, the place already has a callback, and the
    // call returns true all the same.
    for (const char* reference : {"#/definitions/point", "/definitions/point", "definitions/point",
                                  "#//definitions//point"}) {
        EXPECT_TRUE(validator.addCustomValidateCallback(reference, [](const pt::ptree&,
                                                                      std::string&) {
            return true;
        })) << reference;
    }

    std::string error = "stale";
    // The schema can be built with a dangling "$ref"; it is noticed only when "a" is validated.
    // The result is false and the old text is emptied, but no new text is written.
    EXPECT_FALSE(validator.validate(json(R"({"a": "x"})"), error));
    EXPECT_EQ("", error);
}

TEST(JsonValidator, ReferenceCyclesStopWithAnError)
{
    struct Case
    {
        const char* schema;
        std::string error;
    };
    // The first schema refers straight to itself. In the second, "p" leads to a, a to b and b back
    // to a, so the error is reported at b, the place whose reference closes the circle.
    const Case cases[] = {
        {R"({"$ref": "#"})", "Schema at \"#\" has a \"$ref\" cycle through \"#\""},
        {R"({"definitions": {"a": {"$ref": "#/definitions/b"}, "b": {"$ref": "#/definitions/a"}},
             "type": "object", "properties": {"p": {"$ref": "#/definitions/a"}}})",
         "Schema at \"#/definitions/b\" has a \"$ref\" cycle through \"#/definitions/a\""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.schema);
        const pt::ptree schema = json(c.schema);
        JsonValidator validator(schema);
        std::string error;
        // One document serves both schemas, because the references fail before its value could
        // matter.
        EXPECT_FALSE(validator.validate(json(R"({"p": "x"})"), error));
        EXPECT_EQ(c.error, error);
    }

    // A recursive schema is no cycle: every level descends into the document.
    const pt::ptree schema = json(R"({"definitions": {"node": {"type": "object", "properties": {
                                          "name": {"type": "string", "maxLength": 2},
                                          "child": {"$ref": "#/definitions/node"}}}},
                                      "$ref": "#/definitions/node"})");
    JsonValidator validator(schema);
    std::string error;
    // The middle level has no name, which passes since nothing is required, and "b" is within the
    // limit of 2.
    EXPECT_TRUE(
        validator.validate(json(R"({"name": "a", "child": {"child": {"name": "b"}}})"), error))
        << error;
    // The same definition is applied at three levels. "bbb" breaks the limit at the third, and the
    // path collects both "child" keys on the way down.
    EXPECT_FALSE(validator.validate(json(R"({"child": {"child": {"name": "bbb"}}})"), error));
    EXPECT_EQ("/child/child/name : String has length of 3 but a maximum  of 2 is allowed.", error);
}

TEST(JsonValidator, AsVectorListsChildValues)
{
    const pt::ptree tree = json(R"({"a": {"b": ["x", "y"]}})");
    // The dots in the path separate names, and the elements come back in document order.
    EXPECT_EQ((std::vector<std::string>{"x", "y"}),
              settings_manager::asVector<std::string>(tree, "a.b"));
    // A path that does not exist gives an empty vector, not an exception.
    EXPECT_TRUE(settings_manager::asVector<std::string>(tree, "a.c").empty());
}
