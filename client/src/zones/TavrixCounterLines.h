#pragma once

#include "scene/OwnColorLineEntity.h"

#include <logging_manager/LoggedComponent.h>

#include <QList>
#include <QMap>
#include <QPointer>
#include <QString>
#include <QVariantList>
#include <QVariantMap>
#include <QVector3D>
#include <QVector>
#include <Qt3DCore/QEntity>

#include <boost/optional.hpp>

#include <functional>
#include <sstream>

class TavrixRootEntity;

namespace Qt3DCore {
class QTransform;
}
namespace Qt3DExtras {
class QExtrudedTextMesh;
}

namespace tavrix_ui {

// The counter-line model (QML singleton "CounterLineContext"): the server's
// counter lines as a table by name, drawn under the registered scene root
// (segments, a direction arrow, a name label), the drawing of a new line
// with the mouse, and the commands that rename, redirect, enable, hide and
// remove lines. The table follows the server through full refreshes, the
// server's pushes and the refresh after a refused command.
//
// The scene owns every line entity (each under a holder entity of its own
// below the root); the model holds guarded pointers, so a destroyed root
// takes the entities along. Without a root the model keeps its table alone.
//
// GUI thread only. Replies of the command client arrive on its transport's
// thread and are posted back here before they touch anything.
class TavrixCounterLines : public Qt3DCore::QEntity, public LoggedComponent
{
    Q_OBJECT
    Q_PROPERTY(bool counterLineStartCreating READ counterLineStartCreating WRITE
                   setCounterLineStartCreating NOTIFY counterLineStartCreatingChanged)
    Q_PROPERTY(bool counterLinesVisibilityStatus READ counterLinesVisibilityStatus WRITE
                   setCounterLinesVisibilityStatus NOTIFY counterLinesVisibilityStatusChanged)

public:
    using LinePtr = QPointer<OwnColorLineEntity>;

    // One known line.
    struct CounterLineEntry
    {
        QString name;
        // The name typed in the line's list row and not yet applied.
        QString editedName;
        bool visible = false;
        qint32 segmentIndex = 0;
        bool enabled = false;
        bool forward = true;
        QVector3D forwardArrow[2];
        QVector3D backwardArrow[2];
        LinePtr arrowShaft;
        QList<LinePtr> arrowHeads;
        // The segment the default arrow is built on.
        QVector3D directionStart;
        QVector3D directionEnd;
        QVector<QVector3D> points;
        // One per pair of points, plus the rubber band while drawn.
        QList<LinePtr> segmentLines;
        // The label, a child of the shaft.
        QPointer<Qt3DExtras::QExtrudedTextMesh> labelMesh;
        QPointer<Qt3DCore::QTransform> labelTransform;
    };

    // The process-wide model, created on first use without a parent.
    static TavrixCounterLines* instance();

    // The scene root under which counter-line entities are created; set by
    // the root when it is built, cleared when it is destroyed.
    static void set_rootEntity(TavrixRootEntity* root);
    static TavrixRootEntity* rootEntity();

    bool counterLineStartCreating() const { return startCreating_; }
    // Opens a new drawing (or ends one) and emits on every write, also of the
    // same value: the view re-arms its markers on each start.
    void setCounterLineStartCreating(bool status);
    bool counterLinesVisibilityStatus() const { return visibilityStatus_; }
    // Stores and signals a change; the screen then shows or hides each line.
    void setCounterLinesVisibilityStatus(bool status);

    // Sends a rename; the table follows with the server's edit push.
    Q_INVOKABLE void replaceCounterLineName(const QString& previousName, const QString& newName);
    // Shows newName on the label of previousName's line.
    Q_INVOKABLE void editCounterLinePreview(const QString& previousName, const QString& newName);
    // Records the typed name of a row; true (and the typed name reset) when
    // another line has that name or has it typed.
    Q_INVOKABLE bool checkCounterLineNameExist(const QString& modelName,
                                               const QString& changedName);
    // Takes the last placed point back (two points at least).
    Q_INVOKABLE void removeLastSelectedCounterLinePoint();
    Q_INVOKABLE void setAllCounterLinesEnabled(bool status);
    Q_INVOKABLE void getAllCounterLinesEnabled();
    Q_INVOKABLE void setCounterLineEnabled(const QString& name, bool updatedStatus);
    Q_INVOKABLE void counterLineVisibilityChanged(const QString& counterName,
                                                  bool visibilityStatus);
    // Builds the table and the entities from the server list and publishes
    // its lines.
    Q_INVOKABLE void setCounterLines();
    // Asks the server for its lines; its list replaces the lines shown.
    // A read that fails (no answer, an error reply, an answer that does not
    // read) keeps them and is told.
    Q_INVOKABLE void getCounterLines();
    // Drops the line being drawn; removeLines also after it was closed.
    Q_INVOKABLE void removeIncompleteCounterline(bool removeLines);
    Q_INVOKABLE void removeIncompleteCounterline() { removeIncompleteCounterline(false); }
    // Releases every line's entities and empties the table, keeping each
    // line's hidden state in a placeholder entry.
    Q_INVOKABLE void clearLineEntities();
    // Moves the rubber band; reports the warning while the cursor sits
    // (truncated to whole metres) on the first point of a line of two or
    // more points.
    Q_INVOKABLE void showCounterLine(double x1, double y1, double z1, double x2, double y2,
                                     double z2);
    Q_INVOKABLE void counterLinePointAdded(double x, double y, double z);
    Q_INVOKABLE void counterLinePointAdded(double x, double y) { counterLinePointAdded(x, y, 0.0); }
    // Closes the line being drawn and sends it (two points at least).
    Q_INVOKABLE void counterLinePointsSelectionCompleted();
    Q_INVOKABLE void removeCounterLine(const QString& counterLineName);
    // Turns the arrow to the other side of its segment and sends the line.
    Q_INVOKABLE void changeUserDirection(const QString& counterLineName);

