/*
 * Makes the video output and the surface that draws it available to QML under one import.
 */
#include "video/VideoQmlTypes.h"

#include "video/QmlVideoOutput.h"
#include "video/QmlVideoSurface.h"

#include <QQmlEngine>

void registerVideoQmlTypes()
{
    qmlRegisterType<korvanta::video::QmlVideoSurface>("Korvanta", 1, 0, "VideoSurface");
    qmlRegisterType<korvanta::video::QmlVideoOutput>("Korvanta", 1, 0, "VideoOutput");
}
