#pragma once

// What a busy machine takes from the programs an end-to-end test starts.

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QList>
#include <QString>
#include <QStringList>

#include <algorithm>
#include <map>

namespace e2e {

// How long a busy machine has held back the test's programs (its child
// processes: the client, the simulated servers) since the object was made:
// the run-queue time of their most held-back thread, the time it was ready
// to run and waited for a processor (/proc/<pid>/task/<tid>/schedstat).
//
// The client draws its 3-D view in software on one thread, and everything it
// shows waits for that thread's frames. Asked to show the settings panel, it
// drew for 4.2 s and waited 2.1 s on two cores of its own; beside four busy
// loops on them it drew for 4.7 s and waited 13.6 s. A program that hangs
// waits for no processor: it is held back for nothing.
class HeldBack
{
public:
    HeldBack() : start_(waits()) {}

    qint64 ms() const
    {
        qint64 most = 0;
        for (const auto& [thread, waited] : waits()) {
            const auto before = start_.find(thread);
            most = std::max(most, waited - (before == start_.end() ? 0 : before->second));
        }
        return most / 1000000;
    }

private:
    static QByteArray read(const QString& path)
    {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    // The run-queue time in nanoseconds of every thread of the test's child
    // processes, by thread id. A program that ends meanwhile drops out.
    static std::map<qint64, qint64> waits()
    {
        std::map<qint64, qint64> waited;
        const QDir ownThreads(QStringLiteral("/proc/self/task"));
        for (const QString& own : ownThreads.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
            const QByteArray children =
                read(ownThreads.filePath(own + QStringLiteral("/children")));
            for (const QByteArray& child : children.simplified().split(' ')) {
                if (child.isEmpty()) {
                    continue;
                }
                const QDir threads(QStringLiteral("/proc/%1/task").arg(QString::fromLatin1(child)));
                for (const QString& thread : threads.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
                    const QList<QByteArray> fields =
                        read(threads.filePath(thread + QStringLiteral("/schedstat"))).split(' ');
                    if (fields.size() >= 2) {
                        waited[thread.toLongLong()] = fields[1].toLongLong();
                    }
                }
            }
        }
        return waited;
    }

    const std::map<qint64, qint64> start_;
};

} // namespace e2e
