#pragma once

// The window system as the end-to-end tests see it, through Xlib: finding a
// process's window, grabbing it, closing it, and pointer and keyboard input
// through XTest. The XTest library is loaded at run time, so building the
// tests needs only Xlib. Every operation treats a window that vanishes under
// it as absent: callers look the window up again until their deadline.

#include <QDebug>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QHostAddress>
#include <QImage>
#include <QPoint>
#include <QProcess>
#include <QProcessEnvironment>
#include <QSize>
#include <QString>
#include <QStringList>
#include <QSysInfo>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <QtGlobal>

#include <X11/XKBlib.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XShm.h>
#include <X11/keysym.h>

#include <dlfcn.h>
#include <sys/ipc.h>
#include <sys/shm.h>

#include <algorithm>
#include <functional>
#include <initializer_list>
#include <utility>
#include <vector>

#include "HeldBack.h"

namespace e2e {

inline bool sameColour(QRgb a, QRgb b, int tolerance = 2)
{
    return qAbs(qRed(a) - qRed(b)) <= tolerance && qAbs(qGreen(a) - qGreen(b)) <= tolerance &&
           qAbs(qBlue(a) - qBlue(b)) <= tolerance;
}

// Saves a window grab in the test's working folder, for a person to look at.
inline void keepForInspection(const QImage& image, const QString& name)
{
    const QString path = QDir::current().filePath(name);
    image.save(path);
    qInfo() << "grab kept in" << path;
}

// Whether a port of the address (loopback by default) can be listened on now.
inline bool portFree(quint16 port,
                     const QHostAddress& address = QHostAddress(QHostAddress::LocalHost))
{
    QTcpServer probe;
    return probe.listen(address, port);
}

// A port of the address free now, or 0.
inline quint16 freePort(const QHostAddress& address = QHostAddress(QHostAddress::LocalHost))
{
    QTcpServer probe;
    return probe.listen(address, 0) ? probe.serverPort() : 0;
}

// The runs [first, last] of consecutive positions from..to (to excluded)
// where on(position) holds, at least minLength long: rows or buttons of one
// colour along a line of a grab.
inline std::vector<std::pair<int, int>> runsWhere(int from, int to, int minLength,
                                                  const std::function<bool(int)>& on)
{
    std::vector<std::pair<int, int>> runs;
    int start = -1;
    for (int i = from; i <= to; ++i) {
        const bool inside = i < to && on(i);
        if (inside && start < 0) {
            start = i;
        } else if (!inside && start >= 0) {
            if (i - start >= minLength) {
                runs.emplace_back(start, i - 1);
            }
            start = -1;
        }
    }
    return runs;
}

// Waits until done() holds, trying every pollMs, for at most timeoutMs of the
// test's programs' own time: the time that passes less what a busy machine
// held them back meanwhile (HeldBack). A limit is so what the programs may
// take to get there on a machine of their own, however loaded this one is;
// a program that hangs gets the limit alone.
inline bool waitFor(int timeoutMs, const std::function<bool()>& done, int pollMs = 200)
{
    QElapsedTimer elapsed;
    elapsed.start();
    const HeldBack heldBack;
    while (elapsed.elapsed() - heldBack.ms() < timeoutMs) {
        if (done()) {
            return true;
        }
        QThread::msleep(static_cast<unsigned long>(pollMs));
    }
    return done();
}

// Clicks until heard() holds within patienceMs of a click, for at most
// timeoutMs: a click on a control that is still opening is lost. A click
// whose answer a busy client may take long to show (a window, a pop-up) is
// given more patience, so that the next click does not undo it.
inline bool clickUntil(int timeoutMs, const std::function<void()>& click,
                       const std::function<bool()>& heard, int patienceMs = 1000)
{
    return waitFor(
        timeoutMs,
        [&] {
            click();
            return waitFor(patienceMs, heard, 50);
        },
        0);
}

// Xlib reports a failed request to one handler for the whole process, and
// the default handler ends the program. Windows of other processes can be
// destroyed between any two of our requests (a refused second start, a
// window closing after the previous case), so while a trap is set, the
// errors a request on a vanished window gets (BadWindow, BadDrawable, and
// BadMatch from XGetImage on a window unmapped meanwhile) only mark that
// window as gone. Any other error still reaches the previous handler. The
// test runs on one thread; traps do not nest.
class VanishedWindowTrap
{
public:
    explicit VanishedWindowTrap(Display* display) : display(display)
    {
        XSync(display, False);
        vanishedCount = 0;
        previous = XSetErrorHandler(&VanishedWindowTrap::handle);
    }
    ~VanishedWindowTrap()
    {
        XSync(display, False);
        XSetErrorHandler(previous);
    }
    VanishedWindowTrap(const VanishedWindowTrap&) = delete;
    VanishedWindowTrap& operator=(const VanishedWindowTrap&) = delete;

