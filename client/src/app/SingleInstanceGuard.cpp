#include "app/SingleInstanceGuard.h"

#include <QCryptographicHash>

namespace {
// Only its existence matters; the content is never read or written.
constexpr int SEGMENT_SIZE = 8;
} // namespace

SingleInstanceGuard::SingleInstanceGuard(const QString& key)
    : key(key)
    , memLockKey(generateKeyHash(key, QStringLiteral("MemLockKey")))
    , sharedmemKey(generateKeyHash(key, QStringLiteral("SharedMemKey")))
    , sharedMem(sharedmemKey)
    , memLock(memLockKey, 1, QSystemSemaphore::Open)
{
    // A segment left by a crashed holder outlives it with no process
    // attached; attaching and detaching once removes it. A live holder stays
    // attached, so its segment is not touched.
    memLock.acquire();
    {
        QSharedMemory stale(sharedmemKey);
        stale.attach();
    }
    memLock.release();
}

SingleInstanceGuard::~SingleInstanceGuard()
{
    release();
}

QString SingleInstanceGuard::generateKeyHash(const QString& key, const QString& suffix)
{
    QByteArray data = key.toUtf8();
    data.append(suffix.toUtf8());
    return QString::fromLatin1(QCryptographicHash::hash(data, QCryptographicHash::Sha1).toHex());
}

bool SingleInstanceGuard::isAnotherRunning()
{
    if (sharedMem.isAttached()) {
        return false;
    }

    memLock.acquire();
    const bool running = sharedMem.attach();
    if (running) {
        sharedMem.detach();
    }
    memLock.release();
    return running;
}

bool SingleInstanceGuard::tryToRun()
{
    if (isAnotherRunning()) {
        return false;
    }

    memLock.acquire();
    const bool created = sharedMem.create(SEGMENT_SIZE);
    memLock.release();

    if (!created) {
        release();
        return false;
    }
    return true;
}

void SingleInstanceGuard::release()
{
    memLock.acquire();
    if (sharedMem.isAttached()) {
        sharedMem.detach();
    }
    memLock.release();
}
