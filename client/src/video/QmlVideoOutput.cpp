#include "video/QmlVideoOutput.h"

namespace korvanta::video {

QmlVideoOutput::QmlVideoOutput(QObject* parent) : QObject(parent) {}

QmlVideoOutput::~QmlVideoOutput() = default;

} // namespace korvanta::video
