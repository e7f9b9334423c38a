// A data folder whose settings name a server: the connection the program makes of the
// setting (encryption demanded off this machine, no password in the settings, the keyring's
// password), and invarro-cli working on books that live in the test cluster.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <tuple>

#include "ServerDesks.h"
#include "app/Aging.h"
#include "app/CompanyManager.h"
#include "app/Demo.h"
#include "app/Installation.h"
#include "app/MailSignIn.h"
#include "app/MainCommands.h"
#include "app/ServerBooks.h"
#include "app/ServerMove.h"
#include "app/Startup.h"
#include "cli/FolderBooks.h"
#include "data/BooksAlone.h"
#include "data/IniFile.h"
#include "data/Layout.h"
#include "data/OperationError.h"
#include "data/SideFiles.h"
#include "data/Update.h"
#include "invoicing/InvEdit.h"
#include "maintenance/Backup.h"
#include "maintenance/BooksCopy.h"
#include "output/PaymentCode.h"
#include "platform/zip/ZipArchive.h"
#include "storage/BTree.h"
#include "storage/Engine.h"
#include "storage/EngineTesting.h"
#include "storage/Verify.h"
#include "storage/server/Conninfo.h"
#include "support/MemoryKeyring.h"
#include "support/PgCluster.h"
#include "support/RecordingProgress.h"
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
    const std::string home = std::getenv("HOME") ? std::getenv("HOME") : "";
    ::setenv("HOME", dir.path().c_str(), 1);
    app::ServerConnection plan = app::PlanServerConnection({kRemote, ""});
    EXPECT_TRUE(plan.conninfo.empty());
    EXPECT_NE(plan.error.find("not on this machine"), std::string::npos) << plan.error;
    EXPECT_NE(plan.error.find("RootCertificate"), std::string::npos) << plan.error;
    plan = app::PlanServerConnection({kRemote, dir.file("missing.crt")});
    EXPECT_NE(plan.error.find("missing.crt is not there"), std::string::npos) << plan.error;
    ::setenv("HOME", home.c_str(), 1);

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

class ServerFolderTest : public ServerBooksTest {
  protected:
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
    // Every fileblock of a company on the server (as opening the company makes them), each
    // with one record of its own bytes.
    static void CompanyFiles(const std::string& folder, const std::string& prefix = "1") {
        storage::InitEngine(30);
        ASSERT_EQ(app::MountBooksOfFolder(folder), "");
        char fill = 'A';
        for (const data::FileKind kind : data::kCompanyFileOrder) {
            if (kind == data::FileKind::Company) continue;
            const std::string name = data::FileblockName(folder, kind, prefix);
            ASSERT_TRUE(data::CreateBusinessFileblock(name, data::KindOf(kind))) << name;
            storage::Fileblock* fb = storage::OpenFileblock(name, false);
            ASSERT_TRUE(fb) << name;
            std::string bytes(size_t(storage::RecordLength(fb)), fill++);
            std::fill_n(bytes.begin(), 4, '\0');
            storage::AddRecord(fb, bytes.data());
            EXPECT_TRUE(storage::EngineOk) << name;
            storage::CloseFileblock(fb);
        }
        app::UnmountBooks(folder);
        storage::ExitEngine();
    }
    // The demo installation, in files, in a new folder.
    static void DemoInstallation(const std::string& folder) {
        fs::create_directory(folder);
        storage::InitEngine(30);
        testing::ScriptedPrompter quiet;
        const app::InstallResult demo = app::CreateDemoInstallation(folder, quiet);
        storage::ExitEngine();
        ASSERT_TRUE(demo.ok) << demo.message;
    }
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
    // The status says where the books are all the same.
    const CliRun status = Cli(folder, {"server", "status"});
    EXPECT_EQ(status.status, 1) << status.output;
    EXPECT_NE(status.output.find("The books are on the server invarro_test@"), std::string::npos)
        << status.output;
    EXPECT_NE(status.output.find("The server cannot be reached."), std::string::npos)
        << status.output;
}

// Jobs that need the books to themselves are refused while another program works in them,
// and a program does not start working in them while such a job runs.
TEST_F(ServerFolderTest, JobsNeedingTheBooksAloneWaitForEveryoneElse) {
    testing::TempDir dir;
    const std::string mine = dir.file("mine"), theirs = dir.file("theirs");
    fs::create_directory(mine);
    const std::string conninfo = Installed(mine, "alone");
    fs::create_directory(theirs);
    ASSERT_TRUE(app::WriteFolderServer(theirs, {conninfo, ""}));
    storage::InitEngine(30);
    ASSERT_EQ(app::MountBooksOfFolder(mine), "");
    ASSERT_EQ(app::MountBooksOfFolder(theirs, nullptr, "invarro-other"), "");
    {
        const data::BooksAlone alone(mine);
        EXPECT_FALSE(alone.granted());
        EXPECT_NE(alone.refusal().find("1 other program is working in the books"),
                  std::string::npos)
            << alone.refusal();
        EXPECT_NE(alone.refusal().find("invarro-other "), std::string::npos) << alone.refusal();
    }
    app::UnmountBooks(theirs);
    {
        const data::BooksAlone alone(mine);
        EXPECT_TRUE(alone.granted()) << alone.refusal();
        const std::string refused = app::MountBooksOfFolder(theirs);
        EXPECT_NE(refused.find("to itself"), std::string::npos) << refused;
        EXPECT_FALSE(app::BooksServer(theirs));
    }
    EXPECT_EQ(app::MountBooksOfFolder(theirs), "");
    app::UnmountBooks(theirs);
    app::UnmountBooks(mine);
    storage::ExitEngine();

    // The command line's restore while a desktop program works in the books.
    ASSERT_EQ(Cli(mine, {"backup", dir.path()}).status, 0);
    storage::InitEngine(30);
    ASSERT_EQ(app::MountBooksOfFolder(theirs), "");
    const CliRun restore = Cli(mine, {"restore", dir.file("ZTBackup.zip")});
    app::UnmountBooks(theirs);
    storage::ExitEngine();
    EXPECT_EQ(restore.status, 1) << restore.output;
    EXPECT_NE(restore.output.find("1 other program is working"), std::string::npos)
        << restore.output;
}

