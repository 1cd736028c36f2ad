#pragma once

#include <QMap>
#include <QString>
#include <QStringList>

#include <boost/optional.hpp>

namespace korvanta::server_context {

// The sensor names of a multi-sensor set-up keyed by address, for the
// sensor credential list: names[i] under addresses[i], a repeated address
// keeping its last name. None when the lists differ in length (the names
// cannot be matched to addresses then).
boost::optional<QMap<QString, QString>> sensorNamesByAddress(const QStringList& names,
                                                             const QStringList& addresses);

} // namespace korvanta::server_context
