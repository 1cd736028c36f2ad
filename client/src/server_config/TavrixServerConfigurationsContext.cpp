/*
 * Passes template names on to listeners and checks a chosen calibration file before accepting it.
 * The check depends on the file suffix: an ini file has to parse, and an xml file has to yield its
 * lidars. Each checked path ends in one signal, accepted or rejected, and for an xml file the
 * lidar list goes out before the acceptance.
 */
#include "server_config/TavrixServerConfigurationsContext.h"

#include <logging_manager/LoggingManager.h>
#include <settings_manager/SettingsManager.h>

#include <QFileInfo>
#include <QSettings>

#include <boost/property_tree/ptree.hpp>

namespace {

// Frames of the server's own reference sensors, never offered as lidars.
bool isReferenceFrame(const std::string& name)
{
    return name == "world_reference_sensor" || name == "world" ||
           name == "fused_reference_sensor" || name == "fused";
}

} // namespace

TavrixServerConfigurationsContext::TavrixServerConfigurationsContext(
    TavrixPointcloudContext* serverContext)
    : QObject(nullptr), serverContext_(serverContext)
{
    setLogger(LoggingManager::getInstance()
                  .getLogger("TavrixClient")
                  .getSubLogger("ServerConfigurationsContext"));
}

void TavrixServerConfigurationsContext::templatesListSlot(QStringList template_list)
{
    // The prompt takes index 0, so entry n of the received list ends up at n + 1.
    templateList_ = QStringList{QString::fromLatin1(PROMPT)} + template_list;
    Q_EMIT templateListChanged(templateList_);
}

void TavrixServerConfigurationsContext::changeCalibrationFilePath(QString path)
{
    const QFileInfo file(path);
    const QString fileName = file.fileName();
    if (!file.exists()) {
        Q_EMIT calibrationPathRejected(fileName + " file does not exist");
        return;
    }
    // The suffix is the part after the last dot and is compared with case: "a.b.xml" is read as
    // xml, while "a.XML" reaches the last branch.
    if (file.suffix() == "ini") {
        QSettings ini(path, QSettings::IniFormat);
        if (ini.status() == QSettings::FormatError) {
            Q_EMIT calibrationPathRejected("Could not parse ini file " + fileName);
            return;
        }
    } else if (file.suffix() == "xml") {
        if (!readLidarInfo(path)) {
            Q_EMIT calibrationPathRejected("Could not parse xml file " + fileName);
            return;
        }
    } else {
        Q_EMIT calibrationPathRejected(fileName + " wrong file type");
        return;
    }
    Q_EMIT calibrationPathAccepted(QString());
}

bool TavrixServerConfigurationsContext::readLidarInfo(const QString& path)
{
    korvanta::SettingsManager settings;
    if (!settings.loadXML(path.toStdString()))
        return false;
    QVariantMap lidars;
    settings.pathPush("LidarInfo");
    const int count = settings.getChildCount("Lidar");
    for (int i = 0; i < count; ++i) {
        settings.pathPush("Lidar", i, nullptr);
        // A lidar without a frame name makes the file unreadable as a whole
        // rather than listing a nameless lidar.
        const std::string frame = settings.get<std::string>("frameName", std::string());
        if (frame.empty()) {
            // Two path levels are still pushed here, but settings is local and ends with the call.
            // No list has been sent yet, so listeners keep the one they had.
            return false;
        }
        if (!isReferenceFrame(frame)) {
            const QString name = QString::fromStdString(frame);
            // Keyed by frame name, so the list is ordered by name and not by file position, and a
            // repeated name keeps its last entry.
            lidars.insert(name, QVariantMap{{"name", name},
                                            {"ip", QString::fromStdString(settings.get<std::string>(
                                                       "ip", std::string()))}});
        }
        // Reference frames reach this too; without it the next index would be looked up inside the
        // current lidar.
        settings.pathPop();
    }
    Q_EMIT lidarInfosListChanged(lidars);
    return true;
}
