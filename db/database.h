// The abbreviation database: where it lies, how it is read and unscrambled,
// and the sorted table of its entries.
#pragma once

#include "platform/os2def.h"

#include <cstddef>

inline constexpr int MaxEntries = 200;
inline constexpr int LetterCount = 36;
inline constexpr char LetterAlphabet[] = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ";
inline constexpr ULONG DatabasePathSize = 512;

// The file's size is a 32-bit count: no database is larger.
inline constexpr ULONG MaxDatabaseSize = 0xFFFFFFFFu;

// The main window keeps this many characters of a chosen abbreviation, so a
// longer one is listed but can never be chosen.
inline constexpr ULONG MaxChosenLength = 79;

// The view shows at most this many characters of an abbreviation's
// expansions, each followed by ExpansionSeparator.
inline constexpr ULONG MaxExpansionsTextLength = 32767;
inline constexpr char ExpansionSeparator[] = ".\n";

// The key every database file is scrambled with: 76 printable ASCII
// characters, no blank. Changing it makes every existing database unreadable.
inline constexpr char ScrambleKey[] =
    "Tirvosa#Abk%rzungen*Datenbank!7q:Gx{2}Lw^9p=Hm<4>Zc~Rd&3u?Fs|Ye@6k(Nt)Vb+8j$";
inline constexpr ULONG ScrambleKeyLength = sizeof ScrambleKey - 1;

// The last byte of the content after loading: a carriage return, so that no
// record text can reach the end of the block.
inline constexpr BYTE ContentLastByte = 0x0D;

// Two texts inside DatabaseImage; an entry owns nothing.
struct AbbrevEntry {
    const char* Abbreviation;
    const char* Expansion;
};

struct EntryTable {
    AbbrevEntry Entries[MaxEntries];
    LONG Count;
};

// Location rule: the program's path with its last three characters cut off
// and "DB" appended, whatever those characters were ("D:\TOOLS\BROWSE.EXE"
// gives "D:\TOOLS\BROWSE.DB", "tirvosa" gives "tirvDB"). False, with out
// left empty, when the path is shorter than three characters or does not fit
// into outSize bytes with its NUL (so 511 characters in the usual 512); the
// caller can report that as ERROR_FILENAME_EXCED_RANGE.
bool BuildDatabasePath(PCSZ programPath, char* out, ULONG outSize);

// XORs length bytes in place with the key, starting afresh at key position 0.
// The same call scrambles and unscrambles.
void UnscrambleBuffer(BYTE* buffer, ULONG length);

// Position of c in LetterAlphabet, or -1 for a byte that is none of the 36
// (no case folding: "a" is none).
int LetterPosition(char c);

// The text the view shows for a chosen abbreviation: the expansion of every
// entry with exactly that abbreviation (letter case counts), in table order,
// each followed by ExpansionSeparator, cut at MaxExpansionsTextLength
// characters; the separator is cut like any text, so a full text may end in
// a bare full stop. buffer has room for MaxExpansionsTextLength + 1 bytes and
// receives the text with a NUL; returns its length.
ULONG ComposeExpansions(const EntryTable& table, const char* abbreviation, char* buffer);

// qsort comparator over two AbbrevEntry: abbreviations, then expansions, in
// plain unsigned byte order.
int CompareEntries(const void* first, const void* second);

// How a pass over the plain content ended. The program ignores it; the
// database tool reports it.
enum class ContentEnd {
    EndMarker,   // a NUL where an abbreviation would begin
    TableFull,   // 200 records read and the next byte is no end marker; what
                 // follows (a record, or only the spare last byte) is not read
    Unterminated // the content ended (or reached its last byte) inside a record
                 // or before an end marker; only the complete records count
};

struct ContentScan {
    ContentEnd End;
    // Bytes looked at, from the first: the end marker or the byte after the
    // 200th record included. Never more than the content's size.
    ULONG BytesRead;
};

// One pass over size bytes of plain content: fills the table in file order
// and sets the letter flags (36 of them), without sorting. Every text an entry
// points to ends with a NUL inside the content; a record without one is left
// out. Reads nothing outside the content.
ContentScan ScanEntries(const BYTE* content, ULONG size, EntryTable* pTable, LONG* pLetterFlags);

// ScanEntries followed by the sort of the table.
ContentScan BuildEntryTable(const BYTE* content, ULONG size, EntryTable* pTable, LONG* pLetterFlags);

// Turns size bytes of a file's image into plain content in place: unscrambles
// them and overwrites the last one with ContentLastByte (nothing for size 0).
void PrepareDatabaseContent(BYTE* image, ULONG size);

// What the loader does once the file is in memory: PrepareDatabaseContent,
// then BuildEntryTable. Shared by the loader and the fuzz target; the
// database tool takes the same steps one by one, as it also keeps the
// records in file order.
ContentScan DecodeDatabaseImage(BYTE* image, ULONG size, EntryTable* pTable, LONG* pLetterFlags);

// Reads the whole database file into a new block of (size + 1) bytes, which
// is never freed, and builds the table and the flags from it. Returns 0, or
// DosOpen's code unchanged when the open fails, or the nonzero code of a
// failed size query or read (ERROR_READ_FAULT for a short read,
// ERROR_NOT_ENOUGH_MEMORY when the block cannot be had). On any failure
// *ppDatabaseImage, the table and the flags are left as they were and nothing
// stays allocated.
APIRET LoadDatabase(PCSZ pszPath, BYTE** ppDatabaseImage, EntryTable* pTable, LONG* pLetterFlags);
