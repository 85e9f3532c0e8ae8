#pragma once
// Runs a piece of a test in a forked child: to drop to an unprivileged user
// without touching the test process, and so that a call that blocks or never
// ends fails the test instead of hanging it.

#include <functional>

#include <sys/wait.h>
#include <unistd.h>

// Runs body in a forked child that is stopped after `seconds`. With
// `unprivileged`, root first becomes nobody. Returns the child's exit code
// (body's result, 3 when it threw), 77 when it could not drop privileges, -1
// when it was stopped.
inline int InChild(const std::function<int()>& body, bool unprivileged = false, unsigned seconds = 10)
{
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::alarm(seconds);
        if (unprivileged && ::geteuid() == 0 && (::setgid(65534) != 0 || ::setuid(65534) != 0))
            ::_exit(77);
        int code = 1;
        try {
            code = body();
        } catch (...) {
            code = 3;
        }
        ::_exit(code);
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}
