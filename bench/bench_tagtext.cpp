// bench-deps: qiro_gui
// Layout figures of tagged text: the message dialog lays its text out again on every paint and
// mouse move, so one layout of a long message must stay well below a frame.
#include "foundation/gui/TagText.h"

#include <QApplication>
#include <QFont>
#include <QImage>
#include <chrono>
#include <cstdio>

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  QFont font("DejaVu Sans");
  font.setPointSize(8);

  for (int words : {50, 300, 1000}) {
    QString text;
    for (int i = 0; i < words; ++i) {
      if (i % 25 == 10) text += QStringLiteral("<a href=\"http://example.org/%1\">link %1</a> ").arg(i);
      else if (i % 7 == 3) text += QStringLiteral("<b>bold%1</b> ").arg(i);
      else text += QStringLiteral("word%1 ").arg(i);
    }
    QImage image(361, 2000, QImage::Format_ARGB32_Premultiplied);
    QPainter painter(&image);
    painter.setFont(font);
    const int rounds = 20;
    auto t0 = std::chrono::steady_clock::now();
    int lines = 0;
    for (int r = 0; r < rounds; ++r) {
      TDrawText d;
      d.DrawText(painter, text, false, DT_WORDBREAK | DT_CALCRECT, QRect(0, 0, 361, 2000));
      lines = static_cast<int>(d.FText.size());
    }
    const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count() / rounds;
    std::printf("layout of %d words (%lld characters, %d lines) in 361 px: %.2f ms\n", words,
                static_cast<long long>(text.size()), lines, ms);
  }
  return 0;
}
