#pragma once

#include <QObject>
#include <QString>

#include <memory>

class TavrixRootEntity;

// A scene root holding event zones for the screen tests, offered to QML as
// the context property "eventZoneScene": the real Zone singleton lists the
// zones of the root registered last.
class EventZoneScene : public QObject
{
    Q_OBJECT

public:
    explicit EventZoneScene(QObject* parent = nullptr);
    ~EventZoneScene() override;

    // Shows an event zone under uuid and tells Zone's listeners.
    Q_INVOKABLE void addEventZone(const QString& name, const QString& uuid);
    // Drops the root and its zones and tells Zone's listeners.
    Q_INVOKABLE void clear();

private:
    std::unique_ptr<TavrixRootEntity> root_;
};
