#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <QVariantList>

#include <chrono>
#include <mutex>

// Signals recorded in the emitting thread. QSignalSpy appends there without
// a lock while the test thread reads; this log takes one. Signals emitted on
// different threads may be recorded in either order; compare each signal's
// own sequence.
class SignalLog
{
public:
    struct Entry
    {
        QString name;
        QVariantList args;
        std::chrono::steady_clock::time_point time;
    };

    void add(const QString& name, const QVariantList& args)
    {
        std::lock_guard<std::mutex> guard(lock);
        entries.append(Entry{name, args, std::chrono::steady_clock::now()});
    }

    QList<Entry> all() const
    {
        std::lock_guard<std::mutex> guard(lock);
        return entries;
    }

    QList<Entry> named(const QString& name) const
    {
        QList<Entry> result;
        for (const Entry& entry : all()) {
            if (entry.name == name) {
                result.append(entry);
            }
        }
        return result;
    }

    int count(const QString& name) const { return named(name).size(); }

    // "(arg,arg)" of each entry of one signal, in order.
    QStringList argsOf(const QString& name) const
    {
        QStringList result;
        for (const Entry& entry : named(name)) {
            QStringList args;
            for (const QVariant& arg : entry.args) {
                args.append(arg.toString());
            }
            result.append("(" + args.join(",") + ")");
        }
        return result;
    }

    // "name(arg,arg)" of every entry, in order; arguments as QVariant text.
    QStringList texts() const
    {
        QStringList result;
        for (const Entry& entry : all()) {
            QStringList args;
            for (const QVariant& arg : entry.args) {
                args.append(arg.toString());
            }
            result.append(entry.name + "(" + args.join(",") + ")");
        }
        return result;
    }

    void clear()
    {
        std::lock_guard<std::mutex> guard(lock);
        entries.clear();
    }

private:
    mutable std::mutex lock;
    QList<Entry> entries;
};
