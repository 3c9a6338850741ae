#include <fstream>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "platform/posix/ConfigStore.h"
#include "platform/posix/Trash.h"
#include "support/TempHome.h"

namespace {

namespace fs = std::filesystem;

constexpr int kThreads = 4;
constexpr int kRounds = 10;

} // namespace

// Threads that trash entries of the same name at once each claim a name of their own: nothing is lost or
// overwritten, and every entry has its info file.
TEST(TrashThreads, EntriesOfOneNameTrashedAtOnceAllArrive) {
    TempHome home;
    for (int t = 0; t < kThreads; ++t)
        for (int r = 0; r < kRounds; ++r) {
            const fs::path folder = home.path() / ("work-" + std::to_string(t) + "-" + std::to_string(r));
            fs::create_directories(folder);
            std::ofstream(folder / "take.h2p") << t << ' ' << r;
        }
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&home, t] {
            for (int r = 0; r < kRounds; ++r)
                platform::moveToTrash(home.path() / ("work-" + std::to_string(t) + "-" + std::to_string(r)) /
                                      "take.h2p");
        });
    for (std::thread& thread : threads)
        thread.join();
    std::set<std::string> contents;
    int infos = 0;
    for (const auto& entry : fs::directory_iterator(home.trash() / "files")) {
        contents.insert(readFileBytes(entry.path()));
        infos += fs::exists(home.trash() / "info" / (entry.path().filename().string() + ".trashinfo"));
    }
    EXPECT_EQ(contents.size(), static_cast<std::size_t>(kThreads * kRounds));
    EXPECT_EQ(infos, kThreads * kRounds);
}

// A reader of a settings file sees the old or the new value while another thread rewrites it, never a part.
TEST(ConfigStoreThreads, AReaderSeesWholeValuesWhileTheFileIsRewritten) {
    TempHome home;
    const std::string first = "/first/" + std::string(2000, 'a');
    const std::string second = "/second/" + std::string(3000, 'b');
    platform::writeUserConfigValue("Wendelgram", "DataPath", first);
    std::thread writer([&] {
        for (int r = 0; r < 50; ++r)
            platform::writeUserConfigValue("Wendelgram", "DataPath", r % 2 == 0 ? second : first);
    });
    int wrong = 0;
    for (int r = 0; r < 200; ++r) {
        const auto value = platform::readConfigValue(platform::ConfigScope::User, "Wendelgram", "DataPath");
        wrong += !value || (*value != first && *value != second);
    }
    writer.join();
    EXPECT_EQ(wrong, 0);
}
