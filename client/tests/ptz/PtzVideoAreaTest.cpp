// The camera window's video area with its own camera control, against a
// camera that answers at once: the position the camera reports for the
// area's first request must come out of the area, whatever the order in
// which the area's parts were made and connected.
#include "ClientTestEnvironment.h"

#include "ptz/DeviceInfo.h"
#include "ptz/PtzCameraControl.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QSignalSpy>
#include <QtTest>

#include <memory>

using camera_data_model::DeviceInfo;
using korvanta::tavrix::JsonReplyFunc;
using tavrix_ui::PtzCameraControl;

class PtzVideoAreaTest : public QObject
{
    Q_OBJECT

    ClientTestEnvironment env;

private Q_SLOTS:
    void cleanup() { PtzCameraControl::setCommandSender({}); }

    // The camera reports its position once per request; a report that came
    // before the area forwarded its control's changes left a reopened window
    // at pan 0 while the camera stood elsewhere.
    void firstReportLeavesTheArea()
    {
        const QString ip = QStringLiteral("10.0.0.41");
        int requests = 0;
        PtzCameraControl::setCommandSender([&](const std::stringstream& text, JsonReplyFunc) {
            const QJsonObject command =
                QJsonDocument::fromJson(QByteArray::fromStdString(text.str())).object();
            if (command.value("command").toObject().value("id").toString() !=
                "relativeMoveCamera") {
                return;
            }
            ++requests;
            DeviceInfo::instance()->updatePtzState(
                ip, R"({"ptz_state":{"pan":39.55,"tilt":-4.5,"zoom":0.25}})");
        });

        QQmlEngine engine;
        QQmlComponent component(&engine,
                                QUrl(QStringLiteral("qrc:/gui/qml/ptz/TavrixCalibration.qml")));
        std::unique_ptr<QObject> area(component.beginCreate(engine.rootContext()));
        QVERIFY2(area, qPrintable(component.errorString()));
        QSignalSpy reports(area.get(), SIGNAL(ptzUpdate(QString, double, double, double)));
        area->setProperty("cameraIP", ip);
        component.completeCreate();

        QCOMPARE(requests, 1);
        QCOMPARE(reports.size(), 1);
        const QList<QVariant> report = reports.first();
        QCOMPARE(report.at(0).toString(), ip);
        QCOMPARE(report.at(1).toDouble(), 39.55);
        QCOMPARE(report.at(2).toDouble(), -4.5);
        QCOMPARE(report.at(3).toDouble(), 0.25);
    }
};

#define main tavrix_qtest_PtzVideoAreaTest
QTEST_MAIN(PtzVideoAreaTest)
#undef main
#include "PtzVideoAreaTest.moc"
