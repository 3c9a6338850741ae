/*
 * Checks that a file view owns a complete copy of the bytes and reports failure as an empty view,
 * not as an exception. Views are made in two ways: from a path, which reads the file, or from a
 * ready-made Buffered::Impl that holds the bytes. Either way the handle gives out a pointer and a
 * size, and a null pointer with size 0 stands for nothing to view.
 */
#include "AM_Files/fs/AM_FileView.h"

#include <cstring>
#include <filesystem>
#include <string>

#include <sys/stat.h>

#include <gtest/gtest.h>

#include "support/LogCapture.h"
#include "support/TempFolder.h"

namespace {

// Goes by the size and not by a terminating zero, so content with zero bytes in it is compared to
// its end.
std::string viewText(const AM_FileView::FileMap& view) {
    return std::string(reinterpret_cast<const char*>(view.data()), view.size());
}

} // namespace

TEST(FileView, AViewHoldsTheWholeFile) {
    TempFolder folder;
    std::string content(100000, '\0');
    // The pattern runs through all 256 byte values, zero included, before it repeats: index 36
    // gives 252, and index 37 gives 259, which is stored as 3. A view that treated the file as
    // text would be found out.
    for (std::size_t i = 0; i < content.size(); ++i)
        content[i] = static_cast<char>(i * 7);
    const AM_FileView::FileMap view(folder.write("bytes.bin", content));
    ASSERT_NE(view.data(), nullptr);
    EXPECT_EQ(view.size(), content.size());
    EXPECT_EQ(viewText(view), content);
}

TEST(FileView, MissingEmptyAndUnreadableFilesGiveAnEmptyView) {
    TempFolder folder;
    folder.write("empty", "");
    ::mkfifo((folder.path / "fifo").c_str(), 0600);
    // An empty file is a valid file and logs nothing, while the other three count as errors. The
    // pipe has no writer, so an ordinary blocking open for reading would hang on it.
    struct Case {
        const char* name;
        bool logged;
    } cases[] = {{"missing", true}, {"empty", false}, {".", true}, {"fifo", true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Made anew for each case, so the message of one case can't satisfy or spoil the next.
        LogCapture log;
        const AM_FileView::FileMap view(folder.path / c.name);
        EXPECT_EQ(view.data(), nullptr);
        EXPECT_EQ(view.size(), 0u);
        EXPECT_EQ(
            log.contains("ERROR: FileMap::Impl::load " + (folder.path / c.name).string() + " failed - "),
            c.logged)
            << log.text();
    }
}

// A mapped view would fault on the first page past the new end; the view must keep what it read.
TEST(FileView, AFileThatShrinksWhileViewedLeavesTheViewIntact) {
    TempFolder folder;
    const std::string content(3 * 65536, 'x');
    const auto path = folder.write("shrinks.bin", content);
    const AM_FileView::FileMap view(path);
    // The file is cut to nothing while the view is alive; its 196,608 bytes must still be
    // readable.
    std::filesystem::resize_file(path, 0);
    ASSERT_EQ(view.size(), content.size());
    EXPECT_EQ(viewText(view), content);
}

TEST(FileView, ABufferedBodyIsViewedAsItIsAndMovesWithItsHandle) {
    std::vector<std::uint8_t> bytes = {1, 2, 3};
    AM_FileView::FileMap view(std::make_unique<AM_FileView::Buffered::Impl>(std::move(bytes)));
    EXPECT_EQ(view.size(), 3u);
    EXPECT_EQ(view.data()[2], 3);
    // The body goes over to the new handle, and only that handle is used from here on.
    AM_FileView::FileMap moved = std::move(view);
    EXPECT_EQ(moved.size(), 3u);
    EXPECT_EQ(AM_FileView::Buffered::Impl({}).size(), 0u);
    EXPECT_EQ(AM_FileView::FileMap().data(), nullptr);
}
