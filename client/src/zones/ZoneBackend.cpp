#include "zones/ZoneBackend.h"

namespace tavrix_ui {

ZoneBackend* ZoneBackend::instance()
{
    static ZoneBackend* const backend = new ZoneBackend();
    return backend;
}

ZoneBackend::ZoneBackend() = default;

void ZoneBackend::clearAllZones() {}

} // namespace tavrix_ui
