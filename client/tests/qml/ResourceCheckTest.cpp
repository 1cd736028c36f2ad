// Every resource path that the QML bundle or the client's native code names
// ("qrc:/..." in QML, ":/gui/..." and ":/icons/..." in C++) is in the linked
// bundles, so that no screen draws a missing picture or fails to load a file.

#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSet>
#include <QtTest>

namespace {

struct Reference
{
    QString file;
    QString path;
};

QString readText(const QString& fileName)
{
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly)) {
        return QString();
    }
    return QString::fromUtf8(file.readAll());
}

// Quoted resource paths of a text. A path built at run time (an argument
// "%1" or a concatenation ending in "/") names its folder, which must exist
// as well.
QList<Reference> referencesIn(const QString& fileName)
{
    static const QRegularExpression quoted(
        QStringLiteral(R"re(["'](?:qrc)?(:/(?:gui|icons)/[^"'%]*)(["'%]))re"));
    QList<Reference> found;
    auto it = quoted.globalMatch(readText(fileName));
    while (it.hasNext()) {
        const QRegularExpressionMatch match = it.next();
        QString path = match.captured(1);
        if (match.captured(2) == QLatin1String("%")) {
            path.truncate(path.lastIndexOf(QLatin1Char('/')) + 1);
        }
        found.append({fileName, path});
    }
    return found;
}

QList<Reference> referencesBelow(const QString& folder, const QStringList& filters)
{
    QList<Reference> found;
    QDirIterator it(folder, filters, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        found.append(referencesIn(it.next()));
    }
    return found;
}

QString missingOf(const QList<Reference>& references)
{
    QStringList missing;
    for (const Reference& reference : references) {
        if (!QFileInfo::exists(reference.path)) {
            missing << reference.file + QStringLiteral(": ") + reference.path;
        }
    }
    return missing.join(QLatin1Char('\n'));
}

} // namespace

class ResourceCheckTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void bundlesAreLinked()
    {
        QVERIFY(QFileInfo::exists(QStringLiteral(":/gui/qml/Theme/Theme.qml")));
        QVERIFY(QFileInfo::exists(QStringLiteral(":/gui/qml/Theme/qmldir")));
        QVERIFY(QFileInfo::exists(QStringLiteral(":/gui/qml/lib/QMLUtils.js")));
        QVERIFY(QFileInfo::exists(QStringLiteral(":/gui/images/tavrixlogo-256.png")));
        QVERIFY(QFileInfo::exists(QStringLiteral(":/icons/tavrixlogo-256.png")));
    }

    void qmlReferencesExist()
    {
        const QList<Reference> references = referencesBelow(
            QStringLiteral(":/gui/qml"), {QStringLiteral("*.qml"), QStringLiteral("*.js")});
        QVERIFY(references.size() > 10);
        const QString missing = missingOf(references);
        QVERIFY2(missing.isEmpty(), qPrintable("missing resources:\n" + missing));
    }

    void nativeReferencesExist()
    {
        const QList<Reference> references = referencesBelow(
            QStringLiteral(CLIENT_SOURCE_DIR), {QStringLiteral("*.cpp"), QStringLiteral("*.h")});
        QVERIFY(!references.isEmpty());
        const QString missing = missingOf(references);
        QVERIFY2(missing.isEmpty(), qPrintable("missing resources:\n" + missing));
    }

    // The check itself: a path that is not in the bundles is found missing.
    void missingPathIsReported()
    {
        const QString missing =
            missingOf({{QStringLiteral("x.qml"), QStringLiteral(":/gui/images/none.svg")}});
        QCOMPARE(missing, QStringLiteral("x.qml: :/gui/images/none.svg"));
    }
};

#define main tavrix_qtest_ResourceCheckTest
QTEST_GUILESS_MAIN(ResourceCheckTest)
#undef main
#include "ResourceCheckTest.moc"
