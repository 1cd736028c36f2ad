import Qt3D.Core 2.15
import Qt3D.Render 2.15
import "../Theme" 1.0

// The frame graph of the 3-D view: the whole scene first, then the opaque
// layer, then text, lines and points over everything else. Every frame is
// drawn until DrawOnDemand takes over the frames and sets the policy to
// draw only for a change.
RenderSettings {
    id: renderSettings

    property Camera camera
    property Layer transparentLayer
    property Layer opaqueLayer
    property Layer lineLayer
    property Layer textLayer

    renderPolicy: RenderSettings.Always
    pickingSettings.pickMethod: PickingSettings.PrimitivePicking
    activeFrameGraph: Viewport {
        normalizedRect: Qt.rect(0.0, 0.0, 1.0, 1.0)
        RenderSurfaceSelector {
            CameraSelector {
                camera: renderSettings.camera
                FrustumCulling {
                    ClearBuffers {
                        buffers: ClearBuffers.AllBuffers
                        clearColor: Theme.gridFillColor
                        // The text layer (points, labels) is drawn over
                        // everything by the last branch; drawing it here as
                        // well would only cost a second pass of the cloud.
                        LayerFilter {
                            objectName: "firstPassTextFilter"
                            layers: [renderSettings.textLayer]
                            filterMode: LayerFilter.DiscardAnyMatchingLayers
                            SortPolicy {
                                sortTypes: [SortPolicy.FrontToBack]
                                Viewport { normalizedRect: Qt.rect(0.0, 0.0, 1.0, 1.0) }
                            }
                        }
                    }
                    LayerFilter {
                        layers: [renderSettings.transparentLayer]
                    }
                    LayerFilter {
                        layers: [renderSettings.opaqueLayer]
                        ClearBuffers {
                            buffers: ClearBuffers.DepthBuffer
                            SortPolicy {
                                sortTypes: [SortPolicy.BackToFront]
                                Viewport { normalizedRect: Qt.rect(0.0, 0.0, 1.0, 1.0) }
                            }
                        }
                    }
                    LayerFilter {
                        layers: [renderSettings.textLayer, renderSettings.lineLayer]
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
}
