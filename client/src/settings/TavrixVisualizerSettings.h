#pragma once

#include "settings/UiSettings.h"

#include <logging_manager/LoggedComponent.h>

#include <QString>
#include <QVariant>

namespace korvanta {

// The client's settings in "tavrix_client_settings.ini" in the user data
// folder: display options of the 3-D view, download folders, the last PTZ
// camera list, the last user name, per-server sensor colours and the status
// bar's level. QML reaches it as the singleton UISettings.
//
// Everything runs in the GUI thread. Changes are written to the file from the
// event loop and when the application is about to quit.
class TavrixVisualizerSettings : public UiSettings, public LoggedComponent
{
    Q_OBJECT

public:
    static const char* const FILE_NAME;

    // Created on first use, never destroyed.
    static TavrixVisualizerSettings* getInstance();

    // Opens the file in the current user data folder. Use getInstance(); a
    // separate object is for tests.
    explicit TavrixVisualizerSettings(QObject* parent = nullptr);
    ~TavrixVisualizerSettings() override;

    bool setPath(const QString& path) override;

    Q_INVOKABLE bool getShowWorldAxis();
    Q_INVOKABLE void setShowWorldAxis(bool show);
    Q_INVOKABLE bool getShowSensorAxis();
    Q_INVOKABLE void setShowSensorAxis(bool show);
    Q_INVOKABLE bool getShowTrackId();
    Q_INVOKABLE void setShowTrackId(bool show);
    Q_INVOKABLE bool getEventZonesVisibility();
    Q_INVOKABLE void setEventZonesVisibility(bool visibility);
    Q_INVOKABLE bool getExclusionZonesVisibility();
    Q_INVOKABLE void setExclusionZonesVisibility(bool visibility);
    Q_INVOKABLE bool getInclusionZonesVisibility();
    Q_INVOKABLE void setInclusionZonesVisibility(bool visibility);
    Q_INVOKABLE bool getCounterLinesVisibility();
    Q_INVOKABLE void setCounterLinesVisibility(bool visibile);
    // "NO_CLOUD", "CLOUD_FUSED" or "CLOUD_SPLIT".
    Q_INVOKABLE QString getPointCloudButtonStatus();
    Q_INVOKABLE void setPointCloudButtonStatus(const QString& status);

    QString getPlaybackSaveToPath();
    QString getUserLogFileSaveToPath();
    QString getZoneViolationLogFileSaveToPath();
    float getDefaultZoneDisplayHeight();
    float getInvalidZoneHeight();

    // The last PTZ camera list the server sent. The file keeps it without the
    // cameras' passwords; within one run the full text is returned.
    QString getCameraData();
    // Writes only when the text differs from the current one.
    void setCameraData(const QString& data);

    void setStatusLogLevel(int level);

    Q_INVOKABLE QString getUserName();
    // False, and nothing written, when the name is the stored one.
    Q_INVOKABLE bool setUserName(const QString& userName);

    // key: the server's address, ":" and its port.
    QString getSensorColorInfo(const QString& key);
    void setSensorColorInfo(const QString& key, const QString& value);

    // Writes pending changes to the file now.
    Q_INVOKABLE void sync();

private:
    QVariant readValue(const QString& group, const QString& key);
    void writeValue(const QString& group, const QString& key, const QVariant& value);
    bool readBool(const QString& key, bool fallback);
    float readFloat(const QString& key, float fallback);
    QString readString(const QString& group, const QString& key, const QString& fallback);

    float defaultZoneDisplayHeight = 4.0f;
    float invalidZoneHeight = 1000.0f;
    // The camera list of this run with its passwords; null until set.
    QString cameraData;
};

} // namespace korvanta
