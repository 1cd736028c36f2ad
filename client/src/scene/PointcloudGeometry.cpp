/*
 * Copies a context's point cloud into two Qt3D buffers and keeps the attributes and the point size
 * in step with it. setContext listens for dataConnected; that handler takes a first copy, builds
 * the attributes from the buffer's layout and only then subscribes to dataUpdated. Each later
 * update copies the data and changes just the attribute counts. Point size runs on a separate
 * path: material, size and parent changes all lead to applyPointSize, which edits the shader code
 * and render states of the material's passes.
 */
#include "scene/PointcloudGeometry.h"

#include "scene/TavrixPointcloudMapped.h"
#include "server_context/PointcloudContext.h"

#include <Qt3DRender/QAttribute>
#include <Qt3DRender/QBuffer>
#include <Qt3DRender/QEffect>
#include <Qt3DRender/QGeometryRenderer>
#include <Qt3DRender/QMaterial>
#include <Qt3DRender/QPointSize>
#include <Qt3DRender/QRenderPass>
#include <Qt3DRender/QShaderProgram>
#include <Qt3DRender/QTechnique>

using Qt3DRender::QAttribute;
using Qt3DRender::QBuffer;

namespace {

// Must match the shader text byte for byte, spaces and newline included. A shader that writes the
// line differently keeps its code and gets its size from the render state alone.
const QByteArray POSITION_LINE =
    QByteArrayLiteral("gl_Position = mvp * vec4( vertexPosition, 1.0 );\n");

QBuffer* makeVertexBuffer(Qt3DCore::QNode* parent)
{
    QT_WARNING_PUSH
    QT_WARNING_DISABLE_DEPRECATED
    auto* buffer = new QBuffer(QBuffer::VertexBuffer, parent);
    QT_WARNING_POP
    // Replaced as a whole before every frame, never read back.
    buffer->setUsage(QBuffer::StreamDraw);
    return buffer;
}

} // namespace

PointcloudGeometry::PointcloudGeometry(Qt3DCore::QNode* parent)
    : QGeometry(parent), vertexBuffer_(makeVertexBuffer(this)), colorBuffer_(makeVertexBuffer(this))
{
    // No context is set yet, so this makes the empty position attribute, and the geometry has a
    // bounding-volume position from the start.
    rebuildAttributes(true);
    // QML may set the material before the renderer adopts the geometry.
    connect(this, &Qt3DCore::QNode::parentChanged, this, [this] { applyPointSize(); });
}

PointcloudGeometry::~PointcloudGeometry() = default;

void PointcloudGeometry::setContext(PointcloudContext* context)
{
    // Disconnecting empties both handles, and an empty handle is what allows a new connection here
    // and in onDataConnected. Setting the same context again keeps the live connections.
    if (context_ != context) {
        QObject::disconnect(dataConnectedConnection_);
        QObject::disconnect(dataUpdatedConnection_);
    }
    context_ = context;
    if (context_ && !dataConnectedConnection_) {
        dataConnectedConnection_ = connect(context_, &PointcloudContext::dataConnected, this,
                                           &PointcloudGeometry::onDataConnected);
    }
    Q_EMIT contextChanged(context_);
}

void PointcloudGeometry::onDataConnected()
{
    // The copy comes first because the rebuilt attributes take their count from vertexCount_, and
    // because the buffer is cleared further down.
    copyFromBuffer();
    rebuildAttributes(true);
    TavrixPointcloudMapped* buffer = context_ ? context_->renderBuffer() : nullptr;
    // Without a buffer no update connection is made; the next dataConnected tries again.
    if (!buffer) {
        return;
    }
    {
        // The render thread may be adding and committing clouds meanwhile.
        std::lock_guard<std::recursive_mutex> lock(buffer->mutex);
        buffer->clearData();
    }
    // Once per context: a second connection would copy every frame twice.
    if (!dataUpdatedConnection_) {
        // Direct, so the copy is finished before the context's emit returns.
        dataUpdatedConnection_ = connect(context_, &PointcloudContext::dataUpdated, this,
                                         &PointcloudGeometry::onDataUpdated, Qt::DirectConnection);
    }
}

void PointcloudGeometry::onDataUpdated()
{
    copyFromBuffer();
    rebuildAttributes(false);
}

void PointcloudGeometry::copyFromBuffer()
{
    TavrixPointcloudMapped* buffer = context_ ? context_->renderBuffer() : nullptr;
    if (!buffer) {
        return;
    }
    // The count and both arrays are taken under one lock, so they belong to the same state of the
    // cloud and the count cannot run past the copied bytes. Without a buffer the last copy stays.
    std::lock_guard<std::recursive_mutex> lock(buffer->mutex);
    vertexCount_ = static_cast<uint>(buffer->vertexCount());
    colorBuffer_->setData(buffer->colors);
    vertexBuffer_->setData(buffer->vertices);
}

