// The camera models table of DeviceInfo: its cache file, the lookups by
// model name and the video stream addresses built from the models.
#include "ptz/DeviceInfo.h"

#include "messages/StatusBarMessageModel.h"
#include "messages/UiMsg.h"
#include "ptz/StreamUrl.h"

#include <QDateTime>
#include <QDebug>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>
#include <QUrl>

using korvanta::tavrix::messaging::UiMsg;

namespace camera_data_model {

namespace {

const QString RESULT = QStringLiteral("result");
const QString VIDEO_STREAM_URL = QStringLiteral("video_stream_url");
const QString ACTIVATION_URL = QStringLiteral("activation_url");

// A model name as the add form lists it, without the beta mark.
QString withoutBetaMark(const QString& name)
{
    return name.startsWith(DeviceInfo::BETA_MARK) ? name.mid(DeviceInfo::BETA_MARK.size()) : name;
}

// The URL of a value, with the credentials put in when there are any.
DeviceInfo::StreamUrl streamUrlCandidate(const QString& ip, const QVariant& value,
                                         const QString& user, const QString& pwd)
{
    const QString text = firstUrlText(value);
    if (!text.isEmpty() && (!user.isEmpty() || !pwd.isEmpty())) {
        // The camera's own URL may hold a password in its user information.
        return {composeStreamUrl(ip, text, user, pwd),
                redactedUrl(composeStreamUrlForLog(ip, text, user, pwd))};
    }
    return {text, redactedUrl(text)};
}

// Empty unless the candidate is a valid URL (tolerant parsing). A template
// without credentials keeps its placeholders, and "%ip" is no valid host
// name: the test reads them filled in, so that only a URL broken otherwise
// is dropped.
DeviceInfo::StreamUrl checkedUrl(const QString& ip, const DeviceInfo::StreamUrl& candidate)
{
    const QString filled =
        fillPlaceholders(ip, candidate.url, QStringLiteral("user"), QStringLiteral("pwd"));
    if (!candidate.url.isEmpty() && QUrl(filled, QUrl::TolerantMode).isValid()) {
        return candidate;
    }
    qDebug("Invalid URL: %s", qUtf8Printable(candidate.forLog));
    return {};
}

} // namespace

const QString DeviceInfo::BETA_MARK = QStringLiteral("[Beta] ");

void DeviceInfo::readCache()
{
    QFile file(cachePath_);
    if (!file.exists()) {
        return;
    }
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) {
        reportFileError(QStringLiteral("Cannot open camera model cache file for reading:") +
                        cachePath_);
        return;
    }
    processCameraModelData(file.readAll(), false);
}

void DeviceInfo::acceptCameraModels(const QString& reply)
{
    processCameraModelData(reply.toUtf8(), true);
}

void DeviceInfo::processCameraModelData(const QByteArray& bytes, bool write)
{
    const QJsonDocument document = QJsonDocument::fromJson(bytes);
    const bool empty = document.isEmpty();
    const QJsonObject root = document.object();
    const QJsonValue result = root.value(RESULT);
    // Only an answer with models replaces the cache: a failed answer must
    // not destroy the models of the last good one.
    QString message;
    if (empty) {
        message = QStringLiteral(" No camera model data provided!");
    } else if (write && result.isObject()) {
        message = writeCache(document);
    }
    if (!message.isEmpty()) {
        reportFileError(message);
    }
    if (empty) {
        return;
    }
    if (!root.contains(RESULT)) {
        qWarning() << "no 'result' in camera model data" << bytes;
        return;
    }
    const QJsonObject models = result.toObject();
    for (auto model = models.begin(); model != models.end(); ++model) {
        cameraModels_.insert(model.key(), model.value().toObject().toVariantMap());
    }
    Q_EMIT modelNamesChanged();
}

QString DeviceInfo::writeCache(const QJsonDocument& document) const
{
    QSaveFile file(cachePath_);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Text)) {
        return QStringLiteral("Cannot open camera model cache file:") + cachePath_;
    }
    const QByteArray text = document.toJson(QJsonDocument::Indented);
    if (file.write(text) != text.size() || !file.commit()) {
        return QStringLiteral("Cannot write camera model cache file:") + cachePath_;
    }
    return QString();
}

void DeviceInfo::reportFileError(const QString& message) const
{
    qWarning().noquote() << message;
    StatusBarMessageModel::getInstance()->addMessage(
        UiMsg(QStringLiteral("File IO error"), message, 2, QDateTime::currentDateTime()));
}

