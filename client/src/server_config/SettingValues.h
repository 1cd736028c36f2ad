#pragma once

#include <QJsonDocument>
#include <QSet>
#include <QString>
#include <QVariant>
#include <QVariantMap>

// The reading of one setting object of the server's settings document
// ({"value", "type", "text", "min", "max"}), shared by the settings tree
// model and the simplified settings model. Pure functions; any thread.
namespace setting_values {

// A settings document as a variant map; empty unless the top
// level is an object. Every JSON number becomes a double, integers
// included, so that a number reads the same whichever way it was written.
QVariantMap documentMap(const QJsonDocument& document);

// Whether a value read from the document is a JSON string, number or bool,
// which makes the object holding it under "value" a setting.
bool isScalar(const QVariant& value);

// The value of a setting as its declared type reads it. Values that are not
// strings are returned unchanged. For a string:
//   "text": the string;
//   "int": the leading base-10 integer after white space and a sign ("12abc"
//          gives 12); a text without leading digits or outside 32 bits stays
//          the text, so that writing it back loses nothing;
//   "double", "float": the number, 0.0 when the text is none; with
//          singlePrecisionFloat a "float" becomes a float instead;
//   "bool": true for "true" and "enabled", otherwise false;
//   any other type: a text of only "-.0123456789" (the empty text included)
//          becomes a double, "true" and "false" a bool, anything else stays.
QVariant coerce(const QVariant& value, const QString& declaredType,
                bool singlePrecisionFloat = false);

// {"max", "min"}: the setting's bounds as texts, for the screens' messages;
// and "range", {"min", "max"} as numbers, when both bounds are numbers: the
// range the editors check. The bounds come from the server and are never
// made into script.
QVariantMap validator(const QVariantMap& setting);

// Equality of an edited value with the loaded one: a double compares within
// the double epsilon, everything else as QVariant does.
bool valuesEqual(const QVariant& edited, const QVariant& original);

// The "type" a row shows: "bool", "int" (the four integer types), "double",
// otherwise "text" (a float included).
QString typeName(const QVariant& value);

// Notes an edit of row in changedRows, the rows whose edited value differs
// from the loaded one (valuesEqual). True when the set changed, which is when
// a model tells its view about its pending changes again.
bool recordEdit(QSet<int>& changedRows, int row, const QVariant& edited, const QVariant& original);

// A setting's description as the one-line tooltip of the basic settings:
// trimmed; a line break followed by blanks becomes one blank (indented
// continuation lines join the line before them), other line breaks stay;
// a "." ends it. Linear in the text's length.
QString oneLineDescription(const QString& description);

} // namespace setting_values