// The books' shared lock is a lock of the session: a program whose connection was lost (here
// the server restarted under it) takes it again with its new session, so a job needing the
// books alone is still refused while it works in them.
TEST_F(ServerFolderTest, TheBooksLockIsTakenAgainAfterTheServerRestarted) {
    testing::TempDir dir;
    const std::string mine = dir.file("mine"), theirs = dir.file("theirs");
    fs::create_directory(mine);
    const std::string conninfo = Installed(mine, "lock_again");
    fs::create_directory(theirs);
    ASSERT_TRUE(app::WriteFolderServer(theirs, {conninfo, ""}));
    ASSERT_EQ(Cli(mine, {"backup", dir.path()}).status, 0);
    storage::InitEngine(30);
    ASSERT_EQ(app::MountBooksOfFolder(theirs, nullptr, "invarro-other"), "");
    ASSERT_TRUE(cluster->restart());
    // The first operation finds the connection gone; the next connects again.
    bool again = false;
    for (int i = 0; i < 5 && !again; ++i) {
        storage::Fileblock* fb = storage::OpenFileblock(theirs + "/Company", true);
        again = fb != nullptr;
        if (fb) storage::CloseFileblock(fb);
        storage::ResetStatus();
    }
    ASSERT_TRUE(again);
    const CliRun restore = Cli(mine, {"restore", dir.file("ZTBackup.zip")});
    EXPECT_EQ(restore.status, 1) << restore.output;
    EXPECT_NE(restore.output.find("1 other program is working"), std::string::npos)
        << restore.output;
    // Gone, it lets the job run.
    app::UnmountBooks(theirs);
    storage::ExitEngine();
    const CliRun alone = Cli(mine, {"restore", dir.file("ZTBackup.zip")});
    EXPECT_EQ(alone.status, 0) << alone.output;
}

// A Progress that tells when each fileblock's rebuild starts.
struct AtEachStart : platform::SilentProgress {
    std::function<void(int)> at;
    int starts = 0;
    void start(const std::string&, int) override { at(++starts); }
};

// A job that has the books alone (here the rebuild) and loses its connection to a server
// stopped as a crash would stop it: after the reconnect it has the books alone again and
// finishes, or, when another program came in meanwhile, it stops with a plain message and
// does nothing more.
TEST_F(ServerFolderTest, AJobKeepsTheBooksAloneAcrossAReconnectOrStops) {
    testing::TempDir dir;
    const std::string mine = dir.file("mine"), theirs = dir.file("theirs");
    fs::create_directory(mine);
    const std::string conninfo = Installed(mine, "alone_again");
    ASSERT_NO_FATAL_FAILURE(CompanyFiles(mine));
    fs::create_directory(theirs);
    ASSERT_TRUE(app::WriteFolderServer(theirs, {conninfo, ""}));
    storage::InitEngine(30);
    ASSERT_EQ(app::MountBooksOfFolder(mine), "");
    Recording prompter;
    app::Session session;
    session.folder = mine;
    session.company = *FirstCompany(mine, prompter);

    // Nobody else about: the rebuild takes the books alone again and finishes; meanwhile
    // another program is still kept out. (The fileblock whose connection was lost starts
    // twice: the second is its run on the new connection.)
    AtEachStart progress;
    std::string refused;
    progress.at = [&](int n) {
        if (n == 2) {
            ASSERT_TRUE(cluster->restart());
        }
        if (n == 4) {
            refused = app::MountBooksOfFolder(theirs, nullptr, "invarro-other");
            app::UnmountBooks(theirs);
        }
    };
    EXPECT_TRUE(app::RebuildDataFiles(session, prompter, progress, {}));
    ASSERT_FALSE(prompter.texts.empty());
    EXPECT_EQ(prompter.texts.back(), std::string(app::kRebuiltText));
    EXPECT_GE(progress.starts, 5);
    EXPECT_NE(refused.find("to itself"), std::string::npos) << refused;

    // Another program in the books by the time the connection is back: the rebuild stops.
    prompter.texts.clear();
    progress.starts = 0;
    progress.at = [&](int n) {
        if (n != 2) return;
        ASSERT_TRUE(cluster->restart());
        ASSERT_EQ(app::MountBooksOfFolder(theirs, nullptr, "invarro-other"), "");
    };
    EXPECT_FALSE(app::RebuildDataFiles(session, prompter, progress, {}));
    ASSERT_EQ(prompter.texts.size(), 1u);
    EXPECT_NE(prompter.texts[0].find("The connection to the server was lost while this job had "
                                     "the books to itself, and by the time it was back 1 other "
                                     "program was working in the books on the server (invarro-"
                                     "other "),
              std::string::npos)
        << prompter.texts[0];
    EXPECT_NE(prompter.texts[0].find("rebuild again when you have the books to yourself"),
              std::string::npos)
        << prompter.texts[0];
    // It went no further than the fileblock it lost (its run again included).
    EXPECT_EQ(progress.starts, 3);
    // The other program works on; this one, the job over, works beside it under the shared
    // lock, so the other cannot have the books alone.
    storage::Fileblock* fb = storage::OpenFileblock(theirs + "/Company", true);
    EXPECT_TRUE(fb) << storage::EngineError;
    if (fb) storage::CloseFileblock(fb);
    bool back = false;
    for (int i = 0; i < 3 && !back; ++i) {
        fb = storage::OpenFileblock(mine + "/Company", true);
        back = fb != nullptr;
        if (fb) storage::CloseFileblock(fb);
    }
    EXPECT_TRUE(back) << storage::EngineError;
    {
        const data::BooksAlone alone(theirs);
        EXPECT_FALSE(alone.granted());
    }
    // A job that begins on a connection the server dropped meanwhile connects again and
    // gets the books alone when nobody else is in them.
    app::UnmountBooks(theirs);
    ASSERT_TRUE(cluster->restart());
    {
        const data::BooksAlone alone(mine);
        EXPECT_TRUE(alone.granted()) << alone.refusal();
    }
    for (const std::string& name : maintenance::BooksFileblocks(mine))
        EXPECT_EQ(storage::CheckFileblock(mine + "/" + name), std::vector<std::string>()) << name;
    app::UnmountBooks(theirs);
    app::UnmountBooks(mine);
    storage::ExitEngine();
}

