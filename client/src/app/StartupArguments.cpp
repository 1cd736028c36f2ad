/*
 * Scans the command line in two ways: a raw argv search for one switch, and a parser that turns a
 * test switch and its key:value arguments into a property name, a map and texts to log.
 */
#include "app/StartupArguments.h"

#include <cstring>

namespace startup {

bool hasMultiSwitch(int argc, const char* const* argv)
{
    for (int i = 1; i < argc; ++i) {
        if (argv[i] != nullptr && std::strcmp(argv[i], MULTI_SWITCH) == 0) {
            return true;
        }
    }
    return false;
}

std::optional<TestSwitch> parseTestSwitch(const QStringList& arguments)
{
    TestSwitch result;
    QString switchName;
    int expectedCount = 0;

    if (arguments.contains(QLatin1String(VLC_TEST_SWITCH))) {
        switchName = QLatin1String(VLC_TEST_SWITCH);
        // Program name, switch, ip, user and pwd make five.
        expectedCount = 5;
        result.propertyName = QStringLiteral("vlcTest");
        result.announcement = QStringLiteral("Executing VLC Test");
        // The password's place is named, never filled in.
        result.usage = QStringLiteral(
            "Expected command line format: -vlc-test ip:x.x.x.x user:name pwd:password");
    } else if (arguments.contains(QLatin1String(PTZ_ABS_TEST_SWITCH))) {
        switchName = QLatin1String(PTZ_ABS_TEST_SWITCH);
        expectedCount = 4;
        result.propertyName = QStringLiteral("ptzCamAbsPosTest");
        result.announcement = QStringLiteral("Executing PTZ Camera Absolute Positioning Test");
        result.usage =
            QStringLiteral("Expected command line format: -ptz-cam-abs-test ip:x.x.x.x z:x.x");
    } else {
        return std::nullopt;
    }

    // The whole list is counted, program name included, and the values are still collected when
    // the count is wrong.
    result.formatOk = arguments.size() == expectedCount;

    for (int i = arguments.indexOf(switchName) + 1; i < arguments.size(); ++i) {
        // Empty parts count: "ip:" stores an empty value under "ip", while "a:b:c" has three parts
        // and is skipped.
        const QStringList parts = arguments.at(i).split(QLatin1Char(':'), Qt::KeepEmptyParts);
        if (parts.size() == 2) {
            result.values.insert(parts.at(0), parts.at(1));
        }
    }
    return result;
}

} // namespace startup
