#pragma once

#include <QFont>
#include <QObject>
#include <QString>
#include <QStringList>

// Native helpers offered to the QML tests as the context property
// "testSupport": posting operator messages, checking object identity and
// reading the console lines a screen writes.
class QmlTestSupport : public QObject
{
    Q_OBJECT

public:
    using QObject::QObject;

    // Posts a message through the UI message board, as client code does.
    Q_INVOKABLE void post(const QString& title, const QString& text, int level,
                          bool forceDisplay = false);
    // Empties the status bar model and shows every level again.
    Q_INVOKABLE void resetMessages();
    Q_INVOKABLE bool isNativeUtils(QObject* object) const;
    Q_INVOKABLE bool isNativeStatusModel(QObject* object) const;
    // Fills the lidar colour model from a colour list as the client stores it
    // per server (JSON array of {"IP", "name", "color", "enabled"}).
    Q_INVOKABLE void loadSensorColors(const QString& json);

    // Records the texts of the debug and info lines written from now on
    // (console.log and console.info among them), and apart from them the
    // warnings (a script error of a screen among them), besides passing them
    // on to the test log, until stopConsole(); forgets earlier ones.
    Q_INVOKABLE void recordConsole();
    Q_INVOKABLE void stopConsole();
    Q_INVOKABLE QStringList consoleLines() const;
    Q_INVOKABLE QStringList consoleWarnings() const;
    // The application's visible top-level windows whose title starts so.
    Q_INVOKABLE int visibleWindows(const QString& titleStart) const;
    // Whether every character of the text is in that font or in an installed
    // family the system may fall back on, so that no missing-glyph box shows.
    Q_INVOKABLE bool drawsWhole(const QString& text, const QFont& font) const;
};
