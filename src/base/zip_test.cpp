/*
 * Writes small archives into a temporary home and reads them back through ZipArchive, then checks
 * the exact error texts for a file that is no archive and for a missing one.
 */
#include "base/zip.h"

#include <gtest/gtest.h>

#include "base/files.h"
#include "support/builders.h"
#include "support/temp_home.h"

namespace tolvana {
namespace {

TEST(Zip, DirectoryOrderNamesSizesAndLimits) {
  test::TempHome home;
  std::string path = home.file("a.jar");
  // The names are deliberately unsorted to show directory order, and 70000 bytes exceed read's
  // 32768-byte buffer, so its loop must run more than once.
  test::writeZip(path, {{"z-last-name.txt", "first"}, {"META-INF/x", std::string(70000, 'q')}, {"a", ""}});
  auto z = ZipArchive::open(path);
  ASSERT_TRUE(z);
  ASSERT_EQ(z->entryCount(), 3u);
  EXPECT_EQ(z->entryName(0), "z-last-name.txt");
  EXPECT_EQ(z->entryName(1, ZipArchive::Names::Guessed), "META-INF/x");
  // Valid indexes end at 2, so 7 has no name.
  EXPECT_EQ(z->entryName(7), std::nullopt);
  EXPECT_EQ(z->entrySize(1), 70000u);
  EXPECT_EQ(z->read(0), "first");
  EXPECT_EQ(z->read(1)->size(), 70000u);
  EXPECT_EQ(z->read(1, 40000), std::string(40000, 'q'));
  EXPECT_EQ(z->read(2), "");
  // The handle has moved over, so reading goes on through moved and z is not used again.
  ZipArchive moved = std::move(*z);
  EXPECT_EQ(moved.read(0, 2), "fi");
}

TEST(Zip, Errors) {
  test::TempHome home;
  ASSERT_TRUE(writeFile(home.file("text.zip"), "not a zip"));
  auto bad = ZipArchive::open(home.file("text.zip"));
  ASSERT_FALSE(bad);
  EXPECT_EQ(bad.error().message(), "open " + home.file("text.zip") + ": Not a zip archive");
  auto missing = ZipArchive::open(home.file("missing.zip"));
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().message(), "open " + home.file("missing.zip") + ": No such file");
}

}  // namespace
}  // namespace tolvana
