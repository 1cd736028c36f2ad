#include "zones/TavrixCounterLines.h"

namespace tavrix_ui {

TavrixCounterLines* TavrixCounterLines::instance()
{
    static TavrixCounterLines* const lines = new TavrixCounterLines();
    return lines;
}

TavrixCounterLines::TavrixCounterLines()
    : Qt3DCore::QEntity(nullptr)
{
}

} // namespace tavrix_ui
