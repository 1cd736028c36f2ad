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

} // namespace tavrix_ui
