#pragma once

#include <rule_constraint/TimeConstraint.h>

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QVariantList>
#include <QVariantMap>

#include <boost/optional.hpp>

#include <string>
#include <vector>

// The values the rule screens hand to the server context, converted into
// what the rule command builder takes, and the rule list reply converted
// back. Pure functions: callable from any thread.
namespace korvanta::server_context {

// The one rule type whose address lists and source type reach the server.
// Compared exactly: "networkaction" is an ordinary rule.
bool isNetworkActionRule(const QString& type);

// The source sent for a rule: source_type for a network-action rule, "Zone"
// for every other type (the server reads only zones for those).
QString ruleSource(const QString& type, const QString& sourceType);

// The weekly time window of the rule screens: "enabled", "start" and "stop"
// (minutes of the day, stored as unsigned 32-bit, so -1 is 4294967295) and
// "scheduleDays" (bit 0 Sunday ... bit 6 Saturday; higher bits ignored).
// A missing key reads as false or 0. Not validated.
TimeConstraint timeConstraintFromMap(const QVariantMap& map);

struct UrlList
{
    // Absent for an empty text; otherwise the valid addresses, possibly none.
    boost::optional<std::vector<std::string>> urls;
    // The parts that are not valid addresses, in order (empty parts included).
    QStringList invalidParts;
};

// Splits the operator's free text of addresses at commas, semicolons, white
// space, vertical bars and parentheses, keeping empty parts (so ", " yields
// an empty, invalid part), and keeps the parts that are valid URLs.
UrlList urlListFromText(const QString& text);

struct RulesReply
{
    QVariantList rules;
    // One text per rule, aligned with `rules`: each address of the rule's
    // "Polymorphic" "entry_urls" (or "exit_urls") object in key order,
    // each followed by a line feed; empty for a rule without addresses.
    QStringList entryUrls;
    QStringList exitUrls;
};

// Parses the server's rule list reply. A reply that is not a JSON object
// with a "result" array gives three empty lists.
RulesReply parseRulesReply(const QByteArray& reply);

} // namespace korvanta::server_context
