/*
 * Keeps the interface's settings in an INI file in the user data folder, through one instance
 * shared by the whole process. Getters read the settings store on each call and fall back to a
 * default when the key is absent; setters write to the same store, which is synced when the
 * application quits. The camera list is the exception: its full text is held in memory for the
 * run, and only a copy without passwords goes into the file.
 */
#include "settings/TavrixVisualizerSettings.h"

#include "logging/UserDataFolder.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>

namespace korvanta {

namespace {

// Section names in the INI file. Renaming one, or a key below, cuts off the values users have
// already saved, and the getters return their defaults again.
const QString VISUALIZER = QStringLiteral("VisualizerSettings");
const QString MISC = QStringLiteral("Misc");
const QString SECURITY = QStringLiteral("Security");
const QString SENSOR_COLORS = QStringLiteral("SensorColorInfo");

QString userDataFolderText() { return QString::fromLocal8Bit(userDataFolder().c_str()); }

// Declared ahead because the object and array versions recurse through it, while it calls both of
// them.
QJsonValue withoutPasswords(const QJsonValue& value);

// Works on its own copy, so the caller's object keeps its passwords. The key is matched by its
// exact name at every depth: {"cams":[{"ip":"a","password":"b"}]} becomes {"cams":[{"ip":"a"}]}.
QJsonObject withoutPasswords(QJsonObject object)
{
    // Removed before the loop, since removing an entry while iterating could invalidate the
    // iterator.
    object.remove(QStringLiteral("password"));
    for (auto it = object.begin(); it != object.end(); ++it) {
        it.value() = withoutPasswords(it.value());
    }
    return object;
}

QJsonArray withoutPasswords(const QJsonArray& array)
{
    QJsonArray result;
    for (const QJsonValue& element : array) {
        result.append(withoutPasswords(element));
    }
    return result;
}

QJsonValue withoutPasswords(const QJsonValue& value)
{
    if (value.isObject()) {
        return withoutPasswords(value.toObject());
    }
    if (value.isArray()) {
        return withoutPasswords(value.toArray());
    }
    // Strings, numbers, booleans and null hold no nested keys, so they pass through unchanged.
    return value;
}

} // namespace

const char* const TavrixVisualizerSettings::FILE_NAME = "tavrix_client_settings.ini";

// The first call builds the instance and should come after the QCoreApplication exists, because
// the constructor connects the sync at quit only if it finds one.
TavrixVisualizerSettings* TavrixVisualizerSettings::getInstance()
{
    // Never destroyed: QML and native users hold it until the process ends.
    static TavrixVisualizerSettings* const instance = new TavrixVisualizerSettings();
    return instance;
}

// The file name is appended without a separator, so the folder text has to end with one.
TavrixVisualizerSettings::TavrixVisualizerSettings(QObject* parent)
    : UiSettings(parent, userDataFolderText() + QLatin1String(FILE_NAME))
    , LoggedComponent("TavrixVisualizerSettings")
{
    // The base class already has this path; the call checks the file and logs problems. On a first
    // run the file is not there yet, so this only warns, and the getters serve their defaults.
    setPath(settings().fileName());
    // The process ends with exit(), so nothing writes the settings at the
    // end; settings changed just before quitting would be lost otherwise.
    if (QCoreApplication* app = QCoreApplication::instance()) {
        connect(app, &QCoreApplication::aboutToQuit, this, &TavrixVisualizerSettings::sync);
    }
}

TavrixVisualizerSettings::~TavrixVisualizerSettings() = default;

// Returns true only if the base class accepts the path. A missing file or wrong suffix is turned
// down before the base class is asked, so the current settings stay in use. The suffix is what
// follows the last dot, compared with case: "a.b.ini" passes, "a.INI" does not.
bool TavrixVisualizerSettings::setPath(const QString& path)
{
    const QFileInfo file(path);
    if (!file.exists()) {
        logger.warnStream() << file.fileName().toStdString() << " file does not exist";
        return false;
    }
    if (file.suffix() != QLatin1String("ini")) {
        logger.warnStream() << "Only support TavrixVisualizerSettings INI file format";
        return false;
    }
    if (UiSettings::setPath(path)) {
        return true;
    }
    const std::string name = settings().fileName().toStdString();
    // The status tells why the base class refused; a status other than these two gives false
    // without a log line.
    switch (settings().status()) {
    case QSettings::AccessError: logger.warnStream() << "Cannot access INI file " << name; break;
    case QSettings::FormatError: logger.warnStream() << "Could not parse INI file " << name; break;
    default: break;
    }
    return false;
}

// An absent key gives an invalid QVariant, which lets callers tell it from a stored false, 0 or
// empty text. The group must be closed again: left open, the next read would look for
// "Misc/VisualizerSettings/..." instead of "VisualizerSettings/...".
QVariant TavrixVisualizerSettings::readValue(const QString& group, const QString& key)
{
    settings().beginGroup(group);
    const QVariant value = settings().value(key, QVariant());
    settings().endGroup();
    return value;
}

// QSettings holds the new value in memory and writes it to the file later; reads in this process
// see it at once.
void TavrixVisualizerSettings::writeValue(const QString& group, const QString& key,
                                          const QVariant& value)
{
    settings().beginGroup(group);
    settings().setValue(key, value);
    settings().endGroup();
}

// Values loaded from an INI file are text, and QVariant takes text as true unless it is empty, "0"
// or "false". A hand-written "no" therefore reads as true.
bool TavrixVisualizerSettings::readBool(const QString& key, bool fallback)
{
    const QVariant value = readValue(VISUALIZER, key);
    return value.isValid() ? value.toBool() : fallback;
}

// The fallback covers only an absent key. Stored text "2.5" gives 2.5, while "abc" cannot be
// converted and gives 0.0, not the fallback.
float TavrixVisualizerSettings::readFloat(const QString& key, float fallback)
{
    const QVariant value = readValue(VISUALIZER, key);
    if (!value.isValid()) {
        return fallback;
    }
    if (value.userType() == QMetaType::Float) {
        return value.toFloat();
    }
    bool ok = false;
    const float converted = value.toFloat(&ok);
    return ok ? converted : 0.0f;
}

// A key that is present but empty returns the empty text, not the fallback.
QString TavrixVisualizerSettings::readString(const QString& group, const QString& key,
                                             const QString& fallback)
{
    const QVariant value = readValue(group, key);
    return value.isValid() ? value.toString() : fallback;
}

// Both axis settings are off by default, while track ids, zones and counter lines are shown until
// switched off.
bool TavrixVisualizerSettings::getShowWorldAxis()
{
    return readBool(QStringLiteral("showWorldAxis"), false);
}
void TavrixVisualizerSettings::setShowWorldAxis(bool show)
{
    writeValue(VISUALIZER, QStringLiteral("showWorldAxis"), show);
}

bool TavrixVisualizerSettings::getShowSensorAxis()
{
    return readBool(QStringLiteral("showSensorAxis"), false);
}
void TavrixVisualizerSettings::setShowSensorAxis(bool show)
{
    writeValue(VISUALIZER, QStringLiteral("showSensorAxis"), show);
}

bool TavrixVisualizerSettings::getShowTrackId()
{
    // The key differs from the method's name and must match the one in the setter, or the saved
    // choice would not be found again.
    return readBool(QStringLiteral("showTrackIDinVisualizer"), true);
}
void TavrixVisualizerSettings::setShowTrackId(bool show)
{
    writeValue(VISUALIZER, QStringLiteral("showTrackIDinVisualizer"), show);
}

bool TavrixVisualizerSettings::getEventZonesVisibility()
{
    return readBool(QStringLiteral("eventZonesVisibility"), true);
}
void TavrixVisualizerSettings::setEventZonesVisibility(bool visibility)
{
    writeValue(VISUALIZER, QStringLiteral("eventZonesVisibility"), visibility);
}

bool TavrixVisualizerSettings::getExclusionZonesVisibility()
{
    return readBool(QStringLiteral("exclusionZonesVisibility"), true);
}
void TavrixVisualizerSettings::setExclusionZonesVisibility(bool visibility)
{
    writeValue(VISUALIZER, QStringLiteral("exclusionZonesVisibility"), visibility);
}

bool TavrixVisualizerSettings::getInclusionZonesVisibility()
{
    return readBool(QStringLiteral("inclusionZonesVisibility"), true);
}
void TavrixVisualizerSettings::setInclusionZonesVisibility(bool visibility)
{
    writeValue(VISUALIZER, QStringLiteral("inclusionZonesVisibility"), visibility);
}

bool TavrixVisualizerSettings::getCounterLinesVisibility()
{
    return readBool(QStringLiteral("counterLinesVisibility"), true);
}
void TavrixVisualizerSettings::setCounterLinesVisibility(bool visibile)
{
    writeValue(VISUALIZER, QStringLiteral("counterLinesVisibility"), visibile);
}

QString TavrixVisualizerSettings::getPointCloudButtonStatus()
{
    return readString(VISUALIZER, QStringLiteral("pointCloudButtonStatus"),
                      QStringLiteral("CLOUD_FUSED"));
}
void TavrixVisualizerSettings::setPointCloudButtonStatus(const QString& status)
{
    writeValue(VISUALIZER, QStringLiteral("pointCloudButtonStatus"), status);
}

// The default folder is worked out on each call and not stored, so it follows the user data folder
// until a path is saved under the key. The two log file paths below work the same way.
QString TavrixVisualizerSettings::getPlaybackSaveToPath()
{
    return readString(VISUALIZER, QStringLiteral("playbackSaveToPath"), userDataFolderText());
}

QString TavrixVisualizerSettings::getUserLogFileSaveToPath()
{
    return readString(VISUALIZER, QStringLiteral("userLogFileSaveToPath"), userDataFolderText());
}

QString TavrixVisualizerSettings::getZoneViolationLogFileSaveToPath()
{
    return readString(VISUALIZER, QStringLiteral("zoneViolationLogFileSaveToPath"),
                      userDataFolderText());
}

// The fallback is the member of the same name, which counts only while the key is absent.
float TavrixVisualizerSettings::getDefaultZoneDisplayHeight()
{
    return readFloat(QStringLiteral("defaultZoneDisplayHeight"), defaultZoneDisplayHeight);
}

float TavrixVisualizerSettings::getInvalidZoneHeight()
{
    return readFloat(QStringLiteral("invalidZoneHeight"), invalidZoneHeight);
}

// Once a list has been set in this run, the copy in memory wins, passwords included. Before that
// the text comes from the file and has none. The test is for null rather than empty, so a list set
// to empty is not replaced by the one in the file.
QString TavrixVisualizerSettings::getCameraData()
{
    if (!cameraData.isNull()) {
        return cameraData;
    }
    return readString(MISC, QStringLiteral("cameraData"), QString());
}

void TavrixVisualizerSettings::setCameraData(const QString& data)
{
    // Before the first list of a run this compares with the text in the file, afterwards with the
    // copy in memory. Equal text needs no new write.
    if (data == getCameraData()) {
        return;
    }
    // Keep a non-null copy, so an empty list also stands for this run.
    cameraData = data.isNull() ? QString(QLatin1String("")) : data;

    // The camera credentials stay out of the file. A text that is not JSON
    // cannot be cleaned, so none of it is kept.
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(data.toUtf8(), &error);
    QString stored;
    if (error.error == QJsonParseError::NoError) {
        // The list may be an array or an object at the top level; each is cleaned and wrapped
        // again in its own form.
        const QJsonDocument cleaned = document.isArray()
                                          ? QJsonDocument(withoutPasswords(document.array()))
                                          : QJsonDocument(withoutPasswords(document.object()));
        stored = QString::fromUtf8(cleaned.toJson(QJsonDocument::Compact));
    } else if (!data.isEmpty()) {
        logger.warnStream() << "The camera list is not JSON and is not kept in the settings file";
    }
    // Written even when nothing could be kept, so the file does not go on offering an older list
    // at the next start.
    writeValue(MISC, QStringLiteral("cameraData"), stored);
}

void TavrixVisualizerSettings::setStatusLogLevel(int level)
{
    writeValue(MISC, QStringLiteral("StatusLogLevel"), level);
}

QString TavrixVisualizerSettings::getUserName()
{
    return readString(SECURITY, QStringLiteral("username"), QString());
}

// Tells whether the name changed. An absent name reads as empty, so setting an empty name on a
// fresh file returns false and writes nothing.
bool TavrixVisualizerSettings::setUserName(const QString& userName)
{
    if (userName == getUserName()) {
        return false;
    }
    writeValue(SECURITY, QStringLiteral("username"), userName);
    return true;
}

QString TavrixVisualizerSettings::getSensorColorInfo(const QString& key)
{
    return readString(SENSOR_COLORS, key, QStringLiteral("{[]}"));
}

// The key becomes part of a QSettings path, where a "/" would open a subgroup; the getter treats
// it the same way.
void TavrixVisualizerSettings::setSensorColorInfo(const QString& key, const QString& value)
{
    writeValue(SENSOR_COLORS, key, value);
}

// Writes pending changes to the file and also takes in changes other processes made to it.
void TavrixVisualizerSettings::sync() { settings().sync(); }

} // namespace korvanta
