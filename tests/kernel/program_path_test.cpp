// Finding the program's own file without the kernel's link: the name it was
// started by, resolved against the working folder and the search path.
#include "platform/kernel/program_path.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace {

namespace fs = std::filesystem;

// A folder with the program in bin/, a link to it, a file that is not a
// program, and a link standing in for the kernel's.
class ProgramPathTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        char pattern[] = "/tmp/tirvosa-path-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        char real[PATH_MAX];
        ASSERT_NE(realpath(pattern, real), nullptr);
        root = real;
        fs::create_directories(root + "/bin");
        fs::create_directories(root + "/links");
        program = root + "/bin/tirvosa";
        std::ofstream(program) << "#!/bin/sh\n";
        fs::permissions(program, fs::perms::owner_all);
        std::ofstream(root + "/bin/notes") << "not a program\n";
        fs::create_symlink(program, root + "/links/tirvosa");
        fs::create_symlink(program, root + "/exe");
        // The kernel's link of a program started through the dynamic loader.
        fs::create_directories(root + "/lib");
        std::ofstream(root + "/lib/ld-linux.so.2") << "#!/bin/sh\n";
        fs::permissions(root + "/lib/ld-linux.so.2", fs::perms::owner_all);
        fs::create_symlink(root + "/lib/ld-linux.so.2", root + "/loader-exe");
    }
    void TearDown() override { fs::remove_all(root); }

    std::string root;
    std::string program;
};

TEST_F(ProgramPathTest, resolvesEveryFormOfTheStartName)
{
    struct Case {
        const char* name;
        std::string exeLink;
        std::string argv0;
        std::string cwd;
        std::string path;
        std::string expected;
    };
    const std::string none = "/nonexistent/exe";
    const Case cases[] = {
        {"the kernel's link wins", root + "/exe", "elsewhere", "/", "", program},
        {"the link names the loader: the start name wins", root + "/loader-exe", program, "/", "", program},
        {"the link names the loader, started by a bare name", root + "/loader-exe", "tirvosa", "/",
         root + "/bin", program},
        {"the link names the loader, the start name leads nowhere", root + "/loader-exe", "tirvosa", "/",
         "/nonexistent", root + "/lib/ld-linux.so.2"},
        {"absolute", none, program, "/", "", program},
        {"relative with a slash", none, "bin/tirvosa", root, "", program},
        {"relative with dots", none, "./links/../bin/tirvosa", root, "", program},
        {"bare name on the search path", none, "tirvosa", "/", "/nonexistent:" + root + "/bin", program},
        {"bare name, empty entry is the working folder", none, "tirvosa", root + "/bin",
         "/nonexistent::", program},
        {"symlink resolved to the real file", none, root + "/links/tirvosa", "/", "", program},
        {"bare name through a linked folder entry", none, "tirvosa", "/", root + "/links", program},
        {"bare name not on the search path", none, "tirvosa", root + "/bin", "/nonexistent", ""},
        {"an empty search path is the working folder", none, "tirvosa", root + "/bin", "", program},
        // The shell and execvp take relative entries against the working
        // folder, so the program was started through them.
        {"bare name, \".\" on the search path", none, "tirvosa", root + "/bin", "/nonexistent:.", program},
        {"bare name, a relative entry on the search path", none, "tirvosa", root, "bin", program},
        {"bare name, a relative entry with dots", none, "tirvosa", root + "/links", "../bin", program},
        {"not a program", none, root + "/bin/notes", "/", "", ""},
        {"a folder", none, root + "/bin", "/", "", ""},
        {"missing", none, root + "/bin/gone", "/", "", ""},
        {"no name at all", none, "", root, root + "/bin", ""},
        {"relative without a working folder", none, "bin/tirvosa", "", "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(kernel::ResolveProgramPath({c.exeLink, c.argv0, c.cwd, c.path}), c.expected);
    }
}

} // namespace
