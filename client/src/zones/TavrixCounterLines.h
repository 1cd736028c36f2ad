#pragma once

#include <QString>
#include <Qt3DCore/QEntity>

class TavrixRootEntity;

namespace tavrix_ui {

// Placeholder of the counter-line model (QML singleton "CounterLineContext"):
// only the drawing signal the main form listens to (it never emits it) and
// the entry of the server's counter-line pushes, which only counts them: the
// lines need the scene's line entities. The counter-line subsystem replaces
// this class in place. GUI thread only.
class TavrixCounterLines : public Qt3DCore::QEntity
{
    Q_OBJECT

public:
    // The process-wide model, created on first use without a parent.
    static TavrixCounterLines* instance();

    // The scene root under which counter-line entities are created; set by
    // the root when it is built, cleared when it is destroyed.
    static void set_rootEntity(TavrixRootEntity* root);
    static TavrixRootEntity* rootEntity();

    // Pushes received so far, and the last one.
    int pushesReceived() const { return pushes_; }
    const QString& lastPush() const { return lastPush_; }

public Q_SLOTS:
    void onCounterLineJsonPush(const QString& message);

Q_SIGNALS:
    void counterLineStartCreatingChanged(bool status);

private:
    TavrixCounterLines();

    int pushes_ = 0;
    QString lastPush_;
};

} // namespace tavrix_ui
