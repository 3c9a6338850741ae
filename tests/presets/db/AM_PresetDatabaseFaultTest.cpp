/*
 * Repeats an open with its rescan, failing the first write, then the second and so on, until a
 * pass ends before the chosen write is reached. FailingWriteVfs sits between SQLite and the real
 * file layer and counts the writes down. Each pass starts from a snapshot of the old index while
 * the preset files on disk are already the new ones, so the content afterwards tells whether the
 * scan's result was stored. After each failure, a further open on the same database file has to
 * complete the index.
 */
#include <atomic>
#include <filesystem>
#include <string>

#include <gtest/gtest.h>
#include <sqlite3.h>

#include "presets/db/AM_PresetDatabase.h"
#include "presets/db/PresetDatabaseRig.h"

namespace {

// A VFS over the default one that fails one chosen write (SQLITE_IOERR_WRITE) and passes every other call
// on, as SQLite's own fault-injection tests do. Registered as the default for the test's lifetime.
class FailingWriteVfs {
public:
    // Starts as a copy of the default VFS, so that only opening a file is replaced and the other
    // entries, such as deleting, stay the base's own. The name has to differ from the base's for
    // both to be registered side by side.
    FailingWriteVfs() {
        base = sqlite3_vfs_find(nullptr);
        vfs = *base;
        vfs.zName = "failing-write";
        // SQLite allocates this many bytes per file, so it has to hold the shim and, directly
        // behind it, the base's own file object.
        vfs.szOsFile = static_cast<int>(sizeof(ShimFile)) + base->szOsFile;
        vfs.xOpen = &FailingWriteVfs::open;
        vfs.pAppData = this;
        sqlite3_vfs_register(&vfs, 1);
    }
    ~FailingWriteVfs() {
        // Makes the base the default again before this one goes, so that later opens do not reach
        // a destroyed object. Databases opened through it have to be closed by then.
        sqlite3_vfs_register(base, 1);
        sqlite3_vfs_unregister(&vfs);
    }

    // The `n`th write from now fails (counting from 1); 0 disarms.
    void failWrite(int n) { countdown = n; }
    // Whether the armed failure happened.
    bool fired() const { return countdown.load() <= 0 && armedFired; }

private:
    // `file` has to stay the first member: SQLite hands over a sqlite3_file pointer, and shim()
    // casts that same address to ShimFile.
    struct ShimFile {
        sqlite3_file file;
        sqlite3_file* real;
        FailingWriteVfs* owner;
    };

    static ShimFile* shim(sqlite3_file* file) { return reinterpret_cast<ShimFile*>(file); }
    static sqlite3_file* real(sqlite3_file* file) { return shim(file)->real; }

    static int open(sqlite3_vfs* vfs, const char* name, sqlite3_file* file, int flags, int* outFlags) {
        auto* self = static_cast<FailingWriteVfs*>(vfs->pAppData);
        ShimFile* s = shim(file);
        s->real = reinterpret_cast<sqlite3_file*>(s + 1);
        s->owner = self;
        // SQLite calls xClose on a file whose pMethods is set, even when its open failed. So the
        // pointer starts as null and is set below just when the real file has methods that must be
        // closed.
        s->file.pMethods = nullptr;
        const int result = self->base->xOpen(self->base, name, s->real, flags, outFlags);
        if (s->real->pMethods != nullptr) s->file.pMethods = &kMethods;
        return result;
    }

    static int write(sqlite3_file* file, const void* data, int amount, sqlite3_int64 offset) {
        FailingWriteVfs* self = shim(file)->owner;
        // fetch_sub returns the value before the step, so exactly one write sees 1. After
        // failWrite(3) the first two writes see 3 and 2 and pass, the third sees 1 and fails, and
        // later ones find 0 and pass. The atomic step keeps this true when several threads write.
        if (self->countdown.load() > 0 && self->countdown.fetch_sub(1) == 1) {
            self->armedFired = true;
            return SQLITE_IOERR_WRITE;
        }
        return real(file)->pMethods->xWrite(real(file), data, amount, offset);
    }

    // Version 3 tells SQLite that the shared-memory entries and xFetch/xUnfetch are present. The
    // entries go by position, so they have to keep the order of sqlite3_io_methods.
    static constexpr sqlite3_io_methods kMethods = {
        3,
        [](sqlite3_file* f) { return real(f)->pMethods->xClose(real(f)); },
        [](sqlite3_file* f, void* d, int n, sqlite3_int64 o) {
            return real(f)->pMethods->xRead(real(f), d, n, o);
        },
        &FailingWriteVfs::write,
        [](sqlite3_file* f, sqlite3_int64 size) { return real(f)->pMethods->xTruncate(real(f), size); },
        [](sqlite3_file* f, int flags) { return real(f)->pMethods->xSync(real(f), flags); },
        [](sqlite3_file* f, sqlite3_int64* size) { return real(f)->pMethods->xFileSize(real(f), size); },
        [](sqlite3_file* f, int lock) { return real(f)->pMethods->xLock(real(f), lock); },
        [](sqlite3_file* f, int lock) { return real(f)->pMethods->xUnlock(real(f), lock); },
        [](sqlite3_file* f, int* out) { return real(f)->pMethods->xCheckReservedLock(real(f), out); },
        [](sqlite3_file* f, int op, void* arg) { return real(f)->pMethods->xFileControl(real(f), op, arg); },
        [](sqlite3_file* f) { return real(f)->pMethods->xSectorSize(real(f)); },
        [](sqlite3_file* f) { return real(f)->pMethods->xDeviceCharacteristics(real(f)); },
        [](sqlite3_file* f, int page, int size, int extend, void volatile** out) {
            return real(f)->pMethods->xShmMap(real(f), page, size, extend, out);
        },
        [](sqlite3_file* f, int offset, int n, int flags) {
            return real(f)->pMethods->xShmLock(real(f), offset, n, flags);
        },
        [](sqlite3_file* f) { real(f)->pMethods->xShmBarrier(real(f)); },
        [](sqlite3_file* f, int remove) { return real(f)->pMethods->xShmUnmap(real(f), remove); },
        [](sqlite3_file* f, sqlite3_int64 o, int n, void** out) {
            return real(f)->pMethods->xFetch(real(f), o, n, out);
        },
        [](sqlite3_file* f, sqlite3_int64 o, void* p) { return real(f)->pMethods->xUnfetch(real(f), o, p); },
    };

