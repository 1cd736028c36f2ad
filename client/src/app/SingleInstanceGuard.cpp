#include "app/SingleInstanceGuard.h"

#include <QCryptographicHash>

namespace {
// Only its existence matters; the content is never read or written.
constexpr int SEGMENT_SIZE = 8;
} // namespace

SingleInstanceGuard::SingleInstanceGuard(const QString& key)
    : key_(key)
    , memLockKey_(generateKeyHash(key, QStringLiteral("MemLockKey")))
    , sharedmemKey_(generateKeyHash(key, QStringLiteral("SharedMemKey")))
    , sharedMem_(sharedmemKey_)
    , memLock_(memLockKey_, 1, QSystemSemaphore::Open)
{
    // A segment left by a crashed holder outlives it with no process
    // attached; attaching and detaching once removes it. A live holder stays
    // attached, so its segment is not touched.
    memLock_.acquire();
    {
        QSharedMemory stale(sharedmemKey_);
        stale.attach();
    }
    memLock_.release();
}

SingleInstanceGuard::~SingleInstanceGuard() { release(); }

QString SingleInstanceGuard::generateKeyHash(const QString& key, const QString& suffix)
{
    QByteArray data = key.toUtf8();
    data.append(suffix.toUtf8());
    return QString::fromLatin1(QCryptographicHash::hash(data, QCryptographicHash::Sha1).toHex());
}

bool SingleInstanceGuard::isAnotherRunning()
{
    if (sharedMem_.isAttached()) {
        return false;
    }

    memLock_.acquire();
    const bool running = sharedMem_.attach();
    if (running) {
        sharedMem_.detach();
    }
    memLock_.release();
    return running;
}

bool SingleInstanceGuard::tryToRun()
{
    if (isAnotherRunning()) {
        return false;
    }

    memLock_.acquire();
    const bool created = sharedMem_.create(SEGMENT_SIZE);
    memLock_.release();

    if (!created) {
        release();
        return false;
    }
    return true;
}

void SingleInstanceGuard::release()
{
    memLock_.acquire();
    if (sharedMem_.isAttached()) {
        sharedMem_.detach();
    }
    memLock_.release();
}