// The aging at start runs once a day whoever starts first: a program whose company in
// memory is older than the company file finds today's aging there and leaves it.
TEST_F(ServerFolderTest, TheDailyAgingRunsOnceWhoeverStartsFirst) {
    testing::TempDir dir;
    const std::string folder = dir.file("books");
    fs::create_directory(folder);
    Installed(folder, "aging_once");
    storage::InitEngine(30);
    ASSERT_EQ(app::MountBooksOfFolder(folder), "");
    testing::ScriptedPrompter quiet;
    app::Session session;
    session.folder = folder;
    session.company = *app::LoadCompanyInUse(folder, quiet);
    app::ApplyCompanySettings(session);
    const platform::FixedClock clock({2026, 12, 10, 8, 0, 0});
    testing::RecordingProgress progress;
    ASSERT_EQ(app::RunAging(session, true, clock, quiet, progress, {}).status,
              app::AgingStatus::Done);
    const std::string today = session.todayText({2026, 12, 10});
    EXPECT_EQ(data::TrimmedText(session.company.text(data::Company::LastAgingDate)), today);

    // Another program's view: started before the aging, with receivables to age.
    app::Session other = session;
    other.company.setText(data::Company::LastAgingDate, "12/09/2026");
    ASSERT_TRUE(other.company.setMoney(data::Company::ARBalance, data::Money::FromCents(100)));
    ASSERT_TRUE(app::AgingDueToday(other, clock));
    EXPECT_EQ(app::RunAging(other, false, clock, quiet, progress, {}).status,
              app::AgingStatus::NotNeeded);
    EXPECT_EQ(data::TrimmedText(other.company.text(data::Company::LastAgingDate)), today);
    EXPECT_TRUE(other.company.money(data::Company::ARBalance).isZero());
    EXPECT_FALSE(app::AgingDueToday(other, clock));
    // Asked for, it runs all the same.
    EXPECT_EQ(app::RunAging(other, true, clock, quiet, progress, {}).status,
              app::AgingStatus::Done);
    app::UnmountBooks(folder);
    storage::ExitEngine();
}

TEST_F(ServerFolderTest, TheTestOfAServerSaysWhetherTheBooksCanMoveThere) {
    ASSERT_TRUE(cluster->createDatabase("test_button"));
    const std::string conninfo = cluster->connectionString("test_button");
    // Never used by the program, then with its tables but no books: both take books.
    EXPECT_EQ(app::TestServer({conninfo, ""}, nullptr), "");
    {
        storage::server::ServerBackend tables;
        ASSERT_TRUE(tables.connect(conninfo)) << tables.error();
    }
    EXPECT_EQ(app::TestServer({conninfo, ""}, nullptr), "");
    testing::TempDir dir;
    Installed(dir.path(), "test_books");
    EXPECT_NE(app::TestServer({cluster->connectionString("test_books"), ""}, nullptr)
                  .find("holds books already"),
              std::string::npos);
    std::string closed = conninfo + " port=" + std::to_string(cluster->port() + 1);
    EXPECT_NE(app::TestServer({closed, ""}, nullptr).find("cannot be reached"), std::string::npos);
    EXPECT_EQ(app::TestServer({"", ""}, nullptr), "Enter the server's connection first.");
}

// A fileblock with five records of which 4 and then 2 were deleted (so the chain runs
// 2, 4), its keys kept with them.
void FillProducts(const std::string& name, bool deleteTwoFirst = false) {
    const data::RecordKind& kind = data::KindOf(data::FileKind::Product);
    ASSERT_TRUE(data::CreateBusinessFileblock(name, kind));
    storage::Fileblock* fb = storage::OpenFileblock(name, false);
    ASSERT_TRUE(fb);
    std::vector<std::string> records;
    for (int i = 1; i <= 5; ++i) {
        std::string r(size_t(kind.recordLength), '\0');
        const std::string code = "P" + std::to_string(6 - i);
        std::copy(code.begin(), code.end(), r.begin() + 4);
        ASSERT_EQ(storage::AddRecord(fb, r.data()), i);
        for (int k = 1; k <= kind.keyCount(); ++k)
            storage::AddKey(fb, k, i, kind.buildKey(r.data(), k));
        records.push_back(r);
    }
    for (int n : deleteTwoFirst ? std::vector<int>{2, 4} : std::vector<int>{4, 2}) {
        for (int k = 1; k <= kind.keyCount(); ++k)
            storage::DeleteKey(fb, k, n, kind.buildKey(records[size_t(n - 1)].data(), k));
        storage::DeleteRecord(fb, n);
    }
    ASSERT_TRUE(storage::EngineOk);
    storage::CloseFileblock(fb);
}

