#include "server_context/PointcloudContext.h"

#include "scene/TavrixPointcloudMapped.h"

PointcloudContext::PointcloudContext(QQuickItem* parent)
    : QQuickItem(parent)
{
}

PointcloudContext::~PointcloudContext() = default;
