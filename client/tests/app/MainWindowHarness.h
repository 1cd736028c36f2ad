// The client's main window loaded as main loads it, for the tests of its
// screens and camera windows.
#pragma once

#include "messages/UiMsgBoard.h"
#include "ptz/TavrixCalibration.h"

#include <QCoreApplication>
#include <QJSValue>
#include <QPoint>
#include <QQmlApplicationEngine>
#include <QQmlComponent>
#include <QQmlContext>
#include <QQuickWindow>
#include <QResizeEvent>
#include <QString>
#include <QVariant>

#include <memory>

// One loaded main window with the context properties main gives it.
struct MainWindowHarness
{
    QQmlApplicationEngine engine;
    QQuickWindow* window = nullptr;
    QObject* form = nullptr;
    QObject* context = nullptr;
    QObject* dialog = nullptr;

    explicit MainWindowHarness(korvanta::tavrix::messaging::UiMsgBoard& board,
                               const QString& initError = QString(),
                               const QVariantMap* vlcTest = nullptr)
    {
        engine.rootContext()->setContextProperty("msgBoard", &board);
        engine.rootContext()->setContextProperty("initError", initError);
        if (vlcTest) {
            engine.rootContext()->setContextProperty("vlcTest", *vlcTest);
        }
        engine.load(QUrl("qrc:/gui/qml/main.qml"));
        if (engine.rootObjects().isEmpty()) {
            return;
        }
        window = qobject_cast<QQuickWindow*>(engine.rootObjects().first());
        form = window->findChild<QObject*>("mainForm");
        context = window->findChild<QObject*>("serverContext");
        dialog = window->property("messageDialog").value<QObject*>();
    }

    bool loaded() const { return window && form && context && dialog; }

    QObject* item(const char* name) const { return window->findChild<QObject*>(name); }

    // The window at that size. The tests' minimal platform gives it 192 x
    // 256 (0.8 of its screen) and reports no resize of its own: the window
    // is told of the size it is given.
    void resize(const QSize& size)
    {
        const QSize old = window->size();
        window->resize(size);
        QResizeEvent event(window->size(), old);
        QCoreApplication::sendEvent(window, &event);
    }

    // The engine's camera window host, seen as a screen sees it.
    QObject* cameraHost()
    {
        if (!hostProbe) {
            QQmlComponent component(&engine);
            component.setData("import QtQml 2.15\nimport \"PTZCameraViewHost\" 1.0\n"
                              "QtObject { property var host: PTZCameraViewHost }",
                              QUrl("qrc:/gui/qml/host_probe.qml"));
            hostProbe.reset(component.create());
        }
        return hostProbe ? hostProbe->property("host").value<QObject*>() : nullptr;
    }

    std::unique_ptr<QObject> hostProbe;

    // Asks for the window of the camera ip, as its button clicked at `at` does.
    void openCameraWindow(const QString& name, const QString& ip, const QString& user,
                          const QString& password, QPoint at)
    {
        QMetaObject::invokeMethod(form, "showCameraStreamWindow", Q_ARG(QString, name),
                                  Q_ARG(QString, ip), Q_ARG(QString, user),
                                  Q_ARG(QString, password), Q_ARG(bool, false), Q_ARG(int, at.x()),
                                  Q_ARG(int, at.y()));
    }

    // The open window of the camera ip, or null.
    QObject* cameraWindow(const QString& ip)
    {
        QObject* host = cameraHost();
        if (!host) {
            return nullptr;
        }
        QVariant windows;
        QMetaObject::invokeMethod(host, "getCameraWindowsList", Q_RETURN_ARG(QVariant, windows));
        return windows.value<QJSValue>().property(ip).toQObject();
    }

    // START of the calibration wizard for the camera ip, as the PTZ screen
    // does it.
    void startCalibration(const QString& ip)
    {
        tavrix_ui::TavrixCalibration* calibration = tavrix_ui::TavrixCalibration::instance();
        calibration->setIpString(ip);
        calibration->setCameraName(QStringLiteral("calibrated"));
        calibration->setUserNamePassword(QStringLiteral("u"), QStringLiteral("p"));
        window->setProperty("isPTZCalibrationEnabled", true);
    }

    // Calls a function of the form with the given arguments.
    QVariant callForm(const char* function, const QVariantList& args = {})
    {
        QVariant result;
        switch (args.size()) {
        case 0: QMetaObject::invokeMethod(form, function, Q_RETURN_ARG(QVariant, result)); break;
        case 1:
            QMetaObject::invokeMethod(form, function, Q_RETURN_ARG(QVariant, result),
                                      Q_ARG(QVariant, args[0]));
            break;
        case 3:
            QMetaObject::invokeMethod(form, function, Q_RETURN_ARG(QVariant, result),
                                      Q_ARG(QVariant, args[0]), Q_ARG(QVariant, args[1]),
                                      Q_ARG(QVariant, args[2]));
            break;
        default: qFatal("callForm: %d arguments", int(args.size()));
        }
        return result;
    }

    bool dialogShown() const
    {
        return dialog->property("visible").toBool() || dialog->property("opened").toBool();
    }
};
