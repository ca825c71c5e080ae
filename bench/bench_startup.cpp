// The window's start-up as a whole process against its floor, an empty Qt
// Widgets main window of the same size: each started on the offscreen
// platform, shown, then quit, the two run alternately so that both see the
// same machine. Printed: the median wall time, CPU time (user + system)
// and peak memory of each and the ratio of the wall times. Target: at most
// 1.5. The CPU times hold steadier than the wall times on a loaded machine,
// and leave out waits such as the port's lock file reaching the disk.
//
//     bench_startup [ROUNDS]     rounds of each (default 21)
//
// The program starts in a fresh folder with the shipped settings, its COM4
// mapped to a pseudo-terminal, so the port really opens.

#include "benchstats.h"
#include "support/pty.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <spawn.h>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <vector>

extern char **environ;

using vetrel::bench::median;

namespace {

constexpr double Target = 1.5;

struct Run {
    double ms = 0;
    double cpuMs = 0;
    double peakMiB = 0;
    bool ok = false;
};

double nowMs()
{
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return double(t.tv_sec) * 1e3 + double(t.tv_nsec) / 1e6;
}

// One whole process, from spawn to exit; wait4 gives its peak memory.
Run runOnce(const std::vector<std::string> &command)
{
    std::vector<char *> argv;
    argv.reserve(command.size() + 1);
    for (const std::string &a : command)
        argv.push_back(const_cast<char *>(a.c_str()));
    argv.push_back(nullptr);
    Run run;
    const double start = nowMs();
    pid_t pid = 0;
    // Their messages (the platform's notes) would drown the figures.
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    const int spawned = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0)
        return run;
    int status = 0;
    rusage usage{};
    if (wait4(pid, &status, 0, &usage) != pid)
        return run;
    run.ms = nowMs() - start;
    const auto toMs = [](const timeval &t) { return double(t.tv_sec) * 1e3 + double(t.tv_usec) / 1e3; };
    run.cpuMs = toMs(usage.ru_utime) + toMs(usage.ru_stime);
    run.peakMiB = double(usage.ru_maxrss) / 1024.0;
    run.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    return run;
}

void write(const QDir &dir, const char *name, const QByteArray &content)
{
    QFile file(dir.filePath(QLatin1String(name)));
    if (file.open(QIODevice::WriteOnly))
        file.write(content);
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 21;
    setenv("QT_QPA_PLATFORM", "offscreen", 1);

    vetrel::test::PtyPair pty;
    QTemporaryDir tmp;
    if (!pty.isValid() || !tmp.isValid()) {
        std::fprintf(stderr, "no pseudo-terminal or temporary folder\n");
        return 1;
    }
    const QDir dir(tmp.path());
    write(dir, "comm.set", "4,19200\r\n");
    write(dir, "ModSet.set", "1,1,2,2\r\n");
    write(dir, "SetInfo.set", "\"Vetrel\",\"数字动态温度监测系统\",\"V0.1\",\"\",\"\"\r\n");
    write(dir, "login.set", "");
    write(dir, "ports.set", QStringLiteral("4,\"%1\"\r\n").arg(pty.slavePath()).toUtf8());
    dir.mkpath(QStringLiteral("txt"));

    const std::vector<std::string> program = {VETREL_APP, "--dir", tmp.path().toStdString(), "--quit-when-started"};
    const std::vector<std::string> floor = {VETREL_STARTUP_FLOOR};

    // One of each first: the disk cache and the font cache are then warm
    // for both alike.
    if (!runOnce(floor).ok || !runOnce(program).ok) {
        std::fprintf(stderr, "a warm-up run failed: %s or %s\n", floor[0].c_str(), program[0].c_str());
        return 1;
    }
    std::vector<double> floorMs, floorCpu, floorMiB, programMs, programCpu, programMiB;
    for (int k = 0; k < rounds; ++k) {
        const Run f = runOnce(floor);
        const Run p = runOnce(program);
        if (!f.ok || !p.ok) {
            std::fprintf(stderr, "round %d failed\n", k + 1);
            return 1;
        }
        floorMs.push_back(f.ms);
        floorCpu.push_back(f.cpuMs);
        floorMiB.push_back(f.peakMiB);
        programMs.push_back(p.ms);
        programCpu.push_back(p.cpuMs);
        programMiB.push_back(p.peakMiB);
    }
    const double ratio = median(programMs) / median(floorMs);
    std::printf("start-up as a whole process (offscreen, shown, then quit), median of %d runs each:\n", rounds);
    std::printf("                             wall time   CPU time  peak memory\n");
    std::printf("  empty 813x548 main window  %7.1f ms %7.1f ms %7.1f MiB\n", median(floorMs), median(floorCpu),
                median(floorMiB));
    std::printf("  vetrel                     %7.1f ms %7.1f ms %7.1f MiB\n", median(programMs), median(programCpu),
                median(programMiB));
    std::printf("  ratio %.2f (target <= %.1f)%s; of the CPU times %.2f\n", ratio, Target,
                ratio <= Target ? "" : "  NOT MET", median(programCpu) / median(floorCpu));
    return 0;
}
