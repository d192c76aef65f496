// A stereonet of twelve long-named sources on A4, saved as PDF by the command and drawn at a
// printer's resolution as Print... draws it, read back from the PDF with poppler's tools
// (pdftotext, pdftoppm, pdfinfo): the legend's letters are as large as the net's N, E, S,
// W and at least 2.5 mm, every source's lines are there in full and told apart, nothing lies
// outside the page's printable part, and a legend longer than the first page goes on, said so.
#include "core/textfile.h"
#include "stereonet/stereonet_cli.h"
#include "stereonet/stereonet_output.h"
#include "stereonet/stereonet_plot.h"
#include "stereonet/stereonet_sources.h"
#include "support/test_env.h"

#include <QFile>
#include <QFontMetricsF>
#include <QImage>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QXmlStreamReader>

#include <gtest/gtest.h>

#include <cmath>

namespace vantrel::stereonet {
namespace {

constexpr double kPointsPerMm = 72 / 25.4;

// The output of one of poppler's tools, which the test needs (scripts/install-deps.sh).
QByteArray poppler(const QString& tool, const QStringList& args) {
  if (QStandardPaths::findExecutable(tool).isEmpty()) {
    ADD_FAILURE() << tool.toStdString() << " is missing: install poppler-utils (scripts/install-deps.sh)";
    return {};
  }
  QProcess p;
  p.start(tool, args);
  if (!p.waitForFinished(120000) || p.exitCode() != 0) {
    ADD_FAILURE() << tool.toStdString() << ": " << p.readAllStandardError().toStdString();
    return {};
  }
  return p.readAllStandardOutput();
}

struct PdfWord {
  QString text;
  QRectF box;  // points, from the page's top left
};
struct PdfPage {
  QSizeF size;
  std::vector<PdfWord> words;
  QString text;  // its words in the order they were drawn, without blanks
};

std::vector<PdfPage> readPdf(const QString& pdf) {
  std::vector<PdfPage> pages;
  QXmlStreamReader xml(poppler(QStringLiteral("pdftotext"), {QStringLiteral("-bbox"), pdf, QStringLiteral("-")}));
  while (!xml.atEnd()) {
    xml.readNext();
    if (!xml.isStartElement()) continue;
    const auto a = xml.attributes();
    if (xml.name() == QLatin1String("page")) {
      pages.push_back({QSizeF(a.value("width").toDouble(), a.value("height").toDouble()), {}, {}});
    } else if (xml.name() == QLatin1String("word") && !pages.empty()) {
      const QRectF box(QPointF(a.value("xMin").toDouble(), a.value("yMin").toDouble()),
                       QPointF(a.value("xMax").toDouble(), a.value("yMax").toDouble()));
      pages.back().words.push_back({xml.readElementText(), box});
    }
  }
  for (size_t i = 0; i < pages.size(); ++i) {
    const QString page = QString::number(i + 1);
    pages[i].text = QString::fromUtf8(poppler(QStringLiteral("pdftotext"),
                                              {QStringLiteral("-raw"), QStringLiteral("-f"), page, QStringLiteral("-l"), page,
                                               pdf, QStringLiteral("-")}))
                        .remove(QRegularExpression(QStringLiteral("\\s")))
                        .replace(QChar(0xFB01), QStringLiteral("fi"))
                        .replace(QChar(0xFB02), QStringLiteral("fl"));
  }
  return pages;
}

int runPdfCommand(const QStringList& args) {
  std::vector<QByteArray> bytes{QByteArray("vantrel"), QByteArray("stereonet")};
  for (const QString& a : args) bytes.push_back(QFile::encodeName(a));
  std::vector<char*> argv;
  for (QByteArray& b : bytes) argv.push_back(b.data());
  argv.push_back(nullptr);
  testing::internal::CaptureStdout();
  testing::internal::CaptureStderr();
  const int status = runStereonetCommand(static_cast<int>(bytes.size()), argv.data());
  testing::internal::GetCapturedStdout();
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_EQ(status, 0) << err;
  return status;
}

// The limbs of a fold about `trend`/20, 40 beds, by a fixed sequence.
QStringList pdfFoldLines(double trend, unsigned seed) {
  QStringList lines;
  for (int i = 0; i < 40; ++i) {
    seed = seed * 1103515245u + 12345u;
    const double along = ((seed >> 8) & 0xffff) / 65536.0, off = ((seed >> 4) & 0xff) / 256.0 - 0.5;
    // Round the axis from a vertical limb, then a few degrees off the girdle.
    const Vec3 pole = rotate(toVector(Line{trend + 90, 0}), Line{trend, 20}, (along - 0.5) * 140);
    const Plane p = planeOfPole(toLine(rotate(pole, Line{trend, 20 + off * 40}, off * 10)));
    lines << QStringLiteral("%1\t%2").arg(normaliseAzimuth(p.dipDirection - 90), 0, 'f', 2).arg(p.dip, 0, 'f', 2);
  }
  return lines;
}

// What Print... draws, into a PDF at a printer's resolution: the first page, then the rest.
void printedPdf(const QStringList& files, const QString& pdfPath) {
  std::vector<Source> sources;
  for (const QString& f : files) {
    sources.push_back(readPlotFile(f));
    sources.back().name = f;
  }
  Plotter plot;
  PlotOptions o;
  o.greatCircles = false;
  o.contours = o.betaAxis = o.statsOnFigure = true;
  plot.setOptions(o);
  plot.setSources(sources);
  QPdfWriter pdf(pdfPath);
  pdf.setResolution(1200);
  pdf.setPageSize(QPageSize(QPageSize::A4));
  pdf.setPageOrientation(QPageLayout::Landscape);
  pdf.setPageMargins(QMarginsF(10, 10, 10, 10), QPageLayout::Millimeter);
  QPainter p(&pdf);
  const QRect page = pdf.pageLayout().paintRectPixels(pdf.resolution());
  const QRectF area(0, 0, page.width(), page.height());
  const int pages = plot.drawPage(p, area, 0);
  for (int i = 1; i < pages && pdf.newPage(); ++i) plot.drawPage(p, area, i);
  p.end();
}

TEST(StereonetPdf, TwelveLongNamedSourcesReadInFullOnA4) {
  test::TempHome home;
  QStringList files;
  for (int i = 1; i <= 12; ++i) {
    files << home.file(QStringLiteral("stratum_with_a_rather_long_name_number_%1.txt").arg(i));
    ASSERT_TRUE(writeLines(files.last(), pdfFoldLines(20.0 + i * 7, 30u + static_cast<unsigned>(i))));
  }
  struct Case {
    const char* what;
    QString pdf;
  };
  const Case cases[] = {{"saved by the command, 300 dpi", home.file(QStringLiteral("legend.pdf"))},
                        {"printed, 1200 dpi", home.file(QStringLiteral("printed.pdf"))}};
  ASSERT_EQ(runPdfCommand(QStringList{QStringLiteral("--show"), QStringLiteral("poles,stats,beta,contours,rose")} + files +
                          QStringList{QStringLiteral("-o"), cases[0].pdf}),
            0);
  printedPdf(files, cases[1].pdf);
  std::vector<double> legendHeights;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::vector<PdfPage> pages = readPdf(c.pdf);
    ASSERT_FALSE(pages.empty());
    // The net's letters on the first page: E and W stand alone.
    double letters = 0;
    for (const PdfWord& w : pages[0].words)
      if (w.text == QLatin1String("E") || w.text == QLatin1String("W")) letters = std::max(letters, w.box.height());
    ASSERT_GT(letters, 0) << "the net's E and W";
    double smallest = 1e9;
    QString all;
    for (size_t i = 0; i < pages.size(); ++i) {
      SCOPED_TRACE(testing::Message() << "page " << i + 1);
      const PdfPage& page = pages[i];
      EXPECT_NEAR(page.size.width(), 297 * kPointsPerMm, 1.0);
      EXPECT_NEAR(page.size.height(), 210 * kPointsPerMm, 1.0);
      // Every word inside the page's printable part (10 mm margins).
      const QRectF inside = QRectF(QPointF(0, 0), page.size).adjusted(9.5 * kPointsPerMm, 9.5 * kPointsPerMm,
                                                                      -9.5 * kPointsPerMm, -9.5 * kPointsPerMm);
      for (const PdfWord& w : page.words) {
        EXPECT_TRUE(inside.contains(w.box)) << w.text.toStdString() << " at " << w.box.x() << "," << w.box.y();
        smallest = std::min(smallest, w.box.height());
      }
      all += page.text;
      if (i > 0) {
        EXPECT_TRUE(page.text.startsWith(QStringLiteral("Stereonetlegend,continued(page%1of%2)").arg(i + 1).arg(pages.size())))
            << page.text.left(80).toStdString();
      }
    }
    // No letter is smaller than the net's, nor smaller than 2.5 mm: a word's box is the font's
    // height, its size times the ascent and descent of the font the page uses.
    QFont font;
    font.setPixelSize(100);
    const double boxPerSize = QFontMetricsF(font).height() / 100;
    EXPECT_GE(smallest, letters * 0.99);
    EXPECT_GE(smallest / boxPerSize, 2.5 * kPointsPerMm) << smallest << " pt high boxes";
    legendHeights.push_back(smallest);
    // Every source in full and told apart: its line, its fold axis; the density key.
    for (const QString& f : files) {
      SCOPED_TRACE(f.toStdString());
      EXPECT_EQ(all.count(f + QStringLiteral(":40planes,0lineations")), 1) << all.toStdString();
      EXPECT_EQ(all.count(QStringLiteral("β-axisof") + f + QStringLiteral(":")), 1);
      EXPECT_EQ(all.count(f + QStringLiteral("(poles):n=40,")), 1);
    }
    EXPECT_TRUE(all.contains(QStringLiteral("Poledensityof") + files[0] + QStringLiteral("(Kamb,σ)"))) << all.toStdString();
    // A legend too long for the first page says so there, and where the rest is.
    if (pages.size() > 1) {
      EXPECT_TRUE(pages[0].text.contains(QStringLiteral("Theselinesdonotfithere:")) &&
                  pages[0].text.contains(pages.size() == 2 ? QStringLiteral("onpage2") : QStringLiteral("onpages2to")))
          << pages[0].text.toStdString();
    } else {
      EXPECT_FALSE(all.contains(QStringLiteral("donotfit")));
    }
    // Read back as pixels: no ink in the page's right margin, where a cut name ran.
    const QString prefix = home.file(QStringLiteral("page"));
    poppler(QStringLiteral("pdftoppm"), {QStringLiteral("-r"), QStringLiteral("50"), QStringLiteral("-png"), QStringLiteral("-f"),
                                         QStringLiteral("1"), QStringLiteral("-l"), QStringLiteral("1"), c.pdf, prefix});
    const QImage first(prefix + QStringLiteral("-1.png"));
    ASSERT_FALSE(first.isNull());
    EXPECT_NEAR(first.width(), 297 / 25.4 * 50, 2);
    int ink = 0;
    const int margin = static_cast<int>(9.0 / 25.4 * 50);
    for (int y = 0; y < first.height(); ++y)
      for (int x = first.width() - margin; x < first.width(); ++x) ink += qGray(first.pixel(x, y)) < 200;
    EXPECT_EQ(ink, 0);
    QFile::remove(prefix + QStringLiteral("-1.png"));
  }
  // The page reads the same at any resolution.
  ASSERT_EQ(legendHeights.size(), 2u);
  EXPECT_NEAR(legendHeights[1], legendHeights[0], legendHeights[0] * 0.05);
}

}  // namespace
}  // namespace vantrel::stereonet
