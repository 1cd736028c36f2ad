import Qt3D.Core 2.15
import Qt3D.Render 2.15
import Qt3D.Extras 2.15
import QtQml.Models 2.15
import QtQuick 2.15 as QQ2

// The calibration screen's marker spheres: one sphere per {x, y, z} entry of
// `sphereNodeInstantiator.model`, standing just above the ground at (x, y),
// drawn in the layer `showSpherMeshOnUpperLayer`. The 3-D view owns the
// entries: calibration points, and counter-line points while one is drawn.
Entity {
    id: markers

    property Layer showSpherMeshOnUpperLayer
    property real sphereRadius: 0.3
    property color ambientColor: "#8080F0F0"
    property color diffuseColor: "#FFF0F0F0"
    property alias sphereNodeInstantiator: instantiator

    SphereMesh {
        id: sphereMesh
        radius: markers.sphereRadius
        rings: 16
        slices: 16
    }

    PhongMaterial {
        id: sphereMaterial
        ambient: markers.ambientColor
        diffuse: markers.diffuseColor
    }

    NodeInstantiator {
        id: instantiator
        model: ListModel {}
        delegate: Entity {
            id: sphere
            property real pointX: model.x
            property real pointY: model.y
            Transform {
                id: sphereTransform
                translation: Qt.vector3d(sphere.pointX, sphere.pointY, 0.01)
            }
            components: markers.showSpherMeshOnUpperLayer
                        ? [sphereMesh, sphereMaterial, sphereTransform, markers.showSpherMeshOnUpperLayer]
                        : [sphereMesh, sphereMaterial, sphereTransform]
        }
    }
}
