// Reading and replacing whole files, shared by the program's kernel layer
// (the database open, the profile) and the database tool, so that both treat
// a hostile path the same way: nothing blocks on a FIFO or a device, no read
// runs past what its format allows, and no write replaces what is not a file
// of ours.
#pragma once

#include <cstddef>
#include <string>
#include <sys/types.h>

namespace kernel::files {

// Results are 0, an errno value, or one of these refusals of our own.
inline constexpr int NotARegularFile = -1; // a FIFO, device, socket or directory
inline constexpr int ReadOnlyFile = -2;    // an existing file that is not to be written

// Opens an existing file with the access flags given (O_RDONLY, O_WRONLY or
// O_RDWR) and hands back its descriptor, which blocks as usual. The open
// itself never waits (a FIFO without a writer, a device), and anything but
// a regular file is closed again and refused.
int OpenRegularFile(const char* path, int accessFlags, int* fd);

// The whole content of the regular file at path. A file larger than limit
// is refused with EFBIG before a byte is read, and so is one that grows past
// limit while it is read.
int ReadWholeFile(const std::string& path, std::size_t limit, std::string* content);

// Where a write to path lands: path itself, or for a symbolic link the file
// that its chain of links finally names, which need not exist yet. ELOOP
// when the chain does not end.
int ResolveWriteTarget(const std::string& path, std::string* target);

// Replaces the file at path, or the file a link there names, as a whole: the
// content goes to a temporary file beside it (".NAME.tirvosa-tmp-XXXXXX",
// NAME cut short where the whole would exceed the directory's name limit),
// which is flushed to the disk and renamed over the target, so a crash leaves
// the old file or the new one, never a mixture. An existing target keeps its
// permission bits; a new one gets newFileMode less the umask. Refused without
// touching anything: a target that is not a regular file (NotARegularFile)
// or that may not be written (ReadOnlyFile, also for root when no write bit
// is set). Before the temporary file is made and after a successful write,
// temporary files of the same target left by writers that were killed are
// removed; nothing else is.
int ReplaceFile(const std::string& path, const std::string& content, mode_t newFileMode);

// Removes the temporary files of earlier writes to target whose writers are
// gone. Such a file has the temporary name of target with six characters of
// 0-9, A-Z, a-z, is a regular file (never followed through a link) of this
// user, has the sticky bit set (which marks it as ours) and carries no lock.
void RemoveStaleTemporaries(const std::string& target);

} // namespace kernel::files
