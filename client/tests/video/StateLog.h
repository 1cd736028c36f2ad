#pragma once

#include "video/QmlVideoOutput.h"

#include <QList>
#include <QtTest>

#include <memory>
#include <mutex>
#include <utility>

using States = QList<korvanta::video::QmlVideoOutput::VideoState>;

// The states of an output in the order they were emitted, from whichever
// thread emitted them.
class StateLog
{
public:
    explicit StateLog(korvanta::video::QmlVideoOutput& output)
    {
        // The entries are shared with the connection: a change emitted by the
        // capture thread while the output goes may come after the log went.
        QObject::connect(
            &output, &korvanta::video::QmlVideoOutput::stateChanged, &output,
            [entries = entries_, &output] {
                std::lock_guard<std::mutex> lock(entries->mutex);
                entries->states.append(output.state());
            },
            Qt::DirectConnection);
    }

    States take()
    {
        std::lock_guard<std::mutex> lock(entries_->mutex);
        return std::exchange(entries_->states, {});
    }

    // As take, once at least `count` states are logged or the limit passed:
    // an output stores its new state before it emits the change, so a test
    // that saw the state can be ahead of the entry.
    States take(int count, int limitMs = 20000)
    {
        // The caller compares what was taken: a limit passed shows there.
        (void)QTest::qWaitFor(
            [this, count] {
                std::lock_guard<std::mutex> lock(entries_->mutex);
                return entries_->states.size() >= count;
            },
            limitMs);
        return take();
    }

    // Drops what was logged up to the first entry of `state`, once it is
    // logged. A log made only after the test saw the state could get that
    // entry late (the output stores a state before it emits the change), as
    // if it were the next change: a log made before the start and skipped
    // through the state seen cannot.
    bool skipThrough(korvanta::video::QmlVideoOutput::VideoState state, int limitMs = 20000)
    {
        return QTest::qWaitFor(
            [this, state] {
                std::lock_guard<std::mutex> lock(entries_->mutex);
                const int at = entries_->states.indexOf(state);
                if (at < 0)
                    return false;
                entries_->states.erase(entries_->states.begin(), entries_->states.begin() + at + 1);
                return true;
            },
            limitMs);
    }

private:
    struct Entries
    {
        std::mutex mutex;
        States states;
    };
    std::shared_ptr<Entries> entries_ = std::make_shared<Entries>();
};
