#include "server_context/TavrixPointcloudContext.h"

TavrixPointcloudContext::TavrixPointcloudContext(QQuickItem* parent)
    : PointcloudContext(parent)
{
}

TavrixPointcloudContext::~TavrixPointcloudContext() = default;

void TavrixPointcloudContext::componentComplete()
{
    QQuickItem::componentComplete();
    Q_EMIT internalComponentComplete();
}

void TavrixPointcloudContext::disconnectFromCommandServer() {}

void TavrixPointcloudContext::disconnectFromCommandServer(bool) {}

void TavrixPointcloudContext::stopPointCloudRecording() {}

void TavrixPointcloudContext::requestCancelDatasetDownload() {}

void TavrixPointcloudContext::pointCameraAbsolute(const QString&, double, double, double, double) {}
