// tirvosa-db: makes and inspects the database files of the abbreviation
// browser.
#include "db/database.h"
#include "tools/commands.h"

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <new>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace {

// Written whole to standard output when -h or --help appears anywhere among the arguments. The
// --for rule it describes is the path that databasePathFor computes: the program path loses its
// last three characters and gains "DB".
const char HelpText[] = "Aufruf: tirvosa-db BEFEHL ...\n"
                        "\n"
                        "Erstellt und prüft Datenbanken für Tirvosa.\n"
                        "\n"
                        "Befehle:\n"
                        "  pack QUELLE.tsv -o DATENBANK\n"
                        "  pack QUELLE.tsv --for PROGRAMM\n"
                        "      Schreibt die Datenbank aus einer UTF-8-Textdatei: je Zeile eine\n"
                        "      Abkürzung, ein Tabulator und eine Erweiterung. Mit --for an den Ort,\n"
                        "      an dem PROGRAMM seine Datenbank sucht (sein Pfad ohne die letzten\n"
                        "      drei Zeichen, dazu \"DB\": zu /usr/lib/tirvosa/tirvosa gehört\n"
                        "      /usr/lib/tirvosa/tirvDB). Eine vorhandene Datenbank wird erst ersetzt,\n"
                        "      wenn die neue vollständig geschrieben ist. Ist DATENBANK eine\n"
                        "      symbolische Verknüpfung, wird ihr Ziel geschrieben (und angelegt, wenn\n"
                        "      es fehlt); die Verknüpfung bleibt. Was keine gewöhnliche Datei ist\n"
                        "      (Gerät, FIFO, Verzeichnis) oder schreibgeschützt ist, wird nicht\n"
                        "      ersetzt.\n"
                        "  dump DATENBANK\n"
                        "      Gibt die Datensätze, wie das Programm sie lädt, als UTF-8-Text im\n"
                        "      Format von pack aus, in der Reihenfolge der Datei.\n"
                        "  check DATENBANK\n"
                        "      Zeigt, was das Programm sieht: Zahl der Datensätze, vorhandene\n"
                        "      Anfangsbuchstaben und Warnungen. Ist die Datei keine Datenbank\n"
                        "      (keine Endmarke, Datensätze, die nicht mit 0-9 oder A-Z beginnen,\n"
                        "      oder eine Datei, die das Programm nicht öffnet), nennt check den\n"
                        "      Grund und gibt 1 zurück; Warnungen allein ändern den Rückgabewert\n"
                        "      nicht.\n"
                        "  lookup DATENBANK ABKÜRZUNG\n"
                        "      Gibt die Erweiterungen der Abkürzung so aus, wie das Programm sie\n"
                        "      anzeigt: jede mit einem Punkt und einem Zeilenwechsel.\n"
                        "\n"
                        "Optionen:\n"
                        "  -h, --help   diese Hilfe\n"
                        "\n"
                        "Rückgabewert: 0 bei Erfolg, 1 bei abgelehnter Eingabe, nicht lesbarer oder\n"
                        "nicht schreibbarer Datei oder verlorener Ausgabe, 2 bei falschem Aufruf.\n";

// Every caller builds the reason as a temporary string and passes its c_str(); the temporary lives
// to the end of the full expression, so the pointer stays valid for this call. Returns ExitUsage
// (2), which is kept apart from refusals (1).
int usageError(const char* why)
{
    std::fprintf(stderr, "tirvosa-db: %s\nHilfe: tirvosa-db --help\n", why);
    return ExitUsage;
}

// The program looks for its database beside its real file, symlinks
// resolved; a program that does not exist yet (a build in progress) is taken
// as given. A folder is no program: the name cut from it would be a file
// beside the folder that no program looks for.
int databasePathFor(const std::string& program, std::string* databasePath)
{
    struct stat st;
    // program is never empty here, because runPackCommand rejects an empty path after --for. A
    // trailing slash marks a folder even when nothing exists there yet. A path that exists but is
    // no regular file is refused. A path that stat cannot find passes, so a program still being
    // built can be named.
    if (program.back() == '/' || (::stat(program.c_str(), &st) == 0 && !S_ISREG(st.st_mode))) {
        std::fprintf(stderr, "tirvosa-db: %s: kein Programm (keine gewöhnliche Datei); nichts geschrieben\n",
                     program.c_str());
        return ExitRefused;
    }
    char resolved[PATH_MAX];
    // realpath fails for a program that does not exist yet; the path is then used exactly as
    // given, with no links resolved.
    const std::string programPath = ::realpath(program.c_str(), resolved) != nullptr ? resolved : program;
    char path[DatabasePathSize];
    // A program path that cannot yield a database path counts as a usage error (2), not a refusal.
    if (!BuildDatabasePath(programPath.c_str(), path, sizeof path))
        return usageError("aus diesem Programmpfad lässt sich kein Datenbankpfad bilden");
    *databasePath = path;
    return ExitSuccess;
}

int runPackCommand(const std::vector<std::string>& args)
{
    std::string source;
    std::string output;
    std::string program;
    // -o and --for each take the next argument, whatever it looks like. So "-o -x" names the file
    // "-x". A lone "-" is not taken as an option and becomes the source path.
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        if (arg == "-o" || arg == "--for") {
            if (i + 1 == args.size())
                return usageError(("nach " + arg + " fehlt ein Pfad").c_str());
            std::string& target = arg == "-o" ? output : program;
            // Naming the same option twice is rejected rather than letting the later value win.
            if (!target.empty())
                return usageError(("" + arg + " ist doppelt angegeben").c_str());
            target = args[++i];
            if (target.empty())
                return usageError(("leerer Pfad nach " + arg).c_str());
        } else if (arg.size() > 1 && arg[0] == '-') {
            return usageError(("unbekannte Option " + arg).c_str());
        } else if (source.empty()) {
            source = arg;
        } else {
            return usageError("pack erwartet genau eine Quelldatei");
        }
    }
    if (source.empty())
        return usageError("pack erwartet eine Quelldatei");
    // Exactly one destination is required: both missing and both given end the same way.
    if (output.empty() == program.empty())
        return usageError("pack erwartet entweder -o DATENBANK oder --for PROGRAMM");
    if (!program.empty()) {
        // databasePathFor fills output itself; its status is either a refusal (1) or a usage error
        // (2), and it is passed on unchanged.
        if (const int status = databasePathFor(program, &output); status != ExitSuccess)
            return status;
    }
    return RunPack(source, output);
}