TEST_F(ServerFolderTest, CopiesKeepRecordNumbersAndTheDeletedChainOnEitherSide) {
    ASSERT_TRUE(cluster->createDatabase("copies"));
    testing::TempDir dir;
    const std::string files = dir.file("files"), server = dir.file("server");
    fs::create_directory(files);
    auto backend = std::make_shared<storage::server::ServerBackend>();
    ASSERT_TRUE(backend->connect(cluster->connectionString("copies"))) << backend->error();
    storage::InitEngine(30);
    storage::MountBackend(server, backend);
    FillProducts(files + "/1P");
    FillProducts(files + "/2P", true);

    std::string error;
    ASSERT_TRUE(maintenance::CopyFileblock(files + "/1P", server + "/1P", &error)) << error;
    EXPECT_EQ(maintenance::CompareFileblocks(files + "/1P", server + "/1P"), "");
    // The same live records deleted in another order are not the same books.
    EXPECT_NE(maintenance::CompareFileblocks(files + "/1P", files + "/2P"), "");
    EXPECT_FALSE(maintenance::CopyFileblock(files + "/2P", server + "/1P", &error));
    EXPECT_NE(error.find("there already"), std::string::npos) << error;

    // Both reuse the same slot next: the chain came over in its order.
    const std::string blank(size_t(data::KindOf(data::FileKind::Product).recordLength), '\0');
    for (const std::string& name : {files + "/1P", server + "/1P"}) {
        storage::Fileblock* fb = storage::OpenFileblock(name, false);
        ASSERT_TRUE(fb) << name;
        EXPECT_EQ(storage::AddRecord(fb, blank.data()), 2) << name;
        storage::CloseFileblock(fb);
    }
    EXPECT_EQ(maintenance::CompareFileblocks(files + "/1P", server + "/1P"), "");

    // A company copy on the server replaces the destination with the source.
    ASSERT_TRUE(maintenance::CopyFileblock(files + "/2P", server + "/2P", &error)) << error;
    ASSERT_TRUE(maintenance::ReplaceFileblock(server + "/2P", server + "/1P", &error)) << error;
    EXPECT_EQ(maintenance::CompareFileblocks(files + "/2P", server + "/1P"), "");
    EXPECT_FALSE(storage::FileblockExists(server + "/1P-before-copy"));
    // And back into files: the copy of the copy is the original.
    ASSERT_TRUE(maintenance::CopyFileblock(server + "/1P", files + "/3P", &error)) << error;
    EXPECT_EQ(maintenance::CompareFileblocks(files + "/2P", files + "/3P"), "");
    EXPECT_TRUE(storage::CheckFileblock(files + "/3P").empty());
    storage::MountBackend(server, nullptr);
    storage::ExitEngine();
}

// The demo's books: to a server, to a second person's folder, and back into files, where
// every fileblock holds the same slots, deleted ones and chain included, and the same key
// entries as before.
TEST_F(ServerFolderTest, DemoBooksGoToTheServerAndComeBackTheSameInEveryRecord) {
    testing::TempDir dir;
    const std::string original = dir.file("original");
    const std::string folder = dir.file("office");
    ASSERT_NO_FATAL_FAILURE(DemoInstallation(original));
    Copy(original, folder);
    ASSERT_TRUE(data::SaveTerms(folder, {"Net 7 Days Custom"}));
    ASSERT_TRUE(cluster->createDatabase("round_trip"));
    ASSERT_TRUE(cluster->createDatabase("no_books"));
    const std::string conninfo = cluster->connectionString("round_trip");

    const CliRun up = Cli(folder, {"server", "upload", conninfo});
    ASSERT_EQ(up.status, 0) << up.output;
    EXPECT_NE(up.output.find("compared record by record"), std::string::npos) << up.output;
    EXPECT_EQ(maintenance::FileblocksInFolder(folder), std::vector<std::string>());
    EXPECT_TRUE(fs::exists(fs::path(folder) / app::kBeforeServerFolder / "ZTBackup.zip"));
    const CliRun status = Cli(folder, {"server", "status"});
    EXPECT_EQ(status.status, 0) << status.output;
    EXPECT_NE(status.output.find("on the server invarro_test@"), std::string::npos)
        << status.output;
    EXPECT_NE(status.output.find("invarro-cli "), std::string::npos) << status.output;
    const CliRun listed = Cli(folder, {"companies"});
    EXPECT_EQ(listed.status, 0) << listed.output;
    EXPECT_EQ(listed.output, Cli(original, {"companies"}).output);

    // Uploading again into a database that holds books, or from a folder already on a
    // server, is refused and changes nothing.
    const std::string again = dir.file("again");
    Copy(original, again);
    const CliRun twice = Cli(again, {"server", "upload", conninfo});
    EXPECT_EQ(twice.status, 1) << twice.output;
    EXPECT_NE(twice.output.find("holds books already"), std::string::npos) << twice.output;
    EXPECT_EQ(maintenance::FileblocksInFolder(again), maintenance::FileblocksInFolder(original));
    EXPECT_FALSE(fs::exists(fs::path(again) / app::kBeforeServerFolder));
    EXPECT_EQ(Cli(folder, {"server", "upload", conninfo}).status, 1);

    // A second person's folder: only new or empty, only on a database with books.
    const std::string second = dir.file("second");
    const CliRun none = Cli(second, {"server", "connect", cluster->connectionString("no_books")});
    EXPECT_EQ(none.status, 1) << none.output;
    EXPECT_NE(none.output.find("holds no books"), std::string::npos) << none.output;
    EXPECT_EQ(Cli(again, {"server", "connect", conninfo}).status, 1);
    const CliRun joined = Cli(second, {"server", "connect", conninfo});
    ASSERT_EQ(joined.status, 0) << joined.output;
    EXPECT_EQ(Cli(second, {"companies"}).output, listed.output);

    // The payment terms and colours are the same for everyone: changed in one folder, seen
    // in the other, kept in neither.
    EXPECT_FALSE(fs::exists(fs::path(folder) / "KRTERMS.DAT"));
    storage::InitEngine(30);
    ASSERT_EQ(app::MountBooksOfFolder(second), "");
    EXPECT_EQ(data::LoadTerms(second).terms, std::vector<std::string>{"Net 7 Days Custom"});
    ASSERT_TRUE(data::SaveTerms(second, {"Net 7 Days Custom", "Net 99 Days"}));
    ASSERT_TRUE(data::WriteColourFile(second + "/Shadeclr.fnt", 0x123456));
    app::UnmountBooks(second);
    ASSERT_EQ(app::MountBooksOfFolder(folder), "");
    EXPECT_EQ(data::LoadTerms(folder).terms.size(), 2u);
    EXPECT_EQ(data::ReadColourFile(folder + "/Shadeclr.fnt"), 0x123456);
    app::UnmountBooks(folder);
    storage::ExitEngine();
    EXPECT_FALSE(fs::exists(fs::path(second) / "KRTERMS.DAT"));
    EXPECT_FALSE(fs::exists(fs::path(second) / "Shadeclr.fnt"));

    // Back into files: refused into a folder that holds something, done into a new one.
    const CliRun busy = Cli(folder, {"server", "download", again});
    EXPECT_EQ(busy.status, 1) << busy.output;
    EXPECT_NE(busy.output.find("not empty"), std::string::npos) << busy.output;
    const std::string back = dir.file("back");
    const CliRun down = Cli(second, {"server", "download", back});
    ASSERT_EQ(down.status, 0) << down.output;
    EXPECT_FALSE(app::FolderServer(back));
    EXPECT_EQ(data::LoadTerms(back).terms.size(), 2u);
    EXPECT_EQ(data::ReadColourFile(back + "/Shadeclr.fnt"), 0x123456);
    EXPECT_EQ(maintenance::FileblocksInFolder(back), maintenance::FileblocksInFolder(original));
    storage::InitEngine(30);
    for (const std::string& name : maintenance::FileblocksInFolder(original))
        EXPECT_EQ(maintenance::CompareFileblocks(original + "/" + name, back + "/" + name), "")
            << name;
    storage::ExitEngine();
    EXPECT_EQ(Cli(back, {"companies"}).output, listed.output);
    const CliRun check = Cli(back, {"check"});
    EXPECT_EQ(check.status, 0) << check.output;

    // Backup Data Files on the server's folder writes the books as files into the archive:
    // restored into a plain folder they are the original books.
    const std::string archives = dir.file("archives");
    fs::create_directory(archives);
    const CliRun backup = Cli(second, {"backup", archives});
    ASSERT_EQ(backup.status, 0) << backup.output;
    const std::string plain = dir.file("plain");
    fs::create_directory(plain);
    const std::string zip = archives + "/ZTBackup.zip";
    const CliRun intoFiles = Cli(plain, {"restore", zip});
    ASSERT_EQ(intoFiles.status, 0) << intoFiles.output;
    // And the same archive restored over books on the server that were changed since.
    storage::InitEngine(30);
    ASSERT_EQ(app::MountBooksOfFolder(folder), "");
    storage::Fileblock* customers = storage::OpenFileblock(folder + "/1C", false);
    ASSERT_TRUE(customers);
    storage::DeleteRecord(customers, storage::NextUsedRecord(customers, 0));
    storage::CloseFileblock(customers);
    EXPECT_NE(maintenance::CompareFileblocks(original + "/1C", folder + "/1C"), "");
    for (const std::string& name : maintenance::FileblocksInFolder(original))
        EXPECT_EQ(maintenance::CompareFileblocks(original + "/" + name, plain + "/" + name), "")
            << name;
    app::UnmountBooks(folder);
    storage::ExitEngine();
    const CliRun overServer = Cli(folder, {"restore", zip});
    ASSERT_EQ(overServer.status, 0) << overServer.output;
    EXPECT_EQ(maintenance::FileblocksInFolder(folder), std::vector<std::string>());
    storage::InitEngine(30);
    ASSERT_EQ(app::MountBooksOfFolder(folder), "");
    for (const std::string& name : maintenance::FileblocksInFolder(original))
        EXPECT_EQ(maintenance::CompareFileblocks(original + "/" + name, folder + "/" + name), "")
            << name;
    app::UnmountBooks(folder);
    storage::ExitEngine();
}

