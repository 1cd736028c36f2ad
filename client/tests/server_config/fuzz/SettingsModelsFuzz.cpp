// The server's settings document and a simplified-settings reply, cut at the
// first NUL byte: both models are built from them, every basic setting is
// edited and passed on to the full model, every block is toggled, and the
// text written back must be a JSON object whenever anything changed.

#include "FuzzQt.h"
#include "FuzzQtJson.h"
#include "FuzzSupport.h"

#include "server_config/SettingsModel.h"
#include "server_config/SimplifiedSettingsModel.h"

#include <QCoreApplication>
#include <QJsonDocument>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    korvanta::fuzz::qtApplication("settings_models_fuzz");
    const auto texts = korvanta::fuzz::twoTexts(data, size);
    if (korvanta::fuzz::qtJsonDropsAContainer(texts.first) ||
        korvanta::fuzz::qtJsonDropsAContainer(texts.second)) {
        return 0; // Qt's reader leaks there
    }
    const QString document = QString::fromUtf8(texts.first.data(), int(texts.first.size()));
    const QString reply = QString::fromUtf8(texts.second.data(), int(texts.second.size()));
    {
        SettingsModel full;
        SimplifiedSettingsModel basic;
        QObject::connect(&basic, &SimplifiedSettingsModel::simplifiedSettingDataChanged, &full,
                         &SettingsModel::onSimplifiedSettingsDataChanged);
        full.setJsonData(document);
        basic.setJsonData(document);
        basic.applySimplifiedSettingsReply(reply);

        const int rows = full.rowCount();
        for (int row = 0; row < rows; ++row) {
            const QModelIndex index = full.index(row);
            if (index.data(SettingsModel::TypeRole).toString() == QLatin1String("separator")) {
                const int block = index.data(SettingsModel::ValueRole).toInt();
                KORVANTA_FUZZ_CHECK(block >= 0 && row + block < rows);
                full.showRange(row, block, !full.isRangeVisible(row));
            }
        }
        for (int row = 0; row < basic.rowCount(); ++row) {
            KORVANTA_FUZZ_CHECK(
                basic.setData(basic.index(row), row, SimplifiedSettingsModel::ValueRole));
        }
        full.showGroup(QStringLiteral("G"), true);
        if (rows > 0) {
            KORVANTA_FUZZ_CHECK(full.setData(full.index(rows - 1), 2.0, SettingsModel::ValueRole));
        }
        const QString sent = full.stringifyChanges();
        KORVANTA_FUZZ_CHECK(full.changesPending() != sent.isEmpty());
        if (!sent.isEmpty()) {
            KORVANTA_FUZZ_CHECK(QJsonDocument::fromJson(sent.toUtf8()).isObject());
        }
        full.setJsonData(document);
        KORVANTA_FUZZ_CHECK(!full.changesPending() && full.rowCount() == rows);
        QCoreApplication::processEvents();
    }
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    return 0;
}
