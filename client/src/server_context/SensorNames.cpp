/*
 * Pairs two parallel lists by index into one map, refusing unequal lengths first because the loop
 * reads both lists up to the size of names.
 */
#include "server_context/SensorNames.h"

namespace korvanta::server_context {

boost::optional<QMap<QString, QString>> sensorNamesByAddress(const QStringList& names,
                                                             const QStringList& addresses)
{
    if (names.size() != addresses.size()) {
        return boost::none;
    }
    QMap<QString, QString> map;
    for (int i = 0; i < names.size(); ++i) {
        map.insert(addresses.at(i), names.at(i));
    }
    return map;
}

} // namespace korvanta::server_context