// An upload is one transaction: one failing after some fileblocks went in leaves the
// database as empty as it was and the folder as it was, and the upload then goes whole.
TEST_F(ServerFolderTest, AnUploadFailingHalfWayLeavesTheDatabaseEmpty) {
    testing::TempDir dir;
    const std::string folder = dir.file("books");
    fs::create_directory(folder);
    storage::InitEngine(30);
    testing::ScriptedPrompter quiet;
    ASSERT_TRUE(app::CreateInstallation(folder, quiet).ok);
    for (const data::FileKind kind : data::kCompanyFileOrder)
        if (kind != data::FileKind::Company) {
            ASSERT_TRUE(data::CreateBusinessFileblock(data::FileblockName(folder, kind, "1"),
                                                      data::KindOf(kind)));
        }
    const std::vector<std::string> files = maintenance::FileblocksInFolder(folder);
    ASSERT_GT(files.size(), 3u);
    ASSERT_TRUE(cluster->createDatabase("upload_whole"));
    const app::ServerSetting setting{cluster->connectionString("upload_whole"), ""};
    pq::Connection other;
    ASSERT_TRUE(other.open(setting.connection));

    platform::zip::ZipArchive archive;
    int uploading = 0;
    const app::MoveOutcome failed =
        app::UploadBooks(folder, setting, nullptr, archive, [&](const std::string& text) {
            if (text.rfind("Uploading ", 0) != 0 || ++uploading != 3) return;
            // Until it commits another session sees none of it (a killed upload would
            // leave nothing behind either).
            pq::Result seen;
            EXPECT_TRUE(other.exec("SELECT count(*) FROM invarro.fileblock", seen));
            EXPECT_EQ(std::string(seen.bytes(0, 0)), "0");
            storage::InjectFault(storage::EngineOp::Create, 1, storage::err::OsOther);
        });
    storage::ClearFaults();
    EXPECT_FALSE(failed.ok);
    EXPECT_NE(failed.error.find("Nothing was changed"), std::string::npos) << failed.error;
    pq::Result r;
    ASSERT_TRUE(
        other.exec("SELECT (SELECT count(*) FROM invarro.fileblock) + (SELECT count(*) "
                   "FROM invarro.side_file) + (SELECT count(*) FROM invarro.setting)",
                   r));
    EXPECT_EQ(std::string(r.bytes(0, 0)), "0");
    EXPECT_EQ(maintenance::FileblocksInFolder(folder), files);
    EXPECT_FALSE(app::FolderServer(folder));
    EXPECT_FALSE(fs::exists(fs::path(folder) / app::kBeforeServerFolder));

    const app::MoveOutcome done = app::UploadBooks(folder, setting, nullptr, archive);
    EXPECT_TRUE(done.ok) << done.error;
    ASSERT_TRUE(other.exec("SELECT count(*) FROM invarro.fileblock", r));
    EXPECT_EQ(std::string(r.bytes(0, 0)), std::to_string(files.size()));
    storage::ExitEngine();
}

