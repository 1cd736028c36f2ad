#pragma once

#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <optional>

// Reading of the client's command line at start-up.
namespace startup {

inline constexpr const char* MULTI_SWITCH = "-multi";
inline constexpr const char* VLC_TEST_SWITCH = "-vlc-test";
inline constexpr const char* PTZ_ABS_TEST_SWITCH = "-ptz-cam-abs-test";

// True when one of argv[1] .. argv[argc-1] is exactly "-multi". Read before
// the application object exists, so on the raw bytes.
bool hasMultiSwitch(int argc, const char* const* argv);

// A diagnostic test switch and the key:value arguments after it.
struct TestSwitch
{
    QString propertyName; // "vlcTest" or "ptzCamAbsPosTest"
    QVariantMap values;
    // False when the argument list does not have the switch's expected length.
    bool formatOk = true;
    // What to log: the announcement and, when !formatOk, the usage text.
    QString announcement;
    QString usage;
};

// "-vlc-test" wins over "-ptz-cam-abs-test"; none of them gives nothing.
// Every argument after the switch's first occurrence that splits at ":" into
// exactly two parts stores its second part under its first; later keys win.
std::optional<TestSwitch> parseTestSwitch(const QStringList& arguments);

} // namespace startup
