// The idle client's cost while the status button blinks, next to the same
// after the button is clicked: the real client (tavrix_ui -multi, as built
// here) connected to the simulated server's demonstration site (its own
// loopback address, the stream of two lidars at 10 Hz), the stream then
// paused (SIGUSR1 with a pause of an hour) so that nothing in the view
// changes. Connecting adds a status message, and the status button blinks
// until it is clicked.
//
// Per phase: the client's processor time over TAVRIX_IDLE_BENCH_SECONDS (10
// by default) from /proc/<pid>/stat (all its threads: GUI, render, llvmpipe,
// gRPC), and the colours the status button showed, read from the X server
// ten times a second: the blink must stay visible. Goal: at most 5 % of a
// core with the message unread.
//
// TAVRIX_IDLE_BENCH_CLIENT names another client program to measure (an
// earlier build, say).
//
// Run under xvfb-run with taskset around it, so that the X server, the
// client and this program share the cores measured (the simulated server
// runs on the others, as another machine would):
//   taskset -c 6,7 xvfb-run -a -s "-screen 0 1280x800x24" scene_client_idle_bench

#include "BenchMachine.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QHostAddress>
#include <QProcess>
#include <QSettings>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QThread>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <dlfcn.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <functional>
#include <iostream>
#include <map>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

constexpr double GOAL_PERCENT = 5.0;
constexpr quint16 HTTP_PORT = 8080; // the client asks this port of its server's address
constexpr quint16 COMMAND_PORT = 17177;
constexpr int START_TIMEOUT_MS = 120000;

double phaseSeconds()
{
    const int seconds = qEnvironmentVariableIntValue("TAVRIX_IDLE_BENCH_SECONDS");
    return seconds > 0 ? seconds : 10;
}

