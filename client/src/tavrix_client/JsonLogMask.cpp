#include "tavrix_client/JsonLogMask.h"

#include <QRegularExpression>

namespace korvanta::tavrix {

QString maskPasswords(const QString& text)
{
    // The member name, then a string value (possibly cut: ending in an open
    // escape or at the end of the text) or any other bare value.
    static const QRegularExpression member(
        R"re(("password"\s*:\s*)(?:"(?:[^"\\]|\\.)*(?:"|\\?$)|[^\s,}\]]+|$))re");
    QString masked = text;
    masked.replace(member, R"(\1"***")");
    return masked;
}

} // namespace korvanta::tavrix
