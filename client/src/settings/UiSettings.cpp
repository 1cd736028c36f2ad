/*
 * Maps the properties of a QObject to INI keys of three levels, group, object name and property
 * name. Reading and saving walk the same filtered set of properties in forEachProperty and hand
 * each one to the single-value functions. These open the two group levels on the shared QSettings
 * object for one access and close them again, so the current group between calls is the one
 * before.
 */
#include "settings/UiSettings.h"

#include <QMetaObject>
#include <QMetaProperty>

namespace korvanta {

namespace {

// Leaves the groups it entered, also when an exception passes.
class GroupScope
{
public:
    GroupScope(QSettings& settings, const QString& group, const QString& objName)
        : settings(settings)
    {
        // The prefixes nest: group "view", then object "grid", makes key "visible" resolve to
        // "view/grid/visible".
        settings.beginGroup(group);
        settings.beginGroup(objName);
    }
    ~GroupScope()
    {
        // One endGroup for each beginGroup; a missing one would leave the prefix in place for
        // every later access.
        settings.endGroup();
        settings.endGroup();
    }
    GroupScope(const GroupScope&) = delete;
    GroupScope& operator=(const GroupScope&) = delete;

private:
    QSettings& settings;
};

} // namespace

UiSettings::UiSettings(QObject* parent, const QString& fileName)
    : QObject(parent), settings_(fileName, QSettings::IniFormat)
{
}

UiSettings::~UiSettings() = default;

bool UiSettings::setPath(const QString& path)
{
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, path);
    return settings_.status() == QSettings::NoError;
}

QVariant UiSettings::readPropertyValue(const QString& group, const QString& objName,
                                       const QString& key, const QVariant& defaultValue)
{
    GroupScope scope(settings_, group, objName);
    QVariant value = settings_.value(key, QVariant());
    // A missing key and a stored null both give the default.
    if (value.isNull()) {
        return defaultValue;
    }
    // Unwraps a variant held inside a variant, so that callers get the plain value.
    if (value.userType() == QMetaType::QVariant) {
        value = value.value<QVariant>();
    }
    return value;
}

void UiSettings::writePropertyValue(const QString& group, const QString& objName,
                                    const QString& key, const QVariant& value)
{
    GroupScope scope(settings_, group, objName);
    settings_.setValue(key, value);
}

template <typename Handler>
void UiSettings::forEachProperty(QObject* object, const QVariantList& propNames, Handler handler)
{
    if (!object) {
        return;
    }
    const QMetaObject* meta = object->metaObject();
    auto handle = [&](const QMetaProperty& property) {
        // Writing "parent" would move the object to another place in its tree.
        if (property.isWritable() && qstrcmp(property.name(), "parent") != 0) {
            handler(property);
        }
    };
    if (propNames.isEmpty()) {
        for (int i = 0; i < meta->propertyCount(); ++i) {
            handle(meta->property(i));
        }
        return;
    }
    for (const QVariant& name : propNames) {
        const QByteArray localName = name.toString().toLocal8Bit();
        // An unknown name gives index -1 and thus an invalid property, which is not writable and
        // is skipped.
        handle(meta->property(meta->indexOfProperty(localName.constData())));
    }
}

void UiSettings::readProperties(const QString& group, const QString& objName, QObject* object,
                                const QVariantList& propNames)
{
    forEachProperty(object, propNames, [&](const QMetaProperty& property) {
        const QString name = QString::fromLatin1(property.name());
        // An invalid default marks "nothing stored", so the object keeps its present value.
        const QVariant value = readPropertyValue(group, objName, name, QVariant());
        if (value.isValid()) {
            // INI values often come back as text; setProperty converts them to the property's
            // type.
            object->setProperty(property.name(), value);
        }
    });
}

void UiSettings::saveProperties(const QString& group, const QString& objName, QObject* object,
                                const QVariantList& propNames)
{
    forEachProperty(object, propNames, [&](const QMetaProperty& property) {
        const QVariant value = property.read(object);
        if (value.isValid()) {
            writePropertyValue(group, objName, QString::fromLatin1(property.name()), value);
        }
    });
}

} // namespace korvanta