// Answers every question Yes.
struct SayYes : platform::Prompter {
    platform::Answer ask(const platform::Message& m) override {
        texts.push_back(m.text);
        return platform::Answer::Yes;
    }
    std::vector<std::string> texts;
};

// Deleting a company on a server is one transaction: a fileblock of it that cannot go (open
// in another session) undoes the whole deletion, record included; then it goes whole.
TEST_F(ServerFolderTest, ACompanyIsDeletedWholeOrNotAtAll) {
    testing::TempDir dir;
    const std::string folder = dir.file("books");
    fs::create_directory(folder);
    const std::string conninfo = Installed(folder, "delete_whole");
    ASSERT_NO_FATAL_FAILURE(CompanyFiles(folder, "2"));
    storage::InitEngine(30);
    ASSERT_EQ(app::MountBooksOfFolder(folder), "");
    SayYes yes;
    storage::Fileblock* companies = storage::OpenFileblock(folder + "/Company", false);
    ASSERT_TRUE(companies);
    data::CompanyRecord second = data::NewRecord<data::Company>();
    second.setText(data::Company::CompanyNo, "2");
    second.setText(data::Company::Name, "Second Company");
    second.setText(data::Company::EMailPassword, "secret");
    const data::UpdateResult added = data::AddBusinessRecord(companies, second, yes);
    ASSERT_TRUE(added.ok());
    const std::vector<std::string> before = maintenance::BooksFileblocks(folder);
    ASSERT_GT(before.size(), 2u);

    // One of its fileblocks open in another program's session (one that does not hold the
    // books, so that the deletion may begin).
    testing::TempDir elsewhere;
    auto other = std::make_shared<storage::server::ServerBackend>();
    ASSERT_TRUE(other->connect(conninfo));
    storage::MountBackend(elsewhere.path(), other);
    storage::Fileblock* held = storage::OpenFileblock(
        data::FileblockName(elsewhere.path(), data::FileKind::Invoice, "2"), true);
    ASSERT_TRUE(held) << storage::EngineError;
    try {
        app::DeleteCompany(folder, companies, added.recNo, second, "1", {}, yes);
        ADD_FAILURE() << "deleted while a fileblock of it was open elsewhere";
    } catch (const data::OperationError& e) {
        EXPECT_NE(std::string(e.what()).find("could not be removed"), std::string::npos)
            << e.what();
        EXPECT_NE(std::string(e.what()).find("Nothing was changed."), std::string::npos)
            << e.what();
    }
    EXPECT_EQ(maintenance::BooksFileblocks(folder), before);
    data::CompanyRecord stored;
    storage::GetRecord(companies, added.recNo, stored.data());
    EXPECT_TRUE(storage::EngineOk);
    EXPECT_EQ(data::TrimmedText(stored.text(data::Company::Name)), "Second Company");
    EXPECT_EQ(stored.text(data::Company::EMailPassword), "secret");

    storage::CloseFileblock(held);
    storage::MountBackend(elsewhere.path(), nullptr);
    other.reset();
    EXPECT_EQ(app::DeleteCompany(folder, companies, added.recNo, second, "1", {}, yes),
              app::DeleteOutcome::Deleted);
    for (const data::FileKind kind : data::kCompanyFileOrder) {
        if (kind == data::FileKind::Company) continue;
        EXPECT_FALSE(storage::FileblockExists(data::FileblockName(folder, kind, "2")));
    }
    EXPECT_EQ(storage::UsedRecordCount(companies), 1);
    storage::CloseFileblock(companies);
    app::UnmountBooks(folder);
    storage::ExitEngine();
}

// Every fileblock's highest record number as another session sees the database, in one
// statement (so one snapshot).
std::map<std::string, std::string> HighestRecords(pq::Connection& c) {
    std::map<std::string, std::string> out;
    pq::Result r;
    EXPECT_TRUE(c.exec("SELECT name, high FROM invarro.fileblock ORDER BY name", r))
        << c.error().message;
    for (int i = 0; i < r.rows(); ++i)
        out[std::string(r.bytes(i, 0))] = std::string(r.bytes(i, 1));
    return out;
}