// Processor time of process pid, all its threads, in seconds.
double cpuSecondsOf(qint64 pid)
{
    std::ifstream file("/proc/" + std::to_string(pid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    // The command name may hold blanks: the fields are counted after it.
    const std::size_t end = text.rfind(')');
    if (end == std::string::npos) {
        return 0;
    }
    std::istringstream fields(text.substr(end + 2));
    std::string field;
    double ticks = 0;
    for (int i = 3; i <= 15 && fields >> field; ++i) {
        if (i == 14 || i == 15) { // utime, stime
            ticks += std::stod(field);
        }
    }
    return ticks / double(sysconf(_SC_CLK_TCK));
}

// Processor time of each thread of process pid, in seconds, by thread name
// and id.
std::map<std::string, double> threadSecondsOf(qint64 pid)
{
    std::map<std::string, double> threads;
    const QString folder = QStringLiteral("/proc/%1/task").arg(pid);
    for (const QString& tid : QDir(folder).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        std::ifstream file((folder + "/" + tid + "/stat").toStdString());
        std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
        const std::size_t open = text.find('(');
        const std::size_t end = text.rfind(')');
        if (open == std::string::npos || end == std::string::npos) {
            continue;
        }
        std::istringstream fields(text.substr(end + 2));
        std::string field;
        double ticks = 0;
        for (int i = 3; i <= 15 && fields >> field; ++i) {
            if (i == 14 || i == 15) {
                ticks += std::stod(field);
            }
        }
        threads[text.substr(open + 1, end - open - 1) + " " + tid.toStdString()] =
            ticks / double(sysconf(_SC_CLK_TCK));
    }
    return threads;
}

bool waitFor(int timeoutMs, const std::function<bool()>& done)
{
    QElapsedTimer waited;
    waited.start();
    while (!done()) {
        if (waited.elapsed() > timeoutMs) {
            return false;
        }
        QThread::msleep(50);
    }
    return true;
}

// The window system, through Xlib; pointer input through XTest, loaded at
// run time.
class XSession
{
public:
    XSession() : display_(XOpenDisplay(nullptr))
    {
        xtest_ = dlopen("libXtst.so.6", RTLD_NOW);
        if (xtest_) {
            motion_ = reinterpret_cast<Motion>(dlsym(xtest_, "XTestFakeMotionEvent"));
            button_ = reinterpret_cast<Button>(dlsym(xtest_, "XTestFakeButtonEvent"));
        }
    }
    ~XSession()
    {
        if (display_) {
            XCloseDisplay(display_);
        }
        if (xtest_) {
            dlclose(xtest_);
        }
    }
    XSession(const XSession&) = delete;
    XSession& operator=(const XSession&) = delete;

    bool usable() const { return display_ && motion_ && button_; }

    // The place of the largest mapped top-level window of process pid on the
    // screen, or an empty rectangle.
    struct Rect
    {
        int x = 0, y = 0, width = 0, height = 0;
    };
    Rect windowOf(qint64 pid)
    {
        Rect best;
        const Window root = DefaultRootWindow(display_);
        Window rootReturn = 0, parent = 0;
        Window* children = nullptr;
        unsigned int count = 0;
        if (!XQueryTree(display_, root, &rootReturn, &parent, &children, &count)) {
            return best;
        }
        const Atom pidAtom = XInternAtom(display_, "_NET_WM_PID", True);
        for (unsigned int i = 0; pidAtom != None && i < count; ++i) {
            XWindowAttributes attributes{};
            if (!XGetWindowAttributes(display_, children[i], &attributes) ||
                attributes.map_state != IsViewable || pidOf(children[i], pidAtom) != pid) {
                continue;
            }
            if (attributes.width * attributes.height > best.width * best.height) {
                Window child = 0;
                XTranslateCoordinates(display_, children[i], root, 0, 0, &best.x, &best.y, &child);
                best.width = attributes.width;
                best.height = attributes.height;
            }
        }
        if (children) {
            XFree(children);
        }
        return best;
    }

    unsigned long pixel(int x, int y)
    {
        XImage* image =
            XGetImage(display_, DefaultRootWindow(display_), x, y, 1, 1, AllPlanes, ZPixmap);
        if (!image) {
            return 0;
        }
        const unsigned long value = XGetPixel(image, 0, 0);
        XDestroyImage(image);
        return value;
    }

    void moveTo(int x, int y)
    {
        motion_(display_, DefaultScreen(display_), x, y, CurrentTime);
        XFlush(display_);
    }

    void click(int x, int y)
    {
        moveTo(x, y);
        QThread::msleep(100);
        button_(display_, Button1, True, CurrentTime);
        XFlush(display_);
        QThread::msleep(50);
        button_(display_, Button1, False, CurrentTime);
        XFlush(display_);
    }

private:
    qint64 pidOf(Window window, Atom atom)
    {
        Atom type = None;
        int format = 0;
        unsigned long items = 0, after = 0;
        unsigned char* data = nullptr;
        qint64 pid = -1;
        if (XGetWindowProperty(display_, window, atom, 0, 1, False, XA_CARDINAL, &type, &format,
                               &items, &after, &data) == Success &&
            data && items == 1 && format == 32) {
            pid = qint64(*reinterpret_cast<unsigned long*>(data));
        }
        if (data) {
            XFree(data);
        }
        return pid;
    }

    using Motion = int (*)(Display*, int, int, int, unsigned long);
    using Button = int (*)(Display*, unsigned int, Bool, unsigned long);
    Display* display_ = nullptr;
    void* xtest_ = nullptr;
    Motion motion_ = nullptr;
    Button button_ = nullptr;
};

// A loopback address of its own for the simulated server: the client asks
// port 8080 of its server's address, which another program may hold on
// 127.0.0.1.
QString freeLoopbackAddress()
{
    for (int last = 176; last < 250; ++last) {
        const QHostAddress address(QStringLiteral("127.0.0.%1").arg(last));
        QTcpServer http;
        QTcpServer command;
        if (http.listen(address, HTTP_PORT) && command.listen(address, COMMAND_PORT)) {
            return address.toString();
        }
    }
    return {};
}

// "0-5"-style list of the cores this program was not given, or empty.
QString otherCores()
{
    cpu_set_t given;
    CPU_ZERO(&given);
    if (sched_getaffinity(0, sizeof(given), &given) != 0) {
        return {};
    }
    QStringList others;
    const long online = sysconf(_SC_NPROCESSORS_ONLN);
    for (long cpu = 0; cpu < online && cpu < CPU_SETSIZE; ++cpu) {
        if (!CPU_ISSET(cpu, &given)) {
            others << QString::number(cpu);
        }
    }
    return others.join(QLatin1Char(','));
}

struct Phase
{
    double cpuPercent = 0;
    int colours = 0;
    // The busiest threads: name and % of a core.
    std::vector<std::pair<std::string, double>> threads;
};

// One session: the simulated server, the client connected to it, its
// stream paused.
class Session
{
public:
    ~Session()
    {
        for (QProcess* process : {&client_, &server_}) {
            if (process->state() != QProcess::NotRunning) {
                process->terminate();
                if (!process->waitForFinished(20000)) {
                    process->kill();
                    process->waitForFinished(5000);
                }
            }
        }
    }

    // What went wrong, or empty once the client is connected and idle.
    std::string start()
    {
        if (!x_.usable()) {
            return "no X display with XTest: run under xvfb-run";
        }
        const QString address = freeLoopbackAddress();
        if (address.isEmpty() || !data_.isValid() || !runtime_.isValid()) {
            return "no free loopback address or temporary folder";
        }
        const QStringList serverArguments{"--address",      address,
                                          "--command-port", QString::number(COMMAND_PORT),
                                          "--http-port",    QString::number(HTTP_PORT),
                                          "--rows",         "32",
                                          "--columns",      "1800",
                                          "--rate",         "10",
                                          "--zlib-level",   "1",
                                          "--pause-ms",     "3600000",
                                          "--log-requests"};
        const QString others = otherCores();
        if (others.isEmpty()) {
            server_.start(QStringLiteral(TAVRIX_SIM_PROGRAM), serverArguments);
        } else {
            server_.start(QStringLiteral("taskset"),
                          QStringList{"-c", others, QStringLiteral(TAVRIX_SIM_PROGRAM)} +
                              serverArguments);
        }
        if (!serverSaid("command server ", 30000)) {
            return "the simulated server did not start: " +
                   server_.readAllStandardError().toStdString();
        }

        QSettings settings(QDir(data_.path()).filePath("tavrix_client_settings.ini"),
                           QSettings::IniFormat);
        settings.setValue("SERVERINFO/sim/ServerIP", address);
        settings.setValue("SERVERINFO/sim/ServerPort", QString::number(COMMAND_PORT));
        settings.setValue("ServerConnectedOrder", QStringList{"sim"});
        settings.sync();
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert("DOWNLOADS", data_.path() + QLatin1Char('/'));
        environment.insert("XDG_RUNTIME_DIR", runtime_.path());
        environment.insert("QT_QPA_PLATFORM", "xcb");
        client_.setProcessEnvironment(environment);
        client_.setProcessChannelMode(QProcess::MergedChannels);
        client_.setStandardOutputFile(QProcess::nullDevice());
        const QString program = qEnvironmentVariable("TAVRIX_IDLE_BENCH_CLIENT");
        client_.start(program.isEmpty() ? QStringLiteral(TAVRIX_UI_PROGRAM) : program, {"-multi"});
        if (!client_.waitForStarted(START_TIMEOUT_MS)) {
            return "the client did not start";
        }
        // Its zones are asked once the commands connected; the stream
        // follows.
        if (!serverSaid("request GetZones", START_TIMEOUT_MS)) {
            return "the client did not connect";
        }
        if (!waitFor(START_TIMEOUT_MS, [this] {
                window_ = x_.windowOf(client_.processId());
                return window_.width > 0;
            })) {
            return "no client window";
        }
        // The view fills with the site and its clouds, then the stream
        // stops: the clouds and objects go stale and are cleared.
        QThread::sleep(5);
        ::kill(pid_t(server_.processId()), SIGUSR1);
        if (!serverSaid("data stream paused", 10000)) {
            return "the data stream did not pause";
        }
        QThread::sleep(3);
        window_ = x_.windowOf(client_.processId());
        x_.moveTo(std::max(0, window_.x - 1), std::max(0, window_.y - 1));
        return {};
    }

    // The client's processor time over the phase and the status button's
    // colours meanwhile.
    Phase measure()
    {
        std::set<unsigned long> colours;
        const qint64 pid = client_.processId();
        const std::map<std::string, double> threads0 = threadSecondsOf(pid);
        const double cpu0 = cpuSecondsOf(pid);
        QElapsedTimer wall;
        wall.start();
        const qint64 length = qint64(phaseSeconds() * 1000);
        while (wall.elapsed() < length) {
            colours.insert(x_.pixel(statusX() - 18, statusY() - 20));
            QThread::msleep(100);
        }
        const double seconds = double(wall.nsecsElapsed()) / 1e9;
        Phase phase{100.0 * (cpuSecondsOf(pid) - cpu0) / seconds, int(colours.size()), {}};
        for (const auto& [thread, cpu] : threadSecondsOf(pid)) {
            const auto before = threads0.find(thread);
            const double used = cpu - (before == threads0.end() ? 0.0 : before->second);
            if (used > 0) {
                phase.threads.emplace_back(thread.substr(0, thread.rfind(' ')),
                                           100.0 * used / seconds);
            }
        }
        std::sort(phase.threads.begin(), phase.threads.end(),
                  [](const auto& a, const auto& b) { return a.second > b.second; });
        phase.threads.resize(std::min<std::size_t>(phase.threads.size(), 5));
        return phase;
    }

    // Reads the status message: a click on the blinking button (which opens
    // the status list), then the pointer off the window (where it was: no
    // control under it shows a hover).
    void readStatus()
    {
        x_.click(statusX(), statusY());
        QThread::msleep(300);
        x_.moveTo(std::max(0, window_.x - 1), std::max(0, window_.y - 1));
        QThread::sleep(3);
    }

    bool clientRunning() const { return client_.state() == QProcess::Running; }

private:
    // The status button, 49 wide and 60 high, stands left of the settings
    // button (49 wide) at the bottom bar's right end: its centre.
    int statusX() const { return window_.x + window_.width - 49 - 25; }
    int statusY() const { return window_.y + window_.height - 30; }

    bool serverSaid(const QByteArray& text, int timeoutMs)
    {
        return waitFor(timeoutMs,
                       [&] {
                           server_.waitForReadyRead(10);
                           serverOutput_ += server_.readAllStandardOutput();
                           return serverOutput_.contains(text) ||
                                  server_.state() != QProcess::Running;
                       }) &&
               serverOutput_.contains(text);
    }

    XSession x_;
    QTemporaryDir data_;
    QTemporaryDir runtime_;
    QProcess server_;
    QProcess client_;
    QByteArray serverOutput_;
    XSession::Rect window_;
};

struct Result
{
    Phase unread;
    Phase read;
};
std::vector<Result> results;

void BM_IdleClient(benchmark::State& state)
{
    for (auto _ : state) {
        Session session;
        const std::string failure = session.start();
        if (!failure.empty()) {
            state.SkipWithError(failure.c_str());
            return;
        }
        Result r;
        r.unread = session.measure();
        session.readStatus();
        r.read = session.measure();
        if (!session.clientRunning()) {
            state.SkipWithError("the client ended");
            return;
        }
        state.SetIterationTime(2 * phaseSeconds());
        state.counters["unread cpu%"] = r.unread.cpuPercent;
        state.counters["read cpu%"] = r.read.cpuPercent;
        state.counters["unread colours"] = r.unread.colours;
        state.counters["read colours"] = r.read.colours;
        results.push_back(r);
    }
    state.SetLabel("connected, stream paused: message unread, then read");
}
BENCHMARK(BM_IdleClient)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);

double median(std::vector<double> values)
{
    if (values.empty()) {
        return 0;
    }
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

void printSummary()
{
    if (results.empty()) {
        return;
    }
    std::vector<double> unread, read, unreadColours, readColours;
    for (const Result& r : results) {
        unread.push_back(r.unread.cpuPercent);
        read.push_back(r.read.cpuPercent);
        unreadColours.push_back(r.unread.colours);
        readColours.push_back(r.read.colours);
    }
    const double ours = median(unread);
    const double peer = median(read);
    std::printf("\n%-52s %14s %14s %9s\n", "idle client, stream paused (medians of runs)",
                "message unread", "after a click", "ratio");
    std::printf("%-52s %14.2f %14.2f %8.2fx\n", "cpu % of a core", ours, peer,
                peer > 0 ? ours / peer : 0.0);
    std::printf("%-52s %14.0f %14.0f\n", "status button colours seen", median(unreadColours),
                median(readColours));
    const auto threads = [](const char* what, const Phase& phase) {
        std::printf("%s, busiest threads (%% of a core):", what);
        for (const auto& [name, percent] : phase.threads) {
            std::printf(" %s %.2f", name.c_str(), percent);
        }
        std::printf("\n");
    };
    threads("last run, unread", results.back().unread);
    threads("last run, after a click", results.back().read);
    std::printf("unread, each run:");
    for (const double value : unread) {
        std::printf(" %.2f", value);
    }
    std::printf(" %%\ngoal unread <= %.0f %% of a core: %.2f %% (%s); blinking: %s\n", GOAL_PERCENT,
                ours, ours <= GOAL_PERCENT ? "met" : "NOT met",
                median(unreadColours) >= 2 ? "yes" : "NO");
    bench_machine::printMachine();
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    printSummary();
    return 0;
}
