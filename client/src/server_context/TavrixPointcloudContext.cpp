#include "server_context/TavrixPointcloudContext.h"

#include "scene/TavrixPointcloudMapped.h"
#include "scene/TavrixRootEntity.h"
#include "security/HttpClient.h"
#include "server_config/TavrixServerConfigurationsContext.h"
#include "server_context/ContextInternals.h"
#include "settings/TavrixVisualizerSettings.h"
#include "stream/CloudVariant.h"
#include "stream/RawDataToCloudConverter.h"
#include "stream/TrackableVariant.h"
#include "tavrix_client/TavrixClient.h"

#include <logging_manager/LoggingManager.h>
#include <message_board/CyberSecurityContract.h>

#include <QAbstractEventDispatcher>
#include <QDebug>
#include <QQuickWindow>
#include <QTimer>

#include <utility>

using korvanta::messaging::CyberSecurityContract;
using korvanta::tavrix::TavrixClient;
using korvanta::tavrix::http_client::HttpClient;

TavrixPointcloudContext::TavrixPointcloudContext(QQuickItem* parent)
    : PointcloudContext(parent)
    , data_(std::make_shared<DataConnection>())
    , securityGuard_(std::make_shared<SecurityGuard>())
{
    setLogger(LoggingManager::getInstance()
                  .getLogger("TavrixClient")
                  .getSubLogger("TavrixPointcloudContext"));
    lastTakeTimeNs_.store(nowNs());
    qRegisterMetaType<TavrixClientMode>("PointcloudContext::TavrixClientMode");
    // The name as the signal's signature spells it, for queued receivers.
    qRegisterMetaType<TavrixClientMode>("TavrixClientMode");
    korvanta::tavrix::registerTavrixClientMetaTypes();

    takeTimer_.setSingleShot(true);
    // A coarse timer may fire early, before the take is due.
    takeTimer_.setTimerType(Qt::PreciseTimer);
    connect(&takeTimer_, &QTimer::timeout, this, &PointcloudContext::requestFrame);
    connect(this, &PointcloudContext::beforeRendering, this,
            &TavrixPointcloudContext::takeStreamResults, Qt::DirectConnection);
    connect(this, &PointcloudContext::afterRendering, this,
            &TavrixPointcloudContext::onFrameRendered, Qt::DirectConnection);
    connect(this, &PointcloudContext::framePreparing, this,
            &TavrixPointcloudContext::onFramePreparing, Qt::DirectConnection);
    if (QAbstractEventDispatcher* dispatcher = QAbstractEventDispatcher::instance(thread())) {
        connect(this, &PointcloudContext::afterRendering, dispatcher,
                &QAbstractEventDispatcher::wakeUp, Qt::DirectConnection);
        connect(dispatcher, &QAbstractEventDispatcher::awake, this,
                &TavrixPointcloudContext::onGuiThreadAwake, Qt::DirectConnection);
    }

    HttpClient* http = HttpClient::instance();
    connect(http, &HttpClient::securedState, this, &TavrixPointcloudContext::onSecuredState);
    connect(http, &HttpClient::securityTokenUpdate, this,
            &TavrixPointcloudContext::onSecurityTokenUpdate);
    connect(http, &HttpClient::userExpired, this, &TavrixPointcloudContext::onUserExpired);
    connect(http, &HttpClient::securedStateUnanswered, this,
            &TavrixPointcloudContext::onSecuredStateUnanswered);
    questionRetry_ = new QTimer(this);
    questionRetry_->setSingleShot(true);
    connect(questionRetry_, &QTimer::timeout, this, [this] {
        if (questionWanted_)
            askSecuredState();
    });
    loginWait_ = new QTimer(this);
    loginWait_->setInterval(LOGIN_WAIT_QUESTION_MS);
    connect(loginWait_, &QTimer::timeout, this, &TavrixPointcloudContext::askWhileLoginWanted);

    // The contract calls these on the publishing thread and keeps them for its
    // whole life: they reach the context through the guard, and do their work
    // on the GUI thread, the confirmation first.
    securityGuard_->context = this;
    const std::weak_ptr<SecurityGuard> guard = securityGuard_;
    CyberSecurityContract::instance().connectSecuredSignal([guard](int value) {
        const auto held = guard.lock();
        if (!held)
            return;
        std::lock_guard<std::mutex> lock(held->lock);
        TavrixPointcloudContext* context = held->context;
        if (!context)
            return;
        qDebug() << "gRPC Push Tavrix Secured ==" << bool(value);
        QMetaObject::invokeMethod(
            context,
            [context, secured = bool(value)] {
                HttpClient::instance()->confirmAllSecuredFromJsonPush(secured);
                if (context->authState_ != 2 && secured)
                    QMetaObject::invokeMethod(context, "reconnectAllUI", Qt::QueuedConnection);
            },
            Qt::QueuedConnection);
    });
    CyberSecurityContract::instance().connectNewCredentialsSignal([guard](bool value) {
        const auto held = guard.lock();
        if (!held)
            return;
        std::lock_guard<std::mutex> lock(held->lock);
        if (!held->context)
            return;
        qDebug() << "gRPC Push New Credentials Set ==" << value;
        if (value)
            QMetaObject::invokeMethod(held->context, "reconnectAllUI", Qt::QueuedConnection);
    });
}

