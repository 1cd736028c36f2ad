#pragma once

#include <QMetaType>
#include <QVector3D>

#include <vector>

// Footprints (lists of corners) in QtTest's data tables, declared once for a
// folder's tests, which may be compiled together.
Q_DECLARE_METATYPE(std::vector<QVector3D>)
