/*
 * Finds materials by key and runs a key's creator on the first request, keeping the result in the
 * slot.
 */
#include "scene/RootMaterials.h"

RootMaterials::RootMaterials(QObject* parent) : QObject(parent) {}

RootMaterials::~RootMaterials() = default;

Qt3DRender::QMaterial* RootMaterials::material(const QString& key)
{
    const auto slot = slots_.find(key);
    if (slot == slots_.end()) {
        return nullptr;
    }
    // A creator that returns null leaves the slot empty, so the next request runs it again.
    if (!slot->second.material && slot->second.creator) {
        slot->second.material = slot->second.creator();
    }
    return slot->second.material;
}

void RootMaterials::registerMaterial(const QString& key, Creator creator, bool createNow)
{
    MaterialSlot& slot = slots_[key];
    slot.creator = std::move(creator);
    if (createNow && slot.creator) {
        slot.material = slot.creator();
    }
}
