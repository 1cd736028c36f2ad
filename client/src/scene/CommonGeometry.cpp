/*
 * Copies vertex and index bytes from a shared render buffer into Qt3D buffers and keeps the
 * attribute counts in step with it. Binding a buffer or a context, or a signal from that context,
 * leads to a copy followed by an update of the counts. Both steps lock the weak reference afresh,
 * so each copes by itself with a buffer that has gone. The optional colour attribute has a buffer
 * of its own, rebuilt with each copy because its length depends on the vertex count.
 */
#include "scene/CommonGeometry.h"

#include "scene/LidarDataMapped.h"
#include "server_context/PointcloudContext.h"

#include <Qt3DRender/QAttribute>
#include <Qt3DRender/QBuffer>

using Qt3DRender::QAttribute;
using Qt3DRender::QBuffer;

namespace {

QBuffer* makeBuffer(QBuffer::BufferType type, Qt3DCore::QNode* parent)
{
    QT_WARNING_PUSH
    QT_WARNING_DISABLE_DEPRECATED
    auto* buffer = new QBuffer(type, parent);
    QT_WARNING_POP
    buffer->setSyncData(true);
    return buffer;
}

} // namespace

CommonGeometry::CommonGeometry(Qt3DCore::QNode* parent, bool dynamicUpdate)
    : QGeometry(parent)
    , vertexBuffer_(makeBuffer(QBuffer::VertexBuffer, this))
    , indexBuffer_(makeBuffer(QBuffer::IndexBuffer, this))
    , dynamicUpdate_(dynamicUpdate)
{
    // No render buffer is bound yet, so this adds a lone position attribute with a count of 0.
    updateAttributes();
}

CommonGeometry::~CommonGeometry() = default;

void CommonGeometry::setDataMapped(const std::shared_ptr<LidarDataMapped>& buffer)
{
    buffer_ = buffer;
    // Emitted before the copy: a directly connected slot still finds the previous counts.
    Q_EMIT dataMappedConnected();
    refresh();
}

void CommonGeometry::setContext(PointcloudContext* context)
{
    context_ = context;
    // Disconnecting also makes both handles test false, which refresh() relies on to connect to
    // the new context's dataUpdated.
    QObject::disconnect(dataConnectedConnection_);
    QObject::disconnect(dataUpdatedConnection_);
    if (context_) {
        dataConnectedConnection_ =
            connect(context_, &PointcloudContext::dataConnected, this, &CommonGeometry::refresh);
    }
    refresh();
    Q_EMIT contextChanged(context_);
}

void CommonGeometry::setDynamicUpdate(bool on)
{
    // Set before refresh(), which reads the flag to decide whether to connect to dataUpdated.
    dynamicUpdate_ = on;
    if (on) {
        refresh();
    }
    Q_EMIT dynamicUpdateChanged(on);
}

void CommonGeometry::onDataUpdated()
{
    copyData();
    updateAttributes();
}

void CommonGeometry::refresh()
{
    copyData();
    updateAttributes();
    // The handle tests true while its connection lives, so repeated refreshes do not stack
    // connections that would each run onDataUpdated() for one signal.
    if (dynamicUpdate_ && context_ && !dataUpdatedConnection_) {
        dataUpdatedConnection_ = connect(context_, &PointcloudContext::dataUpdated, this,
                                         &CommonGeometry::onDataUpdated, Qt::DirectConnection);
    }
}

void CommonGeometry::copyData()
{
    const auto buffer = buffer_.lock();
    if (!buffer) {
        return;
    }
    vertexBuffer_->setData(buffer->vertices);
    indexBuffer_->setData(buffer->indices);
    // The vertex count may have changed, so the colour bytes are written again to match it.
    if (colorBuffer_) {
        setAmbientColor(ambientColor_);
    }
}

