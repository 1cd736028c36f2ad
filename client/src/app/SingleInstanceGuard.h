#pragma once

#include <QSharedMemory>
#include <QString>
#include <QSystemSemaphore>

// Keeps a second ordinary client from starting on the same machine.
//
// A small named shared-memory segment exists while an instance runs; a named
// system semaphore serialises every attach, create and detach of it across
// processes. Both names are SHA-1 hashes of the key, so any key gives names
// the operating system accepts.
//
// On Linux both are System V objects: the kernel detaches the segment of a
// process that dies (even by SIGKILL), the constructor removes a segment that
// nobody is attached to any more, and the semaphore is taken with SEM_UNDO,
// so a killed holder blocks nobody.
class SingleInstanceGuard
{
public:
    explicit SingleInstanceGuard(const QString& key);
    ~SingleInstanceGuard();

    SingleInstanceGuard(const SingleInstanceGuard&) = delete;
    SingleInstanceGuard& operator=(const SingleInstanceGuard&) = delete;

    // 40 lower-case hex digits of SHA-1 over the UTF-8 bytes of key + suffix.
    static QString generateKeyHash(const QString& key, const QString& suffix);

    // True when another process holds the guard (never for the holder itself).
    bool isAnotherRunning();
    // True when this process now holds the guard.
    bool tryToRun();
    // Gives the guard up; does nothing when this process does not hold it.
    void release();

    QString memLockName() const { return memLockKey_; }
    QString sharedMemName() const { return sharedmemKey_; }

private:
    const QString key_;
    const QString memLockKey_;
    const QString sharedmemKey_;

    QSharedMemory sharedMem_;
    QSystemSemaphore memLock_;
};
