/*
 * Reaches native state that a QML test cannot touch by itself: the message board, the colour
 * model, window titles, fonts and the Qt message handler. The helpers work on process-wide
 * singletons, and the console recorder keeps its state in file-level variables under one mutex.
 * What one test leaves there is therefore seen by the next, even through another helper object.
 */
#include "QmlTestSupport.h"

#include "messages/StatusBarMessageModel.h"
#include "messages/UiMsg.h"
#include "messages/UiMsgBoard.h"
#include "scene/ColorPickerModel.h"
#include "settings/TavrixVisualizerSettings.h"
#include "utils/GUIUtils.h"

#include <QDateTime>
#include <QFontDatabase>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QHash>
#include <QMutex>
#include <QMutexLocker>
#include <QRawFont>
#include <QWindow>

using korvanta::tavrix::messaging::UiMsg;
using korvanta::tavrix::messaging::UiMsgBoard;

namespace {

// The recorder is process-wide as the message handler is; lines may come from
// any thread.
QMutex consoleLock;
QStringList recordedLines;
QStringList recordedWarnings;
QtMessageHandler passedOn = nullptr;
// Guards against installing the handler twice: passedOn would then be recordLine itself, and a
// line would be passed on to it without end.
bool recording = false;

void recordLine(QtMsgType type, const QMessageLogContext& context, const QString& text)
{
    QtMessageHandler next = nullptr;
    {
        QMutexLocker guard(&consoleLock);
        // Critical and fatal lines are not recorded, only passed on.
        if (type == QtDebugMsg || type == QtInfoMsg) {
            recordedLines << text;
        } else if (type == QtWarningMsg) {
            recordedWarnings << text;
        }
        next = passedOn;
    }
    // Called with the lock released, so that a slow handler does not hold up other threads and one
    // that reads the recorded lines does not deadlock.
    if (next) {
        next(type, context, text);
    }
}

} // namespace

void QmlTestSupport::post(const QString& title, const QString& text, int level, bool forceDisplay)
{
    UiMsg message(title, text, level, QDateTime::currentDateTime());
    message.setForceDisplay(forceDisplay);
    Q_EMIT UiMsgBoard::instance()->newMessage(message);
}

void QmlTestSupport::resetMessages()
{
    StatusBarMessageModel* model = StatusBarMessageModel::getInstance();
    model->setMessageLevel(StatusBarMessageModel::INFO);
    model->clearMessages();
}

bool QmlTestSupport::isNativeUtils(QObject* object) const
{
    return object == utils::GUIUtils::getInstance();
}

bool QmlTestSupport::isNativeStatusModel(QObject* object) const
{
    return object == StatusBarMessageModel::getInstance();
}

int QmlTestSupport::visibleWindows(const QString& titleStart) const
{
    int n = 0;
    for (const QWindow* window : QGuiApplication::topLevelWindows()) {
        // An empty titleStart matches every title and so counts all visible windows.
        n += window->isVisible() && window->title().startsWith(titleStart) ? 1 : 0;
    }
    return n;
}

void QmlTestSupport::loadSensorColors(const QString& json)
{
    // Stored under "host:port" and read back below with the two parts apart, so both must name the
    // same server, and storing has to come first.
    korvanta::TavrixVisualizerSettings::getInstance()->setSensorColorInfo(
        QStringLiteral("colors.test:1"), json);
    tavrix_ui::ColorPickerModel* model = tavrix_ui::ColorPickerModel::instance();
    model->readColors(QStringLiteral("colors.test"), QStringLiteral("1"));
    model->publishColors();
}

void QmlTestSupport::recordConsole()
{
    QMutexLocker guard(&consoleLock);
    recordedLines.clear();
    recordedWarnings.clear();
    if (!recording) {
        recording = true;
        // Another thread may enter recordLine as soon as it is installed; it waits for consoleLock
        // until passedOn is set.
        passedOn = qInstallMessageHandler(recordLine);
    }
}

void QmlTestSupport::stopConsole()
{
    QMutexLocker guard(&consoleLock);
    // A second stop does nothing, and the recorded lines stay readable until the next
    // recordConsole().
    if (recording) {
        recording = false;
        qInstallMessageHandler(passedOn);
        passedOn = nullptr;
    }
}

QStringList QmlTestSupport::consoleLines() const
{
    QMutexLocker guard(&consoleLock);
    return recordedLines;
}

QStringList QmlTestSupport::consoleWarnings() const
{
    QMutexLocker guard(&consoleLock);
    return recordedWarnings;
}

bool QmlTestSupport::drawsWhole(const QString& text, const QFont& font) const
{
    // Per character: in the text's font, or in any installed family the
    // system may fall back on (a character none has shows as a box).
    static QHash<uint, bool> anyFamilyHas;
    const QFontMetrics metrics(font);
    // UCS-4 keeps a character outside the basic plane whole, where QChar would split it into two
    // surrogates.
    const QVector<uint> characters = text.toUcs4();
    for (const uint character : characters) {
        if (character < 0x80 || QChar::isSpace(character) || metrics.inFontUcs4(character)) {
            continue;
        }
        // The search over the families is slow, so its answer is kept per character for the life
        // of the process. It does not depend on the font argument.
        auto known = anyFamilyHas.find(character);
        if (known == anyFamilyHas.end()) {
            bool found = false;
            const QStringList families = QFontDatabase().families();
            for (const QString& family : families) {
                if (QRawFont::fromFont(QFont(family)).supportsCharacter(character)) {
                    found = true;
                    break;
                }
            }
            known = anyFamilyHas.insert(character, found);
        }
        if (!known.value()) {
            return false;
        }
    }
    return true;
}