void CommonGeometry::updateAttributes()
{
    const auto buffer = buffer_.lock();
    const uint vertices = buffer ? static_cast<uint>(buffer->vertexCount()) : 0;
    const uint indices = buffer ? static_cast<uint>(buffer->indexCount()) : 0;
    const auto existing = attributes();
    // Attributes already present keep their layout and only follow the counts, the colour
    // attribute included, since it is a vertex attribute too.
    if (!existing.isEmpty()) {
        for (QAttribute* attribute : existing) {
            if (attribute->attributeType() == QAttribute::VertexAttribute) {
                attribute->setCount(vertices);
            } else if (attribute->attributeType() == QAttribute::IndexAttribute) {
                attribute->setCount(indices);
            }
        }
        return;
    }
    if (!buffer) {
        auto* position = new QAttribute(vertexBuffer_, QAttribute::defaultPositionAttributeName(),
                                        QAttribute::Float, 3, 0, 0, 12, this);
        addAttribute(position);
        setBoundingVolumePositionAttribute(position);
        return;
    }
    for (const GeometryAttributeSpec& spec : buffer->attributes()) {
        if (spec.kind == GeometryAttributeSpec::Color) {
            continue;
        }
        const bool index = spec.kind == GeometryAttributeSpec::Index;
        auto* attribute = new QAttribute(index ? indexBuffer_ : vertexBuffer_, spec.name,
                                         static_cast<QAttribute::VertexBaseType>(spec.baseType),
                                         static_cast<uint>(spec.size), index ? indices : vertices,
                                         static_cast<uint>(spec.byteOffset),
                                         static_cast<uint>(spec.byteStride), this);
        attribute->setAttributeType(index ? QAttribute::IndexAttribute
                                          : QAttribute::VertexAttribute);
        addAttribute(attribute);
        if (!index) {
            setBoundingVolumePositionAttribute(spec.boundingVolume ? attribute : nullptr);
        }
    }
}

QAttribute* CommonGeometry::colorAttribute() const
{
    for (QAttribute* attribute : attributes()) {
        if (attribute->name() == QAttribute::defaultColorAttributeName()) {
            return attribute;
        }
    }
    return nullptr;
}

void CommonGeometry::setAllVertexesColorMode(bool on)
{
    // Removing the earlier colour attribute first keeps a repeated call with true from leaving two
    // of them.
    if (QAttribute* old = colorAttribute()) {
        removeAttribute(old);
        old->deleteLater();
    }
    if (on) {
        if (!colorBuffer_) {
            colorBuffer_ = makeBuffer(QBuffer::VertexBuffer, this);
        }
        auto* color = new QAttribute(colorBuffer_, QAttribute::defaultColorAttributeName(),
                                     QAttribute::UnsignedByte, 4, 0, 0, 4, this);
        addAttribute(color);
        // Has to follow addAttribute(): setAmbientColor() looks the attribute up by name and
        // writes nothing without it.
        if (ambientColor_.rgba() != 0) {
            setAmbientColor(ambientColor_);
        }
    } else if (colorBuffer_) {
        colorBuffer_->deleteLater();
        colorBuffer_ = nullptr;
    }
    Q_EMIT allVertexesColorModeChanged(on);
}

void CommonGeometry::setAmbientColor(const QColor& color)
{
    ambientColor_ = color;
    const auto buffer = buffer_.lock();
    const int n = buffer ? buffer->vertexCount() : 0;
    QAttribute* attribute = colorAttribute();
    // The colour is already stored, so one set while the mode is off is applied when the mode is
    // turned on.
    if (n <= 0 || !attribute || !colorBuffer_) {
        return;
    }
    const QRgb rgba = color.rgba();
    // The loop fills every byte: with n = 3 there are 12, and vertex 1 takes bytes 4 to 7.
    // Channels are written singly as R, G, B, A because QRgb is an integer of the form 0xAARRGGBB,
    // whose byte order in memory depends on the machine.
    QByteArray data(n * 4, Qt::Uninitialized);
    for (int i = 0; i < n; ++i) {
        data[i * 4] = static_cast<char>(qRed(rgba));
        data[i * 4 + 1] = static_cast<char>(qGreen(rgba));
        data[i * 4 + 2] = static_cast<char>(qBlue(rgba));
        data[i * 4 + 3] = static_cast<char>(qAlpha(rgba));
    }
    attribute->setCount(static_cast<uint>(n));
    colorBuffer_->setData(data);
}
