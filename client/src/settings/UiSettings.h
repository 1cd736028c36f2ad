#pragma once

#include <QObject>
#include <QSettings>
#include <QString>
#include <QVariant>
#include <QVariantList>

namespace korvanta {

// Stores and restores the properties of any QObject (in practice QML items of
// the 3-D view) in an INI file, under "<group>/<object name>/<property>".
class UiSettings : public QObject
{
    Q_OBJECT

public:
    UiSettings(QObject* parent, const QString& fileName);
    ~UiSettings() override;

    // Sets Qt's default folder of INI settings for the user scope (it affects
    // settings objects made later) and tells whether this file reads cleanly.
    virtual bool setPath(const QString& path);

    QVariant readPropertyValue(const QString& group, const QString& objName, const QString& key,
                               const QVariant& defaultValue);
    void writePropertyValue(const QString& group, const QString& objName, const QString& key,
                            const QVariant& value);

    // With an empty list every writable property but "parent" is handled;
    // names the object lacks and read-only properties are skipped. A property
    // without a stored value keeps its value.
    Q_INVOKABLE void readProperties(const QString& group, const QString& objName, QObject* object,
                                    const QVariantList& propNames = QVariantList());
    // A property whose value is invalid is not written.
    Q_INVOKABLE void saveProperties(const QString& group, const QString& objName, QObject* object,
                                    const QVariantList& propNames = QVariantList());

    QSettings& settings() { return settings_; }
    const QSettings& settings() const { return settings_; }

private:
    template <typename Handler>
    void forEachProperty(QObject* object, const QVariantList& propNames, Handler handler);

    QSettings settings_;
};

} // namespace korvanta
