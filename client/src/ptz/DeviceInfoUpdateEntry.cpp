/*
 * Keeps the object registered with the DeviceInfo singleton under at most one address: a new
 * address drops the old registration before making its own, and destruction drops the last one.
 */
#include "ptz/DeviceInfoUpdateEntry.h"

#include "ptz/DeviceInfo.h"

namespace camera_data_model {

DeviceInfoUpdateEntry::DeviceInfoUpdateEntry(QObject* parent) : QObject(parent) {}

DeviceInfoUpdateEntry::~DeviceInfoUpdateEntry()
{
    if (!ip_.isEmpty()) {
        DeviceInfo::instance()->unregisterEntry(ip_, this);
    }
}

void DeviceInfoUpdateEntry::setIp(const QString& ip)
{
    if (ip.isEmpty() || ip == ip_) {
        return;
    }
    DeviceInfo* info = DeviceInfo::instance();
    if (!ip_.isEmpty()) {
        info->unregisterEntry(ip_, this);
    }
    info->registerEntry(ip, this);
    // Stored before the signal, so a handler reading ip() gets the new address.
    ip_ = ip;
    Q_EMIT ipChanged();
}

void DeviceInfoUpdateEntry::setVarNames(const QVariantMap& names)
{
    varNames_ = names;
    Q_EMIT varNamesUpdated(varNames_);
}

} // namespace camera_data_model
