// The camera model cache file and the server's camera models answer, cut at
// the first NUL byte: the file is read at start-up, the answer applied and
// written over it; then every listed model is looked up with its parents and
// its video URL built for a few camera addresses, with a camera state made
// of the answer's text. No log line may hold the camera's password, and a
// refused address gives no URL.

#include "FuzzQt.h"
#include "FuzzQtJson.h"
#include "FuzzSupport.h"

#include "ptz/DeviceInfo.h"
#include "ptz/StreamUrl.h"

#include <QFile>
#include <QTemporaryDir>

namespace {

const QString PASSWORD = QStringLiteral("Pw#9zQ");

bool g_passwordLogged = false;

void watchForPassword(QtMsgType, const QMessageLogContext&, const QString& text)
{
    g_passwordLogged = g_passwordLogged || text.contains(QStringLiteral("Pw#9zQ")) ||
                       text.contains(QStringLiteral("Pw%239zQ"));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    korvanta::fuzz::qtApplication("camera_model_cache_fuzz", &watchForPassword);
    static QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("local_camera_model_data.json"));
    const auto texts = korvanta::fuzz::twoTexts(data, size);
    if (korvanta::fuzz::qtJsonDropsAContainer(texts.first) ||
        korvanta::fuzz::qtJsonDropsAContainer(texts.second)) {
        return 0; // Qt's reader leaks there
    }
    {
        QFile cache(path);
        KORVANTA_FUZZ_CHECK(cache.open(QIODevice::WriteOnly | QIODevice::Truncate));
        cache.write(texts.first.data(), qint64(texts.first.size()));
    }
    const QString answer = QString::fromUtf8(texts.second.data(), int(texts.second.size()));
    g_passwordLogged = false;
    {
        camera_data_model::DeviceInfo info(path);
        info.acceptCameraModels(answer);
        const QStringList names = info.modelNames();
        KORVANTA_FUZZ_CHECK(!names.isEmpty() && names.first() == QStringLiteral("UNKNOWN"));
        const QString addresses[] = {QStringLiteral("10.0.0.1"), QStringLiteral("fd00::7"),
                                     QStringLiteral("cam-1.example"),
                                     QStringLiteral("%pwd.example")};
        for (const QString& address : addresses) {
            info.updatePtzState(address, answer);
        }
        for (const QString& name : names) {
            info.cameraDataByModel(name, false);
            info.cameraDataByModel(name, true);
            info.findModel(name);
            for (const QString& address : addresses) {
                const QString url =
                    info.getVideoStreamUrlAuth(address, name, QStringLiteral("op"), PASSWORD);
                KORVANTA_FUZZ_CHECK(camera_data_model::isCameraAddress(address) || url.isEmpty());
                info.getVideoStreamUrl(address, name);
            }
            info.cameraModelNameByIp(QStringLiteral("10.0.0.1"));
        }
    }
    KORVANTA_FUZZ_CHECK(!g_passwordLogged);
    return 0;
}