TavrixPointcloudContext::~TavrixPointcloudContext()
{
    {
        std::lock_guard<std::mutex> lock(securityGuard_->lock);
        securityGuard_->context = nullptr;
    }
    if (QQuickWindow* shown = renderWindow())
        disconnect(shown, nullptr, this, nullptr);
    // A take that started before the unhooking ends before anything goes.
    {
        std::lock_guard<std::mutex> lock(takeLock_);
    }

    // The screens go with the context: nothing is announced to them.
    modeRequest_ = ModeRequest::None;
    clientMode_ = MODE_NONE;
    disconnectFromDataServer();
    disconnectFromCommandServer(false);
    stopCommandThread(ULONG_MAX);
    deleteCommandClient();
    configurationsContext_.reset();
    stopDataThread();
    {
        std::lock_guard<std::mutex> lock(data_->lock);
        data_->converter.reset();
    }
}

TavrixRootEntity* TavrixPointcloudContext::rootEntity() const { return rootEntity_; }

void TavrixPointcloudContext::componentComplete()
{
    PointcloudContext::componentComplete();
    if (QQuickWindow* shown = renderWindow()) {
        rootEntity_ = shown->findChild<TavrixRootEntity*>();
        if (!rootEntity_ && shown->contentItem())
            rootEntity_ = shown->contentItem()->findChild<TavrixRootEntity*>();
    }
    if (rootEntity_)
        connect(this, &TavrixPointcloudContext::getCamerasReplyReceived, rootEntity_,
                &TavrixRootEntity::acceptCamerasData);
    // The list kept from the last run, shown until a server answers; it is
    // taken once the screens that show it are complete too.
    const QString kept = korvanta::TavrixVisualizerSettings::getInstance()->getCameraData();
    Q_EMIT ptzCameraListReceived(kept);
    QMetaObject::invokeMethod(
        this, [this, kept] { onPtzCameraListReceived(kept); }, Qt::QueuedConnection);
    QTimer::singleShot(0, this, [this] { Q_EMIT internalComponentComplete(); });
}

void TavrixPointcloudContext::setServerMode(ushort mode)
{
    if (mode == serverMode_)
        return;
    serverMode_ = mode;
    Q_EMIT serverModeChanged(mode);
}

void TavrixPointcloudContext::setClientMode(TavrixClientMode mode)
{
    // A login that the server wanted is no longer waited for once the mode
    // moves on (a login brought the connection).
    if (mode != MODE_AUTH_PENDING)
        setLoginWait(false);
    clientMode_ = mode;
    Q_EMIT clientModeChanged(mode);
}

QString TavrixPointcloudContext::dataAddress() const
{
    std::lock_guard<std::mutex> lock(data_->lock);
    return data_->address;
}

int TavrixPointcloudContext::dataPort() const
{
    std::lock_guard<std::mutex> lock(data_->lock);
    return data_->port;
}

std::shared_ptr<tavrix_pipeline::RawDataToCloudConverter> TavrixPointcloudContext::converter() const
{
    std::lock_guard<std::mutex> lock(data_->lock);
    return data_->converter;
}

void TavrixPointcloudContext::setClock(Clock clock)
{
    {
        std::lock_guard<std::mutex> lock(clockLock_);
        clock_ = std::move(clock);
    }
    lastTakeTimeNs_.store(nowNs());
}

std::int64_t TavrixPointcloudContext::nowNs() const
{
    std::chrono::steady_clock::time_point now;
    {
        std::lock_guard<std::mutex> lock(clockLock_);
        now = clock_ ? clock_() : std::chrono::steady_clock::now();
    }
    return std::chrono::duration_cast<std::chrono::nanoseconds>(now.time_since_epoch()).count();
}

