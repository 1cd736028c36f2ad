/*
 * Checks where the client keeps its user data, how logging starts from a properties file in that
 * folder, and how Qt messages become log records. The tests steer the code through environment
 * variables and read the outcome back from std::cerr, a recording sink or a file on disk. The
 * logging manager is shared by the whole process, so a test that loads another configuration can
 * put the usual one back through a scope guard around resetLogging(). Qt Test runs the slots in
 * the order they are declared, and the folder notice test depends on coming first.
 */
#include "logging/ClientLogging.h"
#include "logging/QtMessageHandler.h"
#include "logging/UserDataFolder.h"

#include <test_support/RecordingSink.h>

#include <logging_manager/LoggingManager.h>

#include <QScopeGuard>
#include <QTemporaryDir>
#include <QtTest>

#include <iostream>
#include <memory>
#include <sstream>

using korvanta::test_support::LogRecord;
using korvanta::test_support::RecordingSink;

namespace {

// With set true and an empty value the variable is still written, which is how a row asks for
// "present but empty" as opposed to absent.
void setOrUnset(const char* name, const QString& value, bool set)
{
    if (set) {
        qputenv(name, value.toLocal8Bit());
    } else {
        qunsetenv(name);
    }
}

// Whether the file now holds content.
[[nodiscard]] bool writeFile(const QString& path, const QByteArray& content)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) &&
           file.write(content) == content.size();
}

// What the code under test writes to std::cerr while it lives.
class ErrorStreamCapture
{
public:
    // Swaps the buffer of std::cerr and keeps the old one. captured_ has to be declared before
    // saved_, because members are built in declaration order and this initializer already uses
    // captured_.
    ErrorStreamCapture() : saved_(std::cerr.rdbuf(captured_.rdbuf())) {}
    // Runs before captured_ is destroyed, so std::cerr never points at a dead buffer. It also runs
    // when a failed QCOMPARE leaves the test early.
    ~ErrorStreamCapture() { std::cerr.rdbuf(saved_); }
    // A copy would put the saved buffer back a second time, possibly in the middle of another
    // capture.
    ErrorStreamCapture(const ErrorStreamCapture&) = delete;
    ErrorStreamCapture& operator=(const ErrorStreamCapture&) = delete;

    QString text() const { return QString::fromStdString(captured_.str()); }

private:
    std::ostringstream captured_;
    std::streambuf* saved_;
};

// A file that cannot be opened reads as an empty string, so callers cannot tell a missing file
// from an empty one. The check on fatal.log fails in both cases, as it looks for a line.
QString readFile(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        return QString();
    }
    return QString::fromUtf8(file.readAll());
}

} // namespace

class ClientLoggingTest : public QObject
{
    Q_OBJECT

private:
    // Lives as long as the test object and is deleted with it. Tests use differently named paths
    // below it, so a folder made by one does not satisfy another.
    QTemporaryDir scratch;
    // Replaced at each resetLogging(), so read it through this member and do not keep a copy
    // across a reset.
    std::shared_ptr<RecordingSink> sink;