    // Whether a request made since the trap was set met a vanished window;
    // waits for the replies of requests still on their way.
    bool windowVanished()
    {
        XSync(display, False);
        return vanishedCount > 0;
    }

private:
    Display* display;
    static inline int vanishedCount = 0;
    static inline XErrorHandler previous = nullptr;

    static int handle(Display* display, XErrorEvent* error)
    {
        const unsigned char code = error->error_code;
        if (code == BadWindow || code == BadDrawable || code == BadMatch) {
            ++vanishedCount;
            return 0;
        }
        return previous ? previous(display, error) : 0;
    }
};

class XDisplay
{
public:
    XDisplay() : display(XOpenDisplay(nullptr))
    {
        xtest = dlopen("libXtst.so.6", RTLD_NOW);
        if (xtest) {
            fakeMotion = reinterpret_cast<FakeMotion>(dlsym(xtest, "XTestFakeMotionEvent"));
            fakeButton = reinterpret_cast<FakeButton>(dlsym(xtest, "XTestFakeButtonEvent"));
            fakeKey = reinterpret_cast<FakeKey>(dlsym(xtest, "XTestFakeKeyEvent"));
        }
    }
    ~XDisplay()
    {
        releaseShared();
        if (display) {
            XCloseDisplay(display);
        }
        if (xtest) {
            dlclose(xtest);
        }
    }
    XDisplay(const XDisplay&) = delete;
    XDisplay& operator=(const XDisplay&) = delete;

    bool isOpen() const { return display != nullptr; }
    bool canSynthesizeInput() const { return fakeMotion && fakeButton && fakeKey; }

    // The mapped top-level window of process pid, or 0.
    Window windowOf(qint64 pid, QString* title = nullptr) { return windowTitled(pid, {}, title); }

    // A mapped top-level window of process pid whose title starts with
    // prefix (a second window of the client, say), or 0; its whole title in
    // title when asked.
    Window windowTitled(qint64 pid, const QString& prefix, QString* title = nullptr)
    {
        for (const TopLevel& window : topLevelsOf(pid)) {
            if (window.attributes.map_state == IsViewable && window.title.startsWith(prefix)) {
                if (title) {
                    *title = window.title;
                }
                return window.id;
            }
        }
        return 0;
    }

    // Every top-level window of process pid, mapped or not, with its place,
    // size, map state and title: what a failure report needs when grabs of
    // the client's window come back empty.
    QString describeWindowsOf(qint64 pid)
    {
        bool treeRead = false;
        QStringList found;
        for (const TopLevel& window : topLevelsOf(pid, &treeRead)) {
            static const char* const states[] = {"unmapped", "unviewable", "viewable"};
            const XWindowAttributes& a = window.attributes;
            found << QStringLiteral("0x%1 at %2,%3 %4x%5 %6 \"%7\"")
                         .arg(window.id, 0, 16)
                         .arg(a.x)
                         .arg(a.y)
                         .arg(a.width)
                         .arg(a.height)
                         .arg(QString::fromLatin1(states[std::clamp(a.map_state, 0, 2)]))
                         .arg(window.title);
        }
        if (!treeRead) {
            return QStringLiteral("the window tree cannot be read");
        }
        return found.isEmpty() ? QStringLiteral("no top-level window of process %1").arg(pid)
                               : QStringLiteral("top-level windows of process %1: %2")
                                     .arg(pid)
                                     .arg(found.join(QStringLiteral("; ")));
    }

