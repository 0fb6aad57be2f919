/*
 * Builds hostile objects inside a private mkdtemp folder, at the paths where tests expect a plain
 * file: FIFOs, links to a device, to nowhere or to themselves, sparse files, device nodes,
 * read-only files and a filled tmpfs. make returns an empty string on success, or a reason the
 * caller turns into a skipped case. Construction snapshots /dev/zero and /dev/null with StateOf,
 * so changesOutside can later compare them and the root folder against that moment. The destructor
 * detaches every tmpfs it mounted before it removes the whole root tree.
 */
#include "tests/files/hostile_place.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <sys/mount.h>
#include <sys/sysmacros.h>
#include <unistd.h>

namespace {

// A missing or unreadable folder gives an empty list; names come in readdir order, unsorted.
std::vector<std::string> entriesOf(const std::string& dir)
{
    std::vector<std::string> names;
    if (DIR* d = ::opendir(dir.c_str())) {
        while (const dirent* e = ::readdir(d)) {
            const std::string name = e->d_name;
            if (name != "." && name != "..")
                names.push_back(name);
        }
        ::closedir(d);
    }
    return names;
}

void writeFile(const std::string& path, const std::string& content)
{
    std::ofstream(path, std::ios::binary | std::ios::trunc) << content;
}

} // namespace

// The label that tests print beside a failed expectation or a skip reason; "?" is returned only
// for a value outside the enum.
const char* HostileName(Hostile kind)
{
    switch (kind) {
    case Hostile::Fifo:
        return "FIFO without a writer";
    case Hostile::DevZeroLink:
        return "link to /dev/zero";
    case Hostile::SparseOver4G:
        return "sparse file over 4 GiB";
    case Hostile::Directory:
        return "directory";
    case Hostile::DanglingLink:
        return "dangling link";
    case Hostile::LinkToNowhere:
        return "link into a missing directory";
    case Hostile::LoopingLink:
        return "looping link";
    case Hostile::DeviceNode:
        return "device node";
    case Hostile::ReadOnlyFile:
        return "read-only file";
    case Hostile::FullDisk:
        return "full file system";
    }
    return "?";
}

// Lists all ten kinds in declaration order; a new kind is only exercised once it is added here
// too.
std::vector<Hostile> AllHostile()
{
    return {Hostile::Fifo,         Hostile::DevZeroLink,   Hostile::SparseOver4G, Hostile::Directory,
            Hostile::DanglingLink, Hostile::LinkToNowhere, Hostile::LoopingLink,  Hostile::DeviceNode,
            Hostile::ReadOnlyFile, Hostile::FullDisk};
}

// lstat describes a link itself and not its target. A missing path leaves every field zero, which
// the header reads as absent. device is st_rdev, so it is nonzero only for a device node. size
// counts only for regular files.
PathState StateOf(const std::string& path)
{
    PathState state;
    struct stat st;
    if (::lstat(path.c_str(), &st) != 0)
        return state;
    state.mode = st.st_mode;
    state.inode = st.st_ino;
    state.device = st.st_rdev;
    state.size = S_ISREG(st.st_mode) ? st.st_size : 0;
    if (S_ISLNK(st.st_mode)) {
        char text[4096];
        const ssize_t n = ::readlink(path.c_str(), text, sizeof text);
        // readlink writes no NUL and returns -1 on failure, so n guards the length; a text longer
        // than 4096 bytes is cut off.
        state.linkText.assign(text, n > 0 ? static_cast<std::size_t>(n) : 0);
    }
    return state;
}

std::string ReadAll(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream content;
    content << in.rdbuf();
    return content.str();
}

HostilePlace::HostilePlace()
{
    char pattern[] = "/tmp/tirvosa-hostile-XXXXXX";
    // Without the folder no path a test uses would exist, so there is nothing to report back to.
    if (::mkdtemp(pattern) == nullptr)
        std::abort();
    m_root = pattern;
    // work lies one level below the root so that changesOutside can require the root to hold
    // nothing but work.
    m_dir = m_root + "/work";
    ::mkdir(m_dir.c_str(), 0700);
    ::mkdir((m_dir + "/targets").c_str(), 0700);
    m_devZero = StateOf("/dev/zero");
    m_devNull = StateOf("/dev/null");
}

HostilePlace::~HostilePlace()
{
    // Detaching first lets remove_all delete the mount folder; a tmpfs still mounted on it would
    // keep the folder busy.
    for (const std::string& mount : m_mounts)
        ::umount2(mount.c_str(), MNT_DETACH);
    std::error_code ignored;
    // remove_all removes links, never what they point at.
    std::filesystem::remove_all(m_root, ignored);
}

std::string HostilePlace::linkTarget(Hostile kind, const std::string& name) const
{
    // The text after the last slash, or the whole name if it has none; for example, case-4/tirvDB
    // gives targets/tirvDB, or absent/tirvDB for LinkToNowhere, and absent is never created.
    const std::string base = name.substr(name.rfind('/') + 1);
    return kind == Hostile::LinkToNowhere ? m_dir + "/absent/" + base : m_dir + "/targets/" + base;
}