// A restore onto a server is one transaction: one that fails half way, or at the company
// settings after every fileblock went in, leaves the books, settings and side files exactly
// as they were, and another session sees the old books or the new ones, never a mix.
TEST_F(ServerFolderTest, ARestoreOntoTheServerIsMadeWholeOrNotAtAll) {
    testing::TempDir dir;
    const std::string folder = dir.file("books");
    fs::create_directory(folder);
    const std::string conninfo = Installed(folder, "restore_whole");
    ASSERT_NO_FATAL_FAILURE(CompanyFiles(folder));
    ASSERT_EQ(Cli(folder, {"backup", dir.path()}).status, 0);
    const std::string zip = dir.file("ZTBackup.zip");

    // The books change after the backup: a record more in every fileblock of the company,
    // a company setting and the payment terms.
    ::setenv("INVARRO_LOCK_TIMEOUT", "200", 1);
    storage::InitEngine(30);
    ASSERT_EQ(app::MountBooksOfFolder(folder), "");
    std::vector<std::string> names = maintenance::BooksFileblocks(folder);
    ASSERT_GE(names.size(), 4u);
    pq::Connection other;
    ASSERT_TRUE(other.open(conninfo));
    const std::map<std::string, std::string> backedUp = HighestRecords(other);
    for (const std::string& name : names) {
        if (name == data::kCompanyFileblock) continue;
        storage::Fileblock* fb = storage::OpenFileblock(folder + "/" + name, false);
        ASSERT_TRUE(fb) << name;
        std::string bytes(size_t(storage::RecordLength(fb)), 'Z');
        std::fill_n(bytes.begin(), 4, '\0');
        storage::AddRecord(fb, bytes.data());
        ASSERT_TRUE(storage::EngineOk) << name << " " << storage::EngineError;
        storage::CloseFileblock(fb);
    }
    const std::vector<std::string> terms = data::LoadTerms(folder).terms;
    const std::string iban =
        data::IniFile(data::IniFilePath(folder)).readString("E-Invoice 1", "IBAN", "");
    ASSERT_TRUE(data::IniFile(data::IniFilePath(folder))
                    .writeString("E-Invoice 1", "IBAN", "DE02120300000000202051"));
    ASSERT_TRUE(data::SaveTerms(folder, {"Changed after the backup"}));
    const std::map<std::string, std::string> changed = HighestRecords(other);
    ASSERT_NE(changed, backedUp);
    const std::string snapshot = dir.file("snapshot");
    fs::create_directory(snapshot);
    for (const std::string& name : names)
        ASSERT_TRUE(maintenance::CopyFileblock(folder + "/" + name, snapshot + "/" + name)) << name;
    const std::vector<data::SettingValue> settings = *data::CompanySettingsElsewhere(folder);

    auto unchanged = [&] {
        EXPECT_EQ(HighestRecords(other), changed);
        for (const std::string& name : names)
            EXPECT_EQ(maintenance::CompareFileblocks(snapshot + "/" + name, folder + "/" + name),
                      "")
                << name;
        EXPECT_EQ(*data::CompanySettingsElsewhere(folder), settings);
        EXPECT_EQ(data::LoadTerms(folder).terms,
                  std::vector<std::string>{"Changed after the backup"});
    };
    // The restore, with what to do when it tells of the n-th fileblock going in.
    auto restore = [&](const std::function<void(int)>& atFileblock) {
        platform::zip::ZipArchive archive;
        maintenance::FileMover mover;
        maintenance::RestoreHooks hooks;
        int n = 0;
        hooks.status = [&](const std::string& text) {
            if (text.rfind("Restoring ", 0) == 0 &&
                text.find(" on the server") != std::string::npos)
                atFileblock(++n);
        };
        return maintenance::RunRestore(folder, zip, archive, mover, hooks);
    };

    // A fault after two fileblocks went in: while it runs another session sees the books
    // as they were; afterwards they are so.
    maintenance::RestoreOutcome out = restore([&](int n) {
        EXPECT_EQ(HighestRecords(other), changed) << n;
        if (n == 3) storage::InjectFault(storage::EngineOp::Create, 1, storage::err::OsOther);
    });
    storage::ClearFaults();
    EXPECT_EQ(out.status, maintenance::RestoreStatus::Failed);
    EXPECT_NE(out.error.find("Nothing was changed."), std::string::npos) << out.error;
    unchanged();

    // The company settings held by another session after every fileblock went in: the
    // fileblocks go back as well.
    out = restore([&](int n) {
        if (n == int(names.size())) {
            ASSERT_TRUE(other.exec("BEGIN; LOCK TABLE invarro.setting IN ACCESS EXCLUSIVE MODE"));
        }
    });
    ASSERT_TRUE(other.exec("ROLLBACK"));
    EXPECT_EQ(out.status, maintenance::RestoreStatus::Failed);
    EXPECT_NE(out.error.find("Nothing was changed."), std::string::npos) << out.error;
    unchanged();

    // Nothing in its way: the backup's books, all at once.
    out = restore([&](int) { EXPECT_EQ(HighestRecords(other), changed); });
    ASSERT_EQ(out.status, maintenance::RestoreStatus::Done) << out.error;
    EXPECT_EQ(HighestRecords(other), backedUp);
    EXPECT_EQ(data::LoadTerms(folder).terms, terms);
    EXPECT_EQ(data::IniFile(data::IniFilePath(folder)).readString("E-Invoice 1", "IBAN", ""), iban);
    for (const std::string& name : names)
        EXPECT_EQ(storage::CheckFileblock(folder + "/" + name), std::vector<std::string>()) << name;
    app::UnmountBooks(folder);
    storage::ExitEngine();
    ::unsetenv("INVARRO_LOCK_TIMEOUT");
}

std::vector<data::SettingValue> Sorted(std::vector<data::SettingValue> values) {
    std::sort(values.begin(), values.end(), [](const auto& a, const auto& b) {
        return std::tie(a.section, a.key) < std::tie(b.section, b.key);
    });
    return values;
}

// The company settings, sorted, of a settings file.
std::vector<data::SettingValue> CompanySettingsInFile(const std::string& folder) {
    std::vector<data::SettingValue> out;
    for (data::SettingValue& v : data::IniFile(data::IniFilePath(folder)).fileValues())
        if (data::IsCompanySetting(v.section, v.key)) out.push_back(std::move(v));
    return Sorted(std::move(out));
}