    // The window's contents, or a null image when it is gone or unmapped.
    QImage grab(Window window)
    {
        if (!window) {
            return QImage();
        }
        VanishedWindowTrap trap(display);
        XWindowAttributes attributes;
        if (!XGetWindowAttributes(display, window, &attributes) ||
            attributes.map_state != IsViewable) {
            return QImage();
        }
        XImage* image = sharedImage(window, attributes);
        if (!image) {
            image = XGetImage(display, window, 0, 0, unsigned(attributes.width),
                              unsigned(attributes.height), AllPlanes, ZPixmap);
            if (!image) {
                return QImage();
            }
        }
        // The usual 24-bit visual in 32-bit pixels of this machine's byte
        // order is Qt's RGB32 but for the unused top byte: Qt's conversion
        // sets it, a row at a time. Pixel by pixel a grab takes long enough
        // to miss a short state of the window.
        const bool direct =
            image->bits_per_pixel == 32 && image->red_mask == 0xff0000 &&
            image->green_mask == 0xff00 && image->blue_mask == 0xff &&
            image->byte_order ==
                (QSysInfo::ByteOrder == QSysInfo::LittleEndian ? LSBFirst : MSBFirst);
        QImage result;
        if (direct) {
            result = QImage(reinterpret_cast<const uchar*>(image->data), attributes.width,
                            attributes.height, image->bytes_per_line, QImage::Format_RGB32)
                         .convertToFormat(QImage::Format_ARGB32);
            result.reinterpretAsFormat(QImage::Format_RGB32);
        } else {
            result = QImage(attributes.width, attributes.height, QImage::Format_RGB32);
            for (int y = 0; y < attributes.height; ++y) {
                auto* line = reinterpret_cast<QRgb*>(result.scanLine(y));
                for (int x = 0; x < attributes.width; ++x) {
                    const unsigned long pixel = XGetPixel(image, x, y);
                    line[x] = qRgb(int((pixel >> 16) & 0xff), int((pixel >> 8) & 0xff),
                                   int(pixel & 0xff));
                }
            }
        }
        if (image != shared.image) {
            XDestroyImage(image);
        }
        return result;
    }

    // What the window manager's close button sends. False when the window is
    // gone.
    bool requestClose(Window window)
    {
        if (!window) {
            return false;
        }
        VanishedWindowTrap trap(display);
        XEvent event{};
        event.xclient.type = ClientMessage;
        event.xclient.window = window;
        event.xclient.message_type = XInternAtom(display, "WM_PROTOCOLS", False);
        event.xclient.format = 32;
        event.xclient.data.l[0] = long(XInternAtom(display, "WM_DELETE_WINDOW", False));
        event.xclient.data.l[1] = CurrentTime;
        XSendEvent(display, window, False, NoEventMask, &event);
        return !trap.windowVanished();
    }

    // Asks for a new size of the window, as an operator's drag of its border
    // would. False when it is gone.
    bool resize(Window window, QSize size)
    {
        VanishedWindowTrap trap(display);
        XResizeWindow(display, window, unsigned(size.width()), unsigned(size.height()));
        return !trap.windowVanished();
    }

    // Moves the window's top left corner to a point of the screen, as an
    // operator's drag of its title bar would. False when it is gone.
    bool move(Window window, QPoint topLeft)
    {
        VanishedWindowTrap trap(display);
        XMoveWindow(display, window, topLeft.x(), topLeft.y());
        return !trap.windowVanished();
    }

    // Gives the window the keyboard, as a window manager does with a new
    // window (the test's X server runs none). False when it is gone.
    bool focus(Window window)
    {
        VanishedWindowTrap trap(display);
        XSetInputFocus(display, window, RevertToParent, CurrentTime);
        return !trap.windowVanished();
    }

    // Moves the pointer to a point of the window. False when it is gone.
    bool moveTo(Window window, QPoint point)
    {
        VanishedWindowTrap trap(display);
        int rootX = 0;
        int rootY = 0;
        Window child = 0;
        XTranslateCoordinates(display, window, DefaultRootWindow(display), point.x(), point.y(),
                              &rootX, &rootY, &child);
        if (trap.windowVanished()) {
            return false;
        }
        fakeMotion(display, DefaultScreen(display), rootX, rootY, CurrentTime);
        XFlush(display);
        return true;
    }

    bool click(Window window, QPoint point)
    {
        if (!moveTo(window, point)) {
            return false;
        }
        // The move first reaches the item under the pointer (hover), then
        // the press and release, sent together: a client that a busy machine
        // held up between the two saw the press held past the press-and-hold
        // interval, and a text field held that long takes no keyboard.
        QThread::msleep(100);
        fakeButton(display, Button1, True, CurrentTime);
        fakeButton(display, Button1, False, CurrentTime);
        XFlush(display);
        return true;
    }

    // Two clicks within the double-click interval.
    bool doubleClick(Window window, QPoint point)
    {
        return pressOver(window, point, Button1, 2, 30);
    }

    // Turns the mouse wheel by steps notches over the point: away from the
    // operator when up (button 4), towards when not (button 5).
    bool wheel(Window window, QPoint point, bool up, int steps)
    {
        return pressOver(window, point, up ? Button4 : Button5, steps, 20);
    }

