// The profile calls: records of bytes by application name and key, in the
// user profile (ours to write) and the system profile (read only). Each call
// reads the file afresh, so a value edited by hand counts at the next query;
// a write reads, changes and replaces the whole file.
#include "platform/kernel/profile_store.h"
#include "platform/pmwin.h"
#include "platform/test_hooks.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <mutex>
#include <optional>

using namespace kernel::profile;

namespace {

// Keeps this process's read-change-write cycles apart. Two programs writing
// the same profile at the same moment are not kept apart: the later rename
// wins, and each file on the disk is whole either way.
std::mutex& profileMutex()
{
    static auto* mutex = new std::mutex;
    return *mutex;
}

std::optional<std::string> lookupIn(const std::string& path, PCSZ app, PCSZ key)
{
    Records records;
    if (readProfileFile(path, &records) != ReadResult::Read)
        return std::nullopt;
    const auto a = records.find(app);
    if (a == records.end())
        return std::nullopt;
    const auto k = a->second.find(key);
    if (k == a->second.end())
        return std::nullopt;
    return k->second;
}

std::optional<std::string> lookup(HINI hini, PCSZ app, PCSZ key)
{
    if (app == nullptr || key == nullptr)
        return std::nullopt;
    std::lock_guard lock(profileMutex());
    if (hini == HINI_USERPROFILE || hini == HINI_PROFILE) {
        if (auto value = lookupIn(userProfilePath(), app, key))
            return value;
    }
    if (hini == HINI_SYSTEMPROFILE || hini == HINI_PROFILE)
        return lookupIn(systemProfilePath(), app, key);
    return std::nullopt;
}

// Decimal text with an optional sign, blanks around it and NULs after it, as
// the original system stored integers; nullopt for anything else.
std::optional<LONG> parseInteger(std::string text)
{
    while (!text.empty() && (text.back() == '\0' || text.back() == ' ' || text.back() == '\t'))
        text.pop_back();
    const std::size_t first = text.find_first_not_of(" \t");
    if (first == std::string::npos)
        return std::nullopt;
    text.erase(0, first);
    const std::size_t digits = (text[0] == '-' || text[0] == '+') ? 1 : 0;
    if (text.size() == digits || !std::all_of(text.begin() + static_cast<long>(digits), text.end(),
                                              [](char c) { return c >= '0' && c <= '9'; }))
        return std::nullopt;
    errno = 0;
    const long long value = std::strtoll(text.c_str(), nullptr, 10);
    if (errno == ERANGE || value < std::numeric_limits<LONG>::min() ||
        value > std::numeric_limits<LONG>::max())
        return std::nullopt;
    return static_cast<LONG>(value);
}

} // namespace

// A record longer than the buffer is not cut to fit: the buffer gets its
// beginning, the length reports the record's whole size and the call returns
// FALSE, so a caller that applies a record only when exactly its size came
// back never applies a foreign record of another layout.
BOOL PrfQueryProfileData(HINI hini, PCSZ pszApp, PCSZ pszKey, PVOID pBuffer, ULONG* pulBufferLength)
{
    if (pulBufferLength == nullptr)
        return FALSE;
    const ULONG room = pBuffer != nullptr ? *pulBufferLength : 0;
    const std::optional<std::string> value = lookup(hini, pszApp, pszKey);
    if (!value) {
        *pulBufferLength = 0;
        return FALSE;
    }
    const std::size_t size = value->size();
    const std::size_t delivered = std::min<std::size_t>(size, room);
    if (delivered > 0)
        std::memcpy(pBuffer, value->data(), delivered);
    *pulBufferLength = static_cast<ULONG>(std::min<std::size_t>(size, ULONG{0xFFFFFFFFu}));
    return size <= room ? TRUE : FALSE;
}

// A null key removes the application's every record and a null record the
// key's, as on the original system. The system profile is never written.
BOOL PrfWriteProfileData(HINI hini, PCSZ pszApp, PCSZ pszKey, const void* pData, ULONG cchDataLen)
{
    testhooks::beforeProfileWrite(hini, pszApp, pszKey);
    if ((hini != HINI_USERPROFILE && hini != HINI_PROFILE) || pszApp == nullptr)
        return FALSE;
    std::lock_guard lock(profileMutex());
    const std::string path = userProfilePath();
    Records records;
    // A profile that exists but cannot be read is left alone rather than
    // replaced by one that lacks its records; one that reads badly keeps
    // what could be read.
    if (readProfileFile(path, &records) == ReadResult::Failed)
        return FALSE;
    if (pszKey == nullptr)
        records.erase(pszApp);
    else if (pData == nullptr)
        records[pszApp].erase(pszKey);
    else
        records[pszApp][pszKey].assign(static_cast<const char*>(pData), cchDataLen);
    return writeProfileFile(path, records) ? TRUE : FALSE;
}

LONG PrfQueryProfileInt(HINI hini, PCSZ pszApp, PCSZ pszKey, LONG sDefault)
{
    const std::optional<std::string> value = lookup(hini, pszApp, pszKey);
    if (!value)
        return sDefault;
    return parseInteger(*value).value_or(sDefault);
}
