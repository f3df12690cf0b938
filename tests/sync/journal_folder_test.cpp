// The sync folder on disk: a computer's segments are listed, read and written whole, and
// nothing a sync engine leaves beside them is taken for one.

#include "sync/journal_folder.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "support/support.hpp"
#include "sync/segment.hpp"

namespace hb::sync {
namespace {
namespace fs = std::filesystem;

// Writes text to a file after creating any missing parent folders, so a test can plant files that
// the segment writer itself would never create; binary mode keeps the bytes exactly as given.
void put(const fs::path& path, const std::string& text) {
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << text;
}

TEST(JournalFolderTest, SegmentsAreWrittenListedAndReadBack) {
  test::TempDir dir;
  const std::string mine = (fs::path(dir.path()) / "c0ffee-01").string();
  // Segment 2 is written before segment 1, so the listing below must come back sorted by number
  // rather than in write order. The first write also creates the computer's folder, which
  // listComputers then reports by its folder name.
  ASSERT_TRUE(writeSegmentFile(mine, 2, "second"));
  ASSERT_TRUE(writeSegmentFile(mine, 1, "first"));
  EXPECT_EQ(listSegments(mine).value(), (std::vector<uint64_t>{1, 2}));
  EXPECT_EQ(readSegmentFile(mine, 1).value(), "first");
  EXPECT_EQ(listComputers(dir.path()).value(), (std::vector<std::string>{"c0ffee-01"}));
  // Only the two segments remain: no temporary is left behind.
  EXPECT_EQ(std::distance(fs::directory_iterator(mine), fs::directory_iterator()), 2);
}

TEST(JournalFolderTest, AWrittenSegmentIsNeverReplaced) {
  test::TempDir dir;
  const std::string mine = (fs::path(dir.path()) / "c0ffee-01").string();
  ASSERT_TRUE(writeSegmentFile(mine, 1, "first"));
  // A second write to a number that already exists must fail with Conflict, leaving the first
  // content and a single file in place.
  auto again = writeSegmentFile(mine, 1, "other");
  ASSERT_FALSE(again);
  EXPECT_EQ(again.error().kind, ErrorKind::Conflict);
  EXPECT_EQ(readSegmentFile(mine, 1).value(), "first");
  EXPECT_EQ(std::distance(fs::directory_iterator(mine), fs::directory_iterator()), 1);
}

TEST(JournalFolderTest, WhatSyncEnginesLeaveBesideSegmentsIsIgnored) {
  test::TempDir dir;
  const fs::path root(dir.path());
  put(root / "c0ffee-01" / "0000000001.hbj", "one");
  // Hidden temporaries, partial-copy and copy names and an unrelated file sit beside one real
  // segment; none of them may be listed.
  for (const char* name : {".0000000002.hbj.Ab12Cd", ".syncthing.0000000002.hbj.tmp",
                           "0000000002.hbj.part", "0000000002 (copy).hbj", "notes.txt"})
    put(root / "c0ffee-01" / name, "x");
  fs::create_directories(root / "c0ffee-01" / "0000000003.hbj");  // a folder, not a file
  // Hidden folders and a loose file at the root are not computers, while an empty folder such as
  // other-02 still counts as one.
  put(root / ".stfolder" / "x", "");
  put(root / ".dropbox.cache" / "x", "");
  put(root / "README.txt", "");
  fs::create_directories(root / "other-02");
  EXPECT_EQ(listSegments((root / "c0ffee-01").string()).value(), (std::vector<uint64_t>{1}));
  EXPECT_EQ(listComputers(root.string()).value(),
            (std::vector<std::string>{"c0ffee-01", "other-02"}));
  // A computer that has no folder yet lists as empty rather than failing.
  EXPECT_EQ(listSegments((root / "nobody").string()).value(), std::vector<uint64_t>{});
}

TEST(JournalFolderTest, AFolderThatIsGoneIsSaidInWords) {
  test::TempDir dir;
  const std::string gone = (fs::path(dir.path()) / "unmounted").string();
  auto listed = listComputers(gone);
  ASSERT_FALSE(listed);
  // The message quotes the path exactly as it was passed in.
  EXPECT_EQ(listed.error().message, "The sync folder " + gone + " cannot be found.");
  // A file where the folder should be: nothing is written, and the reason is given.
  put(fs::path(dir.path()) / "plain-file", "");
  // The parent of this path is a regular file, so the computer's folder cannot be created beneath
  // it.
  const std::string notAFolder = (fs::path(dir.path()) / "plain-file" / "c0ffee-01").string();
  auto written = writeSegmentFile(notAFolder, 1, "x");
  ASSERT_FALSE(written);
  EXPECT_NE(written.error().message.find("The sync folder"), std::string::npos);
}

TEST(JournalFolderTest, OldSegmentsAreRemovedBelowACheckpoint) {
  test::TempDir dir;
  const std::string mine = (fs::path(dir.path()) / "c0ffee-01").string();
  for (uint64_t n = 1; n <= 5; ++n) ASSERT_TRUE(writeSegmentFile(mine, n, "s"));
  // The bound is exclusive: with checkpoint 4, segments 1 to 3 are removed and 4 and 5 stay.
  ASSERT_TRUE(removeSegmentsBelow(mine, 4));
  EXPECT_EQ(listSegments(mine).value(), (std::vector<uint64_t>{4, 5}));
}

TEST(JournalFolderTest, AFileLargerThanAnySegmentIsNotRead) {
  test::TempDir dir;
  const fs::path mine = fs::path(dir.path()) / "c0ffee-01";
  put(mine / segmentFileName(1), "");
  // resize_file grows the empty file to one byte past kLargestSegment without writing any content,
  // so the refusal with Invalid can only come from its size.
  fs::resize_file(mine / segmentFileName(1), kLargestSegment + 1);
  auto read = readSegmentFile(mine.string(), 1);
  ASSERT_FALSE(read);
  EXPECT_EQ(read.error().kind, ErrorKind::Invalid);
}

}  // namespace
}  // namespace hb::sync