    // Presses and releases button times over the point, each held holdMs.
    bool pressOver(Window window, QPoint point, unsigned int button, int times, int holdMs)
    {
        if (!moveTo(window, point)) {
            return false;
        }
        QThread::msleep(100);
        for (int i = 0; i < times; ++i) {
            fakeButton(display, button, True, CurrentTime);
            XFlush(display);
            QThread::msleep(static_cast<unsigned long>(holdMs));
            fakeButton(display, button, False, CurrentTime);
            XFlush(display);
            QThread::msleep(60);
        }
        return true;
    }

    // Presses and releases one key (XK_BackSpace, XK_Return, ...).
    void key(KeySym symbol)
    {
        const KeyCode code = XKeysymToKeycode(display, symbol);
        fakeKey(display, code, True, CurrentTime);
        fakeKey(display, code, False, CurrentTime);
        XFlush(display);
        QThread::msleep(30);
        XSync(display, False);
    }

    // Presses one key while holding a modifier key (XK_Control_L, ...).
    void chord(KeySym modifier, KeySym symbol)
    {
        const KeyCode held = XKeysymToKeycode(display, modifier);
        const KeyCode code = XKeysymToKeycode(display, symbol);
        fakeKey(display, held, True, CurrentTime);
        fakeKey(display, code, True, CurrentTime);
        fakeKey(display, code, False, CurrentTime);
        fakeKey(display, held, False, CurrentTime);
        XFlush(display);
        QThread::msleep(30);
        XSync(display, False);
    }

    // Selects all a focused text field holds (Ctrl+A), so that what is typed
    // next replaces it: one key, where erasing it key by key took two a
    // character, each of them drawn again by a client that a busy machine
    // slows down.
    void selectAll() { chord(XK_Control_L, XK_a); }

    // Clicks into a text field and types text over all it holds.
    bool retype(Window window, QPoint field, const QString& text)
    {
        if (!click(window, field)) {
            return false;
        }
        selectAll();
        type(text);
        return true;
    }

    // Latin-1 text; a character that is not its key's first symbol (upper
    // case, most punctuation) is typed with Shift held.
    void type(const QString& text)
    {
        const KeyCode shift = XKeysymToKeycode(display, XK_Shift_L);
        for (const QChar character : text) {
            const KeySym symbol =
                character == QLatin1Char('.') ? XK_period : KeySym(character.unicode());
            const KeyCode code = XKeysymToKeycode(display, symbol);
            const bool shifted = XkbKeycodeToKeysym(display, code, 0, 0) != symbol;
            if (shifted) {
                fakeKey(display, shift, True, CurrentTime);
            }
            fakeKey(display, code, True, CurrentTime);
            fakeKey(display, code, False, CurrentTime);
            if (shifted) {
                fakeKey(display, shift, False, CurrentTime);
            }
            XFlush(display);
            QThread::msleep(30);
        }
        XSync(display, False);
    }

private:
    struct TopLevel
    {
        Window id = 0;
        XWindowAttributes attributes{};
        QString title;
    };

    // The top-level windows of process pid, in stacking order from the
    // bottom; a window destroyed while it is read is left out. treeRead says
    // whether the root's children could be listed at all.
    std::vector<TopLevel> topLevelsOf(qint64 pid, bool* treeRead = nullptr)
    {
        Window root = DefaultRootWindow(display);
        Window rootReturn = 0;
        Window parentReturn = 0;
        Window* children = nullptr;
        unsigned int count = 0;
        const bool listed =
            XQueryTree(display, root, &rootReturn, &parentReturn, &children, &count) != 0;
        if (treeRead) {
            *treeRead = listed;
        }
        std::vector<TopLevel> found;
        for (unsigned int i = 0; listed && i < count; ++i) {
            VanishedWindowTrap trap(display);
            TopLevel window;
            window.id = children[i];
            if (!XGetWindowAttributes(display, children[i], &window.attributes) ||
                cardinal(children[i], "_NET_WM_PID") != pid) {
                continue;
            }
            window.title = utf8Property(children[i], "_NET_WM_NAME");
            if (!trap.windowVanished()) {
                found.push_back(std::move(window));
            }
        }
        if (children) {
            XFree(children);
        }
        return found;
    }

    // Grabs go through a shared-memory segment when the X server offers it:
    // over the socket the whole window was copied by the server, the kernel
    // and Xlib, several times a second while a step waits for what it
    // checks, and the two test lanes' grabs took a share of the processor
    // the programs under test were waiting for.
    struct SharedGrab
    {
        XShmSegmentInfo segment{};
        std::size_t capacity = 0;
        XImage* image = nullptr;
        VisualID visual = 0;
        int depth = 0;
        // Cleared when the server cannot attach a segment (another IPC
        // namespace, say): grabs then go over the socket.
        bool usable = true;
    };
    SharedGrab shared;

