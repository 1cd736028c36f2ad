#include "zones/TavrixCounterLines.h"

namespace tavrix_ui {

TavrixCounterLines* TavrixCounterLines::instance()
{
    static TavrixCounterLines* const lines = new TavrixCounterLines();
    return lines;
}

TavrixCounterLines::TavrixCounterLines() : Qt3DCore::QEntity(nullptr) {}

void TavrixCounterLines::onCounterLineJsonPush(const QString& message)
{
    ++pushes_;
    lastPush_ = message;
}

namespace {
TavrixRootEntity* g_rootEntity = nullptr;
}

void TavrixCounterLines::set_rootEntity(TavrixRootEntity* root) { g_rootEntity = root; }

TavrixRootEntity* TavrixCounterLines::rootEntity() { return g_rootEntity; }

} // namespace tavrix_ui
