// A private folder in which a test puts something hostile where a reader or
// writer expects a plain file, and the checks that nothing outside changed.
#pragma once

#include <string>
#include <sys/stat.h>
#include <vector>

// What stands at the path a reader reads or a writer writes.
enum class Hostile {
    Fifo,          // a FIFO that no one writes
    DevZeroLink,   // a symbolic link to /dev/zero
    SparseOver4G,  // a regular file of 4 GiB + 1, all hole
    Directory,     // an empty directory
    DanglingLink,  // a link to a missing file in an existing directory
    LinkToNowhere, // a link to a file in a directory that does not exist
    LoopingLink,   // a link to itself
    DeviceNode,    // a character device (the null device) made in the folder
    ReadOnlyFile,  // a regular file of good content, mode 0444
    FullDisk,      // a regular file of good content on a file system with no room left;
                   // the file's folder is that file system, so it must be a folder of its own
};

const char* HostileName(Hostile kind);
std::vector<Hostile> AllHostile();

// An empty mode means: the path does not exist.
struct PathState {
    mode_t mode = 0;
    ino_t inode = 0;
    dev_t device = 0;
    off_t size = 0;
    std::string linkText;
    bool operator==(const PathState&) const = default;
};
PathState StateOf(const std::string& path);
std::string ReadAll(const std::string& path);

class HostilePlace {
public:
    HostilePlace();
    ~HostilePlace();
    HostilePlace(const HostilePlace&) = delete;
    HostilePlace& operator=(const HostilePlace&) = delete;

    // The folder every path of the test lies in.
    const std::string& dir() const { return m_dir; }
    std::string path(const std::string& name) const { return m_dir + "/" + name; }

    // Puts kind at the path name, with goodContent where kind is a regular
    // file. Empty, or the reason why this machine cannot make it (the test
    // then skips that case).
    std::string make(Hostile kind, const std::string& name, const std::string& goodContent);

    // Where a dangling link made by make() points.
    std::string linkTarget(Hostile kind, const std::string& name) const;

    // The names in the directory of path, besides the entry itself.
    std::vector<std::string> entriesBeside(const std::string& path) const;

    // Empty when nothing outside dir() changed since construction: the
    // devices the cases point at and the folder around dir().
    std::string changesOutside() const;

private:
    std::string m_root;
    std::string m_dir;
    std::vector<std::string> m_mounts;
    PathState m_devZero;
    PathState m_devNull;
};