    static inline int attachErrors = 0;
    static int countAttachError(Display*, XErrorEvent*)
    {
        ++attachErrors;
        return 0;
    }

    void releaseShared()
    {
        if (shared.image) {
            XDestroyImage(shared.image); // XShm's own destroy: the data is the segment's
            shared.image = nullptr;
        }
        if (shared.capacity > 0) {
            XShmDetach(display, &shared.segment);
            XSync(display, False);
            shmdt(shared.segment.shmaddr);
            shared.capacity = 0;
        }
    }

    // A segment of at least size bytes attached to the server, or false.
    bool attachShared(std::size_t size)
    {
        if (shared.capacity >= size) {
            return true;
        }
        releaseShared();
        const int id = shmget(IPC_PRIVATE, size, IPC_CREAT | 0600);
        if (id < 0) {
            return false;
        }
        void* address = shmat(id, nullptr, 0);
        // Removed now, freed once both sides detach: a test that dies
        // leaves no segment behind.
        shmctl(id, IPC_RMID, nullptr);
        if (address == reinterpret_cast<void*>(-1)) {
            return false;
        }
        shared.segment.shmid = id;
        shared.segment.shmaddr = static_cast<char*>(address);
        shared.segment.readOnly = False;
        XSync(display, False);
        attachErrors = 0;
        const XErrorHandler previous = XSetErrorHandler(&XDisplay::countAttachError);
        const bool attached = XShmAttach(display, &shared.segment) != 0;
        XSync(display, False);
        XSetErrorHandler(previous);
        if (!attached || attachErrors > 0) {
            shmdt(address);
            return false;
        }
        shared.capacity = size;
        return true;
    }

    // The window's contents read into the shared segment (an image that
    // stays the grabber's), or null: no shared memory here, or the window
    // went meanwhile. Called inside the grab's trap.
    XImage* sharedImage(Window window, const XWindowAttributes& attributes)
    {
        if (!shared.usable || !XShmQueryExtension(display)) {
            shared.usable = false;
            return nullptr;
        }
        const VisualID visual = XVisualIDFromVisual(attributes.visual);
        if (!shared.image || shared.image->width != attributes.width ||
            shared.image->height != attributes.height || shared.visual != visual ||
            shared.depth != attributes.depth) {
            if (shared.image) {
                XDestroyImage(shared.image);
                shared.image = nullptr;
            }
            XImage* image = XShmCreateImage(
                display, attributes.visual, unsigned(attributes.depth), ZPixmap, nullptr,
                &shared.segment, unsigned(attributes.width), unsigned(attributes.height));
            if (!image) {
                shared.usable = false;
                return nullptr;
            }
            if (!attachShared(std::size_t(image->bytes_per_line) * std::size_t(image->height))) {
                XDestroyImage(image);
                shared.usable = false;
                return nullptr;
            }
            image->data = shared.segment.shmaddr;
            shared.image = image;
            shared.visual = visual;
            shared.depth = attributes.depth;
        }
        if (!XShmGetImage(display, window, shared.image, 0, 0, AllPlanes)) {
            return nullptr;
        }
        return shared.image;
    }

    using FakeMotion = int (*)(Display*, int, int, int, unsigned long);
    using FakeButton = int (*)(Display*, unsigned int, int, unsigned long);
    using FakeKey = int (*)(Display*, unsigned int, int, unsigned long);

    Display* display;
    void* xtest = nullptr;
    FakeMotion fakeMotion = nullptr;
    FakeButton fakeButton = nullptr;
    FakeKey fakeKey = nullptr;

    qint64 cardinal(Window window, const char* name)
    {
        Atom type = 0;
        int format = 0;
        unsigned long items = 0;
        unsigned long remaining = 0;
        unsigned char* data = nullptr;
        qint64 value = -1;
        if (XGetWindowProperty(display, window, XInternAtom(display, name, False), 0, 1, False,
                               XA_CARDINAL, &type, &format, &items, &remaining, &data) == Success &&
            data && items == 1 && format == 32) {
            value = qint64(*reinterpret_cast<unsigned long*>(data));
        }
        if (data) {
            XFree(data);
        }
        return value;
    }