QStringList DeviceInfo::modelNames() const
{
    QStringList names{tr("UNKNOWN")};
    for (auto model = cameraModels_.cbegin(); model != cameraModels_.cend(); ++model) {
        if (model.key().compare(QLatin1String("UNKNOWN"), Qt::CaseInsensitive) == 0) {
            continue;
        }
        const bool beta = model.value().contains(QStringLiteral("beta"));
        names.append(beta ? BETA_MARK + model.key() : model.key());
    }
    return names;
}

QString DeviceInfo::findModel(const QString& name) const
{
    if (cameraModels_.isEmpty() || name.isEmpty()) {
        return QString();
    }
    const QString upper = name.toUpper();
    // Prefixes of a name sort before it, the longer ones later: walking down
    // from where the name would stand meets the longest prefix first.
    auto key = cameraModels_.lowerBound(upper);
    if (key == cameraModels_.cend()) {
        --key;
    }
    while (true) {
        if (upper.startsWith(key.key())) {
            return key.key();
        }
        if (key == cameraModels_.cbegin()) {
            return QString();
        }
        --key;
    }
}

QString DeviceInfo::parentModelName(const QString& name)
{
    const int space = name.lastIndexOf(QLatin1Char(' '));
    if (space < 0) {
        return QString();
    }
    QString parent = name.left(space).trimmed();
    if (parent.endsWith(QLatin1Char('*'))) {
        parent.chop(1);
    }
    return parent;
}

QVariantMap DeviceInfo::cameraDataByModel(const QString& modelName, bool all) const
{
    QVariantMap data;
    QString name = withoutBetaMark(modelName);
    while (!name.isEmpty()) {
        const QString key = findModel(name);
        if (key.isEmpty()) {
            break;
        }
        const QVariantMap attributes = cameraModels_.value(key);
        for (auto attribute = attributes.cbegin(); attribute != attributes.cend(); ++attribute) {
            if (data.contains(attribute.key()) || (!all && (attribute.key() == ACTIVATION_URL ||
                                                            attribute.key() == VIDEO_STREAM_URL))) {
                continue;
            }
            data.insert(attribute.key(), attribute.value());
        }
        name = parentModelName(key);
    }
    return data;
}

DeviceInfo::StreamUrl DeviceInfo::videoStreamUrl(const QString& ip, const QString& modelName,
                                                 const QString& userName, const QString& pwd) const
{
    if (!isCameraAddress(ip)) {
        // Nothing to tell while the address is still being typed in.
        if (!ip.isEmpty()) {
            qWarning("Camera address refused, not an IP address or a host name: %s",
                     qUtf8Printable(ip));
        }
        return {};
    }
    StreamUrl url;
    if (const std::optional<QVariantMap> camera = cameraConfig(ip)) {
        url = streamUrlCandidate(ip, camera->value(QStringLiteral("video_url")), userName, pwd);
    }
    if (url.url.isEmpty()) {
        // The add form passes names as modelNames lists them, beta mark included.
        const QString key = findModel(withoutBetaMark(modelName));
        if (!key.isEmpty()) {
            url = checkedUrl(
                ip, streamUrlCandidate(ip, cameraModels_.value(key).value(VIDEO_STREAM_URL),
                                       userName, pwd));
        }
    }
    if (url.url.isEmpty() && cameraStates_.contains(ip)) {
        url = checkedUrl(ip, streamUrlCandidate(ip, cameraStates_.value(ip).value(VIDEO_STREAM_URL),
                                                userName, pwd));
    }
    return url;
}

QString DeviceInfo::getVideoStreamUrlAuth(const QString& ip, const QString& modelName,
                                          const QString& userName, const QString& pwd) const
{
    return videoStreamUrl(ip, modelName, userName, pwd).url;
}

QString DeviceInfo::getVideoStreamUrl(const QString& ip, const QString& modelName) const
{
    return getVideoStreamUrlAuth(ip, modelName, QString(), QString());
}

QString DeviceInfo::maskedUrl(const QString& url, const QString& mask) const
{
    return camera_data_model::maskedUrl(url, mask);
}

QString DeviceInfo::unmaskedUrl(const QString& shown, const QString& fullUrl,
                                const QString& mask) const
{
    return camera_data_model::unmaskedUrl(shown, fullUrl, mask);
}

} // namespace camera_data_model