    // Back to the library's console sink, plus our own.
    void resetLogging()
    {
        std::istringstream empty;
        LoggingManager::getInstance().loadProperties(empty);
        // The level goes down to trace so that debug records, such as the one from the Zone.cpp
        // row, are not filtered out before they reach the sink.
        LoggingManager::getInstance().setDefaultLogLevel(LogLevel::trace);
        sink = RecordingSink::attach();
    }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(scratch.isValid());
        resetLogging();
    }

    // Qt Test calls this after each test function and each data row, also after a failed one.
    // Without it a DOWNLOADS value left by one test would decide the folder in the next.
    void cleanup()
    {
        qunsetenv("DOWNLOADS");
        qunsetenv("APPDATA");
        qunsetenv("XDG_CONFIG_HOME");
    }

    // Runs first: the notice is printed once per process. Every part of the
    // client asks for the folder, dozens of times a session.
    void userDataFolderNoticeOnce()
    {
        // Points the fallback folder into the scratch directory, so the expected path does not
        // depend on the account that runs the test.
        qputenv("XDG_CONFIG_HOME", (scratch.path() + "/config").toLocal8Bit());
        ErrorStreamCapture errors;
        // Neither variable: the user configuration folder, without notice.
        QCOMPARE(QString::fromStdString(userDataFolder()),
                 scratch.path() + "/config/KorvantaTavrixClient/");
        // The fallback must stay silent, and it must not use up the one notice that the APPDATA
        // step below expects.
        QCOMPARE(errors.text(), QString());
        qputenv("APPDATA", "/data/appdata");
        // Three calls against one expected notice: a notice printed per call would make the
        // captured text three times as long.
        for (int i = 0; i < 3; ++i) {
            QCOMPARE(QString::fromStdString(userDataFolder()), QString("/data/appdata/"));
        }
        QCOMPARE(errors.text(), QString("Environment variable DOWNLOADS doesn't exist\n"
                                        "Applying APPDATA...\n"));
    }

    void userDataFolderChoice_data()
    {
        QTest::addColumn<bool>("downloadsSet");
        QTest::addColumn<QString>("downloads");
        QTest::addColumn<bool>("appDataSet");
        QTest::addColumn<QString>("appData");
        QTest::addColumn<QString>("expected");

        // Both variables are set here, so this row shows that DOWNLOADS wins over APPDATA.
        QTest::newRow("DOWNLOADS") << true << "/data/downloads" << true << "/data/appdata"
                                   << "/data/downloads/";
        QTest::newRow("APPDATA") << false << "" << true << "/data/appdata"
                                 << "/data/appdata/";
        QTest::newRow("empty DOWNLOADS counts as unset") << true << "" << true << "/data/appdata"
                                                         << "/data/appdata/";
        // The separator is appended without looking at the end of the value: "/data/downloads/"
        // becomes "/data/downloads//". The row pins the doubled slash as the present result.
        QTest::newRow("separator is added again") << true << "/data/downloads/" << false << ""
                                                  << "/data/downloads//";
        QTest::newRow("XDG configuration folder")
            << false << "" << false << "" << scratch.path() + "/config/KorvantaTavrixClient/";
        QTest::newRow("empty APPDATA counts as unset")
            << false << "" << true << "" << scratch.path() + "/config/KorvantaTavrixClient/";
    }

    void userDataFolderChoice()
    {
        QFETCH(bool, downloadsSet);
        QFETCH(QString, downloads);
        QFETCH(bool, appDataSet);
        QFETCH(QString, appData);
        QFETCH(QString, expected);

        // Set for each row, also where DOWNLOADS or APPDATA should win, so those rows prove
        // precedence as well. The value must match the path the XDG rows build in the data
        // function.
        qputenv("XDG_CONFIG_HOME", (scratch.path() + "/config").toLocal8Bit());
        setOrUnset("DOWNLOADS", downloads, downloadsSet);
        setOrUnset("APPDATA", appData, appDataSet);
        QCOMPARE(QString::fromStdString(userDataFolder()), expected);
    }

    void setupLoggingCreatesTheFolderThenLoadsTheFile()
    {
        // A failed QCOMPARE returns from the function at once, so the reset is tied to the scope
        // and not written as a last line. Otherwise the configuration loaded here would carry over
        // into later tests.
        const auto reset = qScopeGuard([this] { resetLogging(); });
        const QString folder = scratch.path() + "/first_start";
        qputenv("DOWNLOADS", folder.toLocal8Bit());
        // Guards the test itself: if the folder were already there, the isDir() check below would
        // prove nothing.
        QVERIFY(!QFileInfo::exists(folder));

        setupLogging();
        QVERIFY(QFileInfo(folder).isDir());
        // With no properties file in the new folder the probe logger has no level of its own. This
        // is the starting value that the second half has to change.
        QCOMPARE(LoggingManager::getInstance().getLogger("TavrixClient.Probe").getLevel(),
                 LogLevel::notset);

        // The next start finds the folder and reads the file.
        QVERIFY(writeFile(folder + "/tavrix.client.logging.properties",
                          "TavrixClient.Probe = error\n"));
        // A second call in the same process stands in for the next start. The probe going from
        // notset to error can only come from the line just written.
        setupLogging();
        QCOMPARE(LoggingManager::getInstance().getLogger("TavrixClient.Probe").getLevel(),
                 LogLevel::error);
    }

    // A new account may have no ~/.config yet: the whole path is made.
    void setupLoggingCreatesMissingParents()
    {
        // Neither "home" nor ".config" exists yet, so creating only the last folder would fail.
        // DOWNLOADS and APPDATA were cleared by cleanup(), which leaves the XDG path as the
        // choice.
        const QString config = scratch.path() + "/home/.config";
        qputenv("XDG_CONFIG_HOME", config.toLocal8Bit());
        ErrorStreamCapture errors;
        setupLogging();
        qunsetenv("XDG_CONFIG_HOME");
        QVERIFY(QFileInfo(config + "/KorvantaTavrixClient").isDir());
        QCOMPARE(errors.text(), QString());
    }

    void setupLoggingPassesLoaderErrorsOn()
    {
        // Whatever state the broken load leaves behind is replaced before the next test runs.
        const auto reset = qScopeGuard([this] { resetLogging(); });
        const QString folder = scratch.path() + "/bad_properties";
        QVERIFY(QDir().mkpath(folder));
        // "abc" is not a usable value for rotationTime, and the loader answers it with an
        // exception. setupLogging() must let that through and not swallow it.
        QVERIFY(writeFile(folder + "/tavrix.client.logging.properties", "rotationTime = abc\n"));
        qputenv("DOWNLOADS", folder.toLocal8Bit());

        bool thrown = false;
        try {
            setupLogging();
        } catch (const std::exception&) {
            thrown = true;
        }
        QVERIFY(thrown);
    }

    void qtMessagesReachTheirLogger_data()
    {
        // The Qt message type travels through the table as an int and is cast back to QtMsgType in
        // the test.
        QTest::addColumn<int>("type");
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<QByteArray>("function");
        QTest::addColumn<int>("line");
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("level");
        QTest::addColumn<QString>("record");

        // The logger name is built from the last part of the path: "qrc:/gui/qml/main.qml" gives
        // "TavrixClient.main.qml". The text then carries the function, "L:" with the line, and the
        // message.
        QTest::newRow("QML warning") << int(QtWarningMsg) << QByteArray("qrc:/gui/qml/main.qml")
                                     << QByteArray("f") << 12 << "m"
                                     << "warn"
                                     << "TavrixClient.main.qml:  Qt:f L:12 m";
        // Without a file the record goes to the plain "TavrixClient" logger, and both the function
        // and the line part are left out.
        QTest::newRow("no context")
            << int(QtInfoMsg) << QByteArray() << QByteArray() << 0 << "hello"
            << "info"
            << "TavrixClient:  Qt:hello";
        QTest::newRow("file without function or line")
            << int(QtDebugMsg) << QByteArray("src/models/Zone.cpp") << QByteArray() << 0 << "d"
            << "debug"
            << "TavrixClient.Zone.cpp:  Qt:d";
        // A backslash separates path parts too, so "C:\src\gui\View.qml" also ends up as
        // "View.qml". A critical message is logged as error.
        QTest::newRow("backslash path")
            << int(QtCriticalMsg) << QByteArray("C:\\src\\gui\\View.qml") << QByteArray("g") << 3
            << "c"
            << "error"
            << "TavrixClient.View.qml:  Qt:g L:3 c";
        // The two accented letters take two bytes each in UTF-8. Encoding the text a second time
        // on its way to the log would change them and break the comparison.
        QTest::newRow("UTF-8 text once")
            << int(QtWarningMsg) << QByteArray() << QByteArray() << 0
            << QString::fromUtf8("Zone \xC3\xA9t\xC3\xA9") << "warn"
            << QString::fromUtf8("TavrixClient:  Qt:Zone \xC3\xA9t\xC3\xA9");
    }

    void qtMessagesReachTheirLogger()
    {
        QFETCH(int, type);
        QFETCH(QByteArray, file);
        QFETCH(QByteArray, function);
        QFETCH(int, line);
        QFETCH(QString, message);
        QFETCH(QString, level);
        QFETCH(QString, record);

        // Throws away what earlier tests or rows recorded, so the count of one below refers to
        // this message alone.
        sink->take();
        // An empty column stands for a null pointer, since constData() of an empty QByteArray
        // points to an empty string instead. The context only stores the pointers, so file and
        // function must outlive it.
        const QMessageLogContext context(file.isEmpty() ? nullptr : file.constData(), line,
                                         function.isEmpty() ? nullptr : function.constData(),
                                         "category");
        qtMessageHandler(QtMsgType(type), context, message);

        // Without the manager's own note on a logger it created.
        std::vector<LogRecord> records;
        for (const auto& record : sink->take()) {
            // Rows can share a logger, so whether the creation note appears depends on which rows
            // ran before. Dropping it keeps each row independent of the others.
            if (record.text.find("Add logger for ") == std::string::npos) {
                records.push_back(record);
            }
        }
        QCOMPARE(records.size(), std::size_t(1));
        QCOMPARE(QString::fromStdString(records[0].level), level);
        QCOMPARE(QString::fromUtf8(records[0].text.c_str()), record);
    }

    void qtMessagesFollowTheirLoggersLevel()
    {
        // Creating the logger before take() also clears any record of its creation, which is why
        // this test needs no filter for that note.
        LoggingManager::getInstance().addLogger("TavrixClient.Quiet.qml", LogLevel::error);
        sink->take();
        const QMessageLogContext context("qrc:/gui/qml/Quiet.qml", 1, "f", "category");
        qtMessageHandler(QtWarningMsg, context, "dropped");
        // Critical maps to error and so just meets the logger's level, while the warning above
        // lies below it.
        qtMessageHandler(QtCriticalMsg, context, "kept");
        const auto records = sink->take();
        QCOMPARE(records.size(), std::size_t(1));
        QCOMPARE(QString::fromStdString(records[0].text),
                 QString("TavrixClient.Quiet.qml:  Qt:f L:1 kept"));
    }

    // Qt aborts right after the handler returns a fatal message.
    void fatalMessageIsInTheLogFileWhenTheHandlerReturns()
    {
        const auto reset = qScopeGuard([this] { resetLogging(); });
        const QString logFile = scratch.path() + "/fatal.log";
        // Sends the log to a file at trace level, so the file's own threshold cannot hide the
        // record.
        std::istringstream properties(
            ("logToFile=true\nlogFile=" + logFile + "\nfileLogLevel=trace\n").toStdString());
        LoggingManager::getInstance().loadProperties(properties);

        const QMessageLogContext context("main.cpp", 7, "main", "category");
        // The handler is called directly and not through qFatal(), so the process survives to look
        // at the file.
        qtMessageHandler(QtFatalMsg, context, "cannot go on");

        // The file is read while logging is still configured, so the line must already have left
        // any buffer. Fatal is written as "[error]". The check uses contains() because the line
        // may have other text before it.
        QVERIFY(readFile(logFile).contains(
            "[error] TavrixClient.main.cpp:  Qt:main L:7 cannot go on\n"));
    }
};

// QTEST_GUILESS_MAIN defines a function called main. The macro renames it, so this test gets an
// entry point of its own name that can be linked next to others and called from there.
#define main tavrix_qtest_ClientLoggingTest
QTEST_GUILESS_MAIN(ClientLoggingTest)
#undef main
#include "ClientLoggingTest.moc"
