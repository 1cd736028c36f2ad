#pragma once

#include "sim_server/SimFault.h"
#include "tavrix_client/TavrixClient.h"

#include <QMetaType>

#include <functional>

// Types of the QtTest data tables, declared once for the folder's tests, which
// may be compiled together.
Q_DECLARE_METATYPE(std::function<void(korvanta::tavrix::TavrixClient&)>)
Q_DECLARE_METATYPE(korvanta::tavrix::sim::SimFault)