// What a company shares (its settings and pictures) is on the server: everyone's folder
// sees the same, none keeps its own copy of the settings, and upload, download, backup and
// restore carry them.
TEST_F(ServerFolderTest, CompanySettingsAndPicturesAreTheSameForEveryone) {
    testing::TempDir dir;
    const std::string original = dir.file("original");
    const std::string folder = dir.file("office");
    ASSERT_NO_FATAL_FAILURE(DemoInstallation(original));
    Copy(original, folder);
    const std::vector<data::SettingValue> settings = CompanySettingsInFile(original);
    ASSERT_GE(settings.size(), 10u);
    const std::string logo(3000, 'L');
    testing::WriteFileBytes(folder + "/logo.bmp", logo);
    data::IniFile(data::IniFilePath(folder)).writeInteger("MainForm", "Top", 77);
    ASSERT_TRUE(cluster->createDatabase("shared_settings"));
    const std::string conninfo = cluster->connectionString("shared_settings");
    const CliRun up = Cli(folder, {"server", "upload", conninfo});
    ASSERT_EQ(up.status, 0) << up.output;
    // The folder keeps the person's own settings and none of the company's.
    EXPECT_EQ(CompanySettingsInFile(folder), std::vector<data::SettingValue>());
    EXPECT_EQ(data::IniFile(data::IniFilePath(folder)).readInteger("MainForm", "Top", 0), 77);

    const std::string second = dir.file("second");
    ASSERT_EQ(Cli(second, {"server", "connect", conninfo}).status, 0);
    storage::InitEngine(30);
    ASSERT_EQ(app::MountBooksOfFolder(second), "");
    // The invoice editor's customer panel finds the customer on the server (it asked the
    // disk for the customer file once, and showed an empty panel there).
    testing::ScriptedPrompter quiet;
    const std::optional<data::CustomerRecord> customer =
        invoicing::InvoiceCustomer(second, "1", "100", quiet);
    ASSERT_TRUE(customer);
    EXPECT_EQ(data::TrimmedText(customer->text(data::Customer::CustNo)), "100");
    // The second folder sees the first one's settings and pictures.
    EXPECT_EQ(Sorted(*data::CompanySettingsElsewhere(second)), settings);
    EXPECT_EQ(testing::ReadFileBytes(second + "/logo.bmp"), logo);
    EXPECT_EQ(testing::ReadFileBytes(second + "/background.bmp"),
              testing::ReadFileBytes(original + "/background.bmp"));
    // Changed there through the ordinary calls: the payment-code switch and the sign-in
    // method go to the server, the client secret and the window stay in the folder.
    {
        data::IniFile ini(data::IniFilePath(second));
        EXPECT_FALSE(output::PaymentCodesOff(ini, "1"));
        ASSERT_TRUE(output::SetPaymentCodesOff(ini, "1", true));
        app::MailSignInSettings google;
        google.method = app::SignInMethod::Google;
        google.clientId = "id.apps";
        google.clientSecret = "not for the server";
        ASSERT_TRUE(app::WriteMailSignIn(ini, "1", google));
        ASSERT_TRUE(ini.writeInteger("MainForm", "Top", 12));
    }
    EXPECT_EQ(CompanySettingsInFile(second), std::vector<data::SettingValue>());
    EXPECT_NE(testing::ReadFileBytes(data::IniFilePath(second)).find("not for the server"),
              std::string::npos);
    pq::Result rows;
    ASSERT_TRUE(app::BooksServer(second)->connection().exec(
        "SELECT count(*) FROM invarro.setting WHERE value LIKE '%not for the server%'", rows));
    EXPECT_EQ(std::string(rows.bytes(0, 0)), "0");
    // A new logo chosen there reaches everyone.
    const std::string newLogo(5000, 'N');
    testing::WriteFileBytes(second + "/logo.bmp", newLogo);
    ASSERT_TRUE(data::ShareCompanyPictures(second, {" logo.bmp ", "/elsewhere/x.bmp", "a.txt"}));
    app::UnmountBooks(second);
    ASSERT_EQ(app::MountBooksOfFolder(folder), "");
    {
        const data::IniFile ini(data::IniFilePath(folder));
        EXPECT_TRUE(output::PaymentCodesOff(ini, "1"));
        EXPECT_EQ(app::ReadMailSignIn(ini, "1").method, app::SignInMethod::Google);
        EXPECT_EQ(app::ReadMailSignIn(ini, "1").clientSecret, "");
        EXPECT_EQ(ini.readInteger("MainForm", "Top", 0), 77);
    }
    EXPECT_EQ(testing::ReadFileBytes(folder + "/logo.bmp"), newLogo);
    app::UnmountBooks(folder);
    storage::ExitEngine();

    // Backup holds them in its settings file (without the server), as a folder's would.
    const std::string archives = dir.file("archives");
    fs::create_directory(archives);
    ASSERT_EQ(Cli(second, {"backup", archives}).status, 0);
    const std::string plain = dir.file("plain");
    fs::create_directory(plain);
    const std::string zip = archives + "/ZTBackup.zip";
    ASSERT_EQ(Cli(plain, {"restore", zip}).status, 0);
    EXPECT_FALSE(app::FolderServer(plain));
    EXPECT_TRUE(output::PaymentCodesOff(data::IniFile(data::IniFilePath(plain)), "1"));
    EXPECT_EQ(testing::ReadFileBytes(plain + "/logo.bmp"), newLogo);
    const std::vector<data::SettingValue> backedUp = CompanySettingsInFile(plain);

    // Restored over the server after a change: the archive's settings come back and the
    // folder still names its server.
    storage::InitEngine(30);
    ASSERT_EQ(app::MountBooksOfFolder(folder), "");
    {
        data::IniFile ini(data::IniFilePath(folder));
        ASSERT_TRUE(output::SetPaymentCodesOff(ini, "1", false));
        ASSERT_TRUE(ini.writeString("E-Invoice 9", "IBAN", "added after the backup"));
    }
    app::UnmountBooks(folder);
    storage::ExitEngine();
    const CliRun restored = Cli(folder, {"restore", zip});
    ASSERT_EQ(restored.status, 0) << restored.output;
    ASSERT_TRUE(app::FolderServer(folder));
    EXPECT_EQ(CompanySettingsInFile(folder), std::vector<data::SettingValue>());
    storage::InitEngine(30);
    ASSERT_EQ(app::MountBooksOfFolder(folder), "");
    std::vector<data::SettingValue> onServer = Sorted(*data::CompanySettingsElsewhere(folder));
    std::vector<data::SettingValue> expected = backedUp;
    expected.erase(std::remove_if(expected.begin(), expected.end(),
                                  [](const auto& v) { return v.key == "ClientSecret"; }),
                   expected.end());
    EXPECT_EQ(onServer, expected);

    // Download writes them into the new folder's own file.
    const std::string back = dir.file("back");
    app::UnmountBooks(folder);
    storage::ExitEngine();
    ASSERT_EQ(Cli(folder, {"server", "download", back}).status, 0);
    EXPECT_EQ(CompanySettingsInFile(back), expected);
    EXPECT_EQ(testing::ReadFileBytes(back + "/logo.bmp"), newLogo);
    EXPECT_FALSE(app::FolderServer(back));
}

}  // namespace
}  // namespace invarro::cli
