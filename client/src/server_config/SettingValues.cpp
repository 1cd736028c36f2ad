/*
 * Turns a settings document's JSON into variants and reads, compares and describes the values of
 * single settings. documentMap comes first, making maps and lists of the JSON for the other
 * functions to work on. isScalar tells which objects are settings, coerce gives their value a
 * type, validator extracts the bounds, and recordEdit uses valuesEqual to keep the set of edited
 * rows. Nothing is kept between calls except one compiled pattern, and unreadable input gives a
 * fallback value, not an error.
 */
#include "server_config/SettingValues.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QRegularExpression>

#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>

namespace setting_values {

namespace {

constexpr double DOUBLE_EPSILON = 2.220446049250313e-16;

// The six blanks isspace knows in the C locale; QChar::isSpace would also skip Unicode ones.
bool isCSpace(QChar c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

// The leading integer as std::stoi reads it; empty when there is none or it
// does not fit in an int.
QVariant leadingInt(const QString& text)
{
    int i = 0;
    while (i < text.size() && isCSpace(text[i])) {
        ++i;
    }
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
        negative = text[i] == '-';
        ++i;
    }
    const int firstDigit = i;
    std::int64_t magnitude = 0;
    // The limit, 2147483648, is the magnitude of the smallest int, so it must pass here; without a
    // minus sign it is turned down after the loop. Stopping as soon as it is exceeded also keeps
    // magnitude far from overflow, however many digits follow.
    constexpr std::int64_t limit = std::int64_t(std::numeric_limits<int>::max()) + 1;
    while (i < text.size() && text[i] >= '0' && text[i] <= '9') {
        magnitude = magnitude * 10 + (text[i].unicode() - '0');
        if (magnitude > limit) {
            return QVariant();
        }
        ++i;
    }
    if (i == firstDigit) {
        return QVariant();
    }
    const std::int64_t value = negative ? -magnitude : magnitude;
    if (value > std::numeric_limits<int>::max()) {
        return QVariant();
    }
    return QVariant(static_cast<int>(value));
}

bool onlyNumberCharacters(const QString& text)
{
    for (const QChar c : text) {
        if (!(c == '-' || c == '.' || (c >= '0' && c <= '9'))) {
            return false;
        }
    }
    return true;
}

// Recurses through objects and arrays itself instead of leaving them to toVariant, so that the
// conversion of numbers to double holds at every depth.
QVariant variantOf(const QJsonValue& value)
{
    switch (value.type()) {
    case QJsonValue::Double: return QVariant(value.toDouble());
    case QJsonValue::Object: {
        const QJsonObject object = value.toObject();
        QVariantMap map;
        for (auto entry = object.constBegin(); entry != object.constEnd(); ++entry) {
            map.insert(entry.key(), variantOf(entry.value()));
        }
        return map;
    }
    case QJsonValue::Array: {
        const QJsonArray array = value.toArray();
        QVariantList list;
        list.reserve(array.size());
        for (const QJsonValue& element : array) {
            list.append(variantOf(element));
        }
        return list;
    }
    default: return value.toVariant();
    }
}

// A bound of a setting's range as the server writes it: a decimal number,
// optionally signed and with an exponent, blanks around it. Anything else
// (empty, a word, an expression, a number too large for a double) is none:
// the screens then check no range.
std::optional<double> bound(const QString& text)
{
    static const QRegularExpression number(
        QStringLiteral(R"(^\s*[+-]?(\d+(\.\d*)?|\.\d+)([eE][+-]?\d+)?\s*$)"));
    if (!number.match(text).hasMatch()) {
        return std::nullopt;
    }
    bool ok = false;
    const double value = text.trimmed().toDouble(&ok);
    // A text such as 1e999 fits the pattern but not a double.
    if (!ok || !std::isfinite(value)) {
        return std::nullopt;
    }
    return value;
}

} // namespace

QVariantMap documentMap(const QJsonDocument& document)
{
    return document.isObject() ? variantOf(document.object()).toMap() : QVariantMap();
}

// JSON null, objects and arrays are not scalar, so an object whose "value" is null does not count
// as a setting.
bool isScalar(const QVariant& value)
{
    switch (value.userType()) {
    case QMetaType::Bool:
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Double:
    case QMetaType::QString: return true;
    default: return false;
    }
}

QVariant coerce(const QVariant& value, const QString& declaredType, bool singlePrecisionFloat)
{
    // The declared type matters for strings only: the JSON number 3 declared "int" stays the
    // double documentMap made of it.
    if (value.userType() != QMetaType::QString) {
        return value;
    }
    const QString text = value.toString();
    if (declaredType == QLatin1String("text")) {
        return text;
    }
    if (declaredType == QLatin1String("int")) {
        const QVariant number = leadingInt(text);
        return number.isValid() ? number : QVariant(text);
    }
    if (declaredType == QLatin1String("float") && singlePrecisionFloat) {
        return QVariant(text.toFloat());
    }
    if (declaredType == QLatin1String("double") || declaredType == QLatin1String("float")) {
        return QVariant(text.toDouble());
    }
    if (declaredType == QLatin1String("bool")) {
        return QVariant(text == QLatin1String("true") || text == QLatin1String("enabled"));
    }
    // The exponent letter is not among these characters, so "1e5" stays a text here while "-0.5"
    // becomes a number.
    if (onlyNumberCharacters(text)) {
        return QVariant(text.toDouble());
    }
    if (text == QLatin1String("true") || text == QLatin1String("false")) {
        return QVariant(text == QLatin1String("true"));
    }
    return text;
}

QVariantMap validator(const QVariantMap& setting)
{
    const QString min = setting.value("min").toString();
    const QString max = setting.value("max").toString();
    QVariantMap map{{"max", max}, {"min", min}};
    const std::optional<double> low = bound(min);
    const std::optional<double> high = bound(max);
    if (low && high) {
        map.insert(QStringLiteral("range"), QVariantMap{{"min", *low}, {"max", *high}});
    }
    return map;
}

bool valuesEqual(const QVariant& edited, const QVariant& original)
{
    if (edited.userType() == QMetaType::Double) {
        // The tolerance is absolute. 0.1 + 0.2 counts as equal to 0.3, being off by about 5.6e-17,
        // while two different values of 1 or more are at least an epsilon apart and so count as
        // edited.
        return std::fabs(edited.toDouble() - original.toDouble()) < DOUBLE_EPSILON;
    }
    return edited == original;
}

QString typeName(const QVariant& value)
{
    switch (value.userType()) {
    case QMetaType::Bool: return QStringLiteral("bool");
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong: return QStringLiteral("int");
    case QMetaType::Double: return QStringLiteral("double");
    default: return QStringLiteral("text");
    }
}

bool recordEdit(QSet<int>& changedRows, int row, const QVariant& edited, const QVariant& original)
{
    const int before = changedRows.size();
    if (valuesEqual(edited, original)) {
        changedRows.remove(row);
    } else {
        changedRows.insert(row);
    }
    // Inserting a row already in the set or removing an absent one leaves the size alone, so a
    // second differing edit of one row reports no change.
    return changedRows.size() != before;
}

QString oneLineDescription(const QString& description)
{
    // One pass: the blanks come from the server, and taking one blank of a
    // run per pass over the text costs the square of the run's length.
    const QString text = description.trimmed();
    const int size = text.size();
    QString line;
    line.reserve(size + 1);
    for (int i = 0; i < size; ++i) {
        if (text[i] == QLatin1Char('\n') && i + 1 < size && text[i + 1] == QLatin1Char(' ')) {
            line += QLatin1Char(' ');
            // The loop stops on the last blank of the run and the for statement steps past it:
            // "Speed", a line break, three blanks and "limit" give "Speed limit."
            while (i + 1 < size && text[i + 1] == QLatin1Char(' ')) {
                ++i;
            }
        } else {
            line += text[i];
        }
    }
    if (!line.endsWith(QLatin1Char('.'))) {
        line += QLatin1Char('.');
    }
    return line;
}

} // namespace setting_values
