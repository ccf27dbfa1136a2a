#pragma once

#include <QString>

#include <chrono>
#include <optional>

namespace larkspire {

// An advisory lock on one project folder, held while a program reads the project for a change
// and writes it back, so that two programs saving the same project take turns instead of one
// overwriting the other's change. The lock lives on a small file beside "project.json" that
// names its holder (process id and program), so a program kept waiting can say who holds it.
// The system drops the lock when its holder ends, also when it is killed.
class ProjectLock
{
public:
    // Waits up to `timeout` for the lock on the file `target` in `folder` (the lock file is
    // ".project.json.lock" for "project.json"). Throws FileError naming the holder when it cannot
    // be had in time, or the system's error when the lock file cannot be made.
    ProjectLock(const QString& folder, std::chrono::milliseconds timeout, const char* target = "project.json");
    // The lock when nobody holds it now, without waiting; nothing when it is held or cannot be made.
    static std::optional<ProjectLock> tryLock(const QString& folder, const char* target = "project.json");
    // The name of the lock file for `target`, hidden like the temporary files beside it.
    static QString lockFileName(const char* target);

    ProjectLock(ProjectLock&& other) noexcept;
    ProjectLock& operator=(ProjectLock&& other) noexcept;
    ProjectLock(const ProjectLock&) = delete;
    ProjectLock& operator=(const ProjectLock&) = delete;
    ~ProjectLock();

    // "larkspire-cli, process 4711": who this process is, as written into the lock file.
    static QString holderText();

private:
    ProjectLock() = default;
    void release() noexcept;

#ifdef _WIN32
    void* handle = nullptr;
#else
    int fd = -1;
#endif
};

} // namespace larkspire
