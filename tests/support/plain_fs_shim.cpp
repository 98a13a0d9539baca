// A stand-in for a file system that can neither rename without replacing nor make hard links
// (FAT, exFAT, many FUSE and network mounts), preloaded into a test's child process. The folder
// named by RARIV_PLAIN_FS counts as such a file system of its own: a rename or link between it and
// anywhere else fails with EXDEV, renameat2 with RENAME_NOREPLACE inside it with EINVAL, and a
// hard link inside it with EPERM. Everything else goes to the system as usual. With
// RARIV_PLAIN_FS_RACER naming a file, another program is played too: just before a plain rename
// inside the folder, it makes a file of its own under the target name when that name is free, and
// notes the name in that file.
#include <cerrno>
#include <csignal>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace {

std::string absolute(int dirfd, const char* path)
{
    if (!path)
        return {};
    if (path[0] == '/')
        return path;
    char base[PATH_MAX] = {};
    if (dirfd == AT_FDCWD) {
        if (!::getcwd(base, sizeof base))
            return path;
    } else {
        char link[64];
        std::snprintf(link, sizeof link, "/proc/self/fd/%d", dirfd);
        const ssize_t n = ::readlink(link, base, sizeof base - 1);
        if (n <= 0)
            return path;
        base[n] = '\0';
    }
    return std::string(base) + "/" + path;
}

bool inside(int dirfd, const char* path)
{
    const char* root = std::getenv("RARIV_PLAIN_FS");
    if (!root || !*root)
        return false;
    const std::string full = absolute(dirfd, path);
    const size_t length = std::strlen(root);
    return full.compare(0, length, root) == 0 && (full.size() == length || full[length] == '/');
}

// How the stand-in answers a rename or link from one path to another; 0 when the system decides.
int refusal(int olddirfd, const char* from, int newdirfd, const char* to, int plainError)
{
    const bool a = inside(olddirfd, from);
    const bool b = inside(newdirfd, to);
    if (a != b)
        return EXDEV;
    return a ? plainError : 0;
}

int fail(int error)
{
    errno = error;
    return -1;
}

template <typename F>
F next(const char* name)
{
    return reinterpret_cast<F>(::dlsym(RTLD_NEXT, name));
}

} // namespace

extern "C" {

int renameat2(int olddirfd, const char* from, int newdirfd, const char* to, unsigned int flags)
{
    if (const int error = refusal(olddirfd, from, newdirfd, to, (flags & RENAME_NOREPLACE) ? EINVAL : 0))
        return fail(error);
    return int(::syscall(SYS_renameat2, olddirfd, from, newdirfd, to, flags));
}

// The other program's file under `to`, made only where nothing is.
void race(int dirfd, const char* to)
{
    const char* log = std::getenv("RARIV_PLAIN_FS_RACER");
    if (!log || !*log || !inside(dirfd, to))
        return;
    const int fd = ::openat(dirfd, to, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0)
        return;
    const bool written = ::write(fd, "racer", 5) == 5;
    ::close(fd);
    const int noted = ::open(log, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
    if (noted < 0 || !written)
        return;
    const std::string line = absolute(dirfd, to) + "\n";
    (void)!::write(noted, line.data(), line.size());
    ::close(noted);
}

// With RARIV_PLAIN_FS_END_AT_RENAME set, the process is killed at a plain rename inside the folder
// onto a name that is already there: a kill in the moment between a placeholder and the rename
// over it.
void endAtRename(int dirfd, const char* to)
{
    const char* end = std::getenv("RARIV_PLAIN_FS_END_AT_RENAME");
    struct stat there { };
    if (end && *end && inside(dirfd, to) && ::fstatat(dirfd, to, &there, AT_SYMLINK_NOFOLLOW) == 0)
        ::kill(::getpid(), SIGKILL);
}

int renameat(int olddirfd, const char* from, int newdirfd, const char* to)
{
    if (const int error = refusal(olddirfd, from, newdirfd, to, 0))
        return fail(error);
    race(newdirfd, to);
    endAtRename(newdirfd, to);
    return int(::syscall(SYS_renameat2, olddirfd, from, newdirfd, to, 0));
}

int rename(const char* from, const char* to)
{
    return renameat(AT_FDCWD, from, AT_FDCWD, to);
}

int linkat(int olddirfd, const char* from, int newdirfd, const char* to, int flags)
{
    if (const int error = refusal(olddirfd, from, newdirfd, to, EPERM))
        return fail(error);
    static const auto real = next<int (*)(int, const char*, int, const char*, int)>("linkat");
    return real(olddirfd, from, newdirfd, to, flags);
}

int link(const char* from, const char* to)
{
    return linkat(AT_FDCWD, from, AT_FDCWD, to, 0);
}

} // extern "C"
