#pragma once

#include <QObject>
#include <QPointer>
#include <QQuickItem>
#include <QTimer>

#include <atomic>
#include <cstdint>

class QQuickWindow;

// Lets the 3-D view draw only when something in it changed.
//
// Qt Quick's Scene3D prepares a 3-D frame (Qt3D's jobs) in every window frame
// and asks for the next one while doing so, so that Qt3D can look for
// changes: its window draws without end, a core's worth under a software
// renderer. Here the frames come from the changes instead. Every change to a
// Qt3D node of the scene (as Scene3D itself learns of them: a cloud copied
// into its buffer, a shape, a colour, the camera) asks for one frame. Scene3D
// is then marked as changed before it prepares that frame, so its own request
// for the next one falls into the frame already asked for and no further
// frame follows. Qt3D draws a frame only when a node changed (render policy
// OnDemand). requestFrame (a stream result to take) asks for a window frame
// only: the take needs the window's render pass, and the 3-D view is
// prepared in that frame only if something in it changes. A quiet spell after
// changes gets a few settling frames drawn whole, for what Qt3D finishes only
// in later frames without asking for them (a new shader, textures and text
// loaded in the background).
//
// Scene3D's preparation (its slot on the window's afterAnimating) is taken
// over once found and run only in the frames asked for: a frame that
// something else asked for (a 2-D item over the view: a blinking button, a
// spinner) is drawn with the 3-D view's last picture, without Qt3D's jobs
// and without a 3-D frame of its own after it. Whatever makes Scene3D's item
// dirty (its size, visibility, multisampling, an update of the item by
// anyone, Qt included) has the frame that synchronises the item prepared:
// Scene3D draws a 3-D frame whenever its item is synchronised, and would
// wait without end, the window with it, for one that nobody prepared. An
// item made dirty too late for a frame's preparation, or synchronised by a
// window grab, is held back in that synchronisation (the window shows the
// last picture) and made dirty again for the next frame.
//
// framePreparing is emitted in every window frame before the 3-D view
// prepares it: the changes its receivers make are drawn in that frame.
//
// Until Scene3D's change notices are found (after its first frame, and
// again in another window, where Scene3D makes Qt3D afresh), and while
// inactive, the view draws every frame as Scene3D drives it, Qt3D included.
// Scene3D alone does not survive such a move: it waits for the frame it
// prepared in the window it left, and its set-up in the new window deletes
// what its node in the old one still uses. Moved, it forgets that frame and
// the window left drops the node at once (a grab of that window).
//
// Between the request of a frame and its preparation Scene3D stays marked as
// changed (frameDue); a window grab then shows the last picture. Tests wait
// for settled before they grab what a change drew.
//
// Threads: the GUI thread; requestFrame and the counts from any thread; the
// hold-back on the render thread while the GUI thread waits for it.
class DrawOnDemand : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QQuickItem* scene READ scene WRITE setScene NOTIFY sceneChanged)
    Q_PROPERTY(bool active READ active WRITE setActive NOTIFY activeChanged)

public:
    // Quiet time after the last change before the settling frames, drawn
    // whole, and their number.
    static constexpr int SETTLE_MS = 150;
    static constexpr int SETTLE_FRAMES = 3;

    explicit DrawOnDemand(QObject* parent = nullptr);
    ~DrawOnDemand() override;

    QQuickItem* scene() const { return scene_; }
    void setScene(QQuickItem* scene);
    bool active() const { return active_; }
    void setActive(bool active);

    // True while frames come only from changes.
    bool onDemand() const { return active_ && arbiter_; }

    // Asks for a window frame, in which the 3-D view is prepared only if it
    // changes; any thread.
    Q_INVOKABLE void requestFrame();

    // Frames the window has presented.
    std::uint64_t framesPresented() const { return presented_.load(); }
    // A frame was asked for and its preparation has not begun: Scene3D is
    // marked as changed. GUI thread.
    bool frameDue() const { return marked_; }
    // Drawing on demand, every change asked for is in a presented frame and
    // no frame is due: what a test waits for before it looks (and grabs).
    bool settled() const;

    // Window frames in which the 3-D view was prepared (Qt3D's jobs run).
    std::uint64_t sceneFramesPrepared() const { return scenePrepared_.load(); }

Q_SIGNALS:
    void sceneChanged();
    void activeChanged();
    // A window frame is being prepared, the 3-D view not yet: changes made
    // now are drawn in it. GUI thread.
    void framePreparing();

private Q_SLOTS:
    void onSceneChange();
    void onSceneItemDirty();

private:
    void attach(QQuickWindow* window);
    void releaseSceneNodeOf(QQuickWindow* left);
    void findChangeNotices();
    void applyRenderPolicy();
    void startSettling();
    void onAfterAnimating();
    void afterFrameSync(bool asked);
    void frameWanted();
    void windowFrameWanted();
    void markScene();
    void takeOverScenePreparation();
    void giveBackScenePreparation();
    void prepareScene();
    void holdBackUnpreparedSync();
    void restoreHeldBack(quint32 held);

    QPointer<QQuickItem> scene_;
    QPointer<QQuickWindow> window_;
    // The Qt3D object that tells Scene3D of every change of a node.
    QPointer<QObject> arbiter_;
    // The one of the window Scene3D left, until Qt3D's engine there goes.
    QPointer<QObject> retiredArbiter_;
    QMetaObject::Connection arbiterConnection_;
    bool active_ = true;
    // The scene is marked for the frame asked for.
    bool marked_ = false;
    // Scene3D's item was made dirty (its size, say): the next frame
    // synchronises it, and needs the 3-D view prepared.
    bool sceneDirty_ = false;
    // Between the start of a frame's preparation and its end.
    bool inFrame_ = false;
    bool changedInFrame_ = false;
    // Drawing the settling frames; how many are left.
    bool settling_ = false;
    int settleFramesLeft_ = 0;
    // Changing the render policy, which Qt3D reports as a change.
    bool ownChange_ = false;
    std::atomic<bool> requestQueued_{false};
    std::atomic<bool> changeQueued_{false};
    std::atomic<bool> searchQueued_{false};
    // Changes asked for so far, those in the frame being prepared, and those
    // in the last presented frame. The render thread moves the prepared count
    // to the synchronised one while the GUI thread waits.
    std::uint64_t changes_ = 0;
    std::atomic<std::uint64_t> prepared_{0};
    std::uint64_t synchronised_ = 0;
    std::atomic<std::uint64_t> shown_{0};
    std::atomic<std::uint64_t> presented_{0};
    QTimer settle_;
    // Scene3D's preparation of a frame, taken off the window's afterAnimating
    // (a reference of its own on the slot object), or null.
    QtPrivate::QSlotObjectBase* scenePreparation_ = nullptr;
    std::atomic<std::uint64_t> scenePrepared_{0};
    // Scene3D prepared the frame being synchronised: set in its preparation,
    // cleared once it is synchronised (render thread).
    std::atomic<bool> framePrepared_{false};
    // What of Scene3D's item's dirty state a synchronisation without a
    // prepared frame held back (render thread), and the returns of such to
    // the item that are queued.
    quint32 heldBack_ = 0;
    std::atomic<int> restoresQueued_{0};
};
