#pragma once

#include <Qt3DCore/QEntity>

class TavrixRootEntity;

namespace tavrix_ui {

// Placeholder of the counter-line model (QML singleton "CounterLineContext"):
// only the drawing signal the main form listens to; it never emits it. The
// counter-line subsystem replaces this class in place.
class TavrixCounterLines : public Qt3DCore::QEntity
{
    Q_OBJECT

public:
    // The process-wide model, created on first use without a parent.
    static TavrixCounterLines* instance();

    // The scene root under which counter-line entities are created; set by
    // the root when it is built, never cleared.
    static void set_rootEntity(TavrixRootEntity* root);
    static TavrixRootEntity* rootEntity();

Q_SIGNALS:
    void counterLineStartCreatingChanged(bool status);

private:
    TavrixCounterLines();
};

} // namespace tavrix_ui
