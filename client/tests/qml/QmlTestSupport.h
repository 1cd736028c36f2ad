#pragma once

#include <QObject>
#include <QString>

// Native helpers offered to the QML tests as the context property
// "testSupport": posting operator messages and checking object identity.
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
    // The application's visible top-level windows whose title starts so.
    Q_INVOKABLE int visibleWindows(const QString& titleStart) const;
};
