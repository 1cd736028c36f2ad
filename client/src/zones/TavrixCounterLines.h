#pragma once

#include <QString>
#include <QVector3D>
#include <QVector>
#include <Qt3DCore/QEntity>

class TavrixRootEntity;

namespace tavrix_ui {

// PLACEHOLDER of the counter-line model (QML singleton "CounterLineContext"):
// the drawing members the 3-D view drives and the main form listens to, and
// the entry of the server's counter-line pushes, which only counts them. The
// line being drawn is kept as its points only: no line entities, no names,
// no commands to the server. The counter-line subsystem replaces this class
// in place. GUI thread only.
class TavrixCounterLines : public Qt3DCore::QEntity
{
    Q_OBJECT
    Q_PROPERTY(bool counterLineStartCreating READ counterLineStartCreating WRITE
                   setCounterLineStartCreating NOTIFY counterLineStartCreatingChanged)

public:
    // The process-wide model, created on first use without a parent.
    static TavrixCounterLines* instance();

    // The scene root under which counter-line entities are created; set by
    // the root when it is built, cleared when it is destroyed.
    static void set_rootEntity(TavrixRootEntity* root);
    static TavrixRootEntity* rootEntity();

    bool counterLineStartCreating() const { return startCreating_; }
    // Emits on every write, also of the same value: the view re-arms its
    // markers on each start. A write opens a new drawing.
    void setCounterLineStartCreating(bool status);

    // The preview segment from the last placed point to the cursor. Reports
    // the warning while the cursor sits (truncated to whole metres) on the
    // first point of a line of two or more points.
    Q_INVOKABLE void showCounterLine(double x1, double y1, double z1, double x2, double y2,
                                     double z2);
    Q_INVOKABLE void counterLinePointAdded(double x, double y, double z = 0.0);
    // Takes the last point back (two points at least) and hands the new last
    // point to the view through setPreviousCounterLinePoint.
    Q_INVOKABLE void removeLastSelectedCounterLinePoint();
    Q_INVOKABLE void counterLinePointsSelectionCompleted();
    Q_INVOKABLE void removeIncompleteCounterline(bool removeLines = false);

    // The points of the line being drawn (or of the last one completed).
    const QVector<QVector3D>& drawnPoints() const { return points_; }

    // Pushes received so far, and the last one.
    int pushesReceived() const { return pushes_; }
    const QString& lastPush() const { return lastPush_; }

public Q_SLOTS:
    void onCounterLineJsonPush(const QString& message);

Q_SIGNALS:
    void counterLineStartCreatingChanged(bool status);
    void warningIconVisibilityChanged(bool status);
    void setPreviousCounterLinePoint(double x, double y, double z);

private:
    TavrixCounterLines();

    bool startCreating_ = false;
    bool drawingClosed_ = false;
    QVector<QVector3D> points_;
    int pushes_ = 0;
    QString lastPush_;
};

} // namespace tavrix_ui
