// Counter-line pushes of the server, the input cut at every NUL byte into
// pushes applied in turn to the counter lines of a scene: added, edited,
// renamed and removed lines, then a refresh from the server's list.

#include "FuzzQt.h"
#include "FuzzQtJson.h"
#include "FuzzSupport.h"

#include "../../scene/SceneObjects.h"
#include "scene/TavrixRootEntity.h"
#include "zones/TavrixCounterLines.h"

#include <QGuiApplication>

// Qt3DExtras (Qt 5.15) leaves the parameters of a destroyed material behind,
// the offscreen platform never deletes its screen, and fontconfig's cache of
// the labels' fonts outlives the application, which is never destroyed here.
extern "C" const char* __lsan_default_suppressions()
{
    return "leak:libQt53DExtras.so\nleak:libqoffscreen.so\nleak:QScreen::QScreen\n"
           "leak:QPlatformScreen::QPlatformScreen\n"
           "leak:QWindowSystemInterface::handleScreenAdded\n"
           "leak:ExternalRefCountData::getAndRef\nleak:libfontconfig.so\n";
}

namespace {

QGuiApplication& application()
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    return korvanta::fuzz::qtApplication<QGuiApplication>("counter_line_pushes_fuzz");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    application();
    const QByteArray input(reinterpret_cast<const char*>(data), int(size));
    const QList<QByteArray> pushes = input.split('\0');
    for (const QByteArray& push : pushes) {
        if (korvanta::fuzz::qtJsonDropsAContainer(push.toStdString())) {
            return 0; // Qt's reader leaks there
        }
    }
    using tavrix_ui::TavrixCounterLines;
    TavrixCounterLines& lines = *TavrixCounterLines::instance();
    // One scene for every input: building its layers and camera cost more
    // than the pushes.
    static TavrixRootEntity* const root = [] {
        auto* entity = new TavrixRootEntity();
        scene_test::addSceneObjects(entity);
        return entity;
    }();
    (void)root;
    {
        for (const QByteArray& push : pushes) {
            lines.onCounterLineJsonPush(QString::fromUtf8(push));
        }
        lines.setCounterLines();
        for (const QString& name : lines.table().keys()) {
            lines.counterLineVisibilityChanged(name, false);
            lines.changeUserDirection(name);
        }
        // Back to no lines, as the next input expects.
        lines.setCounterLineStartCreating(false);
        lines.clearLineEntities();
        for (const QString& name : lines.table().keys()) {
            lines.editCounterLinePreview(name, name);
            lines.removeIncompleteCounterline(true);
        }
        KORVANTA_FUZZ_CHECK(lines.table().isEmpty());
    }
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    return 0;
}