    sqlite3_vfs* base = nullptr;
    sqlite3_vfs vfs{};
    std::atomic<int> countdown{0};
    // Stays true after the first failure of the whole test. That is why fired() also looks at the
    // countdown, which is still above zero in a pass that ended too early to fail.
    std::atomic<bool> armedFired{false};
};

// Sorted by name so that equal indexes give equal text whatever order their rows were stored in.
const char* kContent = "SELECT name, path, bank FROM presets ORDER BY name;";

// Every write of an open and its rescan fails in turn: the file stays sound, holds either the old or the
// new index whole, says "complete" only with the new one, and the next open without faults completes it.
TEST(AM_PresetDatabaseFaults, FailingTheNthWriteOfARescanLosesNothing) {
    PresetDatabaseRig rig;
    rig.writePreset("a.h2p", "Bank:\n'Old'\n");
    rig.writePreset("Sub/b.h2p", "Bank:\n'Old'\n");
    FailingWriteVfs faults;
    {
        auto database = rig.make();
        ASSERT_TRUE(rig.open(*database));
        ASSERT_TRUE(PresetDatabaseRig::waitForScan(*database));
    }
    // The scope above has closed the database, so its file can be read and copied without an open
    // connection.
    const std::string before = rig.sqlite(kContent);
    const auto snapshot = rig.folder / "snapshot.db";
    std::filesystem::copy_file(rig.databaseFile, snapshot);

    rig.writePreset("a.h2p", "Bank:\n'New'\n");
    for (int i = 0; i < 5; ++i)
        rig.writePreset("More/c" + std::string(1, static_cast<char>('0' + i)) + ".h2p", "Bank:\n'New'\n");
    {
        auto database = rig.make();
        ASSERT_TRUE(rig.open(*database));
        ASSERT_TRUE(PresetDatabaseRig::waitForScan(*database));
    }
    const std::string after = rig.sqlite(kContent);
    // With equal contents the checks below could not tell the old index from the new one.
    ASSERT_NE(before, after);

    int n = 1;
    for (;; ++n) {
        ASSERT_LT(n, 2000) << "the writes never ran out";
        std::filesystem::copy_file(snapshot, rig.databaseFile,
                                   std::filesystem::copy_options::overwrite_existing);
        // A log left by the previous pass does not belong to the restored file, and SQLite could
        // replay it into the snapshot.
        std::filesystem::remove(rig.databaseFile.string() + "-wal");
        std::filesystem::remove(rig.databaseFile.string() + "-shm");
        faults.failWrite(n);
        bool opened = false;
        try {
            // Lives inside the try block, so the database is closed before the checks, and writes
            // made while closing are counted too.
            auto database = rig.make();
            opened = rig.open(*database);
            ASSERT_TRUE(PresetDatabaseRig::waitForScan(*database));
        } catch (const AM_Sqlite::sqlite_exception&) {
            // An open whose write failed reports it, and the file holds the old index.
        }
        // Has to be read before disarming: failWrite(0) sets the countdown to 0, after which
        // fired() would answer true in any pass that follows a failure.
        const bool fired = faults.fired();
        faults.failWrite(0);
        EXPECT_EQ(rig.sqlite("PRAGMA integrity_check;"), "ok\n") << "write " << n;
        const std::string content = rig.sqlite(kContent);
        EXPECT_TRUE(content == before || content == after) << "write " << n << ":\n" << content;
        // A failed open must leave the old index. An opened database whose scan value is not 0 may
        // hold either one, which the check above covers.
        if (!opened) {
            EXPECT_EQ(content, before) << "write " << n;
        } else if (rig.sqlite("SELECT scan FROM globals;") == "0\n") {
            EXPECT_EQ(content, after) << "write " << n << ": complete only with the new index";
        }
        // The pass needed fewer than n writes, so each of them has had its turn and there is
        // nothing to recover from.
        if (!fired) break;

        // Opens the file just as the failure left it, not a new copy of the snapshot.
        auto recovering = rig.make();
        ASSERT_TRUE(rig.open(*recovering));
        ASSERT_TRUE(PresetDatabaseRig::waitForScan(*recovering));
        EXPECT_EQ(rig.sqlite("SELECT scan FROM globals;"), "0\n") << "write " << n;
        EXPECT_EQ(rig.sqlite(kContent), after) << "write " << n;
    }
    // Would fail if the writes did not pass through the shim, since the loop would then end at n =
    // 1.
    EXPECT_GT(n, 10) << "the open and the scan write more than a few times";
}

} // namespace
