#pragma once

// Keeps the set-up of new Qt3D nodes on the GUI thread.
//
// Qt 5.15's Scene3D creates its Qt3D aspect engine on the render thread, and
// with it the object that completes each new node (it creates the node's
// backend once the node is constructed). Scene3D moves the engine to the GUI
// thread but not that object, which has no parent: the completion each new
// node asks of it then runs on the render thread, beside the GUI thread that
// builds and changes the same nodes, and the client crashed there (a zone's
// handles made as the settings panel opened, a render state half set up).
// Installed once, before the first Scene3D item runs: the first request to
// reach the render thread moves that object to the GUI thread and is done
// there, and every later one is done there too, as Qt3D's own frame
// preparation already does.
namespace scene {

void keepNodeSetUpOnGuiThread();

// The class of the object above, by name: it is not part of Qt3D's interface.
inline constexpr const char* NODE_SET_UP_CLASS = "Qt3DCore::NodePostConstructorInit";

} // namespace scene
