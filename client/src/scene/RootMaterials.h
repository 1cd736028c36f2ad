#pragma once

#include <QObject>
#include <QString>

#include <functional>
#include <map>

namespace Qt3DRender {
class QMaterial;
}

// The scene's materials by text key, each made on first use by its
// registered creator, so that every entity with the same key shares one
// material object. The materials are not owned here (their Qt parent is the
// scene root).
//
// GUI thread.
class RootMaterials : public QObject
{
public:
    using Creator = std::function<Qt3DRender::QMaterial*()>;

    explicit RootMaterials(QObject* parent = nullptr);
    ~RootMaterials() override;

    // The key's material, created now when needed; null when the key is
    // unknown or has no creator.
    Qt3DRender::QMaterial* material(const QString& key);
    // Replaces the key's creator; a material made earlier stays unless
    // createNow makes a new one at once.
    void registerMaterial(const QString& key, Creator creator, bool createNow);

protected:
    struct MaterialSlot
    {
        Creator creator;
        Qt3DRender::QMaterial* material = nullptr;
    };

    std::map<QString, MaterialSlot> slots_;
};
