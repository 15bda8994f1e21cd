// A chart of 100,000 points (100 series x 1,000 rows, lines) rendered by the
// chart renderer to a 1920 x 1080 PNG, beside the limit: the same points
// drawn as one polyline per series on an image of that size and encoded to
// PNG. The limit's pen is Qt's fast one-pixel line: a two-pixel polyline of
// a thousand points takes Qt's general stroker and some fifty times longer,
// which would flatter the renderer (it draws its two-pixel lines as
// segments). Prints both times, their ratio and the peak
// resident size after Google Benchmark's own table, and the growth of both
// sides' time per picture from 10,000 points (10 series) to 100,000.
//
// Its figures come from the `release` preset (optimised, as shipped):
//   cmake --preset release && cmake --build --preset release -j4
//   QT_QPA_PLATFORM=offscreen build/release/bin/bench_chart_render
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <QBuffer>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QPolygonF>
#include <cmath>
#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "bench_support.hpp"
#include "plotpanel/chart_surface.hpp"
#include "plotpanel_qt/chart_renderer.hpp"

namespace {

// 10,000 and 100,000 points, for the growth per tenfold points.
constexpr int kSeriesCounts[] = {10, 100};
constexpr int kRows = 1000;
constexpr int kWidth = 1920;
constexpr int kHeight = 1080;

double ValueAt(int series, int row) { return 50 + 40 * std::sin(row * 0.01 * (series + 1)) + series * 0.1; }

const plotpanel::ChartSurface& TheChart(int series) {
  static std::map<int, std::unique_ptr<plotpanel::ChartSurface>> made;
  std::unique_ptr<plotpanel::ChartSurface>& at = made[series];
  if (at) return *at;
  at = std::make_unique<plotpanel::ChartSurface>();
  plotpanel::ChartSurface& chart = *at;
  chart.chartType(plotpanel::chLine2D);
  chart.TitleText(std::to_string(series) + " series by 1,000 rows");
  chart.SetSize(1, 1, kRows, series);
  for (int row = 1; row <= kRows; ++row) chart.RowLabel(row, 1, "r" + std::to_string(row));
  for (int s = 1; s <= series; ++s) {
    chart.ColumnLabel(s, 1, "series " + std::to_string(s));
    for (int row = 1; row <= kRows; ++row) chart.SetData(row, s, ValueAt(s, row), false);
  }
  return chart;
}

void RenderChart(benchmark::State& state) {
  const int series = static_cast<int>(state.range(0));
  const plotpanel::ChartSurface& chart = TheChart(series);
  size_t bytes = 0;
  for (auto _ : state) {
    const std::string png = plotpanel_qt::RenderPng(chart, kWidth, kHeight);
    bytes = png.size();
    benchmark::DoNotOptimize(png);
  }
  state.counters["png_bytes"] = static_cast<double>(bytes);
  state.SetItemsProcessed(state.iterations() * series * kRows);
}

void PolylinesLimit(benchmark::State& state) {
  const int series = static_cast<int>(state.range(0));
  std::vector<QPolygonF> lines(static_cast<size_t>(series));
  for (int s = 0; s < series; ++s) {
    for (int row = 0; row < kRows; ++row) {
      lines[static_cast<size_t>(s)].append(
          QPointF((row + 0.5) * kWidth / kRows, kHeight - ValueAt(s + 1, row + 1) / 100.0 * kHeight));
    }
  }
  size_t bytes = 0;
  for (auto _ : state) {
    QImage image(kWidth, kHeight, QImage::Format_RGB32);
    image.fill(Qt::white);
    {
      QPainter painter(&image);
      for (int s = 0; s < series; ++s) {
        painter.setPen(QPen(plotpanel_qt::SeriesColour(s + 1), 1));
        painter.drawPolyline(lines[static_cast<size_t>(s)]);
      }
    }
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    bytes = static_cast<size_t>(png.size());
    benchmark::DoNotOptimize(png);
  }
  state.counters["png_bytes"] = static_cast<double>(bytes);
  state.SetItemsProcessed(state.iterations() * series * kRows);
}

void Sizes(benchmark::internal::Benchmark* b) {
  for (const int series : kSeriesCounts) b->Arg(series);
  b->Unit(benchmark::kMillisecond);
}

BENCHMARK(RenderChart)->Apply(Sizes);
BENCHMARK(PolylinesLimit)->Apply(Sizes);

}  // namespace

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  int qtArgc = 1;
  QGuiApplication app(qtArgc, argv);
  for (const int series : kSeriesCounts) TheChart(series);

  benchmark::Initialize(&argc, argv);
  bench::RateReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();

  const auto rate = [&](const char* name, int series) {
    return reporter.rates[std::string(name) + "/" + std::to_string(series)];
  };
  const int largest = kSeriesCounts[1];
  const double ours = rate("RenderChart", largest);
  const double limit = rate("PolylinesLimit", largest);
  const double points = static_cast<double>(largest) * kRows;
  rusage usage{};
  ::getrusage(RUSAGE_SELF, &usage);
  std::printf("\n100,000 points to a 1920 x 1080 PNG:%18s %14s  %s\n", "renderer", "polylines", "ratio (goal >= 0.5)");
  std::printf("  %-34s %14.1f %14.1f  %.3f\n", "milliseconds per picture", ours > 0 ? 1000 * points / ours : 0.0,
              limit > 0 ? 1000 * points / limit : 0.0, limit > 0 ? ours / limit : 0.0);
  std::printf("  %-34s %14.1f\n", "peak resident size, MB", static_cast<double>(usage.ru_maxrss) / 1024.0);
  // The time per picture, 100,000 points over 10,000: the picture's fixed
  // cost (filling, encoding) keeps both well under 10.
  const auto growth = [&](const char* name) {
    return bench::CostGrowthFromRates(rate(name, kSeriesCounts[0]), rate(name, kSeriesCounts[1]));
  };
  std::printf("  cost growth per tenfold points: renderer %.2f, polylines %.2f\n", growth("RenderChart"),
              growth("PolylinesLimit"));
  return 0;
}
