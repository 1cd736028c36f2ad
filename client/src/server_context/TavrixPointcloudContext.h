#pragma once

#include "server_context/PointcloudContext.h"

#include <QString>
#include <QVariantList>

// Placeholder of the server context: only the members the main window uses.
// It connects to nothing and sends nothing; the server context subsystem
// replaces this class in place.
class TavrixPointcloudContext : public PointcloudContext
{
    Q_OBJECT
    Q_PROPERTY(bool isCapturing READ isCapturing NOTIFY isCapturingChanged)
    Q_PROPERTY(int serverMode READ serverMode NOTIFY serverModeChanged)
    Q_PROPERTY(bool configMode READ configMode NOTIFY configModeChanged)

public:
    explicit TavrixPointcloudContext(QQuickItem* parent = nullptr);
    ~TavrixPointcloudContext() override;

    bool isCapturing() const { return false; }
    int serverMode() const { return 0; }
    bool configMode() const { return false; }

    Q_INVOKABLE void disconnectFromCommandServer();
    Q_INVOKABLE void disconnectFromCommandServer(bool force);
    Q_INVOKABLE void stopPointCloudRecording();
    Q_INVOKABLE void requestCancelDatasetDownload();
    Q_INVOKABLE void pointCameraAbsolute(const QString& ip, double x, double y, double z, double zoom);

Q_SIGNALS:
    void internalComponentComplete();
    void serverVersionChanged(QString server_version);
    void connectedToCommands(bool connected, QString name, QString ip, QString port);
    void datasetDownloaded(bool success, QString error);
    void datasetDownloadCancelled(bool cancelled, QString fileName);
    void switchedToConfigMode(bool switched, QString error);
    void switchedToMonitorMode(bool switched, QString msg);
    void liveStopped(bool stopped, QString error);
    void serverStateRecieved(bool running, QString error);
    void getCamerasReplyReceived(QVariantList camera_list);
    void userInfoChangedOnServer(QString userName, QString cmd);
    void isCapturingChanged();
    void serverModeChanged();
    void configModeChanged();

protected:
    void componentComplete() override;
};
