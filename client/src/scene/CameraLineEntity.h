#pragma once

#include "scene/OwnColorLineEntity.h"

#include <string>

// The line from a PTZ camera to the tracked object it follows; remembers the
// camera's name so the object can tell when another camera took over.
//
// GUI thread only.
class CameraLineEntity : public OwnColorLineEntity
{
    Q_OBJECT

public:
    CameraLineEntity(TavrixPolygonEditor* root, Qt3DCore::QNode* parent, const QString& key);
    ~CameraLineEntity() override;

    const std::string& cameraName() const { return cameraName_; }
    void setCameraName(const std::string& name) { cameraName_ = name; }

private:
    std::string cameraName_;
};