    QString utf8Property(Window window, const char* name)
    {
        Atom type = 0;
        int format = 0;
        unsigned long items = 0;
        unsigned long remaining = 0;
        unsigned char* data = nullptr;
        QString value;
        if (XGetWindowProperty(display, window, XInternAtom(display, name, False), 0, 1024, False,
                               XInternAtom(display, "UTF8_STRING", False), &type, &format, &items,
                               &remaining, &data) == Success &&
            data) {
            value = QString::fromUtf8(reinterpret_cast<const char*>(data), int(items));
        }
        if (data) {
            XFree(data);
        }
        return value;
    }
};

// A grab of the client's window; when there is none (the window went away or
// was replaced, say after a restart), window is looked up again for the next
// grab.
inline QImage grabClient(XDisplay& x, Window& window, const QProcess* client)
{
    QImage image = x.grab(window);
    if (image.isNull() && client) {
        window = x.windowOf(client->processId());
    }
    return image;
}

// Waits until grab() gives an image of size that passes check, trying every
// pollMs, or until ended() (when given) says there is nothing more to wait
// for. The last grab is kept as name for a look when none passed, or always
// under TAVRIX_E2E_KEEP_GRABS, and handed back in last when asked.
inline bool waitForGrab(const std::function<QImage()>& grab, QSize size, int timeoutMs, int pollMs,
                        const std::function<bool(const QImage&)>& check, const QString& name,
                        QImage* last = nullptr, const std::function<bool()>& ended = nullptr)
{
    QImage image;
    const bool passed = waitFor(
        timeoutMs,
        [&] {
            if (ended && ended()) {
                return true;
            }
            image = grab();
            return image.size() == size && check(image);
        },
        pollMs);
    if (!passed || qEnvironmentVariableIsSet("TAVRIX_E2E_KEEP_GRABS")) {
        keepForInspection(image, name);
    }
    if (last) {
        *last = image;
    }
    return passed;
}

// Pixels of region that differ between two grabs of the same size.
inline int changedPixels(const QImage& a, const QImage& b, const QRect& region)
{
    int changed = 0;
    for (int y = region.top(); y <= region.bottom(); ++y) {
        for (int x = region.left(); x <= region.right(); ++x) {
            changed += sameColour(a.pixel(x, y), b.pixel(x, y), 6) ? 0 : 1;
        }
    }
    return changed;
}

// Waits for region to stand still for three grabs in a row (fewer than
// stillPixels changed between them): a list or section found open may still
// slide into place, and a click taken from a grab of it moving lands on the
// wrong row. A text cursor's blink is a few dozen pixels, a list that opens
// or closes moves thousands.
inline bool waitForStill(const std::function<QImage()>& grab, QSize size, const QRect& region,
                         int timeoutMs, const QString& name, int stillPixels = 200)
{
    QImage last = grab();
    int still = 0;
    return waitForGrab(
        grab, size, timeoutMs, 200,
        [&](const QImage& image) {
            still = last.size() == image.size() && changedPixels(last, image, region) <= stillPixels
                        ? still + 1
                        : 0;
            last = image;
            return still >= 3;
        },
        name);
}

// The leak check of a program the tests start (at its clean end) passes
// over what Debian's libraries keep of their own, never over ours
// (tests/support/lsan_desktop.supp).
inline void checkLeaks(QProcessEnvironment& environment)
{
    environment.insert("LSAN_OPTIONS", QString::fromLocal8Bit(TAVRIX_LSAN_OPTIONS));
}

// Starts the simulated server (TAVRIX_SIM_PROGRAM) with arguments.
inline void startSimServer(QProcess& server, const QStringList& arguments)
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    checkLeaks(environment);
    server.setProcessEnvironment(environment);
    server.start(QString::fromLocal8Bit(qgetenv("TAVRIX_SIM_PROGRAM")), arguments);
}

// Adds what process writes to output until it holds text, the process ends or
// timeoutMs pass; whether output holds text.
inline bool waitForOutput(QProcess& process, QByteArray& output, const QByteArray& text,
                          int timeoutMs, int pollMs = 200)
{
    const bool said = waitFor(
                          timeoutMs,
                          [&] {
                              process.waitForReadyRead(10);
                              output += process.readAllStandardOutput();
                              return output.contains(text) || process.state() != QProcess::Running;
                          },
                          pollMs) &&
                      output.contains(text);
    // Said when it ended: a failure that names only the awaited text would
    // hide that the program went, and how.
    if (!said && process.state() != QProcess::Running) {
        process.waitForFinished(1000);
        const QByteArray errors = process.readAllStandardError();
        qWarning("%s ended before saying \"%s\" (%s, exit code %d, %s); its last output: %s; "
                 "its errors: %s",
                 qPrintable(process.program()), text.constData(),
                 process.exitStatus() == QProcess::CrashExit ? "crashed" : "exited",
                 process.exitCode(), qPrintable(process.errorString()),
                 output.right(2000).constData(), errors.right(4000).constData());
    }
    return said;
}

