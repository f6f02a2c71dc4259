/*
 * Decodes pictures written on the spot by the test helpers and compares the resulting RGBA bytes,
 * then feeds in damaged, missing and oversized files, which have to give null rather than part of
 * a picture. Good files are written first so that the damaged ones can be cut from their bytes.
 * The last two tests cover the steps around decoding: which relative names may be looked up, and
 * how subfolders are listed.
 */
#include "platform/linux/image_files.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include "test_files.h"
#include "test_images.h"

namespace {

using kelva_test::PngKind;
using kelva_test::readFile;
using kelva_test::TempFolder;
using kelva_test::writeFile;

TEST(ImageFiles, PngKindsDecodeToStraightRgba) {
  const TempFolder scratch;
  const std::string& folder = scratch.path();
  const struct {
    PngKind kind;
    const char* name;
  } cases[] = {{PngKind::Rgba8, "rgba"}, {PngKind::Palette, "palette"}, {PngKind::Grey8, "grey"}, {PngKind::Rgb16, "16-bit"}};
  for (const auto& c : cases) {
    const std::string path = folder + "/" + c.name + ".png";
    ASSERT_TRUE(kelva_test::writeTestPng(path, c.kind)) << c.name;
    auto image = kelva::decodeImageFile(path);
    ASSERT_TRUE(image) << c.name;
    EXPECT_EQ(image->width, 3) << c.name;
    EXPECT_EQ(image->height, 2) << c.name;
    EXPECT_EQ(image->revision, 1) << c.name;
    EXPECT_EQ(image->rgba, kelva_test::expectedPng(c.kind)) << c.name;
  }
}

TEST(ImageFiles, JpegsDecodeOpaque) {
  const TempFolder scratch;
  const std::string& folder = scratch.path();
  ASSERT_TRUE(kelva_test::writeTestJpeg(folder + "/rgb.jpg", false, 200, 60, 30));
  ASSERT_TRUE(kelva_test::writeTestJpeg(folder + "/grey.jpg", true, 90, 0, 0));
  const struct {
    const char* name;
    int r, g, b;
  } cases[] = {{"rgb.jpg", 200, 60, 30}, {"grey.jpg", 90, 90, 90}};
  for (const auto& c : cases) {
    auto image = kelva::decodeImageFile(folder + "/" + c.name);
    ASSERT_TRUE(image) << c.name;
    ASSERT_EQ(image->width, 8);
    ASSERT_EQ(image->height, 8);
    // 8 x 8 pixels at four bytes each make 256 bytes; the loop below steps by four and relies on
    // this size.
    ASSERT_EQ(image->rgba.size(), 8u * 8 * 4);
    for (std::size_t i = 0; i < image->rgba.size(); i += 4) {
      // JPEG is lossy, so a colour may be off by 2: a red of 200 passes from 198 to 202. Alpha is
      // compared exactly, since the file stores none and the decoder fills in 255.
      EXPECT_NEAR(image->rgba[i], c.r, 2) << c.name;
      EXPECT_NEAR(image->rgba[i + 1], c.g, 2) << c.name;
      EXPECT_NEAR(image->rgba[i + 2], c.b, 2) << c.name;
      EXPECT_EQ(image->rgba[i + 3], 255) << c.name;
    }
  }
}

TEST(ImageFiles, BadFilesGiveNull) {
  const TempFolder scratch;
  const std::string& folder = scratch.path();
  ASSERT_TRUE(kelva_test::writeTestPng(folder + "/good.png", PngKind::Rgba8));
  ASSERT_TRUE(kelva_test::writeTestJpeg(folder + "/good.jpg", false, 1, 2, 3));
  const std::string png = readFile(folder + "/good.png");
  const std::string jpeg = readFile(folder + "/good.jpg");

  std::string badCrc = png;
  badCrc[20] ^= 0x40;  // inside the header chunk, so its check sum no longer holds
  std::string badJpeg = jpeg;
  // Overwrites everything from the middle on except the last two bytes, the end marker. Unlike the
  // truncated case, this file keeps its full length and its proper end.
  for (std::size_t i = jpeg.size() / 2; i < jpeg.size() - 2; ++i) badJpeg[i] = '\xff';

  const struct {
    const char* name;
    std::string bytes;
  } cases[] = {
      {"empty", ""},
      {"text", "hello, this is no picture"},
      {"png signature only", png.substr(0, 8)},
      {"truncated png", png.substr(0, png.size() - 20)},
      {"png header check sum", badCrc},
      {"truncated jpeg", jpeg.substr(0, jpeg.size() / 2)},
      {"jpeg start only", jpeg.substr(0, 3)},
      {"corrupt jpeg", badJpeg},
  };
  for (const auto& c : cases) {
    // The path has no extension, so the decoder can tell the kind of file from its bytes alone.
    const std::string path = folder + "/bad";
    ASSERT_TRUE(writeFile(path, c.bytes));
    EXPECT_EQ(kelva::decodeImageFile(path), nullptr) << c.name;
  }
  EXPECT_EQ(kelva::decodeImageFile(folder + "/missing.png"), nullptr);
  EXPECT_EQ(kelva::decodeImageFile(folder), nullptr) << "a folder";
}

TEST(ImageFiles, PicturesOverTheSizeLimitAreRefused) {
  const TempFolder scratch;
  const std::string& folder = scratch.path();
  // 8,001 x 8,000 = 64,008,000 pixels: cheap as a 1-bit file, 256 MB once decoded.
  ASSERT_TRUE(kelva_test::writeBlankPng(folder + "/huge.png", 8001, 8000));
  EXPECT_EQ(kelva::decodeImageFile(folder + "/huge.png"), nullptr);
  // 64,000 pixels in a single row pass, though this side is eight times as long as either one
  // refused above: the limit is on the area, not on a side of this length.
  ASSERT_TRUE(kelva_test::writeBlankPng(folder + "/wide.png", 64000, 1));
  auto wide = kelva::decodeImageFile(folder + "/wide.png");
  ASSERT_TRUE(wide);
  EXPECT_EQ(wide->width, 64000);
}

TEST(ImageFiles, ResourceNames) {
  const struct {
    const char* name;
    bool allowed;
  } cases[] = {
      {"kelva_wordmark.png", true}, {"previews/Prism/01.jpg", true}, {"a..b.png", true},
      {"..", false},                {"../secret.png", false},        {"previews/../../x.png", false},
      {"previews/..", false},       {"/etc/passwd", false},          {"", false},
      {"a//b.png", false},          {"./a.png", false},              {"a/", false},
  };
  // Names are judged piece by piece between slashes. A piece that is empty, a single dot or two
  // dots refuses the whole name, which covers a leading, doubled or trailing slash; a..b.png
  // passes because its dots are only part of a piece.
  for (const auto& c : cases) EXPECT_EQ(kelva::isResourceName(c.name), c.allowed) << c.name;
}

TEST(ImageFiles, SubfoldersAreSortedByBytesWithoutHiddenOnesOrFiles) {
  const TempFolder scratch;
  const std::string folder = scratch / "previews";
  // The empty name makes the folder itself and has to come first, since mkdir does not create
  // parents.
  for (const char* name : {"", "/.git", "/_old", "/B", "/a", "/Prism"}) ::mkdir((folder + name).c_str(), 0700);
  ASSERT_TRUE(writeFile(folder + "/notes.txt", "a file"));
  // Byte order puts capitals before the underscore and the underscore before small letters: B is
  // 0x42, P 0x50, _ 0x5f and a 0x61.
  EXPECT_EQ(kelva::listSubfolders(folder), (std::vector<std::string>{"B", "Prism", "_old", "a"}));
  EXPECT_TRUE(kelva::listSubfolders(folder + "/missing").empty());
}

}  // namespace
