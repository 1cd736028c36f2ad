import QtQuick 2.15
import QtQuick.Scene3D 2.15
import Qt3D.Core 2.15
import Qt3D.Render 2.15
import Qt3D.Input 2.15
import Qt3D.Extras 2.15
import Korvanta 1.0
import "Theme" 1.0

// The 3-D view of the main window: the live point cloud over the ground grid.
Item {
    id: visualizerRoot

    property bool zoneEdit: false
    property bool zoneCanbeClosed: false
    property bool counterLineStarted: false
    property bool calibrationOn: false
    readonly property bool fineMesh: zoneEdit || calibrationOn || counterLineStarted
    readonly property bool orthoProjection: mainCamera.projectionType === CameraLens.OrthographicProjection
    property real settingsXOffset: width
    property int lineIndex: -1
    property alias rootQt3DEntity: rootEntity
    property int gridWidth: 400
    property real gridCellSizeForLowResolution: 10.0
    readonly property real gridCellSizeForHighResolution: 0.25
    property alias pointCloudSize: pointcloudGeometry.pointSize

    signal screenPositionNeedsUpdate()

    // d = tan(fov / 2) x the camera's distance to its view centre.
    function updateOrthographicDimensions() {
        if (height <= 0)
            return
        var d = Math.tan(Math.PI * mainCamera.fieldOfView / 360)
                * mainCamera.position.minus(mainCamera.viewCenter).length()
        mainCamera.left = -d * width / height
        mainCamera.right = d * width / height
        mainCamera.bottom = -d
        mainCamera.top = d
    }

    onWidthChanged: updateOrthographicDimensions()
    onHeightChanged: updateOrthographicDimensions()

    Scene3D {
        id: scene3d
        objectName: "scene3d"
        anchors.fill: parent
        aspects: ["input", "logic"]
        cameraAspectRatioMode: Scene3D.AutomaticAspectRatio

        RootEntity {
            id: rootEntity
            objectName: "rootEntity"
            context: serverContext

            Layer { id: transparentLayer; objectName: "transparentLayer" }
            Layer { id: opaqueLayer; objectName: "opaqueLayer" }
            Layer { id: lineLayer; objectName: "lineLayer" }
            Layer { id: textLayer; objectName: "textLayer" }

            Camera {
                id: mainCamera
                objectName: "mainCamera"
                projectionType: CameraLens.OrthographicProjection
                fieldOfView: 20
                aspectRatio: scene3d.width / Math.max(1, scene3d.height)
                nearPlane: 1.0
                farPlane: 10000.0
                position: Qt.vector3d(0.0, 0.0, 90.0)
                upVector: Qt.vector3d(0.0, 1.0, 0.0)
                viewCenter: Qt.vector3d(0.0, 0.0, 0.0)
                Component.onCompleted: visualizerRoot.updateOrthographicDimensions()
            }

            components: [
                RenderSettings {
                    pickingSettings.pickMethod: PickingSettings.PrimitivePicking
                    activeFrameGraph: Viewport {
                        normalizedRect: Qt.rect(0.0, 0.0, 1.0, 1.0)
                        RenderSurfaceSelector {
                            CameraSelector {
                                camera: mainCamera
                                FrustumCulling {
                                    ClearBuffers {
                                        buffers: ClearBuffers.AllBuffers
                                        clearColor: Theme.gridFillColor
                                        // The text layer (points, labels) is drawn over
                                        // everything by the last branch; drawing it here as
                                        // well would only cost a second pass of the cloud.
                                        LayerFilter {
                                            objectName: "firstPassTextFilter"
                                            layers: [textLayer]
                                            filterMode: LayerFilter.DiscardAnyMatchingLayers
                                            SortPolicy {
                                                sortTypes: [SortPolicy.FrontToBack]
                                                Viewport { normalizedRect: Qt.rect(0.0, 0.0, 1.0, 1.0) }
                                            }
                                        }
                                    }
                                    LayerFilter {
                                        layers: [transparentLayer]
                                    }
                                    LayerFilter {
                                        layers: [opaqueLayer]
                                        ClearBuffers {
                                            buffers: ClearBuffers.DepthBuffer
                                            SortPolicy {
                                                sortTypes: [SortPolicy.BackToFront]
                                                Viewport { normalizedRect: Qt.rect(0.0, 0.0, 1.0, 1.0) }
                                            }
                                        }
                                    }
                                    LayerFilter {
                                        layers: [textLayer, lineLayer]
                                        ClearBuffers {
                                            buffers: ClearBuffers.DepthBuffer
                                            SortPolicy {
                                                sortTypes: [SortPolicy.BackToFront]
                                                Viewport { normalizedRect: Qt.rect(0.0, 0.0, 1.0, 1.0) }
                                            }
                                        }
                                    }
                                }
                            }
                        }
                    }
                },
                InputSettings { eventSource: visualizerRoot },
                EnvironmentLight {}
            ]

            Entity {
                id: gridEntity
                objectName: "gridEntity"
                MorphPhongMaterial {
                    id: gridMaterial
                    ambient: rootEntity.zoneOpenMode ? Theme.gridAddColor
                                                     : (visualizerRoot.zoneEdit ? Theme.gridEditColor
                                                                                : Theme.gridCellColor)
                }
                GeometryRenderer {
                    id: gridRenderer
                    primitiveType: GeometryRenderer.Lines
                    geometry: GridGeometry {
                        id: gridGeometry
                        objectName: "gridGeometry"
                        lineWidth: 0.5
                        material: gridMaterial
                        viewport: Qt.rect(-visualizerRoot.gridWidth / 2, -visualizerRoot.gridWidth / 2,
                                          visualizerRoot.gridWidth, visualizerRoot.gridWidth)
                        gridCellSize: visualizerRoot.fineMesh ? visualizerRoot.gridCellSizeForHighResolution
                                                              : visualizerRoot.gridCellSizeForLowResolution
                    }
                }
                components: [gridRenderer, gridMaterial, opaqueLayer]
            }

            Entity {
                id: pointcloudEntity
                objectName: "pointcloudEntity"
                PerVertexColorMaterial { id: pointMaterial }
                GeometryRenderer {
                    id: pointRenderer
                    primitiveType: GeometryRenderer.Points
                    geometry: PointcloudGeometry {
                        id: pointcloudGeometry
                        objectName: "pointcloudGeometry"
                        context: serverContext
                        material: pointMaterial
                    }
                }
                components: [pointRenderer, pointMaterial, textLayer]
            }
        }
    }
}
