/*
 * Translates the rule screens' values into the types used for rule commands, and unpacks the rule
 * list reply into three lists with matching positions. Input is read leniently: missing keys
 * become defaults, and address parts that fail the URL check are collected for the caller instead
 * of stopping the work.
 */
#include "server_context/RuleCommandValues.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QUrl>

namespace korvanta::server_context {

namespace {

constexpr int DAYS_PER_WEEK = 7;

// The addresses of one "Polymorphic" member, in key order, each ended by a
// line feed. A value that is not a JSON string contributes only its line feed.
QString addressText(const QJsonObject& polymorphic, const char* key)
{
    const QJsonObject urls = polymorphic.value(QLatin1String(key)).toObject();
    QString text;
    // QJsonObject iterates in key order.
    for (auto it = urls.begin(); it != urls.end(); ++it) {
        text += it.value().toString();
        text += QLatin1Char('\n');
    }
    return text;
}

} // namespace

bool isNetworkActionRule(const QString& type) { return type == QLatin1String("NetworkAction"); }

QString ruleSource(const QString& type, const QString& sourceType)
{
    return isNetworkActionRule(type) ? sourceType : QStringLiteral("Zone");
}

TimeConstraint timeConstraintFromMap(const QVariantMap& map)
{
    TimeConstraint constraint;
    constraint.enabled = map.value(QStringLiteral("enabled")).toBool();
    constraint.intervalStart =
        static_cast<std::uint32_t>(map.value(QStringLiteral("start")).toInt());
    constraint.intervalEnd = static_cast<std::uint32_t>(map.value(QStringLiteral("stop")).toInt());
    const int days = map.value(QStringLiteral("scheduleDays")).toInt();
    for (int day = 0; day < DAYS_PER_WEEK; ++day) {
        // Bit number and TimeConstraintDay value must agree, as the cast relies on it.
        // scheduleDays 65 is 64 + 1, so days 0 and 6 are inserted.
        if (days & (1 << day)) {
            constraint.insert(static_cast<TimeConstraintDay>(day));
        }
    }
    return constraint;
}

UrlList urlListFromText(const QString& text)
{
    UrlList result;
    if (text.isEmpty()) {
        return result;
    }
    static const QRegularExpression separators(QStringLiteral("[(,|;| |\n|\t)]"));
    result.urls.emplace();
    // simplified() trims the ends and shrinks runs of white space to one space, so two spaces
    // between addresses split them once; "a, b" still gives "a", an empty part and "b", as comma
    // and space each split.
    const QStringList parts = text.simplified().split(separators, Qt::KeepEmptyParts);
    for (const QString& part : parts) {
        if (!part.isEmpty() && QUrl(part, QUrl::TolerantMode).isValid()) {
            result.urls->push_back(part.toStdString());
        } else {
            result.invalidParts.append(part);
        }
    }
    return result;
}

RulesReply parseRulesReply(const QByteArray& reply)
{
    RulesReply result;
    const QJsonObject object = QJsonDocument::fromJson(reply).object();
    const QJsonArray rules = object.value(QStringLiteral("result")).toArray();
    result.rules = rules.toVariantList();
    for (const QJsonValue& rule : rules) {
        const QJsonObject polymorphic =
            rule.toObject().value(QStringLiteral("Polymorphic")).toObject();
        // Both lists grow for every rule, even one without "Polymorphic", so that an index into
        // rules fits them too.
        result.entryUrls.append(addressText(polymorphic, "entry_urls"));
        result.exitUrls.append(addressText(polymorphic, "exit_urls"));
    }
    return result;
}

} // namespace korvanta::server_context