    // The points of the line being drawn; empty when none is.
    QVector<QVector3D> drawnPoints() const;
    // Read access for the 3-D view's checks and the tests.
    const QMap<QString, CounterLineEntry>& table() const { return table_; }
    const QVariantList& serverList() const { return serverList_; }
    QString currentName() const { return currentName_; }
    OwnColorLineEntity* rubberBand() const { return rubberBand_.data(); }

public Q_SLOTS:
    // A pushed counter-line message: add, edit or remove.
    void onCounterLineJsonPush(const QString& message);

Q_SIGNALS:
    void counterLineStartCreatingChanged(bool status);
    void requestCounterLineData(QVariantList counterLineData);
    void gotCounterLineData();
    void enabledAllCounterLinesChanged(bool status);
    void warningIconVisibilityChanged(bool status);
    void setPreviousCounterLinePoint(double x, double y, double z);
    void counterLinesVisibilityStatusChanged(bool status);
    void addCounterLineStateChanged();
    void counterLineRenamed();
    void counterLineRemoved();

private:
    using ReplyReaction = std::function<void(const QString& text, bool error)>;

    TavrixCounterLines();

    // The entry of name, created empty when missing.
    CounterLineEntry& entryOf(const QString& name);
    // While a line is drawn its name stays the current one.
    void takeCurrentName(const QString& name);
    bool drawingInProgress() const { return startCreating_ && nameAssigned_; }
    QString nextFreeName() const;

    LinePtr createLine();
    // Releases the line's holder (now or later) and clears the pointer; the
    // rubber band's pointer too when it is that line.
    void releaseLine(LinePtr& line, bool now);
    void releaseEntities(CounterLineEntry& entry, bool now);
    void createArrowEntities(CounterLineEntry& entry);
    void createSegmentLines(CounterLineEntry& entry);
    void applyVisibility(CounterLineEntry& entry, bool visible);
    static void placeLine(OwnColorLineEntity* line, const QVector3D& from, const QVector3D& to);
    void placeDefaultArrow(CounterLineEntry& entry, const QVector3D& start, const QVector3D& end);
    void placeArrow(CounterLineEntry& entry);
    static void placeHeads(CounterLineEntry& entry, const QVector3D& tip, const QVector3D& tail);
    void updateLabel(CounterLineEntry& entry, const QString& text);
    // Clamps a segment index into the line's segments, with a warning.
    qint32 clampedSegmentIndex(const QString& name, qint64 index, int pointCount);
    // Reads points, flags and arrow of a description into entry.
    void readDescription(CounterLineEntry& entry, const QVariantMap& description);

    void publishList();
    void clearPublicationState();
    void applyEdit(const QVariantMap& description);

    void sendEdit(const QString& name, const boost::optional<QString>& newName);
    // Tells the operator that the server's answer to getCounterLines was an
    // error or did not read.
    void tellFailedRead(const QString& reason);
    // Sends a command through the process-wide command client, its reaction
    // posted to this object's thread; without a client the command is dropped
    // with a warning naming it.
    void send(const char* command, const std::stringstream& text, ReplyReaction reaction);
    void setAllEnabledLocally(bool value);

    bool startCreating_ = false;
    bool visibilityStatus_ = true;
    bool nameAssigned_ = false;
    bool renamePending_ = false;
    bool drawingClosed_ = false;
    QString currentName_;
    QString pendingNewName_;
    QVariantList serverList_;
    LinePtr rubberBand_;
    QMap<QString, CounterLineEntry> table_;
};

} // namespace tavrix_ui
