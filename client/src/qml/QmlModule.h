#pragma once

#include <QQmlEngine>

// The client's QML module, "Korvanta" 1.0, which every feature's registration
// function fills.
namespace qml_module {

inline constexpr const char* NAME = "Korvanta";
inline constexpr int MAJOR = 1;
inline constexpr int MINOR = 0;

// A native singleton offered to QML. The singletons are shared with native
// code: the engine must never delete them when it goes away.
template <typename T>
QObject* nativeOwned(T* instance)
{
    QQmlEngine::setObjectOwnership(instance, QQmlEngine::CppOwnership);
    return instance;
}

} // namespace qml_module
