/*
 * Checks the helpers for loading and scaling pictures, for the clipboard and for choosing a
 * folder. Pictures are encoded in memory and read back, the clipboard is the application's own,
 * and the folder picker is answered by a WhenModal handler set before the blocking call.
 */
#include "GuiTestEnv.h"
#include "foundation/gui/GuiUtils.h"

#include <QBuffer>
#include <QClipboard>
#include <QDir>
#include <QFileDialog>
#include <QGuiApplication>
#include <QMimeData>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {
QByteArray Encode(const QImage& image, const char* format) {
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  image.save(&buffer, format);
  return bytes;
}
}  // namespace

// Pictures are recognized by their first bytes only: the name or the rest does not matter.
TEST(GuiUtils, PicturesByFirstBytes) {
  // Width and height differ, so a mix-up of the two would show in the size.
  QImage source(8, 6, QImage::Format_RGB32);
  source.fill(Qt::red);
  for (const char* format : {"PNG", "JPEG", "BMP"}) {
    QImage image = PictureLoadFromStream(Encode(source, format));
    EXPECT_EQ(image.size(), QSize(8, 6)) << format;
  }
  EXPECT_TRUE(PictureLoadFromStream("GIF").isNull()) << "fewer than 4 bytes";
  EXPECT_TRUE(PictureLoadFromStream("\x89PN").isNull());
  EXPECT_TRUE(PictureLoadFromStream("<svg></svg>").isNull());
  // The length 12 is given explicitly: four signature bytes and eight of " damaged". The start is
  // that of a PNG, but the rest can't be decoded, and the result is a null image rather than an
  // error.
  EXPECT_TRUE(PictureLoadFromStream(QByteArray("\x89PNG damaged", 12)).isNull());
  // A minimal GIF (1x1).
  const unsigned char gif[] = {0x47, 0x49, 0x46, 0x38, 0x39, 0x61, 0x01, 0x00, 0x01, 0x00, 0x80, 0x00, 0x00,
                               0xFF, 0x00, 0x00, 0x00, 0x00, 0x00, 0x21, 0xF9, 0x04, 0x00, 0x00, 0x00, 0x00,
                               0x00, 0x2C, 0x00, 0x00, 0x00, 0x00, 0x01, 0x00, 0x01, 0x00, 0x00, 0x02, 0x02,
                               0x44, 0x01, 0x00, 0x3B};
  QImage g = PictureLoadFromStream(QByteArray(reinterpret_cast<const char*>(gif), sizeof gif));
  EXPECT_EQ(g.size(), QSize(1, 1));

  // The result has exactly the requested size, although 8x6 has other proportions than 16x16.
  EXPECT_EQ(ScalePicture(source, QSize(16, 16)).size(), QSize(16, 16));
  // Equal cache keys mean that both images share the same data, so no scaled copy was made.
  EXPECT_EQ(ScalePicture(source, QSize(8, 6)).cacheKey(), source.cacheKey()) << "kept as it is";
}

// The last argument decides what happens to the present contents. With false the raw bytes join
// the text already there, so both can be read; with true the text is gone afterwards.
TEST(GuiUtils, ClipboardKeepsOrClears) {
  ASSERT_TRUE(CopyToClipboard(QStringLiteral("text"), true));
  ASSERT_TRUE(CopyToClipboard(QByteArray("raw"), "application/x-qiro", false));
  const QMimeData* data = QGuiApplication::clipboard()->mimeData();
  ASSERT_NE(data, nullptr);
  EXPECT_EQ(data->text(), "text");
  EXPECT_EQ(data->data("application/x-qiro"), "raw");
  ASSERT_TRUE(CopyToClipboard(QByteArray("only"), "application/x-qiro", true));
  EXPECT_FALSE(QGuiApplication::clipboard()->mimeData()->hasText());
}

// The folder picker gives the chosen folder with a trailing "/"; Cancel leaves Folder alone.
TEST(GuiUtils, FolderPicker) {
  QTemporaryDir dir;
  // The canonical path has symbolic links resolved, so a linked temporary folder can't make the
  // comparison below fail.
  const QString chosen = QDir(dir.path()).canonicalPath();
  QString title;
  WhenModal([&](QWidget* w) {
    auto* picker = qobject_cast<QFileDialog*>(w);
    ASSERT_NE(picker, nullptr);
    title = picker->windowTitle();
    picker->setDirectory(chosen);
    // accept is a protected slot of QFileDialog, so it is called by name through the meta-object.
    QMetaObject::invokeMethod(picker, "accept");
  });
  QString folder = "/";
  ASSERT_TRUE(FolderBrowserExecute(nullptr, "Backup folder", folder));
  EXPECT_EQ(title, "Backup folder");
  EXPECT_EQ(folder, chosen + "/");

  // folder still holds the earlier choice, which the closed picker must leave unchanged.
  WhenModal([](QWidget* w) { w->close(); });
  EXPECT_FALSE(FolderBrowserExecute(nullptr, "Backup folder", folder));
  EXPECT_EQ(folder, chosen + "/");
}
