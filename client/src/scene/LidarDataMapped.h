#pragma once

#include "scene/GeometryAttributeSpec.h"

#include <QByteArray>
#include <QObject>

#include <mutex>
#include <vector>

// The CPU-side store of one drawable's vertex data, copied by the geometries
// into Qt3D buffers: packed float x, y, z per vertex, R, G, B, A bytes per
// vertex and unsigned 16-bit indices.
//
// Thread rules: a buffer shared between threads (the live point cloud) is
// read and written only under `mutex`; clearData takes no lock itself.
class LidarDataMapped : public QObject
{
    Q_OBJECT

public:
    using Layout = std::vector<GeometryAttributeSpec>;

    explicit LidarDataMapped(QObject* parent = nullptr);
    ~LidarDataMapped() override;

    // The class's layout table; the same object, alive for the whole process.
    virtual const Layout& attributes() const;
    virtual int vertexCount() const;
    virtual int colorCount() const;
    virtual int indexCount() const;

    void clearData();

    mutable std::recursive_mutex mutex;
    QByteArray vertices;
    QByteArray colors;
    QByteArray indices;

Q_SIGNALS:
    void dataUpdated();
};