// What a test against the simulated server needs before it starts anything:
// both programs named, an X server with XTest, a user data folder. Records a
// failure of the calling test function when one is missing.
inline void checkSimTestPrerequisites(const XDisplay& x, const QTemporaryDir& downloads)
{
    QVERIFY2(!qgetenv("TAVRIX_UI_PROGRAM").isEmpty(), "TAVRIX_UI_PROGRAM names the client program");
    QVERIFY2(!qgetenv("TAVRIX_SIM_PROGRAM").isEmpty(),
             "TAVRIX_SIM_PROGRAM names the simulated server");
    QVERIFY2(x.isOpen(), "no X display: run under xvfb-run");
    QVERIFY2(x.canSynthesizeInput(), "libXtst.so.6 is needed to synthesize input");
    QVERIFY(downloads.isValid());
}

// Under TAVRIX_E2E_KEEP_GRABS the user data folder stays for a look, with the
// client's trace-level log in it. False when the log could not be asked for.
inline bool keepUserDataWhenAsked(QTemporaryDir& downloads)
{
    if (!qEnvironmentVariableIsSet("TAVRIX_E2E_KEEP_GRABS")) {
        return true;
    }
    downloads.setAutoRemove(false);
    qInfo() << "user data and the client's log kept in" << downloads.path();
    QFile properties(downloads.filePath("tavrix.client.logging.properties"));
    if (!properties.open(QIODevice::WriteOnly)) {
        return false;
    }
    properties.write("logToFile=true\nlogFile=" + downloads.filePath("client.log").toUtf8() +
                     "\nfileLogLevel=trace\n");
    return true;
}

// Before a test starts its simulated servers on the loopback ports: the
// prerequisites, the user data kept when asked, and the ports free. Records a
// failure of the calling test function otherwise.
inline void prepareSimTest(const XDisplay& x, QTemporaryDir& downloads,
                           std::initializer_list<quint16> ports)
{
    checkSimTestPrerequisites(x, downloads);
    if (QTest::currentTestFailed()) {
        return;
    }
    QVERIFY(keepUserDataWhenAsked(downloads));
    for (const quint16 port : ports) {
        QVERIFY2(portFree(port),
                 qPrintable(QStringLiteral("the simulated server needs the loopback port %1, "
                                           "which another program holds")
                                .arg(port)));
    }
}

// Whether the sanitizer fills the client's freed blocks. Qt's libraries are not
// instrumented, and a freed node they read would otherwise look whole while it
// waits in the quarantine. Mesa's llvmpipe reads freed blocks of its own while
// a camera window renders beside the 3-D view, each on its own render thread
// (it does not with softpipe), so tests that open a camera window keep them.
enum class FreedBlocks { Filled, Kept };

// The environment of a client under test: its user data folder `downloads`,
// drawing in software on this X server.
inline QProcessEnvironment clientEnvironment(const QString& downloads, FreedBlocks freedBlocks)
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("DOWNLOADS", downloads);
    environment.insert("QT_QPA_PLATFORM", "xcb");
    environment.insert("LIBGL_ALWAYS_SOFTWARE", "1");
    // The 3-D view draws every frame, and llvmpipe's rasterizer threads (one a
    // core) took all of a 2-core machine for it; the render thread rasterizing
    // alone holds a client to one core and leaves the other to the rest
    // (unless the caller's environment says otherwise).
    if (!environment.contains("LP_NUM_THREADS")) {
        environment.insert("LP_NUM_THREADS", "0");
    }
    // Even so it drew as fast as that core went, Xvfb having no vertical sync:
    // the frame pacing library (FramePacing.cpp) gives each window a slow
    // display's pace, unless the caller preloads something else.
    // Mesa's driver is preloaded too: libGL unloads it when the display
    // closes, and the leak check at exit would find its blocks without the
    // globals that hold them.
    QStringList preload{qEnvironmentVariable("TAVRIX_E2E_FRAME_PACING"),
                        QString::fromLocal8Bit(TAVRIX_MESA_DRIVER)};
    preload.removeAll(QString());
    if (!preload.isEmpty() && !environment.contains("LD_PRELOAD")) {
        environment.insert("LD_PRELOAD", preload.join(QLatin1Char(':')));
    }
    // The client's objects live until exit(), on main's stack, where the
    // leak check still finds them.
    environment.insert("ASAN_OPTIONS",
                       freedBlocks == FreedBlocks::Filled
                           ? "detect_leaks=1:max_free_fill_size=65536:free_fill_byte=190"
                           : "detect_leaks=1");
    checkLeaks(environment);
    return environment;
}

