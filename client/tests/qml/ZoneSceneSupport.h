#pragma once

#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariantList>

#include <memory>

class RecordingZoneRoot;

// The zone screens' scene for the QML tests, offered as the context property
// "zoneScene": a real scene root, registered with the real `Zone` and
// `CounterLineContext` singletons, whose editor records the zone commands it
// would send.
class ZoneSceneSupport : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QObject* root READ root CONSTANT)

public:
    explicit ZoneSceneSupport(QObject* parent = nullptr);
    ~ZoneSceneSupport() override;

    QObject* root() const;

    // Shows a zone as the server would deliver it, under uuid or a new one;
    // returns its uuid. The lists hear of it only when a test emits their
    // signal, so that tests can check when a screen reads them.
    Q_INVOKABLE QString addZone(int type, const QString& name, double zMin = 0.5, double zMax = 3.0,
                                bool enabled = true, const QStringList& sensors = QStringList(),
                                const QString& uuid = QString());
    // Shows a zone as the server's push of a created or changed zone does
    // (the lists hear of it at once): a 4 m square under uuid.
    Q_INVOKABLE void pushZone(int type, const QString& uuid, const QString& name, double zMin = 0.5,
                              double zMax = 3.0, bool enabled = true);
    // The site read again as the server context has it read (a live start,
    // a mode switch): the zone lists cleared, then the server's delivered,
    // made of `zones` (maps of "type", "uuid" and "name", each a 4 m square
    // with the height band 0.5 to 3, enabled); the lists of `failedTypes`
    // are not read (the client reports their failure).
    Q_INVOKABLE void readSiteAgain(const QVariantList& zones,
                                   const QVariantList& failedTypes = QVariantList());
    // The zone lists cleared to be read again, the lists not come yet.
    Q_INVOKABLE void clearSiteForRead();
    // The zone lists gone with the server's connection, as the main form
    // clears them when the connection ends.
    Q_INVOKABLE void clearSiteWithItsConnection();
    // The server's scene forgotten, as every connection to a server starts.
    Q_INVOKABLE void forgetServerScene();
    // The zone commands sent since the last reset, oldest first: maps of
    // "added", "uuid", "type", "name", "zMin", "zMax", "enabled" and
    // "sensors".
    Q_INVOKABLE QVariantList sentZones() const;
    // The removals sent since the last reset: maps of "type" and "uuid".
    Q_INVOKABLE QVariantList removedZones() const;
    // The text the 3-D label of a counter line shows; empty for a line
    // without one.
    Q_INVOKABLE QString counterLineLabel(const QString& name) const;
    // The text the 3-D label of a zone shows; empty for a zone without one
    // (also while its kind is hidden).
    Q_INVOKABLE QString zoneLabel(const QString& uuid) const;
    // The sensors of the server: "type:name" entries.
    Q_INVOKABLE void setSensors(const QStringList& entries);
    // Ends an edit, forgets every zone, taken name and command, and shows
    // every kind again.
    Q_INVOKABLE void reset();

private:
    std::unique_ptr<RecordingZoneRoot> root_;
};