int runCommand(const std::vector<std::string>& args)
{
    if (args.empty())
        return usageError("kein Befehl angegeben");
    // Help is checked before the command is looked at. So "pack x.tsv --help" prints help and
    // writes nothing, and "lookup DB -h" prints help instead of looking up "-h".
    for (const std::string& arg : args) {
        if (arg == "-h" || arg == "--help") {
            WriteOutput(HelpText);
            return ExitSuccess;
        }
    }
    const std::string& command = args[0];
    const std::vector<std::string> rest(args.begin() + 1, args.end());
    if (command == "pack")
        return runPackCommand(rest);
    if (command == "dump" || command == "check") {
        if (rest.size() != 1)
            return usageError((command + " erwartet genau eine Datenbank").c_str());
        return command == "dump" ? RunDump(rest[0]) : RunCheck(rest[0]);
    }
    if (command == "lookup") {
        if (rest.size() != 2)
            return usageError("lookup erwartet eine Datenbank und eine Abkürzung");
        return RunLookup(rest[0], rest[1]);
    }
    return usageError(("unbekannter Befehl " + command).c_str());
}

} // namespace

int main(int argc, char** argv)
{
    int status;
    // Only an allocation failure is turned into a status here; output written before it still goes
    // through FinishOutput.
    try {
        status = runCommand(std::vector<std::string>(argv + 1, argv + argc));
    } catch (const std::bad_alloc&) {
        std::fputs("tirvosa-db: zu wenig Speicher\n", stderr);
        status = ExitRefused;
    }
    // Every path ends here, help included, so output that is lost on flush or close turns a
    // success into ExitRefused.
    return FinishOutput(status);
}