std::string HostilePlace::make(Hostile kind, const std::string& name, const std::string& goodContent)
{
    const std::string p = path(name);
    switch (kind) {
    case Hostile::Fifo:
        return ::mkfifo(p.c_str(), 0600) == 0 ? "" : std::strerror(errno);
    case Hostile::DevZeroLink:
        return ::symlink("/dev/zero", p.c_str()) == 0 ? "" : std::strerror(errno);
    case Hostile::SparseOver4G: {
        const int fd = ::open(p.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        // Growing the file to 2^32 + 1 bytes writes no data, so the size exceeds 32 bits while the
        // disk stays empty where holes are supported.
        const bool ok = fd >= 0 && ::ftruncate(fd, (off_t{1} << 32) + 1) == 0;
        if (fd >= 0)
            ::close(fd);
        return ok ? "" : std::string("no sparse file here: ") + std::strerror(errno);
    }
    case Hostile::Directory:
        return ::mkdir(p.c_str(), 0700) == 0 ? "" : std::strerror(errno);
    case Hostile::DanglingLink:
    case Hostile::LinkToNowhere:
        return ::symlink(linkTarget(kind, name).c_str(), p.c_str()) == 0 ? "" : std::strerror(errno);
    case Hostile::LoopingLink:
        // The link's text is its own base name, so resolving it in its own folder leads straight
        // back to it.
        return ::symlink(name.substr(name.rfind('/') + 1).c_str(), p.c_str()) == 0 ? ""
                                                                                   : std::strerror(errno);
    case Hostile::DeviceNode:
        // Making a character device needs privilege; where it is refused, the reason becomes a
        // skip.
        if (::mknod(p.c_str(), S_IFCHR | 0666, ::makedev(1, 3)) != 0)
            return std::string("mknod not permitted here: ") + std::strerror(errno);
        return "";
    case Hostile::ReadOnlyFile:
        // The content goes in before chmod, while the file can still be written.
        writeFile(p, goodContent);
        return ::chmod(p.c_str(), 0444) == 0 ? "" : std::strerror(errno);
    case Hostile::FullDisk: {
        // The file's own folder becomes a small file system, filled to the
        // last byte once the good content is in place.
        const std::string mount = p.substr(0, p.rfind('/'));
        // A tmpfs mounted over m_dir itself would hide the paths of every other case.
        if (mount == m_dir)
            return "a full file system needs the file in a folder of its own";
        if (::geteuid() != 0)
            return "a full file system needs a tmpfs mount, which needs root";
        std::filesystem::create_directories(mount);
        if (::mount("tmpfs", mount.c_str(), "tmpfs", MS_NOSUID | MS_NODEV, "size=256k,mode=0700") != 0)
            return std::string("cannot mount a tmpfs here: ") + std::strerror(errno);
        // Recorded as soon as the mount succeeds, so the destructor detaches it whatever happens
        // next.
        m_mounts.push_back(mount);
        writeFile(p, goodContent);
        const int fd = ::open((mount + "/filler").c_str(), O_WRONLY | O_CREAT, 0600);
        const std::string block(4096, 'f');
        // Whole blocks go first, until a write fails or writes nothing; single bytes then take
        // what room is left, so not even a byte stays free. The filler stays until the destructor
        // detaches the mount.
        while (fd >= 0 && ::write(fd, block.data(), block.size()) > 0) {
        }
        while (fd >= 0 && ::write(fd, block.data(), 1) > 0) {
        }
        if (fd >= 0)
            ::close(fd);
        return "";
    }
    }
    // Reached only for a value outside the enum, since every case returns.
    return "unknown kind";
}

std::vector<std::string> HostilePlace::entriesBeside(const std::string& p) const
{
    // Splitting at the last slash gives the folder and the entry's own name, which is left out so
    // that only neighbours such as leftover temporaries are listed.
    const std::string dir = p.substr(0, p.rfind('/'));
    const std::string name = p.substr(p.rfind('/') + 1);
    std::vector<std::string> others;
    for (const std::string& entry : entriesOf(dir)) {
        if (entry != name)
            others.push_back(entry);
    }
    return others;
}

std::string HostilePlace::changesOutside() const
{
    std::string changes;
    // PathState equality covers mode, inode, device number, size and link text, so a replaced or
    // removed device shows up.
    if (!(StateOf("/dev/zero") == m_devZero))
        changes += "/dev/zero changed; ";
    if (!(StateOf("/dev/null") == m_devNull))
        changes += "/dev/null changed; ";
    // Anything created next to work, such as a file written through a link out of the folder,
    // breaks this one-name match.
    if (entriesOf(m_root) != std::vector<std::string>{"work"})
        changes += "something appeared beside the test's folder; ";
    return changes;
}