void PointcloudGeometry::rebuildAttributes(bool full)
{
    // Between frames only the number of points changes, not the layout, so the existing attributes
    // are kept and both position and colour get the new count.
    if (!full) {
        for (QAttribute* attribute : attributes()) {
            if (attribute->attributeType() == QAttribute::VertexAttribute) {
                attribute->setCount(vertexCount_);
            }
        }
        return;
    }
    for (QAttribute* attribute : attributes()) {
        removeAttribute(attribute);
        attribute->deleteLater();
    }
    TavrixPointcloudMapped* buffer = context_ ? context_->renderBuffer() : nullptr;
    if (!buffer) {
        auto* position = new QAttribute(vertexBuffer_, QAttribute::defaultPositionAttributeName(),
                                        QAttribute::Float, 3, 0, 0, 12, this);
        addAttribute(position);
        setBoundingVolumePositionAttribute(position);
        return;
    }
    // Colours are taken as four packed bytes whatever their spec says, and Index entries are
    // passed over, so no index attribute is made. A position becomes the bounding-volume attribute
    // without a look at spec.boundingVolume.
    for (const GeometryAttributeSpec& spec : buffer->attributes()) {
        if (spec.kind == GeometryAttributeSpec::Position) {
            auto* position = new QAttribute(
                vertexBuffer_, QAttribute::defaultPositionAttributeName(),
                static_cast<QAttribute::VertexBaseType>(spec.baseType),
                static_cast<uint>(spec.size), vertexCount_, static_cast<uint>(spec.byteOffset),
                static_cast<uint>(spec.byteStride), this);
            addAttribute(position);
            setBoundingVolumePositionAttribute(position);
        } else if (spec.kind == GeometryAttributeSpec::Color) {
            addAttribute(new QAttribute(colorBuffer_, QAttribute::defaultColorAttributeName(),
                                        QAttribute::UnsignedByte, 4, vertexCount_, 0, 4, this));
        }
    }
}

void PointcloudGeometry::setMaterial(Qt3DRender::QMaterial* material)
{
    if (material != material_) {
        material_ = material;
        Q_EMIT materialChanged(material_);
    }
    // Runs for an unchanged material too, so setting it again also covers passes or shader code
    // replaced since.
    applyPointSize();
}

void PointcloudGeometry::setPointSize(uint size)
{
    if (size == pointSize_) {
        return;
    }
    pointSize_ = size;
    Q_EMIT pointSizeChanged(size);
    applyPointSize();
}

QByteArray PointcloudGeometry::withPointSize(const QByteArray& code, uint size)
{
    const int at = code.indexOf(POSITION_LINE);
    if (!code.contains("attribute vec3") || at < 0) {
        return code;
    }
    // Everything after the position line is dropped, including an earlier gl_PointSize line and
    // the closing brace, which is then added again. Going from size 3 to 5 therefore replaces
    // "gl_PointSize = 3.0;" instead of adding a second line. Any other statement after the
    // position line would be lost as well.
    return code.left(at + POSITION_LINE.size()) + QByteArrayLiteral("    gl_PointSize = ") +
           QByteArray::number(size) + QByteArrayLiteral(".0;\n}");
}

void PointcloudGeometry::applyPointSize()
{
    // Until all of this is in place the size is only stored; the parentChanged handler or the next
    // setter applies it.
    if (!material_ || !material_->effect() ||
        !qobject_cast<Qt3DRender::QGeometryRenderer*>(parent())) {
        return;
    }
    for (Qt3DRender::QTechnique* technique : material_->effect()->techniques()) {
        for (Qt3DRender::QRenderPass* pass : technique->renderPasses()) {
            Qt3DRender::QShaderProgram* program = pass->shaderProgram();
            if (program) {
                const QByteArray code = program->vertexShaderCode();
                const QByteArray rewritten = withPointSize(code, pointSize_);
                // Unchanged code is not set again, so a repeated call does not touch the shader
                // program.
                if (rewritten != code) {
                    program->setVertexShaderCode(rewritten);
                }
            }
            // Desktop GL 3 techniques ignore gl_PointSize unless the program
            // point size is on; a fixed point-size state sizes the points on
            // every technique.
            Qt3DRender::QPointSize* state = nullptr;
            // An existing state is reused, so repeated calls change its value instead of piling up
            // states. A failed cast sets state back to null, so it is null after the loop exactly
            // when the pass has no point-size state.
            for (Qt3DRender::QRenderState* existing : pass->renderStates()) {
                if ((state = qobject_cast<Qt3DRender::QPointSize*>(existing))) {
                    break;
                }
            }
            if (!state) {
                state = new Qt3DRender::QPointSize(pass);
                state->setSizeMode(Qt3DRender::QPointSize::Fixed);
                pass->addRenderState(state);
            }
            state->setValue(static_cast<float>(pointSize_));
        }
    }
}
