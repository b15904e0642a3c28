// folivant-icon-png SVG SIZE PNG: draws the application icon at SIZE x SIZE pixels for the
// hicolor icon theme's fixed sizes, which desktops without an SVG loader look in. Run by the
// build; not installed.
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QSvgRenderer>
#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: folivant-icon-png SVG SIZE PNG\n");
    return 2;
  }
  // No window is shown: the offscreen platform needs no display, also on a build machine.
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QGuiApplication app(argc, argv);
  const int size = std::atoi(argv[2]);
  QSvgRenderer svg{QString::fromLocal8Bit(argv[1])};
  if (!svg.isValid() || size < 1 || size > 1024) {
    std::fprintf(stderr, "folivant-icon-png: cannot draw %s at %s pixels\n", argv[1], argv[2]);
    return 1;
  }
  QImage icon(size, size, QImage::Format_ARGB32_Premultiplied);
  icon.fill(Qt::transparent);
  QPainter painter(&icon);
  painter.setRenderHint(QPainter::Antialiasing);
  svg.render(&painter);
  painter.end();
  if (!icon.save(QString::fromLocal8Bit(argv[3]), "PNG")) {
    std::fprintf(stderr, "folivant-icon-png: cannot write %s\n", argv[3]);
    return 1;
  }
  return 0;
}
