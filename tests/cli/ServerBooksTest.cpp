// A data folder whose settings name a server: the connection the program makes of the
// setting (encryption demanded off this machine, no password in the settings, the keyring's
// password), and invarro-cli working on books that live in the test cluster.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "app/Installation.h"
#include "app/ServerBooks.h"
#include "cli/FolderBooks.h"
#include "data/IniFile.h"
#include "storage/Engine.h"
#include "storage/server/Conninfo.h"
#include "support/MemoryKeyring.h"
#include "support/PgCluster.h"
#include "support/ScriptedPrompter.h"
#include "support/TempDir.h"

namespace invarro::cli {
namespace {

namespace fs = std::filesystem;

// A remote host that is never looked up and never answers (a documentation address).
constexpr const char* kRemote = "host=books.example.com hostaddr=192.0.2.7 user=anna dbname=books";

TEST(ServerSettingTest, OnlyThisMachineCountsAsLocal) {
    for (const char* local :
         {"", "/run/postgresql", "@abstract", "localhost", "127.0.0.1", "127.1.2.3", "::1"})
        EXPECT_TRUE(app::IsLocalHost(local)) << local;
    for (const char* remote :
         {"db.example.com", "10.0.0.5", "192.0.2.7", "::2", "localhost.evil", "1270.0.0.1"})
        EXPECT_FALSE(app::IsLocalHost(remote)) << remote;
}

TEST(ServerSettingTest, ARemoteServerIsReachedOnlyWithItsCertificateChecked) {
    testing::TempDir dir;
    // Without a root certificate the program refuses rather than connect unchecked.
    ::setenv("HOME", dir.path().c_str(), 1);
    app::ServerConnection plan = app::PlanServerConnection({kRemote, ""});
    EXPECT_TRUE(plan.conninfo.empty());
    EXPECT_NE(plan.error.find("not on this machine"), std::string::npos) << plan.error;
    EXPECT_NE(plan.error.find("RootCertificate"), std::string::npos) << plan.error;
    plan = app::PlanServerConnection({kRemote, dir.file("missing.crt")});
    EXPECT_NE(plan.error.find("missing.crt is not there"), std::string::npos) << plan.error;

    // With one, whatever mode the string asked for becomes verify-full.
    const std::string root = dir.file("root.crt");
    std::ofstream(root) << "certificate";
    plan = app::PlanServerConnection({std::string(kRemote) + " sslmode=disable", root});
    ASSERT_TRUE(plan.error.empty()) << plan.error;
    EXPECT_FALSE(plan.local);
    pq::Options used;
    ASSERT_TRUE(pq::ParseConninfo(plan.conninfo, used));
    EXPECT_EQ(pq::OptionValue(used, "sslmode"), "verify-full");
    EXPECT_EQ(pq::OptionValue(used, "sslrootcert"), root);
    EXPECT_EQ(pq::OptionValue(used, "host"), "books.example.com");
    EXPECT_EQ(plan.where, "anna@books.example.com:5432/books");

    // One remote host among local ones is enough to demand it.
    plan =
        app::PlanServerConnection({"host=localhost,db.example.com hostaddr=127.0.0.1,192.0.2.8 "
                                   "user=anna dbname=books",
                                   root});
    ASSERT_TRUE(plan.error.empty()) << plan.error;
    EXPECT_FALSE(plan.local);
    ASSERT_TRUE(pq::ParseConninfo(plan.conninfo, used));
    EXPECT_EQ(pq::OptionValue(used, "sslmode"), "verify-full");
}

TEST(ServerSettingTest, PasswordsComeFromTheKeyringNeverFromTheSettings) {
    app::ServerConnection plan =
        app::PlanServerConnection({"host=/tmp user=anna dbname=books password=secret", ""});
    EXPECT_TRUE(plan.conninfo.empty());
    EXPECT_NE(plan.error.find("holds a password"), std::string::npos) << plan.error;
    plan = app::PlanServerConnection({"postgresql://anna:secret@localhost/books", ""});
    EXPECT_NE(plan.error.find("holds a password"), std::string::npos) << plan.error;

    testing::MemoryKeyring keyring;
    keyring.secrets["anna@/tmp:5433/books"] = "it's a \\ secret";
    plan = app::PlanServerConnection({"host=/tmp port=5433 user=anna dbname=books", ""}, &keyring);
    ASSERT_TRUE(plan.error.empty()) << plan.error;
    EXPECT_TRUE(plan.local);
    pq::Options used;
    ASSERT_TRUE(pq::ParseConninfo(plan.conninfo, used));
    EXPECT_EQ(pq::OptionValue(used, "password"), "it's a \\ secret");
    EXPECT_EQ(pq::OptionValue(used, "sslmode"), "prefer");  // libpq's default, left alone

    // Another server's password is not given to this one; a keyring that does not answer
    // leaves libpq to its ~/.pgpass.
    plan = app::PlanServerConnection({"host=/tmp port=5434 user=anna dbname=books", ""}, &keyring);
    ASSERT_TRUE(pq::ParseConninfo(plan.conninfo, used));
    EXPECT_EQ(pq::OptionValue(used, "password"), "");
    keyring.answers = false;
    plan = app::PlanServerConnection({"host=/tmp port=5433 user=anna dbname=books", ""}, &keyring);
    ASSERT_TRUE(pq::ParseConninfo(plan.conninfo, used));
    EXPECT_EQ(pq::OptionValue(used, "password"), "");
}

TEST(ServerSettingTest, ConnectionStringsThatCannotBeUsedAreNamed) {
    app::ServerConnection plan = app::PlanServerConnection({"host='unclosed", ""});
    EXPECT_NE(plan.error.find("cannot be read"), std::string::npos) << plan.error;
    plan = app::PlanServerConnection({"nonsense=1", ""});
    EXPECT_NE(plan.error.find("cannot be read"), std::string::npos) << plan.error;
    testing::TempDir dir;
    const std::string services = dir.file("services.conf");
    std::ofstream(services) << "[other]\nhost=/tmp\n";
    ::setenv("PGSERVICEFILE", services.c_str(), 1);
    plan = app::PlanServerConnection({"service=books", ""});
    ::unsetenv("PGSERVICEFILE");
    EXPECT_NE(plan.error.find("books"), std::string::npos) << plan.error;
    EXPECT_TRUE(plan.conninfo.empty()) << plan.conninfo;
}

TEST(ServerSettingTest, TheSettingIsKeptInTheFoldersOwnSettingsFile) {
    testing::TempDir dir;
    EXPECT_FALSE(app::FolderServer(dir.path()));
    ASSERT_TRUE(app::WriteFolderServer(dir.path(), {"service=books", "/etc/ssl/books.crt"}));
    const data::IniFile ini(data::IniFilePath(dir.path()));
    EXPECT_EQ(ini.readString("Server", "Connection", ""), "service=books");
    const std::optional<app::ServerSetting> s = app::FolderServer(dir.path());
    ASSERT_TRUE(s);
    EXPECT_EQ(s->connection, "service=books");
    EXPECT_EQ(s->rootCertificate, "/etc/ssl/books.crt");
    ASSERT_TRUE(app::WriteFolderServer(dir.path(), {}));
    EXPECT_FALSE(app::FolderServer(dir.path()));
    // A folder naming no server mounts nothing and is no error.
    EXPECT_EQ(app::MountBooksOfFolder(dir.path()), "");
    EXPECT_FALSE(app::BooksServer(dir.path()));
}

// --------------------------------------------------------- books on the test cluster

class ServerFolderTest : public ::testing::Test {
  protected:
    void SetUp() override {
        cluster = testing::SharedPgCluster();
        if (!cluster) {
            if (testing::PgRequired()) FAIL() << "the PostgreSQL test cluster did not start";
            GTEST_SKIP() << "no PostgreSQL test cluster";
        }
    }
    // A new database and an installation made in it through a folder that names it.
    std::string Installed(const std::string& folder, const std::string& database) {
        EXPECT_TRUE(cluster->createDatabase(database));
        const std::string conninfo = cluster->connectionString(database);
        EXPECT_TRUE(app::WriteFolderServer(folder, {conninfo, ""}));
        storage::InitEngine(30);
        EXPECT_EQ(app::MountBooksOfFolder(folder), "");
        testing::ScriptedPrompter quiet;
        const app::InstallResult made = app::CreateInstallation(folder, quiet);
        EXPECT_TRUE(made.ok) << made.message;
        storage::ExitEngine();
        app::UnmountBooks(folder);
        return conninfo;
    }
    testing::PgCluster* cluster = nullptr;
};

TEST_F(ServerFolderTest, TheCommandLineReadsTheBooksFromTheServerTheFolderNames) {
    testing::TempDir dir;
    const std::string folder = dir.file("books");
    fs::create_directory(folder);
    Installed(folder, "cli_read");
    // No fileblock of the books is in the folder.
    for (const auto& e : fs::directory_iterator(folder))
        EXPECT_FALSE(data::KindFromFileblockName(e.path().filename().string())) << e.path();

    const CliRun companies = Cli(folder, {"companies"});
    EXPECT_EQ(companies.status, 0) << companies.output;
    EXPECT_NE(companies.output.find("(in use)"), std::string::npos) << companies.output;
    const CliRun aging = Cli(folder, {"aging"});
    EXPECT_EQ(aging.status, 0) << aging.output;

    // The same folder with the server's port closed: exit 1 and the reason, not an empty
    // company list.
    const int closed = cluster->port() + 1;
    std::string elsewhere = cluster->connectionString("cli_read");
    elsewhere.replace(elsewhere.find(std::to_string(cluster->port())),
                      std::to_string(cluster->port()).size(), std::to_string(closed));
    ASSERT_TRUE(app::WriteFolderServer(folder, {elsewhere, ""}));
    const CliRun unreachable = Cli(folder, {"companies"});
    EXPECT_EQ(unreachable.status, 1) << unreachable.output;
    EXPECT_NE(unreachable.output.find("cannot be reached"), std::string::npos)
        << unreachable.output;
}

}  // namespace
}  // namespace invarro::cli