void TavrixPointcloudContext::takeStreamResults()
{
    std::lock_guard<std::mutex> lock(takeLock_);
    const auto converter = this->converter();
    if (!converter || (renderPaused_.load() && !stepRequested_.load()))
        return;
    // The last take is not in a prepared frame yet: a take now would replace
    // its clouds before they were drawn. The frame it asked for takes next.
    // A result decoded while it was made saw the take before it prepared and
    // asked for a frame that the GUI thread may have prepared before this
    // take was counted, which is this one: the next frame takes the result.
    if (takesMade_.load() != takesPrepared_.load()) {
        if (resultsWaiting_.load())
            requestFrame();
        return;
    }
    const std::int64_t now = nowNs();
    const std::int64_t elapsedMs = (now - lastTakeTimeNs_.load()) / 1000000;
    const auto buffer = sharedRenderBuffer();
    const unsigned period =
        buffer ? std::min(buffer->framePeriod(), MAX_TAKE_PERIOD_MS) : MAX_TAKE_PERIOD_MS;
    // Frames come on demand: a take that is not due yet asks for the frame
    // in which it will be.
    const std::int64_t untilStale = STALE_RESULTS_MS + 1 - elapsedMs;
    // A frame asked for by another, earlier due take may come first: the
    // stale take still due is asked for again.
    const bool staleDue = staleTakeDue_ || boxesExpiring_.load();
    if (elapsedMs >= 0 && static_cast<std::uint64_t>(elapsedMs) < period) {
        if (resultsWaiting_.load())
            scheduleTake(std::int64_t(period) - elapsedMs);
        else if (staleDue)
            scheduleTake(untilStale);
        return;
    }
    resultsWaiting_.store(false);
    tavrix_pipeline::VariantList results = converter->takeResults();
    if (results.empty() && elapsedMs <= STALE_RESULTS_MS) {
        if (staleDue)
            scheduleTake(untilStale);
        return;
    }
    lastTakeTimeNs_.store(now);
    const bool boxesWereExpiring = boxesExpiring_.exchange(false);
    // The first take without results after some clears what they showed.
    const bool clearsLastResults = staleTakeDue_ && results.empty();
    // After the last results, takes clear them once they are stale.
    staleTakeDue_ = !results.empty();
    if (staleTakeDue_)
        scheduleTake(STALE_RESULTS_MS + 1);
    else
        staleTaken_.store(true);

    // Results of a stream that came back after a cut end the hold on its
    // last clouds; those decoded before the cut do not.
    if (buffer && !results.empty()) {
        std::lock_guard<std::recursive_mutex> held(buffer->mutex);
        if (!data_->awaitingReturn.load())
            buffer->holdClouds(false);
    }
    TavrixRootEntity* root = rootEntity_;
    if (!root)
        logMissingSceneRoot();
    if (root && elapsedMs > STALE_RESULTS_MS)
        root->clearTrackables();
    for (auto& result : results) {
        if (result->kind == 1) {
            if (buffer)
                buffer->addCloud(
                    std::move(static_cast<tavrix_pipeline::CloudVariant&>(*result).cloud));
        } else if (result->kind == 2) {
            if (root)
                root->setTrackables(
                    static_cast<tavrix_pipeline::TrackableVariant&>(*result).trackables);
        } else {
            qWarning("Failed to parse pointcloud data!");
        }
    }
    const int pointsBefore = buffer ? buffer->vertexCount() : 0;
    if (buffer && !results.empty())
        buffer->noteResultsTaken();
    if (buffer)
        buffer->commitFrame();
    stepRequested_.store(false);
    takesMade_.fetch_add(1);
    // The frame that draws it: the geometry copies the buffer and the boxes
    // expire as that frame is prepared; the boxes of the last results expire
    // from the frame of the take that clears them (a stream of objects
    // without clouds, or whose clouds went before, expires no cloud then).
    // A take that brought nothing, expired no cloud and was made neither to
    // clear results nor for the boxes changes nothing to draw (while the
    // stream is quiet, each frame of a 2-D animation makes one): the next
    // frame, whenever it comes, prepares it.
    if (!results.empty() || clearsLastResults || boxesWereExpiring ||
        (buffer && buffer->vertexCount() != pointsBefore)) {
        takeFrameAsked_.store(takesMade_.load());
        requestFrame();
    }
}

void TavrixPointcloudContext::onFramePreparing()
{
    // No take begins until takesPrepared_ says this one is in: the buffer
    // holds what was taken while it is copied.
    const std::uint64_t made = takesMade_.load();
    if (made == takesPrepared_.load())
        return;
    Q_EMIT dataUpdated();
    if (rootEntity_)
        rootEntity_->updateTrackableShapes();
    staleShown_ = staleShown_ || staleTaken_.exchange(false);
    frameTaken_.store(true);
    takesPrepared_.store(made);
}

void TavrixPointcloudContext::logMissingSceneRoot()
{
    if (!missingRootLogged_.exchange(true))
        getLogger().warn("No scene root: tracked objects, zones, sensor origins and cameras are "
                         "not shown");
}

void TavrixPointcloudContext::scheduleTake(std::int64_t ms)
{
    QMetaObject::invokeMethod(
        this,
        [this, ms] {
            // The earlier of two due takes wins; the later one is asked for
            // again by the take that finds it not yet due.
            if (!takeTimer_.isActive() || takeTimer_.remainingTime() > ms)
                takeTimer_.start(int(std::max<std::int64_t>(ms, 0)));
        },
        Qt::QueuedConnection);
}

void TavrixPointcloudContext::onFrameRendered() { frameRendered_.store(true); }

void TavrixPointcloudContext::onGuiThreadAwake()
{
    // Taken, not read and reset: the render thread may finish the next frame
    // while this one is handled, and an idle view draws no frame after it.
    if (frameRendered_.exchange(false) && rootEntity_) {
        const bool taken = frameTaken_.exchange(false);
        rootEntity_->refreshTrackableIds(!taken || renderPaused_.load());
        // The boxes expire by age at a take: without results, takes go on
        // every stale period until the last box is gone. Asked once the
        // stale take's boxes were updated and pruned.
        if (taken && std::exchange(staleShown_, false) && rootEntity_->hasTrackableShapes()) {
            boxesExpiring_.store(true);
            scheduleTake(STALE_RESULTS_MS + 1);
        }
    }
}