// Starts the client under test (TAVRIX_UI_PROGRAM) as `-multi`, with its user
// data folder `downloads`, drawing in software on this X server, and waits for
// its window. Empty when it came up; otherwise what went wrong.
inline QString startClient(QProcess& client, XDisplay& x, const QString& downloads, Window& window,
                           int timeoutMs, FreedBlocks freedBlocks = FreedBlocks::Filled)
{
    client.setProcessEnvironment(clientEnvironment(downloads, freedBlocks));
    client.start(QString::fromLocal8Bit(qgetenv("TAVRIX_UI_PROGRAM")), {"-multi"});
    if (!client.waitForStarted(timeoutMs)) {
        return QStringLiteral("the client did not start");
    }
    // Without an event loop QProcess notices the end of its process only in a wait.
    const bool shown = waitFor(timeoutMs, [&] {
        return client.waitForFinished(0) || client.state() != QProcess::Running ||
               (window = x.windowOf(client.processId())) != 0;
    });
    if (client.state() != QProcess::Running) {
        return QString::fromLocal8Bit(client.readAllStandardError());
    }
    return shown ? QString() : QStringLiteral("no client window");
}

// How long a program the tests start may take to end: its leak check at exit
// scans the whole of its memory, which takes tens of seconds on a loaded
// machine.
inline constexpr int PROGRAM_END_TIMEOUT_MS = 180000;

// Kills a program the test started and waits for its end: an outage as the
// test means it. A killed program runs no leak check, but a loaded machine
// may still take long to take a sanitized program apart. Empty once it has
// ended; otherwise what the kernel says of it.
inline QString killProgram(QProcess& program)
{
    if (program.state() == QProcess::NotRunning) {
        return {};
    }
    const qint64 pid = program.processId();
    program.kill();
    if (program.waitForFinished(PROGRAM_END_TIMEOUT_MS)) {
        return {};
    }
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    QStringList said;
    if (status.open(QIODevice::ReadOnly)) {
        for (const QByteArray& line : status.readAll().split('\n')) {
            if (line.startsWith("State:") || line.startsWith("Threads:")) {
                said << QString::fromLatin1(line.simplified());
            }
        }
    }
    QFile wchan(QStringLiteral("/proc/%1/wchan").arg(pid));
    if (wchan.open(QIODevice::ReadOnly)) {
        said << QStringLiteral("waiting in ") + QString::fromLatin1(wchan.readAll());
    }
    return QStringLiteral("%1 (pid %2) still ran %3 s after it was killed: %4")
        .arg(program.program())
        .arg(pid)
        .arg(PROGRAM_END_TIMEOUT_MS / 1000)
        .arg(said.isEmpty() ? QStringLiteral("its process is gone")
                            : said.join(QStringLiteral("; ")));
}

// Ends the client as its window's close button does, so that its leak check
// runs, and waits for its end. Empty when it ended cleanly with exit code 0;
// otherwise what went wrong, with its last output (a leak report), and a
// client still running then is killed.
inline QString stopClient(QProcess& client, XDisplay& x, Window& window, int timeoutMs)
{
    if (client.state() == QProcess::NotRunning) {
        return QStringLiteral("the client had already ended");
    }
    waitFor(timeoutMs, [&] {
        if (x.requestClose(window)) {
            return true;
        }
        window = x.windowOf(client.processId());
        return client.waitForFinished(0);
    });
    QString failure;
    // A client that ended within the loop above is finished already, and waiting for that
    // would say it did not end.
    if (client.state() != QProcess::NotRunning && !client.waitForFinished(PROGRAM_END_TIMEOUT_MS)) {
        failure = QStringLiteral("the client did not end when closed");
        const QString killed = killProgram(client);
        if (!killed.isEmpty()) {
            failure += QStringLiteral("; killed, ") + killed;
        }
    } else if (client.exitStatus() != QProcess::NormalExit || client.exitCode() != 0) {
        failure = QStringLiteral("the client ended with status %1, exit code %2")
                      .arg(client.exitStatus())
                      .arg(client.exitCode());
    } else {
        return {};
    }
    const QByteArray output = client.readAllStandardError() + client.readAllStandardOutput();
    return failure + ": " + QString::fromLocal8Bit(output.right(20000));
}

} // namespace e2e
