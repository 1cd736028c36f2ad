#pragma once

#include <logging_manager/LoggedComponent.h>

#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariantMap>

class TavrixPointcloudContext;

// Native help of the server configuration screen: the template list the
// server offers (with a prompt entry first) and the check of a calibration
// file, which for an XML file also lists its lidars. The server context
// builds one per command connection and forwards its signals.
//
// GUI thread only; its slots are reached through queued connections.
class TavrixServerConfigurationsContext : public QObject, public LoggedComponent
{
    Q_OBJECT

public:
    static constexpr const char* PROMPT = "Select Template";

    explicit TavrixServerConfigurationsContext(TavrixPointcloudContext* serverContext);

    const QStringList& templateList() const { return templateList_; }

public Q_SLOTS:
    void templatesListSlot(QStringList template_list);
    // Emits calibrationPathRejected with the reason, or (after the lidar map
    // of an XML file) calibrationPathAccepted with an empty text.
    void changeCalibrationFilePath(QString path);

Q_SIGNALS:
    void templateListChanged(QStringList template_list);
    void lidarInfosListChanged(QVariantMap sensorData);
    void calibrationPathRejected(QString error_message);
    void calibrationPathAccepted(QString pelsan_path);

private:
    // False when a lidar entry has no frame name.
    bool readLidarInfo(const QString& path);

    TavrixPointcloudContext* serverContext_;
    QStringList templateList_;
};
