// What a benchmark of the 3-D view prints about the machine it ran on: the
// cores it was given, those of its X server and the load average. The X
// server draws what the client sends it (every presented frame is copied to
// it): on other cores it takes work off the measured ones, so both are named.
#pragma once

#include <sched.h>
#include <sys/types.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fstream>
#include <iterator>
#include <string>

namespace bench_machine {

// "6,7"-style list of the cores in set.
inline std::string coreList(const cpu_set_t& set)
{
    std::string list;
    for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu) {
        if (CPU_ISSET(cpu, &set)) {
            list += (list.empty() ? "" : ",") + std::to_string(cpu);
        }
    }
    return list;
}

// The cores process pid (0: this one) may run on, or "?".
inline std::string coresOf(pid_t pid)
{
    cpu_set_t set;
    CPU_ZERO(&set);
    return sched_getaffinity(pid, sizeof(set), &set) == 0 ? coreList(set) : std::string("?");
}

// The process of the X server that serves DISPLAY (an Xvfb, Xorg or Xwayland
// started with its display number as an argument), or 0.
inline pid_t xServerPid()
{
    const char* display = std::getenv("DISPLAY");
    if (!display || display[0] != ':') {
        return 0;
    }
    std::string number = display;
    number = number.substr(0, number.find('.'));
    DIR* proc = opendir("/proc");
    if (!proc) {
        return 0;
    }
    pid_t found = 0;
    while (dirent* entry = readdir(proc)) {
        const pid_t pid = static_cast<pid_t>(std::atoi(entry->d_name));
        if (pid <= 0) {
            continue;
        }
        std::ifstream file("/proc/" + std::string(entry->d_name) + "/cmdline");
        const std::string commandLine((std::istreambuf_iterator<char>(file)),
                                      std::istreambuf_iterator<char>());
        const std::string program = commandLine.substr(0, commandLine.find('\0'));
        const std::string name = program.substr(program.rfind('/') + 1);
        if (name != "Xvfb" && name != "Xorg" && name != "Xwayland") {
            continue;
        }
        // Arguments are separated by NUL characters.
        if (commandLine.find(std::string(1, '\0') + number + std::string(1, '\0')) !=
            std::string::npos) {
            found = pid;
            break;
        }
    }
    closedir(proc);
    return found;
}

// One line: the cores of this process and of the X server, the load average.
inline void printMachine()
{
    double load[3] = {};
    getloadavg(load, 3);
    const pid_t x = xServerPid();
    std::printf("cores: this program %s, its X server %s; load average %.2f %.2f %.2f\n",
                coresOf(0).c_str(), x ? coresOf(x).c_str() : "not found", load[0], load[1],
                load[2]);
}

} // namespace bench_machine
