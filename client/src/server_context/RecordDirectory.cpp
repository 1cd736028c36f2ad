/*
 * Judges a typed folder name by its spelling alone, without looking at the disk.
 * checkRecordDirectory sorts out an empty name, then isValidRecordDirectory picks the drive or the
 * portable rules by the name's prefix and tests each part; recordDirectoryProblem turns the
 * outcome into text.
 */
#include "server_context/RecordDirectory.h"

#include <QRegularExpression>
#include <QStringList>

#include <boost/filesystem/path.hpp>

namespace korvanta::server_context {

namespace {

bool allParts(const QStringList& parts, bool (*test)(const std::string&))
{
    for (const QString& part : parts) {
        if (!test(part.toStdString())) {
            return false;
        }
    }
    return true;
}

bool isDrivePath(const QString& name)
{
    // The first character is left to the caller, so "1:\x" counts as a drive path here and is then
    // refused, not tried as a portable name.
    return name.size() >= 3 && name.at(1) == QLatin1Char(':') && name.at(2) == QLatin1Char('\\');
}

} // namespace

bool isValidRecordDirectory(const QString& name)
{
    if (isDrivePath(name)) {
        if (!name.at(0).isLetter()) {
            return false;
        }
        const QStringList parts = name.mid(3).split(QLatin1Char('\\'), Qt::SkipEmptyParts);
        return allParts(parts, &boost::filesystem::windows_name);
    }
    const QStringList parts =
        name.split(QRegularExpression(QStringLiteral("[/\\\\]")), Qt::SkipEmptyParts);
    return allParts(parts, &boost::filesystem::portable_name);
}

RecordDirectoryCheck checkRecordDirectory(const QString& name)
{
    // An empty name has no parts, and allParts accepts an empty list, so it must be caught first.
    if (name.isEmpty()) {
        return RecordDirectoryCheck::Empty;
    }
    return isValidRecordDirectory(name) ? RecordDirectoryCheck::Valid
                                        : RecordDirectoryCheck::InvalidSymbols;
}

QString recordDirectoryProblem(RecordDirectoryCheck check)
{
    switch (check) {
    case RecordDirectoryCheck::Empty: return QStringLiteral("Directory name can not be empty.");
    case RecordDirectoryCheck::InvalidSymbols:
        return QStringLiteral("Directory name must contain valid symbols");
    case RecordDirectoryCheck::Valid: break;
    }
    return QString();
}

} // namespace korvanta::server_context
